// tavi3_bench: the speed table of `make bench`. Everything is timed from outside the process.
//
//   tavi3_bench --tavi3 BIN --sim65 BIN --workloads DIR --demo IMAGE [--baseline BIN] [--rounds N]
//               [--placement BYTES=BIN]... [--quick]
//
// With --baseline, a second tavi3 (built from an earlier revision: `make bench BASELINE=rev`) runs
// each workload too, alternating with the first in every round (which goes first alternates as
// well); the table gives the median of the per-round ratios of their times, and section 2 gives
// both binaries' callgrind figures.
//
// 1. Throughput: W1-W3 run by tavi3 and by sim65, alternately in each round; whole-process wall
//    time, emulated instructions per second (counts from the workloads' README, checked against
//    the machine library's own count), median over the rounds, and the median of the per-round
//    ratios. W1+poll (W1 reading the keyboard port every 515 instructions) is set against W1.
// 2. Host instructions per emulated instruction: callgrind on the short variants, minus a run
//    on an empty image (start-up and halt), divided by the variant's instruction count.
// 3. Idle: the key-echo image on a pseudo-terminal with no key typed; the process's CPU time over
//    5 s. Latency: a key written to the terminal until its echo comes back, with a pause before
//    each key so that the machine is idle when it arrives.
// 4. Placement: with --placement, the same tavi3 with its run loop shifted by BYTES (built with a
//    pad before it), all of them alternating on W1-W3; each one's median time and fewest CPU
//    time, and the spread between the fastest and the slowest placement.
// 5. Peak resident memory of the emulator itself (its VmHWM, read while it stands halted on a
//    pseudo-terminal), and the time from start to exit on an empty image against sim65's.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/machine_state.h"
#include "processor/cpu.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

struct Workload {
    const char* name;
    const char* image;        // file in the workloads folder
    const char* sim65_image;  // nullptr: tavi3 only
    uint64_t instructions;    // up to the halt, final JMP included
    uint16_t halt_address;
    int sim65_status;         // sim65 exits with A
};

// Counts from the workloads' README; W1+poll adds one read per round of the DEY loop.
constexpr std::array<Workload, 4> WORKLOADS{{
    {"W1", "w1.bin", "w1.sim65.bin", 101'058'061, 0x001D, 0},
    {"W2", "w2.bin", "w2.sim65.bin", 100'007'427, 0x0023, 252},
    {"W3", "w3.bin", "w3.sim65.bin", 99'712'388, 0x001F, 0},
    {"W1+poll", "w1poll.bin", nullptr, 101'254'669, 0x0020, 0},
}};

struct ShortVariant {
    const char* name;
    const char* image;
    std::vector<std::pair<std::size_t, uint8_t>> patch;
    uint64_t instructions;
};

const std::vector<ShortVariant> SHORT_VARIANTS{
    {"W1 short", "w1.bin", {{0x01, 0xFF}, {0x05, 0xE0}}, 4'210'761},
    {"W2 short", "w2.bin", {{0x01, 0xF8}}, 3'149'847},
    {"W3 short", "w3.bin", {{0x05, 0xF8}}, 4'198'424},
};

struct Options {
    std::string tavi3, sim65, workloads, demo;
    std::string baseline;  // another tavi3 to compare with; empty: none
    std::vector<std::pair<int, std::string>> placements;  // the run loop shifted by so many bytes
    int rounds = 5;
    bool quick = false;  // fewer latency samples and a shorter idle window, for trying things out
};

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "tavi3_bench: %s\n", what.c_str());
    std::exit(2);
}

Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail("cannot read " + path.string());
    }
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        fail("cannot write " + path.string());
    }
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// The machine library's own count of the instructions an image runs up to its halt, and where.
std::pair<uint64_t, uint16_t> count_instructions(const Bytes& image) {
    machine_start(image);
    uint64_t count = 0;
    while (!cpu_at_halt()) {
        count += cpu_run_steps(1u << 24).steps;
    }
    return {count, machine.PC};
}

struct RunResult {
    double seconds = 0;
    double cpu_seconds = 0;  // user + system, of the process and its threads
    std::string output;  // standard output
    int status = 0;
};

