// tavi3-trace: runs a program image headless on the machine's own core and prints every step.
//
//   tavi3-trace IMAGE [--keys TEXT] [--keys-file FILE] [--steps N] [--from ADDR] [--display] [--warn]
//   tavi3-trace --help                 each option described
//
// One line per step, in fixed columns, after the step has run:
//   0005  8D 00 80  STA $8000                                        A=01 X=00 Y=00 SP=0F00 nv-bdizc W 8000=01 "A"
// the instruction (as tavi3-dis shows it), the registers and flags it left (upper case: set),
// and every bus access it made in order: R/W, address, byte; a read of the port that took a key
// or found none is marked `key` or `no key`, a write to it shows what the display echoed. The
// registers start in one column for every instruction, however long its note.
// At the halt the machine's own end line follows ("End $XXXX\r\n").
//
// Keys (--keys TEXT, --keys-file FILE, "-" for standard input; each may be repeated, and they are
// typed in command-line order, as the emulator's options of the same names) are offered the way a
// script is typed into the emulator: the next key is stored only once the program has taken the
// one before; a line feed is Enter and CR LF counts once; other bytes translate as typed keys and
// those the machine has no key for are skipped.
//
// --warn adds a line "XXXX  warning: ..." after each step where the machine parts from the 6502
// in a way a ported program may not expect (debug/porting_warnings.h); with --display those
// lines go to standard error.
//
// Exit status: 0 at the halt, 1 when the step limit stopped the run, 2 on a usage or file error.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bus/bus.h"
#include "bus/keyboard_port.h"
#include "core/machine_state.h"
#include "core/output.h"
#include "host/command_line.h"
#include "debug/disassemble.h"
#include "debug/trace_line.h"
#include "host/program_image.h"
#include "debug/porting_warnings.h"
#include "options.h"
#include "processor/cpu.h"

namespace {

bool display_only = false;
StepNotes notes;  // the step's bus accesses and the display's echo, as printed
bool line_open = false;  // --display: the display's output so far does not end a line

void capture_output(OutputStream stream, const char* text, std::size_t length) {
    if (display_only || stream == OutputStream::end_line) {
        std::fwrite(text, 1, length, stdout);
        line_open = length != 0 ? text[length - 1] != '\n' : line_open;
        return;
    }
    trace_note_echo(notes, text, length);
}

void note_access(BusAccess kind, uint16_t address, uint8_t value) { trace_note_access(notes, kind, address, value); }

// The keys still to offer, and the line-break state of the script they come from.
struct KeyScript {
    std::string bytes;
    std::size_t next = 0;
    ScriptLines lines;
};

// Stores the next key once the program has taken the one before.
void offer_key(KeyScript& script) {
    if (keyboard_port_key_waiting()) {
        return;
    }
    while (script.next < script.bytes.size()) {
        const auto byte = static_cast<uint8_t>(script.bytes[script.next++]);
        if (const auto code = translate_script_byte(script.lines, byte)) {
            keyboard_port_store(*code);
            return;
        }
    }
}

const ToolOption options[] = {
    {"keys", "TEXT", "type TEXT: each key waits until the program took the one before;\n"
                     "a line break is Enter (may be given more than once)"},
    {"keys-file", "FILE", "type the bytes of FILE (-: standard input) the same way; all --keys and\n"
                          "--keys-file are typed in the order they are given"},
    {"steps", "N", "stop after N steps (default 1000000) with \"Stopped at $XXXX after N steps\""},
    {"from", "ADDR", "run silently until PC first reaches ADDR (hex), trace from there"},
    {"display", nullptr, "print only what the display shows, then the end line (or the stop line)"},
    {"warn", nullptr, "after a step where the machine parts from the 6502 (index merged by OR,\n"
                      "zero page not wrapped, a no-op or empty opcode, an operand byte run as an\n"
                      "opcode) add a line \"XXXX  warning: ...\" (standard error with --display)"},
};
enum Option : std::size_t { keys_option, keys_file_option, steps_option, from_option, display_option, warn_option };
static_assert(std::size(options) == warn_option + 1, "one Option per row of options, in the same order");

const ToolUsage usage{
    "tavi3-trace", "IMAGE [OPTION]...",
    "Runs the program image IMAGE headless on the emulator's own core and prints one line per\n"
    "step: the instruction, the registers and flags it left (upper case: set) and its bus\n"
    "accesses in order, the port included. The machine's end line closes the run.",
    options,
    "Exit status: 0 at the halt, 1 when the step limit stopped the run, 2 on a usage or file error."};

}  // namespace

