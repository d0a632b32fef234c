// The run loop against the plain step, and the processor thread's pacing.
//
// cpu_run_steps dispatches through a switch generated from opcode_map and keeps the registers in
// a local copy; cpu_step calls the map's handler on `machine`. Whatever a program does, both must
// leave the same registers, flags, RAM, screen, latch and console output, and the run's report
// must count what the program did at the port. Between slices the host's processor loop gives
// way: it waits for a key only while the program does nothing but find the keyboard port empty,
// and yields otherwise.
#include <algorithm>
#include <random>
#include <vector>

#include "bus/keyboard_port.h"
#include "host/processor_loop.h"
#include "machine_fixture.h"

namespace {

struct Outcome {
    MachineSnapshot state;
    std::string echo;
    std::string end_line;
};

Outcome outcome() { return {machine_snapshot(), captured_echo, captured_end_line}; }

void restore(const MachineSnapshot& state) {
    machine_restore(state);
    captured_echo.clear();
    captured_end_line.clear();
}

void expect_same(const Outcome& run, const Outcome& stepped, const std::string& label) {
    EXPECT_TRUE(run.state.registers == stepped.state.registers)
        << label << "\n run:     " << describe(run.state.registers) << "\n stepped: " << describe(stepped.state.registers);
    EXPECT_TRUE(run.state.ram == stepped.state.ram) << label << ": ram differs";
    EXPECT_TRUE(run.state.screen == stepped.state.screen) << label << ": screen differs";
    EXPECT_EQ(run.state.cursor, stepped.state.cursor) << label;
    EXPECT_EQ(run.state.latch, stepped.state.latch) << label;
    EXPECT_EQ(run.echo, stepped.echo) << label;
    EXPECT_EQ(run.end_line, stepped.end_line) << label;
}

// At most `limit` steps, each after the halt test, as a tool or a fuzzer would drive the machine.
uint32_t step_until_halt(uint32_t limit) {
    uint32_t steps = 0;
    for (; steps < limit && !cpu_at_halt(); ++steps) {
        cpu_step();
    }
    return steps;
}

// Loads, stores (direct, indexed, indirect), ADC/SBC immediate and from memory, compares, INC,
// taken and untaken branches, JSR/RTS, PHP/PLP, AND, transfers, no-ops (one of them with an
// operand byte that then runs as an opcode), empty opcodes, and both sides of the I/O port.
// Eight rounds of the loop, then it takes the waiting key, shows it, finds the port empty and
// halts at $0044.
const std::initializer_list<uint8_t> MIXED_PROGRAM = {
    0xA9, 0x00,        // 0000 LDA #$00
    0x85, 0xF0,        // 0002 STA $F0
    0xA9, 0x02,        // 0004 LDA #$02
    0x85, 0xF1,        // 0006 STA $F1        pointer $F0/$F1 -> $0200
    0xA2, 0x08,        // 0008 LDX #$08
    0xA0, 0x00,        // 000A LDY #$00
    0x8A,              // 000C loop: TXA
    0x18,              // 000D CLC
    0x6D, 0x00, 0x02,  // 000E ADC $0200
    0x8D, 0x00, 0x02,  // 0011 STA $0200
    0x99, 0x11, 0x02,  // 0014 STA $0211,Y
    0xE9, 0x03,        // 0017 SBC #$03
    0x65, 0xE1,        // 0019 ADC $E1
    0x85, 0xE1,        // 001B STA $E1
    0xE6, 0xE2,        // 001D INC $E2
    0xC9, 0x80,        // 001F CMP #$80
    0xB0, 0x02,        // 0021 BCS skip
    0x1A,              // 0023 (empty)
    0xEA,              // 0024 NOP
    0x08,              // 0025 skip: PHP
    0x20, 0x45, 0x00,  // 0026 JSR sub
    0x28,              // 0029 PLP
    0x09, 0xEA,        // 002A ORA # (no-op: one byte, then $EA runs as NOP)
    0x02,              // 002C (empty)
    0xC8,              // 002D INY
    0xCA,              // 002E DEX
    0xD0, 0xDB,        // 002F BNE loop
    0xAD, 0x00, 0x80,  // 0031 LDA $8000      takes the waiting key
    0x8D, 0x00, 0x80,  // 0034 STA $8000      shows it
    0xAD, 0x00, 0x80,  // 0037 LDA $8000      finds the port empty
    0xC5, 0xE1,        // 003A CMP $E1
    0xF0, 0x02,        // 003C BEQ done
    0xE5, 0xE2,        // 003E SBC $E2
    0x4C, 0x44, 0x00,  // 0040 done: JMP halt
    0xEA,              // 0043 NOP (jumped over)
    0xFF,              // 0044 halt
    0x98,              // 0045 sub: TYA
    0x29, 0x0F,        // 0046 AND #$0F
    0x69, 0x01,        // 0048 ADC #$01
    0x8D, 0x00, 0x80,  // 004A STA $8000
    0xB1, 0xF0,        // 004D LDA ($F0),Y
    0xD1, 0xF0,        // 004F CMP ($F0),Y
    0x69, 0x07,        // 0051 ADC #$07
    0x91, 0xF0,        // 0053 STA ($F0),Y
    0xA4, 0xE1,        // 0055 LDY $E1
    0x8C, 0x31, 0x02,  // 0057 STY $0231
    0x60,              // 005A RTS
};

class RunLoop : public MachineTest {
protected:
    void start_fresh() override {
        MachineTest::start_fresh();
        bus_observer = nullptr;  // the fast path; with an observer the run loop steps plainly
    }
};

// Every opcode, in every context random bytes give it: RAM, registers, flags, SP and the latch
// all random, and both paths stopped after the same number of steps or at the same halt.
TEST_F(RunLoop, RandomProgramsMatchStepByStep) {
    std::mt19937 random(20261216);
    auto byte = [&] { return static_cast<uint8_t>(random()); };
    for (int program = 0; program < 400; ++program) {
        start_fresh();
        for (auto& cell : machine.ram) {
            cell = byte();
            while ((cell == 0x00 || cell == 0xFF) && random() % 8 != 0) {
                cell = byte();  // fewer halts, longer runs
            }
        }
        static_cast<Registers&>(machine) = {
            .A = byte(), .X = byte(), .Y = byte(), .SP = static_cast<uint16_t>(random()),
            .PC = static_cast<uint16_t>(random()), .C = static_cast<uint8_t>(random() & 1),
            .Z = static_cast<uint8_t>(random() & 1), .I = static_cast<uint8_t>(random() & 1),
            .D = static_cast<uint8_t>(random() & 1), .B = static_cast<uint8_t>(random() & 1),
            .V = static_cast<uint8_t>(random() & 1), .N = static_cast<uint8_t>(random() & 1)};
        machine.key_latch.store(random() % 2 != 0 ? uint8_t{0x05} : NO_KEY);
        const MachineSnapshot start = snapshot();
        constexpr uint32_t LIMIT = 3000;

        const uint32_t stepped_count = step_until_halt(LIMIT);
        const Outcome stepped = outcome();

        restore(start);
        const RunReport report = cpu_run_steps(LIMIT);
        EXPECT_EQ(report.steps, stepped_count) << "program " << program;
        EXPECT_EQ(report.halted, cpu_at_halt()) << "program " << program;
        expect_same(outcome(), stepped, "program " + std::to_string(program));
        if (HasFailure()) {
            return;  // one program's report is enough to find the opcode
        }
    }
}

// The run loop keeps Z and C as the last result and works them out when asked; the status pull,
// SEC and CLC must still give back every pair of flags exactly, Z = 1 with C = 1 included (no
// result has both), and a compare or a load after them must flag afresh.
TEST_F(RunLoop, EveryStatusByteComesBackThroughPullSetAndClear) {
    for (unsigned status = 0; status < 256; ++status) {
        SetUp();
        poke(0x0000, {
            0x28,        // 0000 PLP          every flag from the stack
            0x08,        // 0001 PHP
            0xF0, 0x01,  // 0002 BEQ +1       Z as pulled ...
            0xAA,        // 0004 TAX          ... skipped when Z = 1
            0xB0, 0x01,  // 0005 BCS +1       C as pulled ...
            0xA8,        // 0007 TAY          ... skipped when C = 1
            0x38,        // 0008 SEC
            0x08,        // 0009 PHP
            0x18,        // 000A CLC
            0x08,        // 000B PHP
            0xC9, 0x42,  // 000C CMP #$42     equal: Z = 1, C = 0, whatever came before
            0x08,        // 000E PHP
            0xFF,        // 000F halt
        });
        machine.A = 0x42;
        machine.SP = 0x0F00;
        ram_at(0x0F01) = static_cast<uint8_t>(status);
        const MachineSnapshot start = snapshot();
        step_until_halt(100);
        const Outcome stepped = outcome();
        restore(start);
        EXPECT_TRUE(cpu_run_steps(100).halted);
        expect_same(outcome(), stepped, "status " + std::to_string(status));

        const auto pushed = static_cast<uint8_t>(status & ~0x20u);  // bit 5 is pushed as 0
        EXPECT_EQ(ram_at(0x0F01), pushed) << status;
        EXPECT_EQ(machine.X, (status & 0x02) != 0 ? 0x00 : 0x42) << status;
        EXPECT_EQ(machine.Y, (status & 0x01) != 0 ? 0x00 : 0x42) << status;
        EXPECT_EQ(ram_at(0x0F00), pushed | 0x01) << status;             // after SEC
        EXPECT_EQ(ram_at(0x0EFF), pushed & ~0x01) << status;            // after CLC
        EXPECT_EQ(ram_at(0x0EFE), (pushed & ~0x03) | 0x02) << status;   // after the compare
        if (HasFailure()) {
            return;
        }
    }
}

// The run loop reads an instruction's operand bytes right after its opcode; at $1FFE and $1FFF
// they come from $0000 and $0001 by way of a copy of those two bytes kept behind ram, which every
// store the run makes there (through the bus, a push, JSR's return address) must keep right. Each
// program stores into $0000/$0001 and later, in the same run, runs an instruction whose operands
// come from there; the stack ones also move SP through $0000 and $FFFF both ways. One call, so
// the copy taken at the start of a run cannot hide a store it missed.
TEST_F(RunLoop, OperandsPastTheEndOfRamSeeTheRunsOwnStoresIntoItsStart) {
    struct Poke {
        uint16_t address;
        std::initializer_list<uint8_t> bytes;
    };
    struct Case {
        const char* name;
        std::vector<Poke> pokes;  // over a ram of $00 (halts), PC at $0200
        uint16_t sp;
        uint16_t halt_at;  // where the program was written to stop: it ran the path it names
    };
    const Case cases[] = {
        {"LDX # at $1FFF, its operand poked before the run",
         {{0x0000, {0x5A, 0xFF}},
          {0x0200, {0x4C, 0xFF, 0x1F}},  // JMP $1FFF
          {0x1FFF, {0xA2}}},             // LDX #($0000)
         0x0F00, 0x2001},
        {"STA $00, then LDX # at $1FFF",
         {{0x0000, {0xEA, 0xFF}},
          {0x0200, {0xA9, 0x5A,          // LDA #$5A
                    0x85, 0x00,          // STA $00
                    0x4C, 0xFF, 0x1F}},  // JMP $1FFF
          {0x1FFF, {0xA2}}},             // LDX #($0000)
         0x0F00, 0x2001},
        {"STA $2001 (ram $0001), then LDY abs at $1FFF",
         {{0x0000, {0x34, 0x12, 0xFF}},
          {0x0200, {0xA9, 0x03,          // LDA #$03
                    0x8D, 0x01, 0x20,    // STA $2001
                    0x4C, 0xFF, 0x1F}},  // JMP $1FFF
          {0x0334, {0x77}},
          {0x1FFF, {0xAC}}},             // LDY ($0000/$0001): $0334
         0x0F00, 0x2002},
        {"INC $00, then LDA abs at $1FFE",
         {{0x0000, {0x02, 0xFF}},
          {0x0200, {0xE6, 0x00,          // INC $00
                    0x4C, 0xFE, 0x1F}},  // JMP $1FFE
          {0x0340, {0x66}},
          {0x1FFE, {0xAD, 0x40}}},       // LDA $40/($0000): $0340
         0x0F00, 0x2001},
        {"STX $00, then a taken BNE at $1FFF",
         {{0x0000, {0x10, 0xEA, 0xEA, 0xEA, 0xEA, 0xFF}},
          {0x0200, {0xA2, 0x04,          // LDX #$04
                    0x86, 0x00,          // STX $00
                    0x4C, 0xFF, 0x1F}},  // JMP $1FFF
          {0x1FFF, {0xD0}}},             // BNE ($0000): +4, to $2005
         0x0F00, 0x2005},
        {"PHP onto $0000 (SP $0000 -> $FFFF), then LDX # at $1FFF",
         {{0x0000, {0xEA, 0xFF}},
          {0x0200, {0x38,                // SEC
                    0x08,                // PHP
                    0x4C, 0xFF, 0x1F}},  // JMP $1FFF
          {0x1FFF, {0xA2}}},             // LDX #($0000)
         0x0000, 0x2001},
        {"JSR's return address onto $0001/$0000, read by LDY abs at $1FFF",
         {{0x0000, {0x11, 0x22, 0xFF}},
          {0x0200, {0x20, 0x00, 0x04}},  // JSR $0400: $03 onto $0001, $02 onto $0000
          {0x0302, {0x88}},
          {0x0400, {0x4C, 0xFF, 0x1F}},  // JMP $1FFF
          {0x1FFF, {0xAC}}},             // LDY ($0000/$0001): $0302
         0x0001, 0x2002},
        {"JSR's return address over $1FFF/$0000 (SP $0000 -> $FFFE), RTS back, LDA abs at $1FFE",
         {{0x0000, {0xEA, 0xFF}},
          {0x0200, {0x20, 0x00, 0x04,    // JSR $0400: $03 onto $0000, $02 onto $1FFF
                    0x4C, 0xFE, 0x1F}},  // JMP $1FFE
          {0x0302, {0x99}},
          {0x0400, {0x60}},              // RTS: from $1FFF and $0000, SP back to $0000
          {0x1FFE, {0xAD}}},             // LDA ($1FFF/$0000): $0302
         0x0000, 0x2001},
        {"JSR at $1FFE whose own push rewrites its target's high byte at $0000",
         {{0x0000, {0x05, 0xEA, 0xFF}},
          {0x0040, {0xA2, 0x77}},        // LDX #$77, then the halt at $0042
          {0x0200, {0x4C, 0xFE, 0x1F}},  // JMP $1FFE
          {0x1FFE, {0x20, 0x40}}},       // JSR $40/($0000): its return address $2001 puts $20 there
         0x0001, 0x2042},
        {"PLP and RTS from SP $FFFD up through $FFFF, then PHP and TSX back below $0000",
         {{0x0000, {0x00}},
          {0x0200, {0x28,                // PLP ($1FFE)
                    0x60}},              // RTS: $03 from $1FFF, $00 from $0000, SP to $0000
          {0x0300, {0xBA,                // TSX
                    0x08,                // PHP onto $0000, SP to $FFFF
                    0xBA,                // TSX
                    0xFF}},
          {0x1FFE, {0x83, 0x03}}},
         0xFFFD, 0x0303},
    };
    for (const Case& c : cases) {
        start_fresh();
        for (const Poke& p : c.pokes) {
            poke(p.address, p.bytes);
        }
        machine.PC = 0x0200;
        machine.SP = c.sp;
        const MachineSnapshot start = snapshot();
        step_until_halt(1000);
        const Outcome stepped = outcome();
        ASSERT_EQ(stepped.state.registers.PC, c.halt_at) << c.name;

        restore(start);
        EXPECT_TRUE(cpu_run_steps(1000).halted) << c.name;
        expect_same(outcome(), stepped, c.name);
    }
}

// Runs far longer than a slice, with no halt in sight: the run loop counts its steps in rounds
// and lets the address drift between jumps, so each pattern is run for a count that ends rounds
// part-way and is stopped exactly there, in one call or in slices: straight-line code wrapping
// through memory and past $FFFF, branches taken backwards and forwards by the most they can, and
// a branch never taken.
TEST_F(RunLoop, LongRunsWithoutJumpsStopAfterExactlyTheStepsAsked) {
    struct Case {
        const char* name;
        std::vector<uint8_t> pattern;  // repeated over the whole of ram
    };
    const Case cases[] = {
        {"LDA $1001 over and over", {0xAD, 0x01, 0x10}},
        {"BCC -128 over and over", {0x90, 0x80}},
        {"BCC +127 over and over", {0x90, 0x7F}},
        {"BCS +16 over and over, never taken", {0xB0, 0x10}},
    };
    constexpr uint32_t STEPS = 100'003;
    for (const Case& c : cases) {
        start_fresh();
        for (std::size_t i = 0; i < machine.ram.size(); ++i) {
            machine.ram[i] = c.pattern[i % c.pattern.size()];
        }
        const MachineSnapshot start = snapshot();
        for (uint32_t step = 0; step < STEPS; ++step) {
            ASSERT_FALSE(cpu_at_halt()) << c.name;
            cpu_step();
        }
        const Outcome stepped = outcome();
        for (const uint32_t slice : {STEPS, 40'000u, 7u}) {
            restore(start);
            uint32_t total = 0;
            while (total < STEPS) {
                const uint32_t asked = std::min(slice, STEPS - total);
                const RunReport report = cpu_run_steps(asked);
                ASSERT_EQ(report.steps, asked) << c.name << ", slices of " << slice;
                ASSERT_FALSE(report.halted) << c.name;
                total += asked;
            }
            expect_same(outcome(), stepped, std::string(c.name) + ", slices of " + std::to_string(slice));
        }
    }
}

// The run's report counts the port traffic of that run only: empty reads, keys taken, writes.
TEST_F(RunLoop, ReportCountsWhatTheProgramDidAtThePort) {
    poke(0x0000, {
        0xAD, 0x00, 0x80,  // 0000 LDA $8000   takes the waiting key
        0xAD, 0x00, 0x80,  // 0003 LDA $8000   empty
        0x6D, 0x00, 0x80,  // 0006 ADC $8000   two reads, both empty
        0x8D, 0x00, 0x80,  // 0009 STA $8000
        0x8D, 0x00, 0xC0,  // 000C STA $C000   the port too (bit 15)
        0x8D, 0x00, 0x40,  // 000F STA $4000   the empty region: not the port
        0xFF,              // 0012 halt
    });
    machine.key_latch.store(0x01);
    const RunReport first = cpu_run_steps(2);
    EXPECT_EQ(first.steps, 2u);
    EXPECT_FALSE(first.halted);
    EXPECT_EQ(first.keys_taken, 1u);
    EXPECT_EQ(first.empty_reads, 1u);
    EXPECT_EQ(first.display_writes, 0u);

    const RunReport rest = cpu_run_steps(100);
    EXPECT_EQ(rest.steps, 4u);
    EXPECT_TRUE(rest.halted);
    EXPECT_EQ(machine.PC, 0x0012);
    EXPECT_EQ(rest.keys_taken, 0u);
    EXPECT_EQ(rest.empty_reads, 2u);
    EXPECT_EQ(rest.display_writes, 2u);
}

// The idle decision on reports alone: only a slice that found the port empty, often enough, and
// did nothing else there waits for a key.
TEST(ProcessorLoop, WaitsForAKeyOnlyAfterASliceOfEmptyPolls) {
    struct Case { RunReport report; bool waits; };
    const Case cases[] = {
        {{.steps = 4096, .empty_reads = 1024}, true},                       // a 4-instruction poll loop
        {{.steps = 4096, .empty_reads = 256}, true},                        // one poll in 16
        {{.steps = 4096, .empty_reads = 255}, false},                       // more work than polling
        {{.steps = 4096}, false},                                           // pure work
        {{.steps = 4096, .empty_reads = 1000, .keys_taken = 1}, false},    // it just took a key
        {{.steps = 4096, .empty_reads = 1000, .display_writes = 1}, false},  // it is printing
        {{.steps = 37, .empty_reads = 3}, true},                            // a short slice counts alike
    };
    for (const Case& c : cases) {
        EXPECT_EQ(slice_waited_for_key(c.report), c.waits)
            << c.report.steps << " steps, " << c.report.empty_reads << " empty, " << c.report.keys_taken
            << " taken, " << c.report.display_writes << " written";
    }
}

// Fakes for the host's pacing. The key arrives in the wait; should the loop never wait, it
// arrives after some yields, and a run that goes on regardless is halted by a watchdog (a $FF
// planted at PC between two slices), so that a fault fails a test instead of hanging it.
struct Pacing {
    int waits = 0;
    int yields = 0;
    int notifies = 0;
    bool watchdog_fired = false;
};
Pacing pacing;

void fake_wait_for_key(uint32_t) {
    ++pacing.waits;
    machine.key_latch.store(0x01);
}
void fake_notify() { ++pacing.notifies; }
void fake_yield() {
    ++pacing.yields;
    if (pacing.yields == 50) {
        machine.key_latch.store(0x01);
    }
    if (pacing.yields == 5000) {
        pacing.watchdog_fired = true;
        ram_at(machine.PC) = 0xFF;
    }
}

class RunLoopPacing : public RunLoop {
protected:
    void start_fresh() override {
        RunLoop::start_fresh();
        pacing = {};
        key_latch_changed = fake_notify;
    }
    void TearDown() override {
        EXPECT_FALSE(pacing.watchdog_fired);
        key_latch_changed = nullptr;
        RunLoop::TearDown();
    }
    static void run_processor_loop() { processor_loop({fake_yield, fake_wait_for_key}); }
};

TEST_F(RunLoopPacing, MixedProgramEndsAsRepeatedStepsDo) {
    poke(0x0000, MIXED_PROGRAM);
    machine.key_latch.store(0x11);  // "Q"
    const MachineSnapshot start = snapshot();

    run_processor_loop();
    const Outcome run = outcome();

    restore(start);
    const uint32_t steps = step_until_halt(1'000'000);
    cpu_print_end_line();
    const Outcome stepped = outcome();

    expect_same(run, stepped, "mixed program");
    EXPECT_EQ(stepped.end_line, "End $0044\r\n");
    EXPECT_EQ(stepped.echo.back(), 'Q');
    EXPECT_EQ(stepped.state.latch, NO_KEY);

    // The same count of instructions, in one call or in slices of every small size.
    restore(start);
    EXPECT_EQ(cpu_run_steps(1'000'000).steps, steps);
    expect_same(outcome(), {stepped.state, stepped.echo, ""}, "one call");
    for (uint32_t slice = 1; slice <= 7; ++slice) {
        restore(start);
        uint32_t total = 0;
        for (uint32_t n = slice; n == slice && total <= steps; total += n) {
            n = cpu_run_steps(slice).steps;
        }
        EXPECT_EQ(total, steps) << "slices of " << slice;
        expect_same(outcome(), {stepped.state, stepped.echo, ""}, "slices of " + std::to_string(slice));
        if (HasFailure()) {
            return;
        }
    }
}

TEST_F(RunLoopPacing, AProgramThatOnlyPollsWaitsForTheKey) {
    poke(0x0000, {
        0xAD, 0x00, 0x80,  // 0000 wait: LDA $8000
        0xC9, 0x80,        // 0003 CMP #$80
        0xF0, 0xF9,        // 0005 BEQ wait
        0x8D, 0x00, 0x80,  // 0007 STA $8000
        0xFF,              // 000A halt
    });
    run_processor_loop();
    EXPECT_EQ(pacing.waits, 1);
    EXPECT_EQ(pacing.yields, 0);
    EXPECT_EQ(captured_echo, "A");
    EXPECT_EQ(captured_end_line, "End $000A\r\n");
    EXPECT_EQ(pacing.notifies, 1);  // the take, for a keyboard loop waiting on it
}

TEST_F(RunLoopPacing, AProgramThatWorksOrPrintsBetweenPollsOnlyYields) {
    const std::initializer_list<uint8_t> programs[] = {
        {
            0xA2, 0x00,        // 0000 LDX #$00
            0xA0, 0x00,        // 0002 LDY #$00     256 rounds, 132,000 instructions
            0xCA,              // 0004 loop: DEX
            0xD0, 0xFD,        // 0005 BNE loop      256 x 2 instructions of work
            0xAD, 0x00, 0x80,  // 0007 LDA $8000     then a look at the port
            0x88,              // 000A DEY
            0xD0, 0xF7,        // 000B BNE loop
            0xFF,              // 000D halt
        },
        {
            0xA0, 0x00,        // 0000 LDY #$00       65,536 rounds
            0xAD, 0x00, 0x80,  // 0002 loop: LDA $8000   an empty port ...
            0x8D, 0x00, 0x80,  // 0005 STA $8000        ... shown each time
            0xCA,              // 0008 DEX
            0xD0, 0xF7,        // 0009 BNE loop
            0x88,              // 000B DEY
            0xD0, 0xF4,        // 000C BNE loop
            0xFF,              // 000E halt
        },
    };
    for (const auto& program : programs) {
        start_fresh();
        poke(0x0000, program);
        run_processor_loop();
        EXPECT_FALSE(pacing.watchdog_fired);
        EXPECT_EQ(pacing.waits, 0);
        EXPECT_GT(pacing.yields, 0);
        EXPECT_EQ(captured_end_line.substr(0, 5), "End $");
    }
}

TEST_F(RunLoopPacing, StoringAKeyNotifies) {
    keyboard_port_store(0x01);
    EXPECT_EQ(pacing.notifies, 1);  // a processor asleep in its wait hears the key at once
}

}  // namespace