// Runs argv in `folder` with standard input from /dev/null and standard output captured; the
// clock runs from just before the spawn until the process has ended. A tavi3 that prints its end
// line but does not end within a second is ended (and timed up to the end line).
RunResult run_process(const std::vector<std::string>& argv, const fs::path& folder, bool end_on_end_line) {
    int out_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0) {
        fail("pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char*> args;
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);

    RunResult result;
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        fail("cannot start " + argv[0]);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out_pipe[1]);

    std::optional<double> end_line_at;
    std::array<char, 4096> buffer{};
    for (;;) {
        pollfd fd{out_pipe[0], POLLIN, 0};
        const int ready = poll(&fd, 1, end_line_at ? 1000 : -1);
        if (ready == 0) {
            kill(pid, SIGKILL);  // printed its end line and went on running
            break;
        }
        const ssize_t n = read(out_pipe[0], buffer.data(), buffer.size());
        if (n <= 0) {
            break;
        }
        result.output.append(buffer.data(), static_cast<std::size_t>(n));
        if (end_on_end_line && !end_line_at && result.output.find("End $") != std::string::npos &&
            result.output.find('\n') != std::string::npos) {
            end_line_at = seconds_since(start);
        }
    }
    close(out_pipe[0]);
    rusage usage{};
    int status = 0;
    wait4(pid, &status, 0, &usage);
    result.seconds = seconds_since(start);
    if (WIFSIGNALED(status) && end_line_at) {
        result.seconds = *end_line_at;
    }
    result.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    result.status = status;
    return result;
}

std::string end_line(uint16_t address) {
    char line[16];
    std::snprintf(line, sizeof line, "End $%04X\r\n", address);
    return line;
}

RunResult run_tavi3(const std::string& binary, const fs::path& folder, uint16_t halt_address) {
    RunResult result = run_process({binary}, folder, true);
    if (result.output != end_line(halt_address)) {
        fail(binary + " in " + folder.string() + " printed \"" + result.output + "\"");
    }
    return result;
}

struct Throughput {
    std::vector<double> tavi3_seconds, tavi3_cpu_seconds, sim65_seconds, ratios;
    std::vector<double> baseline_seconds, baseline_ratios;  // ratios: baseline time / tavi3 time
    std::vector<double> baseline_cpu_ratios;                // the same by CPU time
};

std::map<std::string, Throughput> measure_throughput(const Options& options, const fs::path& scratch) {
    std::map<std::string, Throughput> results;
    for (const auto& workload : WORKLOADS) {
        const Bytes image = read_file(fs::path(options.workloads) / workload.image);
        const auto [count, halt] = count_instructions(image);
        if (count != workload.instructions || halt != workload.halt_address) {
            fail(std::string(workload.name) + ": the machine counts " + std::to_string(count) +
                 " instructions up to a halt at " + std::to_string(halt));
        }
        fs::create_directories(scratch / workload.name);
        write_file(scratch / workload.name / "basic.bin", image);
    }
    for (int round = 0; round < options.rounds; ++round) {
        for (const auto& workload : WORKLOADS) {
            Throughput& t = results[workload.name];
            double baseline_cpu_seconds = 0;
            const auto run_baseline = [&] {
                const RunResult baseline = run_tavi3(options.baseline, scratch / workload.name, workload.halt_address);
                t.baseline_seconds.push_back(baseline.seconds);
                baseline_cpu_seconds = baseline.cpu_seconds;
            };
            const bool baseline_first = !options.baseline.empty() && round % 2 == 0;
            if (baseline_first) {
                run_baseline();
            }
            const RunResult tavi3 = run_tavi3(options.tavi3, scratch / workload.name, workload.halt_address);
            if (!options.baseline.empty()) {
                if (!baseline_first) {
                    run_baseline();
                }
                t.baseline_ratios.push_back(t.baseline_seconds.back() / tavi3.seconds);
                t.baseline_cpu_ratios.push_back(baseline_cpu_seconds / tavi3.cpu_seconds);
            }
            t.tavi3_seconds.push_back(tavi3.seconds);
            t.tavi3_cpu_seconds.push_back(tavi3.cpu_seconds);
            if (workload.sim65_image != nullptr) {
                const auto sim65_image = fs::absolute(fs::path(options.workloads) / workload.sim65_image);
                const RunResult sim65 = run_process({options.sim65, sim65_image.string()}, scratch, false);
                if (!WIFEXITED(sim65.status) || WEXITSTATUS(sim65.status) != workload.sim65_status) {
                    fail(std::string("sim65 did not finish ") + workload.name + " as it should");
                }
                t.sim65_seconds.push_back(sim65.seconds);
                t.ratios.push_back(sim65.seconds / tavi3.seconds);
            }
        }
    }
    return results;
}

