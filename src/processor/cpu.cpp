#include "processor/cpu.h"

#include <algorithm>
#include <cstdio>

#include "bus/bus.h"
#include "core/output.h"
#include "processor/run_registers.h"

// How the run loop dispatches, settled at build time (CMake option TAVI3_THREADED_DISPATCH, on
// where the compiler takes labels as values): threaded, each opcode's code ending in its own
// fetch and indirect jump through a table of labels; or a switch in a loop, for any compiler.
// Both are built and tested; they run the same code for every opcode.
#ifndef TAVI3_THREADED_DISPATCH
#define TAVI3_THREADED_DISPATCH 0
#endif

namespace {

// The run loop's own opcode map: the same rows, the handlers instantiated on RunRegisters.
constexpr const auto& run_map = opcode_map_for<RunRegisters>;

// Opcode N carried out with its handler known at compile time, so that the compiler inlines it
// into the run loop and keeps the registers in host registers. False for the halt opcodes, which
// are never dispatched: the halt test is the dispatch's own look at the byte about to run.
template <unsigned N>
[[gnu::always_inline]] inline bool execute(RunRegisters& r) {
    if constexpr (is_halt_opcode(N)) {
        return false;
    } else {
        constexpr HandlerFor<RunRegisters> handler = run_map[N].handler;
        if constexpr (handler != nullptr) {
            handler(r);
        }  // an EMPTY entry does nothing: one byte, like a no-op
        return true;
    }
}

// The 256 opcodes, row by row as in opcode_map, for stamping out the dispatch.
#define TAVI3_EACH_OPCODE(X) \
    X(00) X(01) X(02) X(03) X(04) X(05) X(06) X(07) X(08) X(09) X(0A) X(0B) X(0C) X(0D) X(0E) X(0F) \
    X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(17) X(18) X(19) X(1A) X(1B) X(1C) X(1D) X(1E) X(1F) \
    X(20) X(21) X(22) X(23) X(24) X(25) X(26) X(27) X(28) X(29) X(2A) X(2B) X(2C) X(2D) X(2E) X(2F) \
    X(30) X(31) X(32) X(33) X(34) X(35) X(36) X(37) X(38) X(39) X(3A) X(3B) X(3C) X(3D) X(3E) X(3F) \
    X(40) X(41) X(42) X(43) X(44) X(45) X(46) X(47) X(48) X(49) X(4A) X(4B) X(4C) X(4D) X(4E) X(4F) \
    X(50) X(51) X(52) X(53) X(54) X(55) X(56) X(57) X(58) X(59) X(5A) X(5B) X(5C) X(5D) X(5E) X(5F) \
    X(60) X(61) X(62) X(63) X(64) X(65) X(66) X(67) X(68) X(69) X(6A) X(6B) X(6C) X(6D) X(6E) X(6F) \
    X(70) X(71) X(72) X(73) X(74) X(75) X(76) X(77) X(78) X(79) X(7A) X(7B) X(7C) X(7D) X(7E) X(7F) \
    X(80) X(81) X(82) X(83) X(84) X(85) X(86) X(87) X(88) X(89) X(8A) X(8B) X(8C) X(8D) X(8E) X(8F) \
    X(90) X(91) X(92) X(93) X(94) X(95) X(96) X(97) X(98) X(99) X(9A) X(9B) X(9C) X(9D) X(9E) X(9F) \
    X(A0) X(A1) X(A2) X(A3) X(A4) X(A5) X(A6) X(A7) X(A8) X(A9) X(AA) X(AB) X(AC) X(AD) X(AE) X(AF) \
    X(B0) X(B1) X(B2) X(B3) X(B4) X(B5) X(B6) X(B7) X(B8) X(B9) X(BA) X(BB) X(BC) X(BD) X(BE) X(BF) \
    X(C0) X(C1) X(C2) X(C3) X(C4) X(C5) X(C6) X(C7) X(C8) X(C9) X(CA) X(CB) X(CC) X(CD) X(CE) X(CF) \
    X(D0) X(D1) X(D2) X(D3) X(D4) X(D5) X(D6) X(D7) X(D8) X(D9) X(DA) X(DB) X(DC) X(DD) X(DE) X(DF) \
    X(E0) X(E1) X(E2) X(E3) X(E4) X(E5) X(E6) X(E7) X(E8) X(E9) X(EA) X(EB) X(EC) X(ED) X(EE) X(EF) \
    X(F0) X(F1) X(F2) X(F3) X(F4) X(F5) X(F6) X(F7) X(F8) X(F9) X(FA) X(FB) X(FC) X(FD) X(FE) X(FF)

// The conditional branches carried out, each with its condition: a branch is run by the loop
// itself (below), and the map must hold the same four.
template <unsigned N>
[[gnu::always_inline]] inline bool branch_taken(const RunRegisters& r) {
    if constexpr (N == 0x90) {
        static_assert(run_map[N].handler == &op_bcc<RunRegisters>);
        return bcc_taken(r);
    } else if constexpr (N == 0xB0) {
        static_assert(run_map[N].handler == &op_bcs<RunRegisters>);
        return bcs_taken(r);
    } else if constexpr (N == 0xD0) {
        static_assert(run_map[N].handler == &op_bne<RunRegisters>);
        return bne_taken(r);
    } else {
        static_assert(N == 0xF0 && run_map[N].handler == &op_beq<RunRegisters>);
        return beq_taken(r);
    }
}

constexpr bool is_branch(unsigned opcode) {
    return opcode_map[opcode].kind == OpcodeKind::carried_out && opcode_map[opcode].mode == AddressingMode::relative;
}

// One opcode's code in the run loop: carry it out (a halt opcode stops), end the step (PC on,
// the step counted, the round's end tested), then the next dispatch.
//
// A branch is run by the loop itself, its step ended in one move of PC. Taken, it does not add
// the offset it reads from ram: it jumps through a second table, indexed by that byte, to code
// that adds the same offset as a constant and dispatches (TAKE_BRANCH). The processor predicts
// that jump as it predicts a dispatch, so the next instruction's PC no longer waits for a load:
// in a counting loop that wait was all that stood between one round and the next (by CPU time
// against the add, W1 2.0 times as fast, W2 1.4, W3 1.2; host instructions 11.03/12.71/13.41 ->
// 11.52/12.87/13.78). That code also tests the round's end, after its addition like every other
// step's end (tested before the branch, on PC as it was, it cost every branch one host
// instruction more: W1/W2/W3 10.03/10.87/11.91 -> 9.53/10.71/11.78). The taken side is laid out
// straight on, as loops branch back far more often than they fall out. The switch form adds the
// offset.
//
// No pairs: running a decrement or compare and the BNE after it in one dispatch paid while the
// budget had a counter of its own (the pair tested it once), but with the count in PC it costs
// more host instructions than the dispatch it saves (W1/W2/W3 11.02/13.70/13.90 against
// 10.52/13.54/13.78 with the handler's branch; 13.02/13.37/13.90 against 11.03/12.71/13.41 with
// the branch's step in one move).
#define TAVI3_RUN_OPCODE(HEX)                                                    \
    OPCODE_LABEL(HEX)                                                            \
    if constexpr (is_branch(0x##HEX)) {                                          \
        if (branch_taken<0x##HEX>(r)) [[likely]] {                               \
            TAKE_BRANCH;                                                         \
        }                                                                        \
        r.PC += STEP + 2u;                                                       \
        if (round_over(r)) {                                                     \
            goto round_ended;                                                    \
        }                                                                        \
    } else {                                                                     \
        if (!execute<0x##HEX>(r)) {                                              \
            goto halt;                                                           \
        }                                                                        \
        if (end_step(r)) {                                                       \
            goto round_ended;                                                    \
        }                                                                        \
    }                                                                            \
    NEXT_OPCODE;

// The run loop has a place of its own: the linker sorts sections named .text.sorted.* by name,
// so it follows the 64-byte-aligned marker below wherever the rest of the program lands, and no
// edit elsewhere moves it against the cache lines. `make bench` shifts it by 16, 32 and 48 bytes
// (bench/placement_pad.cpp) to show what that is worth.
asm(".section .text.sorted.tavi3_0run_loop_align,\"ax\",@progbits\n\t.balign 64\n\t.previous");

// Kept out of line: inlined into cpu_run_steps, the loop shares its registers with the port
// counts held across it, and W2 ran a quarter slower for the same host instructions.
//
// The registers live in a local RunRegisters for the whole run: nothing outside the handlers can
// reach it, so a store into ram cannot force them to be reloaded. The run goes in rounds of at
// most ROUND_STEPS steps, each counted in PC itself (run_registers.h): every step ends in one
// addition and one test of its sign, and every opcode's code ends in a dispatch of its own (a
// shared tail after the cases cost each instruction one more taken jump). It says how many of
// the steps asked it did not take: only the steps after the round under way are kept outside PC,
// so that one host register more is left for the machine's (SP ran from the stack frame when
// the steps done and the round's size were both kept: W3 0.5 host instructions more).
[[gnu::noinline, gnu::section(".text.sorted.tavi3_1run_loop")]] uint32_t run_steps(uint32_t max_steps) {
    RunRegisters r(machine);
    copy_ram_tail();
    volatile uint32_t left = max_steps;  // steps after the round under way
    while (left != 0) {
        const uint32_t round = std::min(uint32_t{left}, ROUND_STEPS);
        left = left - round;
        start_round(r, round);
#if TAVI3_THREADED_DISPATCH
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#define OPCODE_ADDRESS(HEX) &&opcode_##HEX,
#define OPCODE_LABEL(HEX) opcode_##HEX:
#define NEXT_OPCODE goto* dispatch_table[fetch_opcode(r)]
// A taken branch's offset byte picks the code that adds it (see TAVI3_RUN_OPCODE).
#define OFFSET_ADDRESS(HEX) &&offset_##HEX,
#define TAKE_BRANCH goto* offset_table[op1(r)]
#define OFFSET_TARGET(HEX)                                                          \
    offset_##HEX:                                                                   \
    r.PC += static_cast<uint64_t>(static_cast<int8_t>(0x##HEX##u)) + (STEP + 2u);   \
    if (round_over(r)) {                                                            \
        goto round_ended;                                                           \
    }                                                                               \
    NEXT_OPCODE;
        static constexpr void* dispatch_table[256] = {TAVI3_EACH_OPCODE(OPCODE_ADDRESS)};
        static constexpr void* offset_table[256] = {TAVI3_EACH_OPCODE(OFFSET_ADDRESS)};
        NEXT_OPCODE;
        TAVI3_EACH_OPCODE(TAVI3_RUN_OPCODE)
        TAVI3_EACH_OPCODE(OFFSET_TARGET)
#pragma GCC diagnostic pop
#else
#define OPCODE_LABEL(HEX) case 0x##HEX:
#define NEXT_OPCODE continue
#define TAKE_BRANCH                                                  \
    r.PC += static_cast<uint64_t>(relative_offset(r)) + (STEP + 2u); \
    if (round_over(r)) {                                             \
        goto round_ended;                                            \
    }                                                                \
    NEXT_OPCODE
        for (;;) {
            switch (fetch_opcode(r)) {
                TAVI3_EACH_OPCODE(TAVI3_RUN_OPCODE)
            }
        }
#endif
    round_ended:;
    }
    store_run_registers(machine, r);
    return 0;
    // A halt opcode is never carried out: the steps left are those of the rounds after this one
    // and of this one from the halt on.
halt:
    store_run_registers(machine, r);
    return left + steps_left_in_round(r);
}

}  // namespace

void cpu_step() {
    const uint8_t opcode = ram_at(machine.PC);
    if (const Handler handler = opcode_map[opcode].handler) {
        handler(machine);
    }  // an EMPTY entry does nothing: one byte, like a no-op
    machine.PC = static_cast<uint16_t>(machine.PC + 1u);
}

RunReport cpu_run_steps(uint32_t max_steps) {
    // The port counts run on for the life of the process; the run's share is their difference
    // (modulo 2^32), two looks per run and nothing per instruction.
    const PortCounts before = port_counts();
    uint32_t steps = 0;
    if (bus_observer != nullptr) {
        // An observer may look at the registers in `machine` at any access: the plain step.
        for (; steps < max_steps && !cpu_at_halt(); ++steps) {
            cpu_step();
        }
    } else {
        steps = max_steps - run_steps(max_steps);
    }
    const PortCounts after = port_counts();
    return {steps, cpu_at_halt(), after.empty_reads - before.empty_reads, after.keys_taken - before.keys_taken,
            after.display_writes - before.display_writes};
}

void cpu_print_end_line() {
    char line[16];
    const int length = std::snprintf(line, sizeof line, "End $%04X\r\n", static_cast<unsigned>(machine.PC));
    output_write(OutputStream::end_line, line, static_cast<std::size_t>(length));
}
