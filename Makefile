# Set-up and everyday commands. `make run` and `make test` install what is missing first.
# `make help` lists the targets.
BUILD ?= build
# What running needs (`make run`), then what building the tests and the checked builds needs,
# then what the install test needs (man renders the manual pages).
RUN_DEBS := cmake make g++ libsdl1.2-dev cc65 libedit-dev zlib1g-dev
DEBS := $(RUN_DEBS) libgtest-dev nlohmann-json3-dev clang libclang-rt-14-dev man-db
# `make deb`: dpkg-shlibdeps works out the package's dependencies.
DEB_DEBS := dpkg-dev
DEB_BUILD ?= $(BUILD)-deb
PREFIX ?= /usr/local
SUDO := $(if $(filter 0,$(shell id -u)),,sudo)
WERROR := $(if $(CI),ON,OFF)
# `make bench` only: callgrind for host instructions per emulated instruction.
BENCH_DEBS := valgrind
BENCH_BUILD ?= build-bench
# The revision `make bench` compares against: its tavi3 is built in build-bench-base/ (sources
# from `git archive`, rebuilt only when the revision changes) and alternates with ours in every
# round. Default: the previous commit. `make bench BASELINE=` compares with nothing.
BASELINE ?= HEAD~1
BASE_BUILD ?= build-bench-base
# Rounds of the timed runs (each takes the median); more rounds steady the figures on a busy machine.
BENCH_ROUNDS ?= 5

# Checked builds, each in a build dir of its own: the fuzz target under AddressSanitizer and
# UndefinedBehaviorSanitizer (clang), the end-to-end tests under ThreadSanitizer. `make test` runs
# the fuzzer for FUZZ_SECONDS; `make fuzz FUZZ_SECONDS=600` runs it longer by hand. It tries inputs
# up to 4096 bytes (a full 3584-byte image with keys) from the start: libFuzzer would otherwise grow
# them from the seeds' sizes a few bytes at a time and never reach a whole image. The processor
# thread is never joined, by design, so TSan's thread-leak report is off.
FUZZ_BUILD ?= $(BUILD)-fuzz
TSAN_BUILD ?= $(BUILD)-tsan
FUZZ_SECONDS ?= 20

.PHONY: all help deps build test run install deb clean bench fuzz tsan basic-bench

all: build

help:
	@echo "make run      install what running needs, build the emulator and our BASIC, start it"
	@echo "make          (make build) install what is missing, build everything, tests included"
	@echo "make test     build everything and run every test, the fuzz and TSan runs included"
	@echo "make install  install tavi3, its tools, BASIC, examples and manual pages into PREFIX"
	@echo "              (default /usr/local; DESTDIR=... installs into a staging folder)"
	@echo "make deb      build a Debian package (in $(DEB_BUILD)/): apt-get install ./tavi3_*.deb"
	@echo "make bench    the speed table (a Release build of its own; BASELINE=REV compares with REV)"
	@echo "make fuzz     a longer fuzz run: make fuzz FUZZ_SECONDS=600"
	@echo "make tsan     the end-to-end tests against an emulator built with ThreadSanitizer"
	@echo "make basic-bench  the BASIC benchmark programs' instruction counts against their targets"
	@echo "make clean    remove the build folders"

deps:
	@missing=$$(for p in $(DEBS); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

build: deps
	cmake -S . -B $(BUILD) -DTAVI3_WERROR=$(WERROR) -DTAVI3_TESTS=ON
	cmake --build $(BUILD) -j2

# Every test ends in seconds; one that hangs (a run that never reaches its end, say) fails after
# five minutes with its name, rather than holding CI until its own limit.
test: build fuzz tsan
	cd $(BUILD) && ctest --output-on-failure -j2 --timeout 300

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DTAVI3_FUZZ=ON -DTAVI3_SANITIZE=address,undefined
	cmake --build $(FUZZ_BUILD) -j2 --target tavi3_fuzz
	mkdir -p $(FUZZ_BUILD)/corpus
	$(FUZZ_BUILD)/fuzz/tavi3_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -len_control=0 -timeout=10 \
	  -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/ $(FUZZ_BUILD)/corpus fuzz/corpus

# The emulator built with TSan, driven by the plain build's end-to-end tests. The signal test
# stays with the plain build: TSan's runtime takes over the crash signals (SIGFPE sent from
# outside sometimes ends a TSan build with SIGSEGV before our handler runs), so there it would
# test TSan, not the emulator.
tsan: build
	cmake -S . -B $(TSAN_BUILD) -DTAVI3_SANITIZE=thread
	cmake --build $(TSAN_BUILD) -j2 --target tavi3
	TAVI3_E2E_BINARY=$(abspath $(TSAN_BUILD))/tavi3 TSAN_OPTIONS="halt_on_error=1 report_thread_leaks=0" \
	  $(BUILD)/tests/tavi3_e2e_tests --gtest_filter=-Terminal.EverySignalThatEndsTheProcessPutsTheTerminalBackFirst

# Only what running needs: the emulator and our BASIC (tavi3-check, which checks every image as
# it is built, comes with it). A first configuration leaves the tests out, so that their packages
# are not needed; a build folder configured before keeps its setting. Ctrl-C ends the emulator
# by its signal; the shell between make and the emulator ignores it and reports a plain end
# instead, so that make prints no error line.
run:
	@$(MAKE) --no-print-directory deps DEBS="$(RUN_DEBS)"
	@cmake -S . -B $(BUILD) -DTAVI3_WERROR=$(WERROR) \
	  $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DTAVI3_TESTS=OFF) >/dev/null
	@cmake --build $(BUILD) -j2 --target tavi3 image_basic
	@mkdir -p $(BUILD)/run
	@cp $(BUILD)/programs/basic.bin $(BUILD)/run/basic.bin
	@trap '' INT; cd $(BUILD)/run && ../tavi3; status=$$?; [ $$status -eq 130 ] || exit $$status