// Host instructions that callgrind counts for one run of `binary` in `folder`.
double callgrind_run(const std::string& binary, const fs::path& folder) {
    const fs::path log = folder / "callgrind.log";
    const std::string command = "cd '" + folder.string() + "' && valgrind --tool=callgrind --callgrind-out-file=/dev/null '" +
                                binary + "' </dev/null >/dev/null 2>'" + log.string() + "'";
    if (std::system(command.c_str()) != 0) {
        fail("valgrind failed, see " + log.string());
    }
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        const auto at = line.find("Collected : ");
        if (at != std::string::npos) {
            return std::stod(line.substr(at + 12));
        }
    }
    fail("no callgrind total in " + log.string());
}

// The fewest of three runs. How a run ends is a race between its two threads: when the processor
// thread gets to its exit first, the C library unwinds its stack, and in a statically linked
// tavi3 the unwinder first sorts every frame description of the program, some 3.3 million host
// instructions that have nothing to do with the workload. The race goes either way from run to
// run, about even; the fewest of three is the run without it but for one time in eight.
double callgrind_instructions(const std::string& binary, const fs::path& folder) {
    double fewest = callgrind_run(binary, folder);
    for (int run = 1; run < 3; ++run) {
        fewest = std::min(fewest, callgrind_run(binary, folder));
    }
    return fewest;
}

struct Idle {
    double cpu_seconds = 0, window_seconds = 0;
    std::vector<double> latencies_us;
};

// The process's own CPU time so far: the sum over its threads of the time they ran.
double process_cpu_seconds(pid_t pid) {
    double total = 0;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream in(task.path() / "schedstat");
        unsigned long long run_ns = 0;
        in >> run_ns;
        total += static_cast<double>(run_ns) / 1e9;
    }
    return total;
}

// Reads from the terminal until `text` has arrived or `timeout` passed.
bool read_until(int master, const std::string& text, std::string& seen, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::array<char, 1024> buffer{};
    while (seen.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd fd{master, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count()) + 1) <= 0) {
            continue;
        }
        const ssize_t n = read(master, buffer.data(), buffer.size());
        if (n <= 0) {
            return false;
        }
        seen.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return true;
}

// The emulator started in `folder` on a pseudo-terminal of its own (`master` is our side): there
// it waits for keys, and it keeps running after a halt.
pid_t start_on_terminal(const std::string& binary, const fs::path& folder, int& master) {
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) {
        fail("forkpty");
    }
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) {
            _exit(127);
        }
        execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

