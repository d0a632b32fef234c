// tavi3-basic-bench: the emulated instruction counts of the BASIC benchmark programs.
//
//   tavi3-basic-bench BASIC_IMAGE BENCH_DIR      (--help for the usage)
//
// Runs the BASIC image headless on the machine's own core, typing keys the way a script is fed to
// the emulator (each key waits until the program took the one before), and counts the steps until
// the machine halts. A program's figure is the count for its keys plus `run` and `bye`, minus the
// count for its keys plus `bye` alone: the instructions of the run itself. Counts are exact and
// repeatable; nothing is timed.
//
// Prints one table: BM1-BM7 (BENCH_DIR/bm1.bas ...) against their targets, the cost of one
// iteration of the FOR/LET/NEXT loop of the README, and a GOTO/GOSUB loop at the start of a
// program against the same loop after 100 REM lines. Exit status 0 when every figure meets its
// target, 1 when one does not (or a run failed: it stopped with an error message or never halted),
// 2 on a usage or file error.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "bus/keyboard_port.h"
#include "core/machine_state.h"
#include "core/output.h"
#include "host/program_image.h"
#include "options.h"
#include "processor/cpu.h"

namespace {

std::string shown;  // what the display showed during the last run

void keep_output(OutputStream stream, const char* text, std::size_t length) {
    if (stream == OutputStream::display_echo) {
        shown.append(text, length);
    }
}

// A run that stopped with one of the BASIC's messages has no figure.
bool ran_cleanly() {
    for (const char* message : {"ERROR", "NO SUCH", "BAD ", "TOO MANY", "WITHOUT", "OUT OF", "DIVISION", "BREAK"}) {
        if (shown.find(message) != std::string::npos) {
            return false;
        }
    }
    return true;
}

constexpr unsigned long long STEP_LIMIT = 200'000'000;

// The steps from reset to the halt with these keys typed, or nothing when the image does not halt
// within STEP_LIMIT steps.
std::optional<unsigned long long> count_steps(const std::vector<uint8_t>& image, const std::string& keys) {
    shown.clear();
    machine_start(image);
    ScriptLines lines;
    std::size_t next = 0;
    unsigned long long steps = 0;
    while (!cpu_at_halt()) {
        if (steps == STEP_LIMIT) {
            return std::nullopt;
        }
        if (!keyboard_port_key_waiting()) {
            while (next < keys.size()) {
                if (const auto code = translate_script_byte(lines, static_cast<uint8_t>(keys[next++]))) {
                    keyboard_port_store(*code);
                    break;
                }
            }
        }
        cpu_step();
        ++steps;
    }
    return steps;
}

// The instructions that `run` adds to a program's keys.
std::optional<long long> run_cost(const std::vector<uint8_t>& image, const std::string& program) {
    const auto with_run = count_steps(image, program + "run\nbye\n");
    const bool clean = ran_cleanly();
    const auto without = count_steps(image, program + "bye\n");
    if (!with_run || !without || !clean) {
        return std::nullopt;
    }
    return static_cast<long long>(*with_run) - static_cast<long long>(*without);
}

std::optional<std::string> read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool all_met = true;

// One line of the table, without trailing blanks.
void line(const char* name, const std::string& value, const std::string& target, const char* met, const char* what) {
    char text[160];
    std::snprintf(text, sizeof text, "%-10s %14s %14s  %-4s %s", name, value.c_str(), target.c_str(), met, what);
    std::string out = text;
    out.erase(out.find_last_not_of(' ') + 1);
    std::puts(out.c_str());
}

void row(const char* name, std::optional<long long> value, long long target, const char* what) {
    if (!value) {
        line(name, "(failed)", std::to_string(target), "no", what);
        all_met = false;
        return;
    }
    const bool met = *value <= target;
    all_met = all_met && met;
    line(name, std::to_string(*value), std::to_string(target), met ? "yes" : "no", what);
}

std::string loop_program(int count) {
    return "10 for i = 1 to " + std::to_string(count) + "\n20 let a = a + i * 3\n30 next i\n";
}

// A loop of 1000 GOTOs and GOSUBs, its lines numbered from `first`, after `rems` REM lines.
std::string jump_program(int rems) {
    std::string text;
    for (int i = 1; i <= rems; ++i) {
        text += std::to_string(i) + " rem\n";
    }
    text += "1000 k = 0\n1010 k = k + 1\n1020 gosub 1050\n1030 if k < 1000 then 1010\n1040 end\n1050 return\n";
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const ToolUsage usage{"tavi3-basic-bench", "BASIC_IMAGE BENCH_DIR",
                          "Counts the emulated instructions of the BASIC benchmark programs BENCH_DIR/bm1.bas to\n"
                          "bm7.bas, of a FOR/LET/NEXT loop and of a GOTO/GOSUB loop before and after 100 REM\n"
                          "lines, run on BASIC_IMAGE, and prints them against their targets.",
                          {}, "Exit status: 0 when every figure meets its target, 1 when one does not, 2 on a usage\n"
                              "or file error."};
    std::vector<std::string> operands;
    switch (parse_command_line(
        argc, argv, usage, [](std::size_t, const char*) { return true; },
        [&operands](const char* text) {
            operands.emplace_back(text);
            return true;
        })) {
        case CommandLine::help:
            return 0;
        case CommandLine::error:
            return 2;
        case CommandLine::run:
            break;
    }
    if (operands.size() != 2) {
        usage_error(usage, "needs BASIC_IMAGE and BENCH_DIR");
        return 2;
    }
    std::vector<uint8_t> image;
    if (!read_program_image(operands[0].c_str(), image)) {
        std::fprintf(stderr, "tavi3-basic-bench: cannot read %s\n", operands[0].c_str());
        return 2;
    }
    output_sink = keep_output;
    const std::string& dir = operands[1];

    line("program", "instructions", "target", "met", "");
    // Targets: 2.5 times below the 1977 figures of 6502 BASICs, converted at 3.5 cycles each.
    const long long targets[] = {150'000, 360'000, 840'000, 840'000, 1'025'000, 2'160'000, 3'270'000};
    for (int n = 1; n <= 7; ++n) {
        const std::string path = dir + "/bm" + std::to_string(n) + ".bas";
        const auto program = read_text(path);
        if (!program) {
            std::fprintf(stderr, "tavi3-basic-bench: cannot read %s\n", path.c_str());
            return 2;
        }
        const std::string name = "BM" + std::to_string(n);
        row(name.c_str(), run_cost(image, *program), targets[n - 1], "");
    }

    // The README's loop: the difference between 20000 and 10000 iterations, per iteration, at
    // most 5 % above the 284 instructions it cost before the keyboard was looked at.
    const auto short_loop = run_cost(image, loop_program(10000));
    const auto long_loop = run_cost(image, loop_program(20000));
    std::optional<long long> per_iteration;
    if (short_loop && long_loop) {
        per_iteration = (*long_loop - *short_loop) / 10000;
    }
    row("loop", per_iteration, 284 * 105 / 100, "FOR/LET/NEXT, per iteration");

    // A jump costs the same wherever its line stands: at most 1.2 times between the two.
    const auto near = run_cost(image, jump_program(0));
    const auto far = run_cost(image, jump_program(100));
    if (!near) {
        row("jumps", near, 0, "GOTO/GOSUB loop at the start");
        return 1;
    }
    line("jumps", std::to_string(*near), "", "", "GOTO/GOSUB loop at the start");
    row("jumps+100", far, *near * 12 / 10, "the same after 100 REM lines (target: 1.2 x the first)");
    if (far) {
        std::printf("jump cost ratio %.3f\n", static_cast<double>(*far) / static_cast<double>(*near));
    }
    return all_met ? 0 : 1;
}