# PREFIX is built in: the emulator's hint names the installed BASIC.
install:
	@$(MAKE) --no-print-directory deps DEBS="$(RUN_DEBS)"
	cmake -S . -B $(BUILD) -DTAVI3_WERROR=$(WERROR) -DCMAKE_INSTALL_PREFIX=$(PREFIX) \
	  $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DTAVI3_TESTS=OFF)
	cmake --build $(BUILD) -j2 --target tavi3 tavi3-trace tavi3-dis tavi3-check image_basic
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD)

# A Release build of its own, installed under /usr.
deb:
	@$(MAKE) --no-print-directory deps DEBS="$(RUN_DEBS) $(DEB_DEBS)"
	cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DTAVI3_TESTS=OFF \
	  -DTAVI3_WERROR=$(WERROR)
	cmake --build $(DEB_BUILD) -j2 --target tavi3 tavi3-trace tavi3-dis tavi3-check image_basic
	cd $(DEB_BUILD) && cpack -G DEB
	@ls $(DEB_BUILD)/tavi3_*.deb

# The speed table: a Release build of its own, then tavi3 against sim65 (and against BASELINE's
# tavi3), the placement table (tavi3 with its run loop shifted by 16, 32, 48 bytes) and the idle
# figures.
bench:
	$(MAKE) deps DEBS="$(DEBS) $(BENCH_DEBS)"
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DTAVI3_BENCH=ON -DTAVI3_WERROR=$(WERROR)
	cmake --build $(BENCH_BUILD) -j2 --target tavi3_bench
	@if [ -n "$(BASELINE)" ]; then \
	  rev=$$(git rev-parse --verify --quiet "$(BASELINE)^{commit}") || \
	    { echo "make bench: BASELINE=$(BASELINE) is not a commit here"; exit 1; }; \
	  if [ "$$(cat $(BASE_BUILD)/revision 2>/dev/null)" != "$$rev" ]; then \
	    rm -rf $(BASE_BUILD) && mkdir -p $(BASE_BUILD)/source && \
	    git archive "$$rev" | tar -x -C $(BASE_BUILD)/source && \
	    cmake -S $(BASE_BUILD)/source -B $(BASE_BUILD)/build -DCMAKE_BUILD_TYPE=Release >/dev/null && \
	    echo "$$rev" > $(BASE_BUILD)/revision || exit 1; \
	  fi; \
	  cmake --build $(BASE_BUILD)/build -j2 --target tavi3 || exit 1; \
	fi
	$(BENCH_BUILD)/bench/tavi3_bench --tavi3 $(BENCH_BUILD)/tavi3 --sim65 sim65 \
	  --workloads $(BENCH_BUILD)/bench/workloads --demo $(BENCH_BUILD)/programs/demo.bin \
	  $(foreach pad,16 32 48,--placement $(pad)=$(BENCH_BUILD)/bench/tavi3_pad$(pad)) \
	  --rounds $(BENCH_ROUNDS) $(if $(BASELINE),--baseline $(BASE_BUILD)/build/tavi3)

# The BASIC's speed: emulated instruction counts of the benchmark programs against their targets
# (exact, so no Release build and no timing). Fails when a target is missed.
BASIC_BENCH ?= ../shared/basic-bench
basic-bench: build
	$(BUILD)/tavi3-basic-bench $(BUILD)/programs/basic.bin $(BASIC_BENCH)

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) $(TSAN_BUILD) $(BASE_BUILD) $(DEB_BUILD)
