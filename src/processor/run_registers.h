// The run loop's register file: what cpu_run_steps keeps in host registers while it runs, taken
// from `machine` when a run starts and written back when it stops.
//
//   RunRegisters r(machine);   // ... handlers act on r ...
//   store_run_registers(machine, r);
//
// It differs from Registers in these ways, none of them visible outside the run:
//   - I, D, B, V and N stay in `machine` (only the status push and pull reach them), so that
//     they take no host register from the ones the loop keeps busy;
//   - no bus observer: the handlers instantiated on it never look at `bus_observer`, so the run
//     loop is only taken when none is set (cpu.cpp);
//   - the dispatch keeps the ram index of the instruction it starts (`at`), and the handlers
//     read their operand bytes and words at fixed offsets from it, with no mask and no test for
//     the end of ram: behind ram lie RAM_TAIL bytes that repeat its first ones (core/
//     machine_state.h), copied at the start of each run and kept so by every store the run loop
//     makes into ram's first bytes (ram_store below), which nothing else writes while it runs;
//   - SP is as wide as a host register and not wrapped at each push and pull: every reach of ram
//     masks it, TSX takes its low byte, and it is stored back modulo 65536;
//   - PC has 64 bits and also counts the steps (see below). Its low 24 bits hold the address
//     plus PC_BIAS; they are not wrapped at each step: every reach of ram masks them (ram_index),
//     return addresses keep only their low 8 bits each, and PC is stored back modulo 65536 (the
//     bias is a multiple of 65536), so the address counts modulo 65536 exactly as the machine's;
//   - the step budget lives in PC's top 40 bits: the increment that ends every step adds STEP
//     along with the instruction's length, so counting the step costs nothing, and the run starts
//     the count 2^40 - n below its wrap, so that the same addition turns PC's top bit off after
//     exactly n steps: one test of the sign per step is the whole budget, with no counter of its
//     own to keep in a host register. Between two jumps the address may drift from the bias by
//     at most 129 bytes a step (a taken branch; 3 for any other step), so a run goes in rounds of
//     at most ROUND_STEPS steps, each starting from the bias again, and the address never reaches
//     the step count's bits (nor borrows from them);
//   - Z and C are not worked out at each result: set_flags keeps the result itself in
//     `flag_word`, and Z and C are read from it only when a branch, ADC, SBC or the status push
//     asks. The handlers' results lie in -256..511, where C = "bits 8-15 of the word not all 0"
//     equals "bits 8-16 of the 32-bit value not all 0" (a negative result has bits 8-15 set).
//     Bit 16 alone (0x10000) then stands for Z = 1 with C = 1, which no result gives but CLC,
//     SEC and the status pull may ask for; each of those writes a word that gives back exactly
//     the flags asked for.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "core/machine_state.h"
#include "instructions/addressing.h"

struct RunRegisters {
    uint8_t A;
    uint8_t X;
    uint8_t Y;
    uint32_t SP;         // its low 16 bits are the machine's SP, see above
    uint64_t PC;         // steps above bit 24, the address plus PC_BIAS below, see above
    std::size_t at;      // the ram index of the instruction under way, 0-$1FFF (the dispatch's)
    uint32_t flag_word;  // Z = low 16 bits all 0; C = bits 8-16 not all 0
    uint8_t &I, &D, &B, &V, &N;  // the machine's own: only pushed and pulled

    explicit RunRegisters(Registers& m);
    static constexpr bool bus_observed = false;
};

// PC's fields. A jump puts the address back on the bias; drift stays within the bias's room.
inline constexpr uint64_t STEP = uint64_t{1} << 24;
inline constexpr uint64_t ADDRESS_FIELD = STEP - 1;
inline constexpr uint64_t PC_BIAS = 0x800000;
inline constexpr uint32_t ROUND_STEPS = 1u << 15;
static_assert(PC_BIAS % 0x10000 == 0 && 0x10000 + 129ull * ROUND_STEPS < PC_BIAS &&
              PC_BIAS + 0x10000 + 129ull * ROUND_STEPS < STEP);
inline constexpr uint64_t STEP_COUNT_SIZE = uint64_t{1} << 40;  // bits 24-63

// A round of `steps` (1..ROUND_STEPS) steps: the address back on the bias, the count set so that
// it wraps to 0 after the last one.
inline void start_round(RunRegisters& r, uint32_t steps) {
    r.PC = (STEP_COUNT_SIZE - steps) * STEP + PC_BIAS + (r.PC & 0xFFFFu);
}

// Whether the round's steps are all taken, asked once a step has added STEP: the count has
// wrapped, PC's top bit is off (the address field never carries into the count nor borrows from
// it, a branch's offset included).
inline bool round_over(const RunRegisters& r) { return static_cast<int64_t>(r.PC) >= 0; }

// The end of every step but a branch's: PC on to the next instruction, the step counted. True
// when the round is over.
[[gnu::always_inline]] inline bool end_step(RunRegisters& r) {
    r.PC += STEP + 1u;
    return round_over(r);
}

