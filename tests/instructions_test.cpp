// Each carried-out instruction as a table of small programs: the bytes (assembly beside them),
// the state before, and the registers, RAM writes and bus traffic expected after one step.
// Everything not named must stay as it was. Rows favour the places where this machine differs
// from the 6502: OR-merged indexes, no page-zero wrap, flags from the unwrapped result, carry as
// borrow, the stack's byte order.
#include <vector>

#include "machine_fixture.h"

namespace {

using Bytes = std::vector<std::pair<uint16_t, uint8_t>>;

// Registers not named in an initialiser are zero, so `before` and `after` each give the complete
// register state. A value that must survive has to be written in both: the first load row repeats
// SP=$0F00, while naming C=1 only in `before` states that the load clears carry.
struct Row {
    const char* assembly;
    std::vector<uint8_t> code;  // placed at PC
    Registers before;
    Bytes memory;               // RAM set before the step
    Registers after;
    Bytes writes;               // RAM expected to change
    // Data accesses in the order they happen, including the two pointer reads of ($80),Y. Opcode
    // and operand fetches and stack pushes and pulls don't appear: the rows for LDA #$00, JSR and
    // PHP all expect an empty list.
    std::vector<BusRecord> bus;
};

// Runs a table of rows, each for exactly one cpu_step, and compares registers, all of RAM, the bus
// record, the console and the key latch. An unexpected side effect therefore fails a row even if
// the row doesn't mention it.
class Instruction : public MachineTest {
protected:
    void check(const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.assembly);
            // SetUp runs once per test, not per row, so the reset is repeated here. Without it,
            // RAM and bus records from one row would leak into the exact comparisons of the next.
            start_fresh();
            // Assigns only the Registers part of the machine; RAM, screen and latch stay as
            // start_fresh left them.
            static_cast<Registers&>(machine) = row.before;
            uint16_t at = row.before.PC;
            for (const uint8_t byte : row.code) {
                ram_at(at++) = byte;
            }
            // Written after the code, so a row that lists an address inside its own program
            // replaces that byte. These writes go straight to RAM and leave no bus record, which
            // the exact bus comparison below relies on.
            for (const auto& [address, value] : row.memory) {
                ram_at(address) = value;
            }
            // Must come after the code and memory are in place, or the row's own setup would count
            // as a change made by the instruction.
            const MachineSnapshot before = snapshot();
            cpu_step();
            EXPECT_TRUE(machine == row.after)
                << "got      " << describe(machine) << "\nexpected " << describe(row.after);
            // The expected RAM is the earlier copy with only the listed bytes altered, so a stray
            // write that changes any other byte fails. A write that stores the value already there
            // shows only in the bus record.
            auto expected_ram = before.ram;
            for (const auto& [address, value] : row.writes) {
                expected_ram[ram_index(address)] = value;
            }
            EXPECT_EQ(machine.ram, expected_ram);
            EXPECT_EQ(recorded_bus, row.bus);
            // No row has a data access at $8000 or above, so nothing may print and the latch must
            // stay empty. This also covers the JSR row that pushes at $FFFF: the stack must reach
            // RAM there, not the display port.
            EXPECT_EQ(captured_echo, "");
            EXPECT_EQ(machine.key_latch.load(), NO_KEY);
        }
    }
};

