/*
 * Turns up to three bytes into display text in two stages: describe looks the opcode up in
 * opcode_map and fills an Instruction, and format_instruction lays that out in columns.
 * disassemble only supplies the bytes from RAM, so describe also works on bytes that are not
 * there, as widest_instruction_line does to measure the opcodes. No state is kept between calls.
 */
#include "debug/disassemble.h"

#include <algorithm>
#include <cstdio>

#include "core/machine_state.h"
#include "processor/opcode_map.h"

namespace {

// `digits` is a minimum width filled with zeros: 5 with two digits gives "05". The buffer takes
// seven digits and the terminator, enough for the four-digit addresses.
std::string hex(unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// One printf pattern per mode (GCC 12 warns falsely on "text" + std::string chains at -O3).
std::string operand_text(AddressingMode mode, uint16_t address, uint8_t op1, uint8_t op2) {
    // Low byte first: op1 $34 and op2 $12 make $1234.
    const unsigned word = static_cast<unsigned>(op1 | (op2 << 8));
    char text[16] = "";
    const auto put = [&text](const char* pattern, unsigned value) { std::snprintf(text, sizeof text, pattern, value); };
    switch (mode) {
        case AddressingMode::implied: break;
        // The pattern has no conversion, so printf ignores the 0.
        case AddressingMode::accumulator: put("A", 0); break;
        case AddressingMode::immediate: put("#$%02X", op1); break;
        case AddressingMode::zp: put("$%02X", op1); break;
        case AddressingMode::zpx: put("$%02X,X", op1); break;
        case AddressingMode::zpy: put("$%02X,Y", op1); break;
        case AddressingMode::abs: put("$%04X", word); break;
        case AddressingMode::absx: put("$%04X,X", word); break;
        case AddressingMode::absy: put("$%04X,Y", word); break;
        case AddressingMode::indirect: put("($%04X)", word); break;
        case AddressingMode::indx: put("($%02X,X)", op1); break;
        case AddressingMode::indy: put("($%02X),Y", op1); break;
        case AddressingMode::relative: {
            // Counted from the next instruction, as on the 6502.
            const unsigned target = address + 2u + static_cast<unsigned>(static_cast<int8_t>(op1));
            // The mask wraps a branch around the address space: at $0010, op1 $80 (-128) gives
            // $0012 - $80, kept as $FF92.
            put("$%04X", target & 0xFFFFu);
            break;
        }
    }
    return text;
}

}  // namespace

Instruction disassemble(uint16_t address) {
    return describe(address, ram_at(address), ram_at(address + 1u), ram_at(address + 2u));
}

Instruction describe(uint16_t address, uint8_t opcode, uint8_t op1, uint8_t op2) {
    Instruction in;
    in.address = address;
    const OpcodeEntry& info = opcode_map[opcode];
    in.length = machine_length(opcode);
    const uint8_t bytes[] = {opcode, op1, op2};
    for (unsigned i = 0; i < in.length; ++i) {
        if (i != 0) {
            in.bytes += ' ';
        }
        in.bytes += hex(bytes[i], 2);
    }
    // Tested before the other kinds, so a halt opcode gets its note whatever kind its entry has.
    if (info.kind == OpcodeKind::empty || is_halt_opcode(opcode)) {
        in.text = info.mnemonic != nullptr ? std::string(info.mnemonic) : ".byte $" + hex(opcode, 2);
        in.note = is_halt_opcode(opcode) ? "halt" : "empty: no instruction";
        return in;
    }
    if (info.kind == OpcodeKind::no_op) {
        in.text = info.mnemonic;
        const unsigned encoded = mode_length(info.mode);
        in.note = "no-op";
        if (encoded > 1) {
            // What the assembler meant, and why the next byte is not its operand here.
            in.note += " (6502: " + std::string(info.mnemonic) + " " + mode_name(info.mode) + ", " +
                       std::to_string(encoded) + " bytes)";
        }
        return in;
    }
    const std::string operand = operand_text(info.mode, address, op1, op2);
    in.text = info.mnemonic;
    // Implied mode gives an empty operand; skipping it keeps a blank off the end of the text.
    if (!operand.empty()) {
        in.text += ' ';
        in.text += operand;
    }
    return in;
}

std::string format_instruction(const Instruction& in) {
    std::string line = hex(in.address, 4) + "  " + in.bytes;
    // Address, gap, room for three bytes ("BD 34 12" is 8), gap: the text starts at column 16.
    line.resize(4 + 2 + 8 + 2, ' ');
    line += in.text;
    if (!in.note.empty()) {
        // Notes start at column 28, or one blank after a text too long for that: 12 characters of
        // text put the note at column 29.
        line.resize(std::max<std::size_t>(line.size() + 1, 4 + 2 + 8 + 2 + 12), ' ');
        line += "; " + in.note;
    }
    return line;
}

std::size_t widest_instruction_line() {
    std::size_t widest = 0;
    for (unsigned opcode = 0; opcode < 256; ++opcode) {
        // Zero operands are enough to measure with: operands print as fixed-width hex, so their
        // values do not change the length.
        widest = std::max(widest, format_instruction(describe(0, static_cast<uint8_t>(opcode), 0, 0)).size());
    }
    return widest;
}
