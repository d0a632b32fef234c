// Arithmetic, logic, compare, increment and decrement (26 opcodes).
//
// Every result goes to the flag rule unwrapped (-256..511), so Z and C come from the whole value:
// ADC sets Z only when A, M and C are all 0; after SBC and compares C = 1 means borrow (6502: the
// reverse); SBC subtracts C itself as the borrow (6502: 1 - C); AND, INC, INX, INY, DEX and DEY
// set or clear C (6502: keep it). N and V are never computed and D has no effect.
#pragma once

#include "instructions/addressing.h"

// ADC and SBC: `value` makes the result, `flag_value` the flags. In memory modes the operand is
// read twice, the first byte for the result and the second for the flags (at the keyboard port
// the second read usually finds NO_KEY); immediate passes its one byte as both.
inline void add_with_carry(auto& r, uint8_t value, uint8_t flag_value) {
    const int c = carry(r);
    const int sum = r.A + value + c;
    set_flags(r, r.A + flag_value + c);
    r.A = static_cast<uint8_t>(sum);
}

inline void subtract_with_borrow(auto& r, uint8_t value, uint8_t flag_value) {
    const int c = carry(r);
    const int difference = r.A - value - c;  // C is the borrow (6502: 1 - C)
    set_flags(r, r.A - flag_value - c);
    r.A = static_cast<uint8_t>(difference);
}

// The two reads of a memory operand, in this order: the first for the result, then the flags.
struct TwoReads {
    uint8_t value, flag_value;
};
inline TwoReads read_twice(const auto& r, uint16_t address) {
    const uint8_t value = bus_read(r, address);
    const uint8_t flag_value = bus_read(r, address);
    return {value, flag_value};
}

inline void add_from(auto& r, uint16_t address) {
    const TwoReads reads = read_twice(r, address);
    add_with_carry(r, reads.value, reads.flag_value);
}

inline void subtract_from(auto& r, uint16_t address) {
    const TwoReads reads = read_twice(r, address);
    subtract_with_borrow(r, reads.value, reads.flag_value);
}

inline void compare(auto& r, uint8_t reg, uint8_t operand) { set_flags(r, reg - operand); }

// INC reads, writes, then reads again for the flags: in RAM the byte just written; at the port
// a fresh take of the latch; in the empty region 0, so Z = 1.
inline void increment_at(auto& r, uint16_t address) {
    const uint8_t value = bus_read(r, address);
    bus_write(r, address, static_cast<uint8_t>(value + 1u));
    set_flags(r, bus_read(r, address));
}

inline void op_adc_imm(auto& r) {
    const uint8_t operand = op1(r);
    add_with_carry(r, operand, operand);
    advance_pc(r, 1);
}
inline void op_adc_zp(auto& r) { add_from(r, address_zp(r)); advance_pc(r, 1); }
inline void op_adc_abs(auto& r) { add_from(r, address_abs(r)); advance_pc(r, 2); }

inline void op_sbc_imm(auto& r) {
    const uint8_t operand = op1(r);
    subtract_with_borrow(r, operand, operand);
    advance_pc(r, 1);
}
inline void op_sbc_zp(auto& r) { subtract_from(r, address_zp(r)); advance_pc(r, 1); }
inline void op_sbc_abs(auto& r) { subtract_from(r, address_abs(r)); advance_pc(r, 2); }

inline void op_and_imm(auto& r) {
    r.A = static_cast<uint8_t>(r.A & op1(r));
    set_flags(r, r.A);  // C always 0 (6502: kept)
    advance_pc(r, 1);
}

inline void op_cmp_imm(auto& r) { compare(r, r.A, op1(r)); advance_pc(r, 1); }
inline void op_cmp_zp(auto& r) { compare(r, r.A, bus_read(r, address_zp(r))); advance_pc(r, 1); }
inline void op_cmp_zpx(auto& r) { compare(r, r.A, bus_read(r, address_zp_indexed(r, r.X))); advance_pc(r, 1); }
inline void op_cmp_abs(auto& r) { compare(r, r.A, bus_read(r, address_abs(r))); advance_pc(r, 2); }
inline void op_cmp_absx(auto& r) { compare(r, r.A, bus_read(r, address_abs_indexed(r, r.X))); advance_pc(r, 2); }
inline void op_cmp_absy(auto& r) { compare(r, r.A, bus_read(r, address_abs_indexed(r, r.Y))); advance_pc(r, 2); }
inline void op_cmp_indy(auto& r) { compare(r, r.A, bus_read(r, address_indirect_y(r))); advance_pc(r, 1); }

inline void op_cpx_imm(auto& r) { compare(r, r.X, op1(r)); advance_pc(r, 1); }
inline void op_cpx_zp(auto& r) { compare(r, r.X, bus_read(r, address_zp(r))); advance_pc(r, 1); }
inline void op_cpx_abs(auto& r) { compare(r, r.X, bus_read(r, address_abs(r))); advance_pc(r, 2); }

inline void op_cpy_imm(auto& r) { compare(r, r.Y, op1(r)); advance_pc(r, 1); }
inline void op_cpy_zp(auto& r) { compare(r, r.Y, bus_read(r, address_zp(r))); advance_pc(r, 1); }
inline void op_cpy_abs(auto& r) { compare(r, r.Y, bus_read(r, address_abs(r))); advance_pc(r, 2); }

inline void op_inc_zp(auto& r) { increment_at(r, address_zp(r)); advance_pc(r, 1); }
inline void op_inc_abs(auto& r) { increment_at(r, address_abs(r)); advance_pc(r, 2); }

// INX and INY differ on the wrap from $FF: INX flags the new X (Z = 1, C = 0), INY the old Y + 1
// (Z = 0, C = 1). DEX and DEY flag the old value - 1 (C = 1 on the wrap from $00).
inline void op_inx(auto& r) {
    r.X = static_cast<uint8_t>(r.X + 1u);
    set_flags(r, r.X);
}
inline void op_iny(auto& r) {
    set_flags(r, r.Y + 1);
    r.Y = static_cast<uint8_t>(r.Y + 1u);
}
inline void op_dex(auto& r) {
    set_flags(r, r.X - 1);
    r.X = static_cast<uint8_t>(r.X - 1u);
}
inline void op_dey(auto& r) {
    set_flags(r, r.Y - 1);
    r.Y = static_cast<uint8_t>(r.Y - 1u);
}