// Page-zero indexes are added without wrapping: $F0 + $20 reads $0110. Absolute and indirect
// indexes are ORed in: $1234 | $04 stays $1234 because that bit is already set, and $1234 | $0C
// gives $123C, where a sum would give $1240. Some rows plant a different value where a 6502 would
// look, such as $0010 or $1238, so the wrong address rule loads a visibly wrong byte.
TEST_F(Instruction, Loads) {
    // Loads set Z from the value, clear C and leave N alone: $80 doesn't set N, and an N that was
    // set stays set. The last rows cover memory outside plain RAM: $5A5A reads as zero, and $2345
    // reads the byte at $0345, although the bus record keeps the address the program used.
    check({
        {"LDA #$00", {0xA9, 0x00}, {.SP = 0x0F00, .PC = 0x0300, .C = 1}, {},
         {.SP = 0x0F00, .PC = 0x0302, .Z = 1}, {}, {}},
        {"LDA #$80 keeps N", {0xA9, 0x80}, {.PC = 0x0300, .C = 1, .Z = 1, .N = 0}, {},
         {.A = 0x80, .PC = 0x0302}, {}, {}},
        {"LDX #$01 clears C", {0xA2, 0x01}, {.PC = 0x0300, .C = 1, .N = 1}, {},
         {.X = 0x01, .PC = 0x0302, .N = 1}, {}, {}},
        {"LDY #$05", {0xA0, 0x05}, {.PC = 0x0300}, {}, {.Y = 0x05, .PC = 0x0302}, {}, {}},
        {"LDA $40", {0xA5, 0x40}, {.PC = 0x0300}, {{0x0040, 0x99}},
         {.A = 0x99, .PC = 0x0302}, {}, {read_of(0x0040, 0x99)}},
        {"LDA $F0,X with X=$20 reads $0110, no wrap", {0xB5, 0xF0}, {.X = 0x20, .PC = 0x0300},
         {{0x0110, 0x11}, {0x0010, 0x22}}, {.A = 0x11, .X = 0x20, .PC = 0x0302}, {}, {read_of(0x0110, 0x11)}},
        {"LDY $FF,X with X=$FF reads $01FE", {0xB4, 0xFF}, {.X = 0xFF, .PC = 0x0300}, {{0x01FE, 0x07}},
         {.X = 0xFF, .Y = 0x07, .PC = 0x0302}, {}, {read_of(0x01FE, 0x07)}},
        {"LDX $F0,Y with Y=$20 reads $0110", {0xB6, 0xF0}, {.Y = 0x20, .PC = 0x0300}, {{0x0110, 0x33}},
         {.X = 0x33, .Y = 0x20, .PC = 0x0302}, {}, {read_of(0x0110, 0x33)}},
        {"LDA $1234", {0xAD, 0x34, 0x12}, {.PC = 0x0300}, {{0x1234, 0x5A}},
         {.A = 0x5A, .PC = 0x0303}, {}, {read_of(0x1234, 0x5A)}},
        {"LDA $1234,X with X=$04 reads $1234 (OR)", {0xBD, 0x34, 0x12}, {.X = 0x04, .PC = 0x0300},
         {{0x1234, 0x01}, {0x1238, 0x02}}, {.A = 0x01, .X = 0x04, .PC = 0x0303}, {}, {read_of(0x1234, 0x01)}},
        {"LDA $1234,X with X=$0C reads $123C", {0xBD, 0x34, 0x12}, {.X = 0x0C, .PC = 0x0300},
         {{0x123C, 0x03}}, {.A = 0x03, .X = 0x0C, .PC = 0x0303}, {}, {read_of(0x123C, 0x03)}},
        {"LDA $1200,X with X=$34 reads $1234", {0xBD, 0x00, 0x12}, {.X = 0x34, .PC = 0x0300},
         {{0x1234, 0x04}}, {.A = 0x04, .X = 0x34, .PC = 0x0303}, {}, {read_of(0x1234, 0x04)}},
        {"LDA $12F0,Y with Y=$20 reads $12F0", {0xB9, 0xF0, 0x12}, {.Y = 0x20, .PC = 0x0300},
         {{0x12F0, 0x05}}, {.A = 0x05, .Y = 0x20, .PC = 0x0303}, {}, {read_of(0x12F0, 0x05)}},
        {"LDX $0F0F,Y with Y=$F0 reads $0FFF", {0xBE, 0x0F, 0x0F}, {.Y = 0xF0, .PC = 0x0300},
         {{0x0FFF, 0x06}}, {.X = 0x06, .Y = 0xF0, .PC = 0x0303}, {}, {read_of(0x0FFF, 0x06)}},
        {"LDY $1231,X with X=$02 reads $1233", {0xBC, 0x31, 0x12}, {.X = 0x02, .PC = 0x0300},
         {{0x1233, 0x08}}, {.X = 0x02, .Y = 0x08, .PC = 0x0303}, {}, {read_of(0x1233, 0x08)}},
        {"LDY $5A5A (empty region)", {0xAC, 0x5A, 0x5A}, {.Y = 0x44, .PC = 0x0300}, {},
         {.PC = 0x0303, .Z = 1}, {}, {read_of(0x5A5A, 0x00)}},
        {"LDX $2345 (mirror of $0345)", {0xAE, 0x45, 0x23}, {.PC = 0x0300}, {{0x0345, 0x09}},
         {.X = 0x09, .PC = 0x0303}, {}, {read_of(0x2345, 0x09)}},
        {"LDA ($80),Y: pointer $12F0, Y=$20 reads $12F0", {0xB1, 0x80}, {.Y = 0x20, .PC = 0x0300},
         {{0x0080, 0xF0}, {0x0081, 0x12}, {0x12F0, 0x0A}}, {.A = 0x0A, .Y = 0x20, .PC = 0x0302}, {},
         {read_of(0x0080, 0xF0), read_of(0x0081, 0x12), read_of(0x12F0, 0x0A)}},
        {"LDA ($FF),Y takes the pointer high byte from $0100", {0xB1, 0xFF}, {.Y = 0x05, .PC = 0x0300},
         {{0x00FF, 0x00}, {0x0100, 0x12}, {0x0000, 0x13}, {0x1205, 0x0B}}, {.A = 0x0B, .Y = 0x05, .PC = 0x0302}, {},
         {read_of(0x00FF, 0x00), read_of(0x0100, 0x12), read_of(0x1205, 0x0B)}},
    });
}

