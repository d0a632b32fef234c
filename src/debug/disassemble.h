// One instruction of machine RAM as this machine runs it, for tavi3-dis, tavi3-trace and the
// monitor.
//
//   const Instruction in = disassemble(0x0200);   // reads machine.ram (mirrored, like a fetch)
//   std::string line = format_instruction(in);     // "0200  BD 34 12  LDA $1234,X"
//
// A carried-out opcode shows its operands in 6502 notation. A no-op entry is ONE byte, so its
// line shows only the opcode and says what the 6502 would have taken; the next line starts on
// the byte after it, which the machine fetches as an opcode. An empty entry is one byte too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct Instruction {
    uint16_t address = 0;
    unsigned length = 1;  // bytes the machine steps over
    std::string bytes;    // "BD 34 12"
    std::string text;     // "LDA $1234,X"
    std::string note;     // "no-op ...", "empty ...", "halt", or nothing
};

Instruction disassemble(uint16_t address);

// The same for given bytes: `opcode` at `address`, followed by `op1` and `op2`.
Instruction describe(uint16_t address, uint8_t opcode, uint8_t op1, uint8_t op2);

// Address, bytes, text and note in fixed columns; no trailing spaces, no line end.
std::string format_instruction(const Instruction& instruction);

// The longest line format_instruction gives for any opcode: a column after it lines up whatever
// the instruction and its note.
std::size_t widest_instruction_line();
