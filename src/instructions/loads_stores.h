// Loads, stores and register transfers (33 opcodes).
//
// Loads report the loaded byte through the flag rule, so every load clears C and sets Z from the
// byte (6502: C kept, N from bit 7). Stores and transfers touch no flag (6502: transfers set N, Z).
#pragma once

#include "instructions/addressing.h"

inline void load(Registers& r, uint8_t& target, uint8_t value) {
    target = value;
    set_flags(r, value);  // a plain byte: C always 0
}

inline void op_lda_imm(Registers& r) { load(r, r.A, op1(r)); advance_pc(r, 1); }
inline void op_lda_zp(Registers& r) { load(r, r.A, bus_read(address_zp(r))); advance_pc(r, 1); }
inline void op_lda_zpx(Registers& r) { load(r, r.A, bus_read(address_zp_indexed(r, r.X))); advance_pc(r, 1); }
inline void op_lda_abs(Registers& r) { load(r, r.A, bus_read(address_abs(r))); advance_pc(r, 2); }
inline void op_lda_absx(Registers& r) { load(r, r.A, bus_read(address_abs_indexed(r, r.X))); advance_pc(r, 2); }
inline void op_lda_absy(Registers& r) { load(r, r.A, bus_read(address_abs_indexed(r, r.Y))); advance_pc(r, 2); }
inline void op_lda_indy(Registers& r) { load(r, r.A, bus_read(address_indirect_y(r))); advance_pc(r, 1); }

inline void op_ldx_imm(Registers& r) { load(r, r.X, op1(r)); advance_pc(r, 1); }
inline void op_ldx_zp(Registers& r) { load(r, r.X, bus_read(address_zp(r))); advance_pc(r, 1); }
inline void op_ldx_zpy(Registers& r) { load(r, r.X, bus_read(address_zp_indexed(r, r.Y))); advance_pc(r, 1); }
inline void op_ldx_abs(Registers& r) { load(r, r.X, bus_read(address_abs(r))); advance_pc(r, 2); }
inline void op_ldx_absy(Registers& r) { load(r, r.X, bus_read(address_abs_indexed(r, r.Y))); advance_pc(r, 2); }

inline void op_ldy_imm(Registers& r) { load(r, r.Y, op1(r)); advance_pc(r, 1); }
inline void op_ldy_zp(Registers& r) { load(r, r.Y, bus_read(address_zp(r))); advance_pc(r, 1); }
inline void op_ldy_zpx(Registers& r) { load(r, r.Y, bus_read(address_zp_indexed(r, r.X))); advance_pc(r, 1); }
inline void op_ldy_abs(Registers& r) { load(r, r.Y, bus_read(address_abs(r))); advance_pc(r, 2); }
inline void op_ldy_absx(Registers& r) { load(r, r.Y, bus_read(address_abs_indexed(r, r.X))); advance_pc(r, 2); }

inline void op_sta_zp(Registers& r) { bus_write(address_zp(r), r.A); advance_pc(r, 1); }
inline void op_sta_zpx(Registers& r) { bus_write(address_zp_indexed(r, r.X), r.A); advance_pc(r, 1); }
inline void op_sta_abs(Registers& r) { bus_write(address_abs(r), r.A); advance_pc(r, 2); }
inline void op_sta_absx(Registers& r) { bus_write(address_abs_indexed(r, r.X), r.A); advance_pc(r, 2); }
inline void op_sta_absy(Registers& r) { bus_write(address_abs_indexed(r, r.Y), r.A); advance_pc(r, 2); }
inline void op_sta_indy(Registers& r) { bus_write(address_indirect_y(r), r.A); advance_pc(r, 1); }

inline void op_stx_zp(Registers& r) { bus_write(address_zp(r), r.X); advance_pc(r, 1); }
inline void op_stx_abs(Registers& r) { bus_write(address_abs(r), r.X); advance_pc(r, 2); }
inline void op_sty_zp(Registers& r) { bus_write(address_zp(r), r.Y); advance_pc(r, 1); }
inline void op_sty_abs(Registers& r) { bus_write(address_abs(r), r.Y); advance_pc(r, 2); }

inline void op_tax(Registers& r) { r.X = r.A; }
inline void op_tay(Registers& r) { r.Y = r.A; }
inline void op_txa(Registers& r) { r.A = r.X; }
inline void op_tya(Registers& r) { r.A = r.Y; }
inline void op_tsx(Registers& r) { r.X = static_cast<uint8_t>(r.SP); }  // low byte of the 16-bit SP
inline void op_txs(Registers& r) { r.SP = r.X; }  // high byte 0: the stack moves to page zero (6502: page 1)
