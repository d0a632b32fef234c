// The opcode map: for each of the 256 opcode values, what the processor does and how a reader
// names it. The run loop, cpu_step, the disassembler, the tracer and the assembler's opcode check
// all read this one table, so changing an opcode is one edit.
//
//   const OpcodeEntry& entry = opcode_map[opcode];
//   entry.handler         what the step calls: an op_... handler, NO_OP or EMPTY
//   entry.mnemonic        "LDA"; nullptr for an empty entry
//   entry.mode            the 6502 addressing mode the assembler encoded
//   entry.kind            carried_out (70), no_op (81) or empty (105), computed from the handler
//   is_halt_opcode(op)    $00 and $FF: the processor stops before them, they never run
//   opcode_length(op)     bytes the 6502 encoding takes (what ca65 emits)
//   machine_length(op)    bytes this machine steps over: a no-op or empty entry takes ONE byte,
//                         and the operand bytes the assembler wrote after it run as opcodes
//
// Three kinds of entry, all visible at a glance in the map:
//   run(op_..., ...)  one of the 70 carried-out instructions;
//   nop(...)          one of the 81 documented 6502 opcodes this machine passes over. It changes
//                     nothing, so the step moves on ONE byte and any operand bytes the 6502 would
//                     have taken run as opcodes (only $EA behaves as on the 6502);
//   ___               no handler (the 105 undocumented codes, $FF among them). The step calls
//                     nothing and moves on one byte, exactly like a no-op; the two stay distinct.
// Find an opcode by its two hex digits: the row is the high digit, the column the low one.
// Handlers take the register file; the run loop may hold it in host registers while it runs.
#pragma once

#include <array>
#include <cstdint>

#include "instructions/arithmetic.h"
#include "instructions/control_flow.h"
#include "instructions/loads_stores.h"

// The halt rule: the processor stops before these two opcodes and never dispatches them.
constexpr bool is_halt_opcode(unsigned opcode) { return opcode == 0x00 || opcode == 0xFF; }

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

// The handlers are function templates over the register file they act on: the map is built once
// per kind of register file, from the one table below. `opcode_map` is the plain one (on
// `machine`, every access shown to the observer); the run loop builds its own from the same rows.
template <typename R>
using HandlerFor = void (*)(R&);

inline void op_noop(auto&) {}

template <typename R>
inline constexpr HandlerFor<R> NO_OP_FOR = op_noop<R>;
template <typename R>
inline constexpr HandlerFor<R> EMPTY_FOR = nullptr;

// One opcode: what the processor calls, and how a reader names it. `kind` follows from the
// handler, so it cannot disagree with what runs.
template <typename R>
struct OpcodeEntryFor {
    HandlerFor<R> handler;  // EMPTY, NO_OP or the instruction's handler
    const char* mnemonic;   // upper case, the 6502's name; nullptr when the entry is empty
    AddressingMode mode;    // the 6502 addressing mode the assembler encodes
    OpcodeKind kind;

    constexpr OpcodeEntryFor(HandlerFor<R> h, const char* m, AddressingMode a)
        : handler(h), mnemonic(m), mode(a),
          kind(h == EMPTY_FOR<R> ? OpcodeKind::empty : h == NO_OP_FOR<R> ? OpcodeKind::no_op : OpcodeKind::carried_out) {}
};

