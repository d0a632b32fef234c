/*
 * Builds the printed line of one step from notes gathered while it ran. The two callbacks append
 * to a StepNotes, and trace_line joins instruction, registers and accesses. An echo must be noted
 * before its port write, because that write takes whatever echo has gathered. Nothing here clears
 * the accesses, so each step needs fresh notes.
 */
#include "debug/trace_line.h"

#include <cstdio>

namespace {

// Line breaks are escaped to keep the trace on one line, and the backslash too, so that a typed \r
// differs from a carriage return.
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

}  // namespace

void trace_note_echo(StepNotes& notes, const char* text, std::size_t length) { notes.echo.append(text, length); }

void trace_note_access(StepNotes& notes, BusAccess kind, uint16_t address, uint8_t value) {
    char text[24];
    std::snprintf(text, sizeof text, " %c %04X=%02X", kind == BusAccess::read ? 'R' : 'W',
                  static_cast<unsigned>(address), static_cast<unsigned>(value));
    notes.accesses += text;
    if (is_io_port(address)) {
        if (kind == BusAccess::read) {
            notes.accesses += value == NO_KEY ? " no key" : " key";
        } else {
            notes.accesses += ' ';
            notes.accesses += quoted(notes.echo);
            // Emptied so that a second port write in the same step shows only its own echo.
            notes.echo.clear();
        }
    }
}

std::string flags_text(const Registers& r) {
    // Bit 5 of the status byte does not exist as a flag.
    return {r.N ? 'N' : 'n', r.V ? 'V' : 'v', '-', r.B ? 'B' : 'b', r.D ? 'D' : 'd',
            r.I ? 'I' : 'i', r.Z ? 'Z' : 'z', r.C ? 'C' : 'c'};
}

std::string registers_text(const Registers& r) {
    char text[40];
    std::snprintf(text, sizeof text, "A=%02X X=%02X Y=%02X SP=%04X ", static_cast<unsigned>(r.A),
                  static_cast<unsigned>(r.X), static_cast<unsigned>(r.Y), static_cast<unsigned>(r.SP));
    return text + flags_text(r);
}

std::string trace_line(const Instruction& instruction, const Registers& after, const StepNotes& notes) {
    std::string line = format_instruction(instruction);
    // The registers start in one column whatever the instruction and its note.
    line.resize(widest_instruction_line() + 2, ' ');
    return line + registers_text(after) + notes.accesses;
}