// Stores write once without reading the target first, and change no flag. The bus record and the
// RAM change can differ: STX $4000 is recorded but alters no RAM, and STY $3001 is recorded at
// $3001 while the byte lands at $1001.
TEST_F(Instruction, StoresAndTransfers) {
    // Transfers leave all flags alone too, so TAX of $00 doesn't set Z. SP is 16 bits wide: TSX
    // takes only its low byte, $0EFD giving $FD, while TXS replaces the whole of it, so X=$FF
    // turns $0F00 into $00FF and moves the stack into page zero.
    check({
        {"STA $40", {0x85, 0x40}, {.A = 0x42, .PC = 0x0300, .C = 1, .Z = 1}, {},
         {.A = 0x42, .PC = 0x0302, .C = 1, .Z = 1}, {{0x0040, 0x42}}, {write_of(0x0040, 0x42)}},
        {"STA $F0,X with X=$20 writes $0110", {0x95, 0xF0}, {.A = 0x01, .X = 0x20, .PC = 0x0300}, {},
         {.A = 0x01, .X = 0x20, .PC = 0x0302}, {{0x0110, 0x01}}, {write_of(0x0110, 0x01)}},
        {"STA $12F0,Y with Y=$20 writes $12F0", {0x99, 0xF0, 0x12}, {.A = 0x02, .Y = 0x20, .PC = 0x0300}, {},
         {.A = 0x02, .Y = 0x20, .PC = 0x0303}, {{0x12F0, 0x02}}, {write_of(0x12F0, 0x02)}},
        {"STA $1234,X with X=$04 writes $1234", {0x9D, 0x34, 0x12}, {.A = 0x03, .X = 0x04, .PC = 0x0300}, {},
         {.A = 0x03, .X = 0x04, .PC = 0x0303}, {{0x1234, 0x03}}, {write_of(0x1234, 0x03)}},
        {"STA ($80),Y: pointer $1200, Y=$05", {0x91, 0x80}, {.A = 0x04, .Y = 0x05, .PC = 0x0300},
         {{0x0080, 0x00}, {0x0081, 0x12}}, {.A = 0x04, .Y = 0x05, .PC = 0x0302}, {{0x1205, 0x04}},
         {read_of(0x0080, 0x00), read_of(0x0081, 0x12), write_of(0x1205, 0x04)}},
        {"STX $1FFF", {0x8E, 0xFF, 0x1F}, {.X = 0x05, .PC = 0x0300}, {},
         {.X = 0x05, .PC = 0x0303}, {{0x1FFF, 0x05}}, {write_of(0x1FFF, 0x05)}},
        {"STX $4000 (empty region)", {0x8E, 0x00, 0x40}, {.X = 0x06, .PC = 0x0300}, {},
         {.X = 0x06, .PC = 0x0303}, {}, {write_of(0x4000, 0x06)}},
        {"STY $41", {0x84, 0x41}, {.Y = 0x07, .PC = 0x0300}, {},
         {.Y = 0x07, .PC = 0x0302}, {{0x0041, 0x07}}, {write_of(0x0041, 0x07)}},
        {"STY $3001 (mirror of $1001)", {0x8C, 0x01, 0x30}, {.Y = 0x08, .PC = 0x0300}, {},
         {.Y = 0x08, .PC = 0x0303}, {{0x1001, 0x08}}, {write_of(0x3001, 0x08)}},
        {"TAX of $00 touches no flag", {0xAA}, {.PC = 0x0300, .C = 1}, {},
         {.PC = 0x0301, .C = 1}, {}, {}},
        {"TAY", {0xA8}, {.A = 0x80, .PC = 0x0300, .Z = 1}, {}, {.A = 0x80, .Y = 0x80, .PC = 0x0301, .Z = 1}, {}, {}},
        {"TXA", {0x8A}, {.A = 0x01, .X = 0x00, .PC = 0x0300}, {}, {.PC = 0x0301}, {}, {}},
        {"TYA", {0x98}, {.Y = 0xFF, .PC = 0x0300}, {}, {.A = 0xFF, .Y = 0xFF, .PC = 0x0301}, {}, {}},
        {"TSX with SP=$0EFD", {0xBA}, {.SP = 0x0EFD, .PC = 0x0300}, {}, {.X = 0xFD, .SP = 0x0EFD, .PC = 0x0301}, {}, {}},
        {"TXS with X=$FF", {0x9A}, {.X = 0xFF, .SP = 0x0F00, .PC = 0x0300}, {}, {.X = 0xFF, .SP = 0x00FF, .PC = 0x0301}, {}, {}},
    });
}

