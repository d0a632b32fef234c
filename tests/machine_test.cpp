// The machine record, the flag rule, the opcode map and the run loop.
#include <algorithm>
#include <span>
#include <vector>

#include "processor/opcode_map.h"
#include "machine_fixture.h"

namespace {

using Machine = MachineTest;

TEST(FlagRule, SetsZeroAndCarryFromTheWholeWord) {
    struct Case { int value; uint8_t Z, C; };
    const Case cases[] = {
        {0, 1, 0},     {0x41, 0, 0},  {0xFF, 0, 0},  {0x100, 0, 1}, {0x1FF, 0, 1},
        {-1, 0, 1},    {-255, 0, 1},  {-256, 0, 1},  {65536, 1, 0},  // 65536 is the word $0000
    };
    for (const Case& c : cases) {
        Registers r{.I = 1, .D = 1, .B = 1, .V = 1, .N = 1};
        set_flags(r, c.value);
        EXPECT_EQ(r.Z, c.Z) << c.value;
        EXPECT_EQ(r.C, c.C) << c.value;
        EXPECT_TRUE((r == Registers{.C = c.C, .Z = c.Z, .I = 1, .D = 1, .B = 1, .V = 1, .N = 1}))
            << "touched more than Z and C for " << c.value;
    }
}

TEST_F(Machine, ResetSetsRegistersOnlyAndKeepsFlagsAndMemories) {
    static_cast<Registers&>(machine) = {.A = 1, .X = 2, .Y = 3, .SP = 4, .PC = 5,
                                        .C = 1, .Z = 1, .I = 1, .D = 1, .B = 1, .V = 1, .N = 1};
    machine.ram[0x1234] = 0x42;
    machine.screen_memory[7] = 0x09;
    machine.cursor = 8;
    machine.key_latch.store(0x05);
    cpu_reset();
    EXPECT_TRUE((machine == Registers{.SP = 0x0F00, .C = 1, .Z = 1, .I = 1, .D = 1, .B = 1, .V = 1, .N = 1}))
        << describe(machine);
    EXPECT_EQ(machine.ram[0x1234], 0x42);
    EXPECT_EQ(machine.screen_memory[7], 0x09);
    EXPECT_EQ(machine.cursor, 8);
    EXPECT_EQ(machine.key_latch.load(), 0x05);
}

TEST_F(Machine, ClearsRamAndScreen) {
    machine.ram.fill(0xAA);
    machine.screen_memory.fill(0x55);
    machine.cursor = 500;
    clear_ram();
    clear_screen();
    EXPECT_TRUE(std::all_of(machine.ram.begin(), machine.ram.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(machine.screen_memory.begin(), machine.screen_memory.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(machine.cursor, 0);
}

// Start-up from an image in memory, on a machine that has run before: nothing of the earlier run
// survives, and emptying the latch is no port read (the program did not take that key).
TEST_F(Machine, StartPreparesTheMachineFromAnImageWhateverItHeld) {
    const std::vector<uint8_t> ten = {0xA9, 0x01, 0x8D, 0x00, 0x80, 0xA9, 0x02, 0x8D, 0x00, 0x80};
    for (const std::size_t length : {std::size_t{0}, ten.size()}) {
        SCOPED_TRACE(length);
        static_cast<Registers&>(machine) = {.A = 1, .X = 2, .Y = 3, .SP = 4, .PC = 5,
                                            .C = 1, .Z = 1, .I = 1, .D = 1, .B = 1, .V = 1, .N = 1};
        machine.ram.fill(0xAA);
        machine.screen_memory.fill(0x55);
        machine.cursor = 500;
        machine.key_latch.store(0x05);
        const PortCounts counts_before = port_counts();

        machine_start(std::span(ten).first(length));

        EXPECT_TRUE((machine == Registers{.SP = 0x0F00})) << describe(machine);
        EXPECT_TRUE(std::equal(ten.begin(), ten.begin() + static_cast<std::ptrdiff_t>(length), machine.ram.begin()));
        EXPECT_TRUE(std::all_of(machine.ram.begin() + static_cast<std::ptrdiff_t>(length),
                                machine.ram.begin() + IMAGE_SIZE, [](uint8_t b) { return b == 0xFF; }));
        EXPECT_TRUE(std::all_of(machine.ram.begin() + IMAGE_SIZE, machine.ram.end(), [](uint8_t b) { return b == 0; }));
        EXPECT_TRUE(std::equal(machine.image_buffer.begin(), machine.image_buffer.end(), machine.ram.begin()));
        EXPECT_TRUE(std::all_of(machine.screen_memory.begin(), machine.screen_memory.end(), [](uint8_t b) { return b == 0; }));
        EXPECT_EQ(machine.cursor, 0);
        EXPECT_EQ(machine.key_latch.load(), NO_KEY);
        EXPECT_EQ(port_counts().keys_taken, counts_before.keys_taken);
        EXPECT_TRUE(recorded_bus.empty());
    }
}

TEST(OpcodeMap, HoldsSeventyInstructionsEightyOneNoOpsAndOneHundredFiveEmpties) {
    const auto count = [](auto predicate) { return std::count_if(opcode_map.begin(), opcode_map.end(), predicate); };
    EXPECT_EQ(count([](const OpcodeEntry& e) { return e.handler != EMPTY && e.handler != NO_OP; }), 70);
    EXPECT_EQ(count([](const OpcodeEntry& e) { return e.handler == NO_OP; }), 81);
    EXPECT_EQ(count([](const OpcodeEntry& e) { return e.handler == EMPTY; }), 105);
    EXPECT_EQ(opcode_map[0x00].handler, NO_OP);  // BRK: a no-op entry, never reached (it halts)
    EXPECT_EQ(opcode_map[0xFF].handler, EMPTY);
    EXPECT_EQ(opcode_map[0xEA].handler, NO_OP);
}

TEST_F(Machine, HaltsBeforeDispatchingZeroOrFF) {
    struct Case { std::initializer_list<uint8_t> program; const char* end_line; };
    const Case cases[] = {
        {{0x00}, "End $0000\r\n"},
        {{0xFF}, "End $0000\r\n"},
        {{0xEA, 0xEA, 0xFF}, "End $0002\r\n"},          // NOP NOP
        {{0x09, 0x00}, "End $0001\r\n"},                // ORA #: a no-op, its operand $00 then halts
        {{0x0D, 0xEA, 0xEA, 0xFF}, "End $0003\r\n"},    // ORA abs: both operand bytes run as NOPs
        {{0x02, 0x03, 0xFF}, "End $0002\r\n"},          // two empty entries, one byte each
        {{0x4C, 0xBC, 0x0A}, "End $0ABC\r\n"},          // JMP $0ABC onto a $00: upper-case, four digits
    };
    for (const Case& c : cases) {
        start_fresh();
        poke(0x0000, c.program);
        const MachineSnapshot before = snapshot();
        run_to_halt();
        EXPECT_EQ(captured_end_line, c.end_line);
        EXPECT_EQ(captured_echo, "");
        expect_memory_unchanged_except(before, {});
    }
}

TEST_F(Machine, NoOpAndEmptyEntriesChangeNothingButPc) {
    for (const uint8_t opcode : std::initializer_list<uint8_t>{0xA1, 0x94, 0x48, 0x6C, 0x02, 0x80, 0xFB}) {
        start_fresh();
        static_cast<Registers&>(machine) = {.A = 0x11, .X = 0x22, .Y = 0x33, .SP = 0x0F00, .PC = 0x0300, .C = 1};
        poke(0x0300, {opcode, 0x44, 0x55});
        const MachineSnapshot before = snapshot();
        cpu_step();
        Registers expected = before.registers;
        expected.PC = 0x0301;
        EXPECT_TRUE(machine == expected) << std::hex << int{opcode} << ": " << describe(machine);
        expect_memory_unchanged_except(before, {});
        EXPECT_TRUE(recorded_bus.empty());
    }
}

TEST_F(Machine, ControlTransferToZeroWrapsPcThroughFFFF) {
    poke(0x0200, {0x4C, 0x00, 0x00});  // JMP $0000
    machine.PC = 0x0200;
    cpu_step();
    EXPECT_EQ(machine.PC, 0x0000);
}

// Every reach of ram at $2000 or above is mirrored into the 8 KiB: fetches, operands, the stack
// and decoded accesses to $2000-$3FFF all land on the same bytes as their address modulo $2000.
TEST_F(Machine, ReachesBeyondRamAreMirrored) {
    poke(0x0123, {0xA9, 0x42});        // LDA #$42, fetched at $2123
    machine.PC = 0x2123;
    cpu_step();
    EXPECT_EQ(machine.A, 0x42);
    EXPECT_EQ(machine.PC, 0x2125);

    poke(0x1FFE, {0xAD, 0x34});        // LDA $nn34 whose op2 lies at $2000, that is ram $0000
    machine.ram[0x0000] = 0x32;        // so the address is $3234, decoded to ram $1234
    machine.ram[0x1234] = 0x77;
    machine.PC = 0x1FFE;
    cpu_step();
    EXPECT_EQ(machine.A, 0x77);

    machine.SP = 0xFFFF;               // a push at $FFFF lands on ram $1FFF
    poke(0x0400, {0x08});              // PHP
    machine.PC = 0x0400;
    machine.C = 1;
    cpu_step();
    EXPECT_EQ(machine.ram[0x1FFF], 0x01);
    EXPECT_EQ(machine.SP, 0xFFFE);
}

}  // namespace
