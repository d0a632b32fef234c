// The opcode map: what the processor does for each of the 256 opcode values.
//
// Three kinds of entry, all visible at a glance:
//   op_...  one of the 70 carried-out instructions;
//   NO_OP   the no-op handler: one of the 81 documented 6502 opcodes this machine passes over.
//           It changes nothing, so the step moves on ONE byte and any operand bytes the 6502
//           would have taken run as opcodes (only $EA behaves as on the 6502);
//   EMPTY   no handler (the 105 undocumented codes, $FF among them). The step calls nothing and
//           moves on one byte, exactly like NO_OP; the two stay distinct in the table.
// $00 and $FF never reach the table: the run loop halts on them first.
//
// Find an opcode by its two hex digits: the row is the high digit, the column the low one.
// Handlers take the register file; the run loop may hold it in host registers while it runs.
#pragma once

#include <array>

#include "instructions/arithmetic.h"
#include "instructions/control_flow.h"
#include "instructions/loads_stores.h"

using Handler = void (*)(Registers&);

inline void op_noop(Registers&) {}

inline constexpr Handler NO_OP = op_noop;
inline constexpr Handler EMPTY = nullptr;

// clang-format off
inline constexpr std::array<Handler, 256> opcode_table = {
//        x0           x1           x2           x3           x4           x5           x6           x7           x8           x9           xA           xB           xC           xD           xE           xF           
    /* 0x */ NO_OP,       NO_OP,       EMPTY,       EMPTY,       EMPTY,       NO_OP,       NO_OP,       EMPTY,       op_php,      NO_OP,       NO_OP,       EMPTY,       EMPTY,       NO_OP,       NO_OP,       EMPTY,
    /* 1x */ NO_OP,       NO_OP,       EMPTY,       EMPTY,       EMPTY,       NO_OP,       NO_OP,       EMPTY,       op_clc,      NO_OP,       EMPTY,       EMPTY,       EMPTY,       NO_OP,       NO_OP,       EMPTY,
    /* 2x */ op_jsr,      NO_OP,       EMPTY,       EMPTY,       NO_OP,       NO_OP,       NO_OP,       EMPTY,       op_plp,      op_and_imm,  NO_OP,       EMPTY,       NO_OP,       NO_OP,       NO_OP,       EMPTY,
    /* 3x */ NO_OP,       NO_OP,       EMPTY,       EMPTY,       EMPTY,       NO_OP,       NO_OP,       EMPTY,       op_sec,      NO_OP,       EMPTY,       EMPTY,       EMPTY,       NO_OP,       NO_OP,       EMPTY,
    /* 4x */ NO_OP,       NO_OP,       EMPTY,       EMPTY,       EMPTY,       NO_OP,       NO_OP,       EMPTY,       NO_OP,       NO_OP,       NO_OP,       EMPTY,       op_jmp_abs,  NO_OP,       NO_OP,       EMPTY,
    /* 5x */ NO_OP,       NO_OP,       EMPTY,       EMPTY,       EMPTY,       NO_OP,       NO_OP,       EMPTY,       NO_OP,       NO_OP,       EMPTY,       EMPTY,       EMPTY,       NO_OP,       NO_OP,       EMPTY,
    /* 6x */ op_rts,      NO_OP,       EMPTY,       EMPTY,       EMPTY,       op_adc_zp,   NO_OP,       EMPTY,       NO_OP,       op_adc_imm,  NO_OP,       EMPTY,       NO_OP,       op_adc_abs,  NO_OP,       EMPTY,
    /* 7x */ NO_OP,       NO_OP,       EMPTY,       EMPTY,       EMPTY,       NO_OP,       NO_OP,       EMPTY,       NO_OP,       NO_OP,       EMPTY,       EMPTY,       EMPTY,       NO_OP,       NO_OP,       EMPTY,
    /* 8x */ EMPTY,       NO_OP,       EMPTY,       EMPTY,       op_sty_zp,   op_sta_zp,   op_stx_zp,   EMPTY,       op_dey,      EMPTY,       op_txa,      EMPTY,       op_sty_abs,  op_sta_abs,  op_stx_abs,  EMPTY,
    /* 9x */ op_bcc,      op_sta_indy, EMPTY,       EMPTY,       NO_OP,       op_sta_zpx,  NO_OP,       EMPTY,       op_tya,      op_sta_absy, op_txs,      EMPTY,       EMPTY,       op_sta_absx, EMPTY,       EMPTY,
    /* Ax */ op_ldy_imm,  NO_OP,       op_ldx_imm,  EMPTY,       op_ldy_zp,   op_lda_zp,   op_ldx_zp,   EMPTY,       op_tay,      op_lda_imm,  op_tax,      EMPTY,       op_ldy_abs,  op_lda_abs,  op_ldx_abs,  EMPTY,
    /* Bx */ op_bcs,      op_lda_indy, EMPTY,       EMPTY,       op_ldy_zpx,  op_lda_zpx,  op_ldx_zpy,  EMPTY,       NO_OP,       op_lda_absy, op_tsx,      EMPTY,       op_ldy_absx, op_lda_absx, op_ldx_absy, EMPTY,
    /* Cx */ op_cpy_imm,  NO_OP,       EMPTY,       EMPTY,       op_cpy_zp,   op_cmp_zp,   NO_OP,       EMPTY,       op_iny,      op_cmp_imm,  op_dex,      EMPTY,       op_cpy_abs,  op_cmp_abs,  NO_OP,       EMPTY,
    /* Dx */ op_bne,      op_cmp_indy, EMPTY,       EMPTY,       EMPTY,       op_cmp_zpx,  NO_OP,       EMPTY,       NO_OP,       op_cmp_absy, EMPTY,       EMPTY,       EMPTY,       op_cmp_absx, NO_OP,       EMPTY,
    /* Ex */ op_cpx_imm,  NO_OP,       EMPTY,       EMPTY,       op_cpx_zp,   op_sbc_zp,   op_inc_zp,   EMPTY,       op_inx,      op_sbc_imm,  NO_OP,       EMPTY,       op_cpx_abs,  op_sbc_abs,  op_inc_abs,  EMPTY,
    /* Fx */ op_beq,      NO_OP,       EMPTY,       EMPTY,       EMPTY,       NO_OP,       NO_OP,       EMPTY,       NO_OP,       NO_OP,       EMPTY,       EMPTY,       EMPTY,       NO_OP,       NO_OP,       EMPTY,
};
// clang-format on
