// The porting warnings as a library: they look at the machine without changing it (the monitor
// checks steps while a program waits on the port, so a look must never take a key), and they
// follow RAM's mirror like every fetch does. Each case is told apart by case in tools_test.cpp
// through tavi3-trace --warn.
#include <gtest/gtest.h>

#include <vector>

#include "debug/porting_warnings.h"
#include "machine_fixture.h"

namespace {

using enum PortingWarningKind;

struct LookCase {
    const char* assembly;
    std::vector<uint8_t> bytes;  // at $0200
    uint8_t x, y;
    std::vector<PortingWarningKind> kinds;
};

class PortingWarningsTest : public MachineTest {};

TEST_F(PortingWarningsTest, LookWithoutAnyBusAccessOrChange) {
    const LookCase cases[] = {
        {"LDA $80F0,X  X=$20: the port, merged by OR", {0xBD, 0xF0, 0x80}, 0x20, 0x00, {indexed_by_or}},
        {"STA $80F0,Y  Y=$20", {0x99, 0xF0, 0x80}, 0x00, 0x20, {indexed_by_or}},
        {"LDA ($FF),Y  pointer $8000 from $00FF/$0100", {0xB1, 0xFF}, 0x00, 0x01, {zero_page_pointer}},
        {"CMP ($10),Y  pointer $80F0, Y=$20", {0xD1, 0x10}, 0x00, 0x20, {indexed_by_or}},
        {"LDA $F0,X    X=$20", {0xB5, 0xF0}, 0x20, 0x00, {zero_page_past_ff}},
        {"PHA", {0x48}, 0x00, 0x00, {no_op}},
        {"$02", {0x02}, 0x00, 0x00, {empty_opcode}},
        {"NOP", {0xEA}, 0x00, 0x00, {}},
        {"LDA $8000    the port, no index", {0xAD, 0x00, 0x80}, 0x00, 0x00, {}},
    };
    for (const LookCase& c : cases) {
        SCOPED_TRACE(c.assembly);
        start_fresh();
        uint16_t at = 0x0200;
        for (const uint8_t byte : c.bytes) {
            ram_at(at++) = byte;
        }
        poke(0x00FF, {0x00, 0x80});  // the pointer at $FF: $8000 here, $0000 on the 6502 ($0000 holds $00)
        poke(0x0010, {0xF0, 0x80});  // the pointer at $10: $80F0
        machine.PC = 0x0200;
        machine.X = c.x;
        machine.Y = c.y;
        machine.key_latch.store(0x05);  // a key waiting: a read of the port would take it
        const MachineSnapshot before = snapshot();

        PortingWatch watch;
        std::vector<PortingWarning> warnings;
        check_porting(watch, warnings);

        std::vector<PortingWarningKind> kinds;
        for (const PortingWarning& warning : warnings) {
            kinds.push_back(warning.kind);
        }
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_TRUE(recorded_bus.empty());
        EXPECT_EQ(machine.key_latch.load(), 0x05);
        EXPECT_TRUE(machine == before.registers) << describe(machine);
        expect_memory_unchanged_except(before, {});
    }
}

// An operand byte is the same byte under any of its mirror addresses, as the fetch sees it.
TEST_F(PortingWarningsTest, KnowAnOperandByteUnderItsMirrorAddress) {
    poke(0x0200, {0xA9, 0xC8});  // LDA #$C8: $C8 is INY
    machine.PC = 0x0200;
    PortingWatch watch;
    std::vector<PortingWarning> warnings;
    check_porting(watch, warnings);
    EXPECT_TRUE(warnings.empty());
    cpu_step();

    machine.PC = 0x2201;  // $0201 seen through the mirror at $2000
    check_porting(watch, warnings);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].kind, operand_as_opcode);
    EXPECT_EQ(warnings[0].text, "operand byte run as an opcode: $2201 is an operand of the instruction at $0200");
}

}  // namespace