// Flags come from the result before it is cut to a byte. $FF + $01 is $100: A becomes $00, C is
// set, and Z stays 0 because $100 isn't zero. Likewise 0 - $FF - 1 is -256, which stores $00 with
// Z=0. Carry is a borrow for SBC in both directions: 5 - 4 with C=1 gives 0, and 3 - 5 gives $FE
// with C=1.
TEST_F(Instruction, AddSubtractAnd) {
    // ADC and SBC with a memory operand read it twice, and the rows fix that count. In RAM both
    // reads agree; at the keyboard port they don't, which PortReadsTakeTheLatchOncePerRead checks.
    // N and V are never set here, not even by $7F + $01.
    check({
        {"ADC #$01: $FF+1 stores 0 but Z=0", {0x69, 0x01}, {.A = 0xFF, .PC = 0x0300}, {},
         {.PC = 0x0302, .C = 1}, {}, {}},
        {"ADC #$00 with all zero", {0x69, 0x00}, {.PC = 0x0300}, {}, {.PC = 0x0302, .Z = 1}, {}, {}},
        {"ADC #$00 with C=1", {0x69, 0x00}, {.PC = 0x0300, .C = 1}, {}, {.A = 0x01, .PC = 0x0302}, {}, {}},
        {"ADC #$FF: $FF+$FF+1", {0x69, 0xFF}, {.A = 0xFF, .PC = 0x0300, .C = 1}, {}, {.A = 0xFF, .PC = 0x0302, .C = 1}, {}, {}},
        {"ADC #$01 ignores D, sets no N or V", {0x69, 0x01}, {.A = 0x7F, .PC = 0x0300, .D = 1}, {},
         {.A = 0x80, .PC = 0x0302, .D = 1}, {}, {}},
        {"ADC $40 reads twice", {0x65, 0x40}, {.A = 0x10, .PC = 0x0300, .C = 1}, {{0x0040, 0x20}},
         {.A = 0x31, .PC = 0x0302}, {}, {read_of(0x0040, 0x20), read_of(0x0040, 0x20)}},
        {"ADC $1234 reads twice", {0x6D, 0x34, 0x12}, {.A = 0x10, .PC = 0x0300, .C = 1}, {{0x1234, 0x20}},
         {.A = 0x31, .PC = 0x0303}, {}, {read_of(0x1234, 0x20), read_of(0x1234, 0x20)}},
        {"SBC #$03: 5-3", {0xE9, 0x03}, {.A = 0x05, .PC = 0x0300}, {}, {.A = 0x02, .PC = 0x0302}, {}, {}},
        {"SBC #$05: 5-5", {0xE9, 0x05}, {.A = 0x05, .PC = 0x0300}, {}, {.PC = 0x0302, .Z = 1}, {}, {}},
        {"SBC #$04 with borrow in", {0xE9, 0x04}, {.A = 0x05, .PC = 0x0300, .C = 1}, {}, {.PC = 0x0302, .Z = 1}, {}, {}},
        {"SBC #$05: 3-5 borrows", {0xE9, 0x05}, {.A = 0x03, .PC = 0x0300}, {}, {.A = 0xFE, .PC = 0x0302, .C = 1}, {}, {}},
        {"SBC #$00: 0-0-1", {0xE9, 0x00}, {.PC = 0x0300, .C = 1}, {}, {.A = 0xFF, .PC = 0x0302, .C = 1}, {}, {}},
        {"SBC #$FF: 0-$FF-1 = -256 stores 0, Z=0", {0xE9, 0xFF}, {.PC = 0x0300, .C = 1}, {}, {.PC = 0x0302, .C = 1}, {}, {}},
        {"SBC $40 reads twice", {0xE5, 0x40}, {.A = 0x09, .PC = 0x0300}, {{0x0040, 0x02}},
         {.A = 0x07, .PC = 0x0302}, {}, {read_of(0x0040, 0x02), read_of(0x0040, 0x02)}},
        {"SBC $4444 (empty region) reads twice", {0xED, 0x44, 0x44}, {.A = 0x09, .PC = 0x0300, .C = 1},
         {}, {.A = 0x08, .PC = 0x0303}, {}, {read_of(0x4444, 0x00), read_of(0x4444, 0x00)}},
        {"AND #$0F clears C", {0x29, 0x0F}, {.A = 0xF0, .PC = 0x0300, .C = 1}, {}, {.PC = 0x0302, .Z = 1}, {}, {}},
        {"AND #$3C", {0x29, 0x3C}, {.A = 0xF5, .PC = 0x0300}, {}, {.A = 0x34, .PC = 0x0302}, {}, {}},
    });
}