int main(int argc, char** argv) {
    const char* image = nullptr;
    KeyScript keys;
    uint64_t step_limit = 1'000'000;
    bool tracing = true;
    uint16_t trace_from = 0;
    bool warn = false;
    const auto on_option = [&](std::size_t option, const char* value) {
        switch (option) {
            case keys_option: keys.bytes += value; break;
            case keys_file_option:
                if (!read_key_sources({{true, value}}, keys.bytes, "tavi3-trace")) {
                    return false;
                }
                break;
            case steps_option:
                if (!parse_count(value, UINT64_MAX, step_limit)) {
                    return usage_error(usage, std::string("--steps takes a number of steps (digits only), not '") +
                                                  value + "'");
                }
                break;
            case from_option:
                if (!parse_address(value, trace_from)) {
                    return usage_error(usage, std::string("--from takes an address from 0000 to FFFF in hex, not '") +
                                                  value + "'");
                }
                tracing = false;
                break;
            case display_option: display_only = true; break;
            case warn_option: warn = true; break;
        }
        return true;
    };
    const auto on_operand = [&](const char* text) {
        if (image != nullptr) {
            return usage_error(usage, std::string("one image only: '") + image + "', then '" + text + "'");
        }
        image = text;
        return true;
    };
    switch (parse_command_line(argc, argv, usage, on_option, on_operand)) {
        case CommandLine::help: return 0;
        case CommandLine::error: return 2;
        case CommandLine::run: break;
    }
    if (image == nullptr) {
        usage_error(usage, "no image given");
        return 2;
    }

    // The emulator's start-up, with the image from the given file.
    std::vector<uint8_t> bytes;
    if (!read_program_image(image, bytes)) {
        std::fprintf(stderr, "tavi3-trace: cannot read %s\n", image);
        return 2;
    }
    machine_start(bytes);
    output_sink = capture_output;
    if (!display_only) {
        bus_observer = note_access;
    }

    PortingWatch watch;
    std::vector<PortingWarning> warnings;
    // Warnings for the step about to run (or the halt), shown once tracing has begun.
    const auto print_warnings = [&](uint16_t pc) {
        for (const PortingWarning& warning : warnings) {
            if (display_only) {
                std::fflush(stdout);  // the display's output so far comes before the warning
                std::fprintf(stderr, "%04X  warning: %s\n", static_cast<unsigned>(pc), warning.text.c_str());
            } else {
                std::printf("%04X  warning: %s\n", static_cast<unsigned>(pc), warning.text.c_str());
            }
        }
    };

    uint64_t steps = 0;
    while (!cpu_at_halt()) {
        if (steps == step_limit) {
            if (line_open) {
                std::fputs("\r\n", stdout);  // the stop line starts a line of its own
            }
            std::printf("Stopped at $%04X after %llu steps\n", static_cast<unsigned>(machine.PC),
                        static_cast<unsigned long long>(steps));
            return 1;
        }
        offer_key(keys);
        tracing = tracing || machine.PC == trace_from;
        const Instruction in = disassemble(machine.PC);
        if (warn) {
            check_porting(watch, warnings);
        }
        notes = StepNotes{};
        cpu_step();
        ++steps;
        if (tracing && !display_only) {
            std::printf("%s\n", trace_line(in, machine, notes).c_str());
        }
        if (tracing && warn) {
            print_warnings(in.address);
        }
    }
    if (warn) {
        check_porting(watch, warnings);
        if (tracing) {
            print_warnings(machine.PC);
        }
    }
    cpu_print_end_line();
    return 0;
}
