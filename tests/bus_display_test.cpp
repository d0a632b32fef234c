// The address decoder, the keyboard port's key translation and the display device.
#include <optional>

#include "bus/display.h"
#include "bus/keyboard_port.h"
#include "machine_fixture.h"

namespace {

using Bus = MachineTest;
using Display = MachineTest;

// Key translation is checked as a plain function from a host character to an optional machine
// code; the other tests drive a fixture machine through bus_read, bus_write and display_write.
// They then compare the state these calls share: RAM, the key latch, screen memory, the cursor and
// the echoed text. Bus and Display are two names for one fixture class, and steps within a test
// build on each other, so their order matters.
TEST(TranslateKey, MapsTheMachinesKeysAndIgnoresTheRest) {
    struct Case { int host; std::optional<uint8_t> code; };
    const Case cases[] = {
        {'a', 0x01}, {'m', 0x0D}, {'z', 0x1A}, {'0', 0x30}, {'9', 0x39}, {' ', 0x20},
        {'\r', 0x40}, {'\'', 0x22}, {'=', 0x3D}, {'/', 0x2F}, {'*', 0x2A}, {'+', 0x2B},
        {'-', 0x2D}, {'.', 0x2E}, {',', 0x2C}, {'<', 0x3C}, {'>', 0x3E},
        {'A', std::nullopt}, {'Z', std::nullopt}, {'"', std::nullopt}, {'\n', std::nullopt},
        {':', std::nullopt}, {'\b', std::nullopt}, {'\t', std::nullopt}, {0x1B, std::nullopt},
        {'?', std::nullopt}, {'(', std::nullopt}, {0x7F, std::nullopt}, {0x00, std::nullopt},
        {0x80, std::nullopt}, {0xE0, std::nullopt}, {0xE9, std::nullopt}, {0xFF, std::nullopt},
    };
    for (const Case& c : cases) {
        // The cast turns host values above 0x7F negative, as plain char does on many platforms:
        // 0xE9 arrives as -23 and must give no key.
        EXPECT_EQ(translate_key(static_cast<signed char>(c.host)), c.code) << "host value " << c.host;
    }
}

TEST_F(Bus, RamRegionIsSharedWithTheProcessorsOwnFetches) {
    bus_write(0x0123, 0x42);
    EXPECT_EQ(bus_read(0x0123), 0x42);
    EXPECT_EQ(machine.ram[0x0123], 0x42);  // what an opcode fetch at $0123 sees
    bus_write(0x3FFF, 0x17);               // $2000-$3FFF mirror the 8 KiB
    EXPECT_EQ(machine.ram[0x1FFF], 0x17);
    // 0x2123 is 0x0123 plus 0x2000, so the mirror returns the byte of the first write.
    EXPECT_EQ(bus_read(0x2123), 0x42);
}

TEST_F(Bus, EmptyRegionReadsZeroAndDropsWrites) {
    // A read that strayed to the port would take this key, so finding 0x05 at the end rules that
    // out.
    machine.key_latch.store(0x05);
    const MachineSnapshot before = snapshot();
    for (const uint16_t address : std::initializer_list<uint16_t>{0x4000, 0x5A5A, 0x7FFF}) {
        bus_write(address, 0x99);
        EXPECT_EQ(bus_read(address), 0x00);
    }
    expect_memory_unchanged_except(before, {});
    EXPECT_EQ(machine.key_latch.load(), 0x05);
    EXPECT_EQ(captured_echo, "");
}

TEST_F(Bus, PortReadTakesTheLatchAndLeavesNoKey) {
    EXPECT_EQ(bus_read(0x8000), NO_KEY);
    machine.key_latch.store(0x01);
    machine.key_latch.store(0x02);  // a second key before any read replaces the first
    EXPECT_EQ(bus_read(0xC123), 0x02);
    EXPECT_EQ(bus_read(0xFFFF), NO_KEY);
    EXPECT_EQ(machine.key_latch.load(), NO_KEY);
}

TEST_F(Bus, EveryPortAddressWritesTheSameDisplayAndNeverTheLatch) {
    machine.key_latch.store(0x07);
    bus_write(0x8000, 0x01);
    bus_write(0xFFFF, 0x01);
    EXPECT_EQ(captured_echo, "AA");
    EXPECT_EQ(machine.key_latch.load(), 0x07);
}

TEST_F(Display, CharacterCodesStoreTheByteAndEchoTheirGlyph) {
    struct Case { uint8_t code; char glyph; };
    // Bits 0 to 5 choose the glyph: below 0x20 it is their value plus 0x40, otherwise the value
    // itself. 0x81 leaves 0x01, hence 'A' (0x41); 0xA2 leaves 0x22, the double quote.
    const Case cases[] = {{0x00, '@'}, {0x01, 'A'}, {0x1A, 'Z'}, {0x1C, '\\'}, {0x1F, '_'}, {0x20, ' '},
                          {0x22, '"'}, {0x30, '0'}, {0x3F, '?'}, {0x81, 'A'}, {0xA2, '"'}, {0xBF, '?'}};
    std::string expected;
    uint16_t position = 0;
    for (const Case& c : cases) {
        display_write(c.code);
        expected += c.glyph;
        EXPECT_EQ(machine.screen_memory[position], c.code);  // the whole byte, bit 7 included
        EXPECT_EQ(machine.cursor, ++position);
    }
    EXPECT_EQ(captured_echo, expected);
}

TEST_F(Display, NewlineCodesMoveToTheNextRowAndStoreNothing) {
    struct Case { uint16_t from; uint16_t to; };
    // The target is (from / 40 + 1) * 40, with 960 wrapping to 0: 919 ends row 22 and gives 920,
    // while 920 and 959 both lie in row 23, the last one.
    const Case cases[] = {{0, 40}, {39, 40}, {40, 80}, {919, 920}, {920, 0}, {959, 0}};
    for (const uint8_t code : std::initializer_list<uint8_t>{0x40, 0x7F, 0xC0, 0xFF}) {
        for (const Case& c : cases) {
            // The echo and screen checks below are exact, so nothing may remain from the previous
            // case.
            start_fresh();
            machine.cursor = c.from;
            display_write(code);
            EXPECT_EQ(machine.cursor, c.to) << "code " << int{code} << " from " << c.from;
            EXPECT_EQ(captured_echo, "\r\n");
            EXPECT_TRUE(std::all_of(machine.screen_memory.begin(), machine.screen_memory.end(),
                                    [](uint8_t b) { return b == 0; }));
        }
    }
}

TEST_F(Display, FullScreenWrapsToTheTopWithoutALineBreak) {
    for (int i = 0; i < 960; ++i) {
        display_write(0x01);
    }
    EXPECT_EQ(machine.cursor, 0);
    EXPECT_EQ(captured_echo, std::string(960, 'A'));
    display_write(0x02);  // overwrites position 0
    EXPECT_EQ(machine.screen_memory[0], 0x02);
    // The old byte in the next cell shows that wrapping does not clear the screen.
    EXPECT_EQ(machine.screen_memory[1], 0x01);
}

// No byte a program writes can reach the terminal as a control character or escape sequence.
TEST_F(Display, EchoIsOnlyPrintableTextAndLineBreaks) {
    for (int value = 0; value < 256; ++value) {
        display_write(static_cast<uint8_t>(value));
    }
    for (const char c : captured_echo) {
        // The upper bound 0x5F is '_', the glyph of code 0x1F. Where char is signed, bytes from
        // 0x80 up are negative and fail the lower bound.
        EXPECT_TRUE((c >= 0x20 && c <= 0x5F) || c == '\r' || c == '\n') << int{c};
    }
}

}  // namespace