using Handler = HandlerFor<Registers>;
using OpcodeEntry = OpcodeEntryFor<Registers>;
inline constexpr Handler NO_OP = NO_OP_FOR<Registers>;
inline constexpr Handler EMPTY = EMPTY_FOR<Registers>;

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
template <typename R>
inline constexpr std::array<OpcodeEntryFor<R>, 256> opcode_map_for = [] {
    using enum AddressingMode;
    using Entry = OpcodeEntryFor<R>;
    constexpr auto run = [](HandlerFor<R> h, const char* m, AddressingMode a) { return Entry{h, m, a}; };
    constexpr auto nop = [](const char* m, AddressingMode a) { return Entry{NO_OP_FOR<R>, m, a}; };
    constexpr Entry ___{EMPTY_FOR<R>, nullptr, implied};
    constexpr AddressingMode imp = implied, acc = accumulator, imm = immediate, ind = indirect, rel = relative;
    return std::array<Entry, 256>{
//       x0                         x1                           x2                         x3   x4                         x5                         x6                         x7   x8                     x9                           xA                     xB   xC                           xD                           xE                           xF
/* 0x */ nop("BRK",imp),            nop("ORA",indx),             ___,                       ___, ___,                       nop("ORA",zp),             nop("ASL",zp),             ___, run(op_php,"PHP",imp), nop("ORA",imm),              nop("ASL",acc),        ___, ___,                         nop("ORA",abs),              nop("ASL",abs),              ___,
/* 1x */ nop("BPL",rel),            nop("ORA",indy),             ___,                       ___, ___,                       nop("ORA",zpx),            nop("ASL",zpx),            ___, run(op_clc,"CLC",imp), nop("ORA",absy),             ___,                   ___, ___,                         nop("ORA",absx),             nop("ASL",absx),             ___,
/* 2x */ run(op_jsr,"JSR",abs),     nop("AND",indx),             ___,                       ___, nop("BIT",zp),             nop("AND",zp),             nop("ROL",zp),             ___, run(op_plp,"PLP",imp), run(op_and_imm,"AND",imm),   nop("ROL",acc),        ___, nop("BIT",abs),              nop("AND",abs),              nop("ROL",abs),              ___,
/* 3x */ nop("BMI",rel),            nop("AND",indy),             ___,                       ___, ___,                       nop("AND",zpx),            nop("ROL",zpx),            ___, run(op_sec,"SEC",imp), nop("AND",absy),             ___,                   ___, ___,                         nop("AND",absx),             nop("ROL",absx),             ___,
/* 4x */ nop("RTI",imp),            nop("EOR",indx),             ___,                       ___, ___,                       nop("EOR",zp),             nop("LSR",zp),             ___, nop("PHA",imp),        nop("EOR",imm),              nop("LSR",acc),        ___, run(op_jmp_abs,"JMP",abs),   nop("EOR",abs),              nop("LSR",abs),              ___,
/* 5x */ nop("BVC",rel),            nop("EOR",indy),             ___,                       ___, ___,                       nop("EOR",zpx),            nop("LSR",zpx),            ___, nop("CLI",imp),        nop("EOR",absy),             ___,                   ___, ___,                         nop("EOR",absx),             nop("LSR",absx),             ___,
/* 6x */ run(op_rts,"RTS",imp),     nop("ADC",indx),             ___,                       ___, ___,                       run(op_adc_zp,"ADC",zp),   nop("ROR",zp),             ___, nop("PLA",imp),        run(op_adc_imm,"ADC",imm),   nop("ROR",acc),        ___, nop("JMP",ind),              run(op_adc_abs,"ADC",abs),   nop("ROR",abs),              ___,
/* 7x */ nop("BVS",rel),            nop("ADC",indy),             ___,                       ___, ___,                       nop("ADC",zpx),            nop("ROR",zpx),            ___, nop("SEI",imp),        nop("ADC",absy),             ___,                   ___, ___,                         nop("ADC",absx),             nop("ROR",absx),             ___,
/* 8x */ ___,                       nop("STA",indx),             ___,                       ___, run(op_sty_zp,"STY",zp),   run(op_sta_zp,"STA",zp),   run(op_stx_zp,"STX",zp),   ___, run(op_dey,"DEY",imp), ___,                         run(op_txa,"TXA",imp), ___, run(op_sty_abs,"STY",abs),   run(op_sta_abs,"STA",abs),   run(op_stx_abs,"STX",abs),   ___,
/* 9x */ run(op_bcc,"BCC",rel),     run(op_sta_indy,"STA",indy), ___,                       ___, nop("STY",zpx),            run(op_sta_zpx,"STA",zpx), nop("STX",zpy),            ___, run(op_tya,"TYA",imp), run(op_sta_absy,"STA",absy), run(op_txs,"TXS",imp), ___, ___,                         run(op_sta_absx,"STA",absx), ___,                         ___,
/* Ax */ run(op_ldy_imm,"LDY",imm), nop("LDA",indx),             run(op_ldx_imm,"LDX",imm), ___, run(op_ldy_zp,"LDY",zp),   run(op_lda_zp,"LDA",zp),   run(op_ldx_zp,"LDX",zp),   ___, run(op_tay,"TAY",imp), run(op_lda_imm,"LDA",imm),   run(op_tax,"TAX",imp), ___, run(op_ldy_abs,"LDY",abs),   run(op_lda_abs,"LDA",abs),   run(op_ldx_abs,"LDX",abs),   ___,
/* Bx */ run(op_bcs,"BCS",rel),     run(op_lda_indy,"LDA",indy), ___,                       ___, run(op_ldy_zpx,"LDY",zpx), run(op_lda_zpx,"LDA",zpx), run(op_ldx_zpy,"LDX",zpy), ___, nop("CLV",imp),        run(op_lda_absy,"LDA",absy), run(op_tsx,"TSX",imp), ___, run(op_ldy_absx,"LDY",absx), run(op_lda_absx,"LDA",absx), run(op_ldx_absy,"LDX",absy), ___,
/* Cx */ run(op_cpy_imm,"CPY",imm), nop("CMP",indx),             ___,                       ___, run(op_cpy_zp,"CPY",zp),   run(op_cmp_zp,"CMP",zp),   nop("DEC",zp),             ___, run(op_iny,"INY",imp), run(op_cmp_imm,"CMP",imm),   run(op_dex,"DEX",imp), ___, run(op_cpy_abs,"CPY",abs),   run(op_cmp_abs,"CMP",abs),   nop("DEC",abs),              ___,
/* Dx */ run(op_bne,"BNE",rel),     run(op_cmp_indy,"CMP",indy), ___,                       ___, ___,                       run(op_cmp_zpx,"CMP",zpx), nop("DEC",zpx),            ___, nop("CLD",imp),        run(op_cmp_absy,"CMP",absy), ___,                   ___, ___,                         run(op_cmp_absx,"CMP",absx), nop("DEC",absx),             ___,
/* Ex */ run(op_cpx_imm,"CPX",imm), nop("SBC",indx),             ___,                       ___, run(op_cpx_zp,"CPX",zp),   run(op_sbc_zp,"SBC",zp),   run(op_inc_zp,"INC",zp),   ___, run(op_inx,"INX",imp), run(op_sbc_imm,"SBC",imm),   nop("NOP",imp),        ___, run(op_cpx_abs,"CPX",abs),   run(op_sbc_abs,"SBC",abs),   run(op_inc_abs,"INC",abs),   ___,
/* Fx */ run(op_beq,"BEQ",rel),     nop("SBC",indy),             ___,                       ___, ___,                       nop("SBC",zpx),            nop("INC",zpx),            ___, nop("SED",imp),        nop("SBC",absy),             ___,                   ___, ___,                         nop("SBC",absx),             nop("INC",absx),             ___,
    };
}();
// clang-format on

inline constexpr const std::array<OpcodeEntry, 256>& opcode_map = opcode_map_for<Registers>;

// Bytes of the 6502 encoding: what the assembler emits for this opcode.
constexpr unsigned opcode_length(uint8_t opcode) {
    const OpcodeEntry& entry = opcode_map[opcode];
    return entry.kind == OpcodeKind::empty ? 1 : mode_length(entry.mode);
}

// Bytes this machine steps over. Only carried-out instructions take their operands; a no-op or
// empty entry is one byte and the next byte is fetched as an opcode (6502: the full length).
constexpr unsigned machine_length(uint8_t opcode) {
    return opcode_map[opcode].kind == OpcodeKind::carried_out ? opcode_length(opcode) : 1;
}
