// Loads, stores and register transfers (33 opcodes).
//
// Loads report the loaded byte through the flag rule, so every load clears C and sets Z from the
// byte (6502: C kept, N from bit 7). Stores and transfers touch no flag (6502: transfers set N, Z).
#pragma once

#include "instructions/addressing.h"

inline void load(auto& r, uint8_t& target, uint8_t value) {
    target = value;
    set_flags(r, value);  // a plain byte: C always 0
}

inline void op_lda_imm(auto& r) { load(r, r.A, op1(r)); advance_pc(r, 1); }
inline void op_lda_zp(auto& r) { load(r, r.A, bus_read(r, address_zp(r))); advance_pc(r, 1); }
inline void op_lda_zpx(auto& r) { load(r, r.A, bus_read(r, address_zp_indexed(r, r.X))); advance_pc(r, 1); }
inline void op_lda_abs(auto& r) { load(r, r.A, bus_read(r, address_abs(r))); advance_pc(r, 2); }
inline void op_lda_absx(auto& r) { load(r, r.A, bus_read(r, address_abs_indexed(r, r.X))); advance_pc(r, 2); }
inline void op_lda_absy(auto& r) { load(r, r.A, bus_read(r, address_abs_indexed(r, r.Y))); advance_pc(r, 2); }
inline void op_lda_indy(auto& r) { load(r, r.A, bus_read(r, address_indirect_y(r))); advance_pc(r, 1); }

inline void op_ldx_imm(auto& r) { load(r, r.X, op1(r)); advance_pc(r, 1); }
inline void op_ldx_zp(auto& r) { load(r, r.X, bus_read(r, address_zp(r))); advance_pc(r, 1); }
inline void op_ldx_zpy(auto& r) { load(r, r.X, bus_read(r, address_zp_indexed(r, r.Y))); advance_pc(r, 1); }
inline void op_ldx_abs(auto& r) { load(r, r.X, bus_read(r, address_abs(r))); advance_pc(r, 2); }
inline void op_ldx_absy(auto& r) { load(r, r.X, bus_read(r, address_abs_indexed(r, r.Y))); advance_pc(r, 2); }

inline void op_ldy_imm(auto& r) { load(r, r.Y, op1(r)); advance_pc(r, 1); }
inline void op_ldy_zp(auto& r) { load(r, r.Y, bus_read(r, address_zp(r))); advance_pc(r, 1); }
inline void op_ldy_zpx(auto& r) { load(r, r.Y, bus_read(r, address_zp_indexed(r, r.X))); advance_pc(r, 1); }
inline void op_ldy_abs(auto& r) { load(r, r.Y, bus_read(r, address_abs(r))); advance_pc(r, 2); }
inline void op_ldy_absx(auto& r) { load(r, r.Y, bus_read(r, address_abs_indexed(r, r.X))); advance_pc(r, 2); }

inline void op_sta_zp(auto& r) { bus_write(r, address_zp(r), r.A); advance_pc(r, 1); }
inline void op_sta_zpx(auto& r) { bus_write(r, address_zp_indexed(r, r.X), r.A); advance_pc(r, 1); }
inline void op_sta_abs(auto& r) { bus_write(r, address_abs(r), r.A); advance_pc(r, 2); }
inline void op_sta_absx(auto& r) { bus_write(r, address_abs_indexed(r, r.X), r.A); advance_pc(r, 2); }
inline void op_sta_absy(auto& r) { bus_write(r, address_abs_indexed(r, r.Y), r.A); advance_pc(r, 2); }
inline void op_sta_indy(auto& r) { bus_write(r, address_indirect_y(r), r.A); advance_pc(r, 1); }

inline void op_stx_zp(auto& r) { bus_write(r, address_zp(r), r.X); advance_pc(r, 1); }
inline void op_stx_abs(auto& r) { bus_write(r, address_abs(r), r.X); advance_pc(r, 2); }
inline void op_sty_zp(auto& r) { bus_write(r, address_zp(r), r.Y); advance_pc(r, 1); }
inline void op_sty_abs(auto& r) { bus_write(r, address_abs(r), r.Y); advance_pc(r, 2); }

inline void op_tax(auto& r) { r.X = r.A; }
inline void op_tay(auto& r) { r.Y = r.A; }
inline void op_txa(auto& r) { r.A = r.X; }
inline void op_tya(auto& r) { r.A = r.Y; }
inline void op_tsx(auto& r) { r.X = static_cast<uint8_t>(r.SP); }  // low byte of the 16-bit SP
inline void op_txs(auto& r) { r.SP = r.X; }  // high byte 0: the stack moves to page zero (6502: page 1)
