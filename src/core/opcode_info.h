// What each opcode value means to a reader: its 6502 mnemonic, addressing mode and length, and
// what this machine does with it. The disassembler, the tracer and the assembler's opcode check
// share this one description; `opcode_table` is what the processor runs, and a test keeps the
// two in agreement.
//
//   const OpcodeInfo& info = opcode_info[opcode];
//   info.kind             carried_out (70), no_op (81) or empty (105)
//   info.mnemonic         "LDA"; nullptr for an empty entry
//   info.mode             the 6502 addressing mode the assembler encoded
//   opcode_length(op)     bytes the 6502 encoding takes (what ca65 emits)
//   machine_length(op)    bytes this machine steps over: a no-op or empty entry takes ONE byte,
//                         and the operand bytes the assembler wrote after it run as opcodes
#pragma once

#include <array>
#include <cstdint>

enum class AddressingMode : uint8_t {
    implied,      // CLC
    accumulator,  // ASL A (only no-op entries use it here)
    immediate,    // LDA #$12
    zp,           // LDA $12
    zpx,          // LDA $12,X   plain sum, no wrap into page zero
    zpy,          // LDX $12,Y   plain sum, no wrap into page zero
    abs,          // LDA $1234
    absx,         // LDA $1234,X index merged by OR
    absy,         // LDA $1234,Y index merged by OR
    indirect,     // JMP ($1234) (a no-op here)
    indx,         // LDA ($12,X) (always a no-op here)
    indy,         // LDA ($12),Y index merged by OR
    relative,     // BNE label
};

enum class OpcodeKind : uint8_t { carried_out, no_op, empty };

struct OpcodeInfo {
    const char* mnemonic;  // upper case; nullptr when the entry is empty
    AddressingMode mode;
    OpcodeKind kind;
};

constexpr unsigned mode_length(AddressingMode mode) {
    switch (mode) {
        case AddressingMode::implied:
        case AddressingMode::accumulator: return 1;
        case AddressingMode::abs:
        case AddressingMode::absx:
        case AddressingMode::absy:
        case AddressingMode::indirect: return 3;
        default: return 2;
    }
}

// How a mode is written in messages: "#", "zp,X", "(zp),Y", ...
constexpr const char* mode_name(AddressingMode mode) {
    switch (mode) {
        case AddressingMode::implied: return "";
        case AddressingMode::accumulator: return "A";
        case AddressingMode::immediate: return "#";
        case AddressingMode::zp: return "zp";
        case AddressingMode::zpx: return "zp,X";
        case AddressingMode::zpy: return "zp,Y";
        case AddressingMode::abs: return "abs";
        case AddressingMode::absx: return "abs,X";
        case AddressingMode::absy: return "abs,Y";
        case AddressingMode::indirect: return "(abs)";
        case AddressingMode::indx: return "(zp,X)";
        case AddressingMode::indy: return "(zp),Y";
        case AddressingMode::relative: return "rel";
    }
    return "";
}