// Steps not yet taken in the round under way (the count's distance from its wrap).
inline uint32_t steps_left_in_round(const RunRegisters& r) { return static_cast<uint32_t>(STEP_COUNT_SIZE - (r.PC >> 24)); }

// A jump keeps the step count and puts the address, target - 1 (target: 0-$FFFF), back on the
// bias.
inline void jump_to(RunRegisters& r, unsigned target) { r.PC = (r.PC & ~ADDRESS_FIELD) + (PC_BIAS - 1u) + target; }

inline constexpr uint32_t Z_BITS = 0xFFFFu;
inline constexpr uint32_t C_BITS = 0x1FF00u;

// The flag rule, taken later: the word is the unwrapped result (-256..511).
inline void set_flags(RunRegisters& r, int value) { r.flag_word = static_cast<uint32_t>(value); }
inline uint8_t zero(const RunRegisters& r) { return (r.flag_word & Z_BITS) == 0; }
inline uint8_t carry(const RunRegisters& r) { return (r.flag_word & C_BITS) != 0; }
// The word that gives back Z and C as asked: 1 (neither), 0 (Z), 0x100 (C), 0x10000 (both).
inline uint32_t flag_word_for(uint8_t z, uint8_t c) {
    return c != 0 ? (z != 0 ? 0x10000u : 0x100u) : (z != 0 ? 0u : 1u);
}
inline void set_carry(RunRegisters& r, uint8_t c) { r.flag_word = flag_word_for(zero(r), c); }
inline void set_zero_and_carry(RunRegisters& r, uint8_t z, uint8_t c) { r.flag_word = flag_word_for(z, c); }

inline RunRegisters::RunRegisters(Registers& m)
    : A(m.A), X(m.X), Y(m.Y), SP(m.SP), PC(PC_BIAS + m.PC), at(0), flag_word(flag_word_for(m.Z, m.C)), I(m.I), D(m.D), B(m.B),
      V(m.V), N(m.N) {}

inline void store_run_registers(Registers& m, const RunRegisters& r) {
    m.A = r.A;
    m.X = r.X;
    m.Y = r.Y;
    m.SP = static_cast<uint16_t>(r.SP);
    m.PC = static_cast<uint16_t>(r.PC);
    m.Z = zero(r);
    m.C = carry(r);
}

// Ram and its tail, as the run loop reaches them.
inline uint8_t* run_ram() { return machine.ram.with_tail(); }

// At the start of a run: the tail repeats ram's first bytes (they may have changed since the last).
inline void copy_ram_tail() { std::memcpy(run_ram() + RAM_SIZE, run_ram(), RAM_TAIL); }

// Every byte the run loop stores into ram (data through the bus, pushes), the tail copied afresh
// when it is one of ram's first two.
inline void ram_store(const RunRegisters&, uint32_t address, uint8_t value) {
    const uint32_t index = ram_index(address);
    run_ram()[index] = value;
    if (index < RAM_TAIL) [[unlikely]] {
        copy_ram_tail();
    }
}

// The dispatch: the opcode of the instruction at PC, its ram index kept for its operands.
[[gnu::always_inline]] inline uint8_t fetch_opcode(RunRegisters& r) {
    r.at = ram_index(pc_address(r));
    return run_ram()[r.at];
}

// Operand bytes and the absolute word, right after the opcode (at the end of ram, in the tail).
inline uint8_t op1(const RunRegisters& r) { return run_ram()[r.at + 1u]; }
inline uint8_t op2(const RunRegisters& r) { return run_ram()[r.at + 2u]; }
inline uint16_t address_abs(const RunRegisters& r) {
    if constexpr (std::endian::native == std::endian::little) {
        return ram_word(r.at + 1u);
    } else {
        return static_cast<uint16_t>(op1(r) | (op2(r) << 8));
    }
}

// The return address's two bytes, high below low, as one word (addressing.h). Pulled, the word
// is read where it lies, its low byte from the tail when the high one is ram's last. Pushed, it
// is written as one word unless a byte of it falls on ram's first two (their copies in the tail)
// or past its end: the high byte's place $1FFF, $0000 or $0001 ($1FFE, which needs no care,
// comes with them from the one test).
inline void stack_push_address(RunRegisters& r, unsigned address) {
    if constexpr (std::endian::native == std::endian::little) {
        if (((r.SP + 1u) & (RAM_SIZE - 4u)) != 0) [[likely]] {  // the high byte's place + 2
            set_ram_word(ram_index(r.SP - 1u), swap_bytes(address));
            move_sp(r, -2);
            return;
        }
    }
    stack_push(r, static_cast<uint8_t>(address));
    stack_push(r, static_cast<uint8_t>(address >> 8));
}

inline unsigned stack_pull_address(RunRegisters& r) {
    if constexpr (std::endian::native == std::endian::little) {
        const uint16_t word = ram_word(ram_index(r.SP + 1u));
        move_sp(r, 2);
        return swap_bytes(word);
    } else {
        const unsigned high = stack_pull(r);
        const unsigned low = stack_pull(r);
        return high << 8 | low;
    }
}