Idle measure_idle(const Options& options, const fs::path& scratch) {
    const fs::path folder = scratch / "echo";
    fs::create_directories(folder);
    write_file(folder / "basic.bin", read_file(options.demo));
    int master = -1;
    const pid_t pid = start_on_terminal(options.tavi3, folder, master);
    Idle idle;
    std::string seen;
    if (!read_until(master, "TAVI-3 READY", seen, std::chrono::seconds(5))) {
        kill(pid, SIGKILL);
        fail("the key-echo image did not greet: \"" + seen + "\"");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let it settle into its wait

    idle.window_seconds = options.quick ? 1.0 : 5.0;
    const double cpu_before = process_cpu_seconds(pid);
    std::this_thread::sleep_for(std::chrono::duration<double>(idle.window_seconds));
    idle.cpu_seconds = process_cpu_seconds(pid) - cpu_before;

    // Keys a..z in turn; the program echoes each as its capital letter.
    std::mt19937 random(5);
    std::uniform_int_distribution<int> pause_us(2000, 8000);
    const int samples = options.quick ? 50 : 300;
    for (int i = 0; i < samples; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
        const char key = static_cast<char>('a' + i % 26);
        seen.clear();
        const auto start = Clock::now();
        if (write(master, &key, 1) != 1 ||
            !read_until(master, std::string(1, static_cast<char>(key - 0x20)), seen, std::chrono::seconds(2))) {
            kill(pid, SIGKILL);
            fail("no echo for key " + std::string(1, key));
        }
        idle.latencies_us.push_back(seconds_since(start) * 1e6);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(master);
    return idle;
}


// Each placement's time on W1-W3, all of them alternating in every round (the order rotates).
struct Placement {
    std::map<std::string, std::vector<double>> seconds, cpu_seconds;  // by workload
};

std::vector<Placement> measure_placements(const Options& options, const fs::path& scratch,
                                          const std::vector<std::string>& binaries) {
    std::vector<Placement> results(binaries.size());
    for (int round = 0; round < options.rounds; ++round) {
        for (std::size_t w = 0; w < 3; ++w) {
            const Workload& workload = WORKLOADS[w];
            for (std::size_t k = 0; k < binaries.size(); ++k) {
                const std::size_t b = (k + static_cast<std::size_t>(round)) % binaries.size();
                const RunResult r = run_tavi3(binaries[b], scratch / workload.name, workload.halt_address);
                results[b].seconds[workload.name].push_back(r.seconds);
                results[b].cpu_seconds[workload.name].push_back(r.cpu_seconds);
            }
        }
    }
    return results;
}

// The emulator's own peak resident memory: its VmHWM, read while it stands halted. On a terminal
// it keeps running after the halt, so the figure is read from the live process. (wait4's
// ru_maxrss would not do: a child spawned from the driver starts with the driver's peak.)
long peak_resident_kib(const std::string& binary, const fs::path& folder) {
    int master = -1;
    const pid_t pid = start_on_terminal(binary, folder, master);
    std::string seen;
    const bool halted = read_until(master, "End $", seen, std::chrono::seconds(60));
    long kib = -1;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            kib = std::atol(line.c_str() + 6);
        }
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(master);
    if (!halted || kib < 0) {
        fail(binary + " in " + folder.string() + ": no halt or no VmHWM");
    }
    return kib;
}

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                fail("missing value after " + arg);
            }
            return argv[++i];
        };
        if (arg == "--tavi3") {
            options.tavi3 = fs::absolute(value()).string();
        } else if (arg == "--sim65") {
            options.sim65 = value();
        } else if (arg == "--workloads") {
            options.workloads = fs::absolute(value()).string();
        } else if (arg == "--demo") {
            options.demo = fs::absolute(value()).string();
        } else if (arg == "--baseline") {
            options.baseline = fs::absolute(value()).string();
        } else if (arg == "--placement") {
            const std::string placement = value();
            const auto equals = placement.find('=');
            if (equals == std::string::npos) {
                fail("--placement wants BYTES=BIN, not " + placement);
            }
            options.placements.emplace_back(std::atoi(placement.substr(0, equals).c_str()),
                                            fs::absolute(placement.substr(equals + 1)).string());
        } else if (arg == "--rounds") {
            options.rounds = std::max(1, std::atoi(value().c_str()));
        } else if (arg == "--quick") {
            options.quick = true;
        } else {
            fail("unknown argument " + arg);
        }
    }
    if (options.tavi3.empty() || options.sim65.empty() || options.workloads.empty() || options.demo.empty()) {
        fail("usage: tavi3_bench --tavi3 BIN --sim65 BIN --workloads DIR --demo IMAGE [--baseline BIN] [--rounds N] "
             "[--placement BYTES=BIN]... [--quick]");
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    char scratch_template[] = "/tmp/tavi3-bench-XXXXXX";
    if (mkdtemp(scratch_template) == nullptr) {
        fail("mkdtemp");
    }
    const fs::path scratch = scratch_template;

    std::printf("tavi3 speed: %d rounds, tavi3 and sim65 alternating; medians\n\n", options.rounds);
    const auto throughput = measure_throughput(options, scratch);
    std::printf("%-8s %12s %9s %10s %9s %10s %7s\n", "workload", "instructions", "tavi3 s", "tavi3 M/s",
                "sim65 s", "sim65 M/s", "ratio");
    for (const auto& workload : WORKLOADS) {
        const Throughput& t = throughput.at(workload.name);
        const double tavi3_s = median(t.tavi3_seconds);
        const double mips = static_cast<double>(workload.instructions) / tavi3_s / 1e6;
        if (workload.sim65_image != nullptr) {
            const double sim65_s = median(t.sim65_seconds);
            std::printf("%-8s %12llu %9.3f %10.0f %9.3f %10.0f %6.2fx\n", workload.name,
                        static_cast<unsigned long long>(workload.instructions), tavi3_s, mips, sim65_s,
                        static_cast<double>(workload.instructions) / sim65_s / 1e6, median(t.ratios));
        } else {
            // Its rate against W1's in the same round, by wall time and by CPU time (the steadier).
            const Throughput& w1 = throughput.at("W1");
            const auto relative = [&](const std::vector<double>& own, const std::vector<double>& w1s) {
                std::vector<double> ratios;
                for (std::size_t i = 0; i < own.size(); ++i) {
                    ratios.push_back((static_cast<double>(workload.instructions) / own[i]) /
                                     (static_cast<double>(WORKLOADS[0].instructions) / w1s[i]));
                }
                return median(ratios);
            };
            std::printf("%-8s %12llu %9.3f %10.0f   rate / W1's: %.2f (wall), %.2f (CPU time)\n", workload.name,
                        static_cast<unsigned long long>(workload.instructions), tavi3_s, mips,
                        relative(t.tavi3_seconds, w1.tavi3_seconds),
                        relative(t.tavi3_cpu_seconds, w1.tavi3_cpu_seconds));
        }
    }

    if (!options.baseline.empty()) {
        std::printf("\nAgainst the baseline %s, alternating in each round; ratio = baseline time / this time "
                    "(above 1: this one is faster), median of the rounds; CPU ratio: the same by CPU time\n",
                    options.baseline.c_str());
        std::printf("%-8s %9s %11s %7s %11s\n", "workload", "tavi3 s", "baseline s", "ratio", "CPU ratio");
        for (const auto& workload : WORKLOADS) {
            const Throughput& t = throughput.at(workload.name);
            std::printf("%-8s %9.3f %11.3f %6.3fx %10.3fx\n", workload.name, median(t.tavi3_seconds),
                        median(t.baseline_seconds), median(t.baseline_ratios), median(t.baseline_cpu_ratios));
        }
    }

    std::printf("\nHost instructions per emulated instruction (callgrind, short variants, start-up subtracted)\n");
    fs::create_directories(scratch / "empty");
    write_file(scratch / "empty" / "basic.bin", {});
    const double empty_run = callgrind_instructions(options.tavi3, scratch / "empty");
    const double baseline_empty_run =
        options.baseline.empty() ? 0 : callgrind_instructions(options.baseline, scratch / "empty");
    for (const auto& variant : SHORT_VARIANTS) {
        Bytes image = read_file(fs::path(options.workloads) / variant.image);
        for (const auto& [offset, value] : variant.patch) {
            image[offset] = value;
        }
        const auto [count, halt] = count_instructions(image);
        if (count != variant.instructions) {
            fail(std::string(variant.name) + ": the machine counts " + std::to_string(count));
        }
        const fs::path folder = scratch / (std::string("short-") + variant.image);
        fs::create_directories(folder);
        write_file(folder / "basic.bin", image);
        const double each = (callgrind_instructions(options.tavi3, folder) - empty_run) / static_cast<double>(count);
        std::printf("  %-9s %10llu instructions  %6.2f host instructions each", variant.name,
                    static_cast<unsigned long long>(count), each);
        if (!options.baseline.empty()) {
            const double baseline_each =
                (callgrind_instructions(options.baseline, folder) - baseline_empty_run) / static_cast<double>(count);
            std::printf("  (baseline %.2f, ratio %.3f)", baseline_each, baseline_each / each);
        }
        std::printf("\n");
    }

    const Idle idle = measure_idle(options, scratch);
    std::printf("\nIdle: the key-echo image waiting for a key used %.1f ms of CPU in %.0f s (%.2f %% of a core)\n",
                idle.cpu_seconds * 1e3, idle.window_seconds, 100 * idle.cpu_seconds / idle.window_seconds);
    std::printf("Key to echo through a pseudo-terminal (%zu keys): median %.0f us, 99th percentile %.0f us, worst %.0f us\n",
                idle.latencies_us.size(), median(idle.latencies_us), percentile(idle.latencies_us, 0.99),
                *std::max_element(idle.latencies_us.begin(), idle.latencies_us.end()));

    if (!options.placements.empty()) {
        std::vector<std::string> binaries{options.tavi3};
        std::vector<int> pads{0};
        for (const auto& [pad, binary] : options.placements) {
            pads.push_back(pad);
            binaries.push_back(binary);
        }
        const auto placed = measure_placements(options, scratch, binaries);
        std::printf("\nPlacement: the run loop shifted by a pad before it, all alternating; median seconds "
                    "(wall / CPU time), then the fewest CPU seconds\n%-8s", "workload");
        for (const int pad : pads) {
            std::printf("  %6d bytes  ", pad);
        }
        std::printf("  spread: (slowest - fastest) / fastest, wall / CPU\n");
        for (std::size_t w = 0; w < 3; ++w) {
            const std::string name = WORKLOADS[w].name;
            std::printf("%-8s", name.c_str());
            std::vector<double> walls, cpus;
            for (const Placement& p : placed) {
                walls.push_back(median(p.seconds.at(name)));
                cpus.push_back(median(p.cpu_seconds.at(name)));
                std::printf("  %.3f / %.3f", walls.back(), cpus.back());
            }
            const auto spread = [](const std::vector<double>& v) {
                const auto [low, high] = std::minmax_element(v.begin(), v.end());
                return 100 * (*high - *low) / *low;
            };
            std::printf("  %5.1f %% / %4.1f %%\n", spread(walls), spread(cpus));
            // The fewest CPU seconds as well: this machine's slow minutes slow every run in them,
            // and a median taken across such a minute moves with it; the fewest does not.
            std::vector<double> fewest;
            std::printf("%-8s", "  fewest");
            for (const Placement& p : placed) {
                const auto& runs = p.cpu_seconds.at(name);
                fewest.push_back(*std::min_element(runs.begin(), runs.end()));
                std::printf("  %13.3f", fewest.back());
            }
            std::printf("  %14.1f %% CPU\n", spread(fewest));
        }
    }

    // Start-up: tavi3 on an empty image (a halt at $0000) against sim65 on a program that exits at
    // once (LDA #0, JMP to its exit hook), alternating.
    const fs::path sim65_empty = scratch / "empty.sim65.bin";
    write_file(sim65_empty, {'s', 'i', 'm', '6', '5', 2, 0, 0x00, 0x00, 0x00, 0x00, 0x00,  // header
                             0xA9, 0x00, 0x4C, 0xF9, 0xFF});
    std::vector<double> startup, sim65_startup;
    for (int i = 0; i < 21; ++i) {
        startup.push_back(run_tavi3(options.tavi3, scratch / "empty", 0x0000).seconds);
        const RunResult sim65 = run_process({options.sim65, sim65_empty.string()}, scratch, false);
        if (!WIFEXITED(sim65.status) || WEXITSTATUS(sim65.status) != 0) {
            fail("sim65 did not run the empty program");
        }
        sim65_startup.push_back(sim65.seconds);
    }
    std::printf("\nPeak resident memory of tavi3 (VmHWM): %ld KiB running W1, %ld KiB on an empty image\n",
                peak_resident_kib(options.tavi3, scratch / "W1"), peak_resident_kib(options.tavi3, scratch / "empty"));
    std::printf("Start to exit on an empty image: tavi3 median %.2f ms, sim65 median %.2f ms (21 runs each, alternating)\n",
                median(startup) * 1e3, median(sim65_startup) * 1e3);

    fs::remove_all(scratch);
    return 0;
}