// clang-format off
inline constexpr std::array<OpcodeInfo, 256> opcode_info = [] {
    using enum AddressingMode;
    constexpr auto run = [](const char* m, AddressingMode a) { return OpcodeInfo{m, a, OpcodeKind::carried_out}; };
    constexpr auto nop = [](const char* m, AddressingMode a) { return OpcodeInfo{m, a, OpcodeKind::no_op}; };
    constexpr OpcodeInfo ___{nullptr, implied, OpcodeKind::empty};
    constexpr AddressingMode imp = implied, acc = accumulator, imm = immediate, ind = indirect, rel = relative;
    return std::array<OpcodeInfo, 256>{
//       x0              x1               x2              x3   x4              x5              x6              x7   x8              x9               xA              xB   xC               xD               xE               xF
/* 0x */ nop("BRK",imp), nop("ORA",indx), ___,            ___, ___,            nop("ORA",zp),  nop("ASL",zp),  ___, run("PHP",imp), nop("ORA",imm),  nop("ASL",acc), ___, ___,             nop("ORA",abs),  nop("ASL",abs),  ___,
/* 1x */ nop("BPL",rel), nop("ORA",indy), ___,            ___, ___,            nop("ORA",zpx), nop("ASL",zpx), ___, run("CLC",imp), nop("ORA",absy), ___,            ___, ___,             nop("ORA",absx), nop("ASL",absx), ___,
/* 2x */ run("JSR",abs), nop("AND",indx), ___,            ___, nop("BIT",zp),  nop("AND",zp),  nop("ROL",zp),  ___, run("PLP",imp), run("AND",imm),  nop("ROL",acc), ___, nop("BIT",abs),  nop("AND",abs),  nop("ROL",abs),  ___,
/* 3x */ nop("BMI",rel), nop("AND",indy), ___,            ___, ___,            nop("AND",zpx), nop("ROL",zpx), ___, run("SEC",imp), nop("AND",absy), ___,            ___, ___,             nop("AND",absx), nop("ROL",absx), ___,
/* 4x */ nop("RTI",imp), nop("EOR",indx), ___,            ___, ___,            nop("EOR",zp),  nop("LSR",zp),  ___, nop("PHA",imp), nop("EOR",imm),  nop("LSR",acc), ___, run("JMP",abs),  nop("EOR",abs),  nop("LSR",abs),  ___,
/* 5x */ nop("BVC",rel), nop("EOR",indy), ___,            ___, ___,            nop("EOR",zpx), nop("LSR",zpx), ___, nop("CLI",imp), nop("EOR",absy), ___,            ___, ___,             nop("EOR",absx), nop("LSR",absx), ___,
/* 6x */ run("RTS",imp), nop("ADC",indx), ___,            ___, ___,            run("ADC",zp),  nop("ROR",zp),  ___, nop("PLA",imp), run("ADC",imm),  nop("ROR",acc), ___, nop("JMP",ind),  run("ADC",abs),  nop("ROR",abs),  ___,
/* 7x */ nop("BVS",rel), nop("ADC",indy), ___,            ___, ___,            nop("ADC",zpx), nop("ROR",zpx), ___, nop("SEI",imp), nop("ADC",absy), ___,            ___, ___,             nop("ADC",absx), nop("ROR",absx), ___,
/* 8x */ ___,            nop("STA",indx), ___,            ___, run("STY",zp),  run("STA",zp),  run("STX",zp),  ___, run("DEY",imp), ___,             run("TXA",imp), ___, run("STY",abs),  run("STA",abs),  run("STX",abs),  ___,
/* 9x */ run("BCC",rel), run("STA",indy), ___,            ___, nop("STY",zpx), run("STA",zpx), nop("STX",zpy), ___, run("TYA",imp), run("STA",absy), run("TXS",imp), ___, ___,             run("STA",absx), ___,             ___,
/* Ax */ run("LDY",imm), nop("LDA",indx), run("LDX",imm), ___, run("LDY",zp),  run("LDA",zp),  run("LDX",zp),  ___, run("TAY",imp), run("LDA",imm),  run("TAX",imp), ___, run("LDY",abs),  run("LDA",abs),  run("LDX",abs),  ___,
/* Bx */ run("BCS",rel), run("LDA",indy), ___,            ___, run("LDY",zpx), run("LDA",zpx), run("LDX",zpy), ___, nop("CLV",imp), run("LDA",absy), run("TSX",imp), ___, run("LDY",absx), run("LDA",absx), run("LDX",absy), ___,
/* Cx */ run("CPY",imm), nop("CMP",indx), ___,            ___, run("CPY",zp),  run("CMP",zp),  nop("DEC",zp),  ___, run("INY",imp), run("CMP",imm),  run("DEX",imp), ___, run("CPY",abs),  run("CMP",abs),  nop("DEC",abs),  ___,
/* Dx */ run("BNE",rel), run("CMP",indy), ___,            ___, ___,            run("CMP",zpx), nop("DEC",zpx), ___, nop("CLD",imp), run("CMP",absy), ___,            ___, ___,             run("CMP",absx), nop("DEC",absx), ___,
/* Ex */ run("CPX",imm), nop("SBC",indx), ___,            ___, run("CPX",zp),  run("SBC",zp),  run("INC",zp),  ___, run("INX",imp), run("SBC",imm),  nop("NOP",imp), ___, run("CPX",abs),  run("SBC",abs),  run("INC",abs),  ___,
/* Fx */ run("BEQ",rel), nop("SBC",indy), ___,            ___, ___,            nop("SBC",zpx), nop("INC",zpx), ___, nop("SED",imp), nop("SBC",absy), ___,            ___, ___,             nop("SBC",absx), nop("INC",absx), ___,
    };
}();
// clang-format on

// Bytes of the 6502 encoding: what the assembler emits for this opcode.
constexpr unsigned opcode_length(uint8_t opcode) {
    const OpcodeInfo& info = opcode_info[opcode];
    return info.kind == OpcodeKind::empty ? 1 : mode_length(info.mode);
}

// Bytes this machine steps over. Only carried-out instructions take their operands; a no-op or
// empty entry is one byte and the next byte is fetched as an opcode (6502: the full length).
constexpr unsigned machine_length(uint8_t opcode) {
    return opcode_info[opcode].kind == OpcodeKind::carried_out ? opcode_length(opcode) : 1;
}
