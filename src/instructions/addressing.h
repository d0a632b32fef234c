// Operand bytes and effective addresses, each mode written once.
//
// Operand bytes (op1 at PC+1, op2 at PC+2) come straight from `ram`, never through the bus, so
// no fetch ever reaches a port. Data at an effective address always goes through the bus.
// This machine forms addresses its own way, and each rule is spelled out as plain arithmetic on
// zero-extended values rather than left to the width of a type:
//   - absolute indexed and indirect indexed merge the index into the low byte by OR;
//   - zero page indexed is a plain sum up to 0x01FE, not wrapped into page zero;
//   - the indirect pointer's high byte is read at op1 + 1, not wrapped into page zero.
// Handlers leave PC on the last byte of their instruction (or on target - 1); the step adds 1.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bus/bus.h"
#include "core/machine_state.h"

// PC's low 16 bits are the address (the run loop's register is wider and carries more above
// them, see processor/run_registers.h).
inline uint32_t pc_address(const auto& r) { return static_cast<uint32_t>(r.PC); }
// Two bytes of ram, at `at` and `at` + 1, as one little-endian word: `at` at most RAM_SIZE - 2,
// or RAM_SIZE - 1 in the run loop, whose tail lies behind ram (core/machine_state.h).
inline uint16_t ram_word(std::size_t at) {
    uint16_t word;
    std::memcpy(&word, machine.ram.data() + at, sizeof word);
    return word;
}
inline void set_ram_word(uint32_t at, uint16_t word) { std::memcpy(machine.ram.data() + at, &word, sizeof word); }

inline uint8_t op1(const auto& r) { return ram_at(pc_address(r) + 1u); }
inline uint8_t op2(const auto& r) { return ram_at(pc_address(r) + 2u); }

// PC moves on (or back, for a branch) by `bytes`, modulo 65536 in its low 16 bits.
inline void advance_pc(auto& r, int bytes) {
    using Word = decltype(r.PC);
    r.PC = static_cast<Word>(r.PC + static_cast<Word>(bytes));
}

// Control transfers leave PC one short of the target, so the step's increment lands on it.
inline void jump_to(auto& r, unsigned target) { r.PC = static_cast<decltype(r.PC)>(target - 1u); }

// The index merge of absolute indexed and indirect indexed modes.
// OR, not add: $1234,X=$04 -> $1234 (6502: $1238); $FFFF,X=$01 -> $FFFF (6502: $0000).
inline uint16_t merge_index(unsigned base, uint8_t index) { return static_cast<uint16_t>(base | index); }

inline uint16_t address_zp(const auto& r) { return op1(r); }

// Plain sum, no wrap: $F0,X=$20 -> $0110 (6502: $0010); at most $FF+$FF = $01FE.
inline uint16_t address_zp_indexed(const auto& r, uint8_t index) {
    return static_cast<uint16_t>(op1(r) + index);
}

// On a little-endian host the two operand bytes, side by side in ram, are read as one 16-bit
// word; only at the last byte of ram does op2 come from its start.
inline uint16_t address_abs(const auto& r) {
    if constexpr (std::endian::native == std::endian::little) {
        const uint32_t at = ram_index(pc_address(r) + 1u);
        if (at + 1 < RAM_SIZE) [[likely]] {
            return ram_word(at);
        }
    }
    return static_cast<uint16_t>(op1(r) | (op2(r) << 8));
}

inline uint16_t address_abs_indexed(const auto& r, uint8_t index) {
    return merge_index(address_abs(r), index);
}

// (nn),Y: both pointer bytes through the bus, low then high; high from op1 + 1 without wrap:
// op1 = $FF reads the high byte at $0100 (6502: $0000).
inline uint16_t address_indirect_y(const auto& r) {
    const unsigned pointer = op1(r);
    const unsigned low = bus_read(r, static_cast<uint16_t>(pointer));
    const unsigned high = bus_read(r, static_cast<uint16_t>(pointer + 1u));
    return merge_index(low | (high << 8), r.Y);
}

// A branch's offset: a signed byte, from the instruction after the branch.
inline int relative_offset(const auto& r) { return static_cast<int8_t>(op1(r)); }

// The stack lives in `ram` at SP, reached straight (never through the bus), growing down. SP
// moves modulo its register's width: 65536 in `machine`; the run loop's is wider and wraps it
// when it stores it back (processor/run_registers.h), as every reach of ram masks it anyway.
inline void move_sp(auto& r, int bytes) {
    using Word = decltype(r.SP);
    r.SP = static_cast<Word>(r.SP + static_cast<Word>(bytes));
}

inline void stack_push(auto& r, uint8_t value) {
    ram_store(r, r.SP, value);
    move_sp(r, -1);
}

inline uint8_t stack_pull(auto& r) {
    move_sp(r, 1);
    return ram_at(r.SP);
}

// A return address on the stack: JSR pushes its low byte, then its high byte (6502: high
// first), and RTS pulls them back high first. The two bytes lie side by side in ram, high below
// low; on a little-endian host they are written and read as one 16-bit word, byte by byte only
// where they straddle the end of ram.
inline uint16_t swap_bytes(unsigned word) { return static_cast<uint16_t>((word & 0xFFu) << 8 | (word >> 8 & 0xFFu)); }

inline void stack_push_address(auto& r, unsigned address) {
    if constexpr (std::endian::native == std::endian::little) {
        const uint32_t at = ram_index(r.SP - 1u);  // the high byte's place
        if (at + 1 < RAM_SIZE) [[likely]] {
            set_ram_word(at, swap_bytes(address));
            move_sp(r, -2);
            return;
        }
    }
    stack_push(r, static_cast<uint8_t>(address));
    stack_push(r, static_cast<uint8_t>(address >> 8));
}

inline unsigned stack_pull_address(auto& r) {
    if constexpr (std::endian::native == std::endian::little) {
        const uint32_t at = ram_index(r.SP + 1u);  // the high byte's place
        if (at + 1 < RAM_SIZE) [[likely]] {
            move_sp(r, 2);
            return swap_bytes(ram_word(at));
        }
    }
    const unsigned high = stack_pull(r);
    const unsigned low = stack_pull(r);
    return high << 8 | low;
}