// C is set when the register is below the operand, the reverse of the 6502: A=$40 against $41 sets
// it, while $42 against $41 clears it. Equality sets Z and clears C. The comparison is unsigned,
// so Y=$01 against $FF borrows. The register itself is unchanged, and a memory operand is read
// once, unlike in ADC and SBC.
TEST_F(Instruction, CompareSetsCarryOnBorrow) {
    check({
        {"CMP #$41, A=$41", {0xC9, 0x41}, {.A = 0x41, .PC = 0x0300, .C = 1}, {}, {.A = 0x41, .PC = 0x0302, .Z = 1}, {}, {}},
        {"CMP #$41, A=$40", {0xC9, 0x41}, {.A = 0x40, .PC = 0x0300}, {}, {.A = 0x40, .PC = 0x0302, .C = 1}, {}, {}},
        {"CMP #$41, A=$42", {0xC9, 0x41}, {.A = 0x42, .PC = 0x0300, .C = 1, .Z = 1}, {}, {.A = 0x42, .PC = 0x0302}, {}, {}},
        {"CMP $40", {0xC5, 0x40}, {.A = 0x01, .PC = 0x0300}, {{0x0040, 0x02}},
         {.A = 0x01, .PC = 0x0302, .C = 1}, {}, {read_of(0x0040, 0x02)}},
        {"CMP $F0,X with X=$20 compares $0110", {0xD5, 0xF0}, {.A = 0x07, .X = 0x20, .PC = 0x0300},
         {{0x0110, 0x07}, {0x0010, 0x08}}, {.A = 0x07, .X = 0x20, .PC = 0x0302, .Z = 1}, {}, {read_of(0x0110, 0x07)}},
        {"CMP $1234", {0xCD, 0x34, 0x12}, {.A = 0x09, .PC = 0x0300}, {{0x1234, 0x08}},
         {.A = 0x09, .PC = 0x0303}, {}, {read_of(0x1234, 0x08)}},
        {"CMP $1234,X with X=$04 compares $1234", {0xDD, 0x34, 0x12}, {.A = 0x01, .X = 0x04, .PC = 0x0300},
         {{0x1234, 0x01}, {0x1238, 0x02}}, {.A = 0x01, .X = 0x04, .PC = 0x0303, .Z = 1}, {}, {read_of(0x1234, 0x01)}},
        {"CMP $12F0,Y with Y=$20 compares $12F0", {0xD9, 0xF0, 0x12}, {.A = 0x01, .Y = 0x20, .PC = 0x0300},
         {{0x12F0, 0x01}}, {.A = 0x01, .Y = 0x20, .PC = 0x0303, .Z = 1}, {}, {read_of(0x12F0, 0x01)}},
        {"CMP ($80),Y: pointer $1200, Y=$05", {0xD1, 0x80}, {.A = 0x41, .Y = 0x05, .PC = 0x0300},
         {{0x0080, 0x00}, {0x0081, 0x12}, {0x1205, 0x41}}, {.A = 0x41, .Y = 0x05, .PC = 0x0302, .Z = 1}, {},
         {read_of(0x0080, 0x00), read_of(0x0081, 0x12), read_of(0x1205, 0x41)}},
        {"CMP ($80),Y ORs Y into the pointer", {0xD1, 0x80}, {.A = 0x41, .Y = 0x20, .PC = 0x0300},
         {{0x0080, 0xF0}, {0x0081, 0x12}, {0x12F0, 0x41}}, {.A = 0x41, .Y = 0x20, .PC = 0x0302, .Z = 1}, {},
         {read_of(0x0080, 0xF0), read_of(0x0081, 0x12), read_of(0x12F0, 0x41)}},
        {"CPX #$10, X=$0F", {0xE0, 0x10}, {.X = 0x0F, .PC = 0x0300}, {}, {.X = 0x0F, .PC = 0x0302, .C = 1}, {}, {}},
        {"CPX $40", {0xE4, 0x40}, {.X = 0x10, .PC = 0x0300}, {{0x0040, 0x10}}, {.X = 0x10, .PC = 0x0302, .Z = 1}, {}, {read_of(0x0040, 0x10)}},
        {"CPX $1234", {0xEC, 0x34, 0x12}, {.X = 0x11, .PC = 0x0300}, {{0x1234, 0x10}}, {.X = 0x11, .PC = 0x0303}, {}, {read_of(0x1234, 0x10)}},
        {"CPY #$00, Y=$00", {0xC0, 0x00}, {.PC = 0x0300, .C = 1}, {}, {.PC = 0x0302, .Z = 1}, {}, {}},
        {"CPY $40", {0xC4, 0x40}, {.Y = 0x01, .PC = 0x0300}, {{0x0040, 0xFF}}, {.Y = 0x01, .PC = 0x0302, .C = 1}, {}, {read_of(0x0040, 0xFF)}},
        {"CPY $1234", {0xCC, 0x34, 0x12}, {.Y = 0xFF, .PC = 0x0300}, {{0x1234, 0x00}}, {.Y = 0xFF, .PC = 0x0303}, {}, {read_of(0x1234, 0x00)}},
    });
}

// INC reads, writes, then reads the address again and takes Z from that last read. At $6000 the
// written $01 isn't kept, the second read gives $00, and so Z is set although the sum was 1.
TEST_F(Instruction, IncrementsAndDecrements) {
    // INX and INY differ on overflow and must not be merged. INX of $FF tests the wrapped byte,
    // giving Z=1 and C=0; INY of $FF tests $100, giving Z=0 and C=1. DEX and DEY agree: $00
    // becomes $FF and sets C as a borrow.
    check({
        {"INC $40 of $FF", {0xE6, 0x40}, {.PC = 0x0300, .C = 1}, {{0x0040, 0xFF}}, {.PC = 0x0302, .Z = 1}, {{0x0040, 0x00}},
         {read_of(0x0040, 0xFF), write_of(0x0040, 0x00), read_of(0x0040, 0x00)}},
        {"INC $1234 of $7F", {0xEE, 0x34, 0x12}, {.PC = 0x0300}, {{0x1234, 0x7F}}, {.PC = 0x0303}, {{0x1234, 0x80}},
         {read_of(0x1234, 0x7F), write_of(0x1234, 0x80), read_of(0x1234, 0x80)}},
        {"INC $6000 (empty region): only Z", {0xEE, 0x00, 0x60}, {.PC = 0x0300, .C = 1}, {}, {.PC = 0x0303, .Z = 1}, {},
         {read_of(0x6000, 0x00), write_of(0x6000, 0x01), read_of(0x6000, 0x00)}},
        {"INX of $FF: Z=1, C=0", {0xE8}, {.X = 0xFF, .PC = 0x0300, .C = 1}, {}, {.PC = 0x0301, .Z = 1}, {}, {}},
        {"INY of $FF: Z=0, C=1", {0xC8}, {.Y = 0xFF, .PC = 0x0300, .Z = 1}, {}, {.PC = 0x0301, .C = 1}, {}, {}},
        {"INY of $00", {0xC8}, {.PC = 0x0300, .C = 1}, {}, {.Y = 0x01, .PC = 0x0301}, {}, {}},
        {"DEX of $01", {0xCA}, {.X = 0x01, .PC = 0x0300}, {}, {.PC = 0x0301, .Z = 1}, {}, {}},
        {"DEX of $00 borrows", {0xCA}, {.PC = 0x0300}, {}, {.X = 0xFF, .PC = 0x0301, .C = 1}, {}, {}},
        {"DEY of $01", {0x88}, {.Y = 0x01, .PC = 0x0300, .C = 1}, {}, {.PC = 0x0301, .Z = 1}, {}, {}},
        {"DEY of $00 borrows", {0x88}, {.PC = 0x0300}, {}, {.Y = 0xFF, .PC = 0x0301, .C = 1}, {}, {}},
    });
}

