# Set-up and everyday commands. `make run` and `make test` install what is missing first.
BUILD ?= build
DEBS := cmake make g++ libgtest-dev libsdl1.2-dev cc65 nlohmann-json3-dev
SUDO := $(if $(filter 0,$(shell id -u)),,sudo)
WERROR := $(if $(CI),ON,OFF)
# `make bench` only: callgrind for host instructions per emulated instruction.
BENCH_DEBS := valgrind
BENCH_BUILD ?= build-bench

.PHONY: all deps build test run clean bench

all: build

deps:
	@missing=$$(for p in $(DEBS); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

build: deps
	cmake -S . -B $(BUILD) -DTAVI3_WERROR=$(WERROR)
	cmake --build $(BUILD) -j2

test: build
	cd $(BUILD) && ctest --output-on-failure -j2

run: build
	mkdir -p $(BUILD)/run
	cp $(BUILD)/programs/demo.bin $(BUILD)/run/basic.bin
	cd $(BUILD)/run && ../tavi3

# The speed table: a Release build of its own, then tavi3 against sim65 and the idle figures.
bench:
	$(MAKE) deps DEBS="$(DEBS) $(BENCH_DEBS)"
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DTAVI3_BENCH=ON -DTAVI3_WERROR=$(WERROR)
	cmake --build $(BENCH_BUILD) -j2 --target tavi3_bench
	$(BENCH_BUILD)/bench/tavi3_bench --tavi3 $(BENCH_BUILD)/tavi3 --sim65 sim65 \
	  --workloads $(BENCH_BUILD)/bench/workloads --demo $(BENCH_BUILD)/programs/demo.bin

clean:
	rm -rf $(BUILD)
