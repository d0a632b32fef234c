// tavi3-trace: runs a program image headless on the machine's own core and prints every step.
//
//   tavi3-trace IMAGE [--keys TEXT] [--keys-file FILE] [--steps N] [--from ADDR] [--display]
//
// One line per step, in fixed columns, after the step has run:
//   0005  8D 00 80  STA $8000                               A=01 X=00 Y=00 SP=0F00 nv-bdizc W 8000=01 "A"
// the instruction (as tavi3-dis shows it), the registers and flags it left (upper case: set),
// and every bus access it made in order: R/W, address, byte; a read of the port that took a key
// or found none is marked `key` or `no key`, a write to it shows what the display echoed.
// At the halt the machine's own end line follows ("End $XXXX\r\n").
//
// Keys (--keys TEXT, --keys-file FILE; both may be given, in that order) are offered the way a
// script is typed into the emulator: the next key is stored only once the program has taken the
// one before; a line feed is Enter and CR LF counts once; other bytes translate as typed keys and
// those the machine has no key for are skipped.
//
//   --steps N     stop after N steps (default 1000000) with "Stopped at $XXXX after N steps"
//   --from ADDR   run silently until PC first reaches ADDR, trace from there
//   --display     print only what the display echoes, then the end line, as the emulator would
//
// Exit status: 0 at the halt, 1 when the step limit stopped the run, 2 on a usage or file error.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "bus/bus.h"
#include "bus/keyboard_port.h"
#include "core/machine_state.h"
#include "core/output.h"
#include "disassemble.h"
#include "host/keyboard.h"
#include "host/program_image.h"
#include "processor/cpu.h"

namespace {

bool display_only = false;
std::string echo;      // what the display echoed since the last bus access was noted
std::string accesses;  // the step's bus accesses, as printed

void capture_output(OutputStream stream, const char* text, std::size_t length) {
    if (display_only || stream == OutputStream::end_line) {
        std::fwrite(text, 1, length, stdout);
        return;
    }
    echo.append(text, length);
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

void note_access(BusAccess kind, uint16_t address, uint8_t value) {
    char text[24];
    std::snprintf(text, sizeof text, " %c %04X=%02X", kind == BusAccess::read ? 'R' : 'W',
                  static_cast<unsigned>(address), static_cast<unsigned>(value));
    accesses += text;
    if (is_io_port(address)) {
        if (kind == BusAccess::read) {
            accesses += value == NO_KEY ? " no key" : " key";
        } else {
            accesses += ' ';
            accesses += quoted(echo);
            echo.clear();
        }
    }
}

std::string registers_text() {
    const Registers& r = machine;
    char text[48];
    // Status byte order, bit 7 to bit 0; bit 5 does not exist as a flag.
    const char flags[] = {r.N ? 'N' : 'n', r.V ? 'V' : 'v', '-', r.B ? 'B' : 'b', r.D ? 'D' : 'd',
                          r.I ? 'I' : 'i', r.Z ? 'Z' : 'z', r.C ? 'C' : 'c', '\0'};
    std::snprintf(text, sizeof text, "A=%02X X=%02X Y=%02X SP=%04X %s", static_cast<unsigned>(r.A),
                  static_cast<unsigned>(r.X), static_cast<unsigned>(r.Y), static_cast<unsigned>(r.SP), flags);
    return text;
}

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

int usage() {
    std::fprintf(stderr,
                 "usage: tavi3-trace IMAGE [--keys TEXT] [--keys-file FILE] [--steps N] [--from ADDR] "
                 "[--display]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const char* image = nullptr;
    KeyScript keys;
    std::string key_file_text;
    unsigned long step_limit = 1'000'000;
    bool tracing = true;
    uint16_t trace_from = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--keys" && has_value) {
            keys.bytes += argv[++i];
        } else if (arg == "--keys-file" && has_value) {
            std::ifstream in(argv[++i], std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "tavi3-trace: cannot read %s\n", argv[i]);
                return 2;
            }
            key_file_text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } else if (arg == "--steps" && has_value) {
            char* end = nullptr;
            step_limit = std::strtoul(argv[++i], &end, 10);
            if (*end != '\0') {
                return usage();
            }
        } else if (arg == "--from" && has_value) {
            if (!parse_address(argv[++i], trace_from)) {
                return usage();
            }
            tracing = false;
        } else if (arg == "--display") {
            display_only = true;
        } else if (image == nullptr && !arg.starts_with("--")) {
            image = argv[i];
        } else {
            return usage();
        }
    }
    if (image == nullptr) {
        return usage();
    }
    keys.bytes += key_file_text;

    // The emulator's start-up, with the image from the given file.
    cpu_reset();
    clear_ram();
    clear_screen();
    if (!read_program_image(image)) {
        std::fprintf(stderr, "tavi3-trace: cannot read %s\n", image);
        return 2;
    }
    copy_image_to_ram();
    output_sink = capture_output;
    if (!display_only) {
        bus_observer = note_access;
    }

    unsigned long steps = 0;
    while (!cpu_at_halt()) {
        if (steps == step_limit) {
            if (!display_only) {
                std::printf("Stopped at $%04X after %lu steps\n", static_cast<unsigned>(machine.PC), steps);
            }
            return 1;
        }
        offer_key(keys);
        tracing = tracing || machine.PC == trace_from;
        const Instruction in = disassemble(machine.PC);
        accesses.clear();
        echo.clear();
        cpu_step();
        ++steps;
        if (tracing && !display_only) {
            std::string line = format_instruction(in);
            line.resize(std::max<std::size_t>(line.size() + 2, 56), ' ');
            std::printf("%s%s%s\n", line.c_str(), registers_text().c_str(), accesses.c_str());
        }
    }
    cpu_print_end_line();
    return 0;
}