// The offset is signed and counts from the address after the two-byte branch. From $0300 that base
// is $0302, so $80 (-128) leads to $0282, $7F to $0381, and $FE (-2) back to the branch itself.
TEST_F(Instruction, BranchesAndJumps) {
    // PC wraps at 16 bits: $FFF2 + $20 is $10012, which becomes $0012. That row also has its code
    // at $FFF0 and expects no bus traffic, so instruction fetches there come from RAM and not from
    // the keyboard port.
    check({
        {"BCC +$05 taken", {0x90, 0x05}, {.PC = 0x0300}, {}, {.PC = 0x0307}, {}, {}},
        {"BCC not taken", {0x90, 0x05}, {.PC = 0x0300, .C = 1}, {}, {.PC = 0x0302, .C = 1}, {}, {}},
        {"BCS -$80 taken", {0xB0, 0x80}, {.PC = 0x0300, .C = 1}, {}, {.PC = 0x0282, .C = 1}, {}, {}},
        {"BCS +$7F taken", {0xB0, 0x7F}, {.PC = 0x0300, .C = 1}, {}, {.PC = 0x0381, .C = 1}, {}, {}},
        {"BNE -5 taken", {0xD0, 0xFB}, {.PC = 0x0300}, {}, {.PC = 0x02FD}, {}, {}},
        {"BNE to itself", {0xD0, 0xFE}, {.PC = 0x0300}, {}, {.PC = 0x0300}, {}, {}},
        {"BNE not taken", {0xD0, 0xFE}, {.PC = 0x0300, .Z = 1}, {}, {.PC = 0x0302, .Z = 1}, {}, {}},
        {"BEQ +0 taken", {0xF0, 0x00}, {.PC = 0x0300, .Z = 1}, {}, {.PC = 0x0302, .Z = 1}, {}, {}},
        {"BEQ wraps past $FFFF", {0xF0, 0x20}, {.PC = 0xFFF0, .Z = 1}, {}, {.PC = 0x0012, .Z = 1}, {}, {}},
        {"JMP $1234", {0x4C, 0x34, 0x12}, {.PC = 0x0300}, {}, {.PC = 0x1234}, {}, {}},
        {"CLC", {0x18}, {.PC = 0x0300, .C = 1, .Z = 1}, {}, {.PC = 0x0301, .Z = 1}, {}, {}},
        {"SEC", {0x38}, {.PC = 0x0300, .N = 1}, {}, {.PC = 0x0301, .C = 1, .N = 1}, {}, {}},
    });
}

// JSR pushes the address of the next instruction itself, low byte first. From $0200 that is $0203:
// $03 goes to $0F00, $02 to $0EFF, and SP drops by two. RTS pulls the high byte from SP+1 and the
// low byte from SP+2 and adds nothing. The pushes come before the operand is fetched: with
// SP=$0302 they overwrite $34 $12 with $03 $03, so the jump goes to $0303.
TEST_F(Instruction, StackPushesLowByteFirstAndPullsHighFirst) {
    // In the status byte C is bit 0, Z bit 1, B bit 4 and N bit 7, so C with N pushes $81. Bit 5
    // is pushed as 0, which makes all seven flags $DF, and is ignored on a pull: $20 leaves every
    // flag clear. PLP replaces all flags instead of merging them with the old ones.
    check({
        {"JSR $0300 from $0200", {0x20, 0x00, 0x03}, {.SP = 0x0F00, .PC = 0x0200}, {},
         {.SP = 0x0EFE, .PC = 0x0300}, {{0x0F00, 0x03}, {0x0EFF, 0x02}}, {}},
        {"JSR from $0400 after TXS $FF", {0x20, 0x00, 0x05}, {.SP = 0x00FF, .PC = 0x0400}, {},
         {.SP = 0x00FD, .PC = 0x0500}, {{0x00FF, 0x03}, {0x00FE, 0x04}}, {}},
        {"JSR whose pushes land on its own operand", {0x20, 0x34, 0x12}, {.SP = 0x0302, .PC = 0x0300}, {},
         {.SP = 0x0300, .PC = 0x0303}, {{0x0302, 0x03}, {0x0301, 0x03}}, {}},
        {"RTS to $0203", {0x60}, {.SP = 0x0EFE, .PC = 0x0300}, {{0x0EFF, 0x02}, {0x0F00, 0x03}},
         {.SP = 0x0F00, .PC = 0x0203}, {}, {}},
        {"RTS with nothing pushed", {0x60}, {.SP = 0x0F00, .PC = 0x0300}, {}, {.SP = 0x0F02, .PC = 0x0000}, {}, {}},
        // The return address's two bytes straddling the end of ram: high at $1FFF, low at $0000.
        {"JSR with SP=$0000 pushes its high byte at $FFFF (ram $1FFF)", {0x20, 0x00, 0x05},
         {.SP = 0x0000, .PC = 0x0400}, {}, {.SP = 0xFFFE, .PC = 0x0500}, {{0x0000, 0x03}, {0x1FFF, 0x04}}, {}},
        {"RTS with SP=$1FFE pulls its low byte at $2000 (ram $0000)", {0x60}, {.SP = 0x1FFE, .PC = 0x0300},
         {{0x1FFF, 0x12}, {0x0000, 0x34}}, {.SP = 0x2000, .PC = 0x1234}, {}, {}},
        {"PHP after start-up pushes 0", {0x08}, {.SP = 0x0F00, .PC = 0x0300}, {},
         {.SP = 0x0EFF, .PC = 0x0301}, {{0x0F00, 0x00}}, {}},
        {"PHP with C and N", {0x08}, {.SP = 0x0F00, .PC = 0x0300, .C = 1, .N = 1}, {},
         {.SP = 0x0EFF, .PC = 0x0301, .C = 1, .N = 1}, {{0x0F00, 0x81}}, {}},
        {"PHP pushes bit 4 from B, bit 5 as 0", {0x08}, {.SP = 0x0F00, .PC = 0x0300, .C = 1, .Z = 1, .I = 1, .D = 1, .B = 1, .V = 1, .N = 1}, {},
         {.SP = 0x0EFF, .PC = 0x0301, .C = 1, .Z = 1, .I = 1, .D = 1, .B = 1, .V = 1, .N = 1}, {{0x0F00, 0xDF}}, {}},
        {"PHP with SP=$0000 wraps SP", {0x08}, {.SP = 0x0000, .PC = 0x0300, .Z = 1}, {},
         {.SP = 0xFFFF, .PC = 0x0301, .Z = 1}, {{0x0000, 0x02}}, {}},
        {"PLP of $FF sets all seven flags", {0x28}, {.SP = 0x0EFF, .PC = 0x0300}, {{0x0F00, 0xFF}},
         {.SP = 0x0F00, .PC = 0x0301, .C = 1, .Z = 1, .I = 1, .D = 1, .B = 1, .V = 1, .N = 1}, {}, {}},
        {"PLP of $02 sets Z alone", {0x28}, {.SP = 0x0EFF, .PC = 0x0300, .C = 1, .N = 1}, {{0x0F00, 0x02}},
         {.SP = 0x0F00, .PC = 0x0301, .Z = 1}, {}, {}},
        {"PLP of $20 clears every flag", {0x28}, {.SP = 0x0EFF, .PC = 0x0300, .C = 1, .B = 1}, {{0x0F00, 0x20}},
         {.SP = 0x0F00, .PC = 0x0301}, {}, {}},
    });
}

// The keyboard port: every read takes the latch, so the number of reads shows.
TEST_F(Instruction, PortReadsTakeTheLatchOncePerRead) {
    // LDA $8000 with key $01 waiting; then again with nothing waiting.
    poke(0x0300, {0xAD, 0x00, 0x80, 0xAD, 0x00, 0x80});
    machine.PC = 0x0300;
    machine.C = 1;
    // Puts the key straight into the latch. The first LDA takes it and leaves NO_KEY, so the
    // second LDA must load NO_KEY and not $01 again.
    machine.key_latch.store(0x01);
    cpu_step();
    EXPECT_EQ(machine.A, 0x01);
    EXPECT_EQ(machine.C, 0);
    EXPECT_EQ(machine.key_latch.load(), NO_KEY);
    cpu_step();
    EXPECT_EQ(machine.A, NO_KEY);

    // ADC $8000 reads the port twice: the sum from the key, the flags from the empty latch.
    start_fresh();
    poke(0x0300, {0x6D, 0x00, 0x80});
    machine.PC = 0x0300;
    // $80 makes the two reads tell apart: $80 + $01 is $81 without carry, but $80 + $80 is $100
    // with carry. The test thus sees A from the first read and C from the second, and Z stays 0
    // because $100 is judged before it is cut to a byte.
    machine.A = 0x80;
    machine.key_latch.store(0x01);
    cpu_step();
    EXPECT_EQ(machine.A, 0x81);
    EXPECT_EQ(machine.C, 1);  // from $80 + $80
    EXPECT_EQ(machine.Z, 0);
    EXPECT_EQ(recorded_bus, (std::vector<BusRecord>{read_of(0x8000, 0x01), read_of(0x8000, 0x80)}));

    // SBC $C123 likewise.
    start_fresh();
    poke(0x0300, {0xED, 0x23, 0xC1});
    machine.PC = 0x0300;
    // A gets $85 - $05 = $80 from the key, while the flags come from $85 minus the empty latch's
    // $80. Both differences are positive, so Z and C are 0 either way and the bus record is what
    // proves the second read. Using $C123 shows that the port answers well beyond $8000.
    machine.A = 0x85;
    machine.key_latch.store(0x05);
    cpu_step();
    EXPECT_EQ(machine.A, 0x80);
    EXPECT_EQ(machine.Z, 0);  // from $85 - $80 = 5
    EXPECT_EQ(machine.C, 0);
    EXPECT_EQ(recorded_bus, (std::vector<BusRecord>{read_of(0xC123, 0x05), read_of(0xC123, 0x80)}));
}

// Follows one INC through the port: the first read takes key $01, the write sends $02 to the
// display, and the second read finds the latch empty and returns $80. Z is therefore 0 because of
// $80, not because of the $02 that was written.
TEST_F(Instruction, IncAtThePortReadsWritesTheDisplayAndReadsAgain) {
    poke(0x0300, {0xEE, 0xFF, 0xFF});  // INC $FFFF
    machine.PC = 0x0300;
    machine.key_latch.store(0x01);
    cpu_step();
    EXPECT_EQ(captured_echo, "B");
    // Screen memory keeps the machine's own code $02, while the echo receives the character 'B'.
    EXPECT_EQ(machine.screen_memory[0], 0x02);
    EXPECT_EQ(machine.key_latch.load(), NO_KEY);
    EXPECT_EQ(machine.Z, 0);
    EXPECT_EQ(machine.C, 0);
    EXPECT_EQ(recorded_bus,
              (std::vector<BusRecord>{read_of(0xFFFF, 0x01), write_of(0xFFFF, 0x02), read_of(0xFFFF, 0x80)}));
}

TEST_F(Instruction, StoreToThePortShowsACharacterAndChangesNoRegister) {
    poke(0x0300, {0x8D, 0x00, 0x80});  // STA $8000
    // Sets every register at once, with those not named becoming zero, so the full comparison at
    // the end also catches a change to any register this test doesn't name.
    static_cast<Registers&>(machine) = {.A = 0x01, .PC = 0x0300, .C = 1};
    cpu_step();
    EXPECT_EQ(captured_echo, "A");
    EXPECT_EQ(machine.cursor, 1);
    EXPECT_TRUE((machine == Registers{.A = 0x01, .PC = 0x0303, .C = 1}));
}

// Whole programs, run to their halt by the processor's own loop.
TEST_F(MachineTest, AlphabetLoopPrintsThroughThePort) {
    // The offset $F8 is -8 from $000A, back to the STX at $0002. X runs from $01 to $1A, which
    // prints 26 letters; at $1B the CPX sets Z and the loop ends. The code sits at $0000 because
    // the test leaves PC as start_fresh set it.
    poke(0x0000, {
        0xA2, 0x01,        // 0000 LDX #$01        ; 'A'
        0x8E, 0x00, 0x80,  // 0002 loop: STX $8000
        0xE8,              // 0005 INX
        0xE0, 0x1B,        // 0006 CPX #$1B        ; past 'Z'?
        0xD0, 0xF8,        // 0008 BNE loop
        0xA9, 0x40,        // 000A LDA #$40        ; newline
        0x8D, 0x00, 0x80,  // 000C STA $8000
        0x00,              // 000F halt
    });
    run_to_halt();
    EXPECT_EQ(captured_echo, "ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n");
    // The end line gives the address of the halt byte itself, $000F, not the one after it.
    EXPECT_EQ(captured_end_line, "End $000F\r\n");
    // The letters alone would leave the cursor at 26; the newline moves it on to 40.
    EXPECT_EQ(machine.cursor, 40);
}

// Runs JSR, RTS, PHP and PLP together, so their byte orders and SP steps have to agree with each
// other and not only with the single-step tables.
TEST_F(MachineTest, SubroutineCallsReturnThroughTheStack) {
    machine.SP = RESET_SP;
    // The offset $FA is -6 from $0008, back to the JSR at $0002, so Y=3 gives three calls. When
    // DEY reaches zero Z is set and the loop falls through. BEQ then skips to $000E only if PLP
    // brought Z back; otherwise the NOP runs first.
    poke(0x0000, {
        0xA0, 0x03,        // 0000 LDY #3
        0x20, 0x20, 0x00,  // 0002 again: JSR print
        0x88,              // 0005 DEY
        0xD0, 0xFA,        // 0006 BNE again
        0x08,              // 0008 PHP             ; Z=1 from DEY
        0x18,              // 0009 CLC
        0x28,              // 000A PLP
        0xF0, 0x01,        // 000B BEQ +1          ; taken: Z came back
        0xEA,              // 000D NOP             ; skipped
        0xFF,              // 000E halt
    });
    poke(0x0020, {
        0xA9, 0x2A,        // 0020 print: LDA #'*'
        0x8D, 0x00, 0x80,  // 0022 STA $8000
        0x60,              // 0025 RTS
    });
    run_to_halt();
    EXPECT_EQ(captured_echo, "***");
    EXPECT_EQ(captured_end_line, "End $000E\r\n");
    // Three JSR/RTS pairs and one PHP/PLP pair must cancel out exactly; a pull that moved SP by
    // the wrong amount would show here.
    EXPECT_EQ(machine.SP, RESET_SP);
    // Pulling doesn't erase the stack. Each call returned to $0005, leaving $05 at $0F00 and $00
    // at $0EFF; PHP later reused only $0F00, replacing the $05 with $02.
    EXPECT_EQ(machine.ram[0x0F00], 0x02);  // PHP's status byte (Z alone) over the return address
    EXPECT_EQ(machine.ram[0x0EFF], 0x00);  // the return address's high byte, left behind
}

}  // namespace
