// The opcode map as the tools read it: every entry's kind and mnemonic, and a step over any
// opcode moves PC by the length the map gives, so the disassembler walks memory exactly as the
// processor does.
#include <gtest/gtest.h>

#include <vector>

#include "bus/bus.h"
#include "processor/cpu.h"
#include "processor/opcode_map.h"

namespace {

TEST(OpcodeMap, KindAndMnemonicOfEveryEntry) {
    int counts[3] = {};
    for (unsigned opcode = 0; opcode < 256; ++opcode) {
        SCOPED_TRACE(testing::Message() << "opcode $" << std::hex << opcode);
        const OpcodeEntry& info = opcode_map[opcode];
        ++counts[static_cast<int>(info.kind)];
        if (info.kind == OpcodeKind::empty) {
            EXPECT_EQ(info.mnemonic, nullptr);
        }
        if (info.kind != OpcodeKind::empty) {
            ASSERT_NE(info.mnemonic, nullptr);
            EXPECT_EQ(std::string(info.mnemonic).size(), 3u);
        }
    }
    EXPECT_EQ(counts[static_cast<int>(OpcodeKind::carried_out)], 70);
    EXPECT_EQ(counts[static_cast<int>(OpcodeKind::no_op)], 81);
    EXPECT_EQ(counts[static_cast<int>(OpcodeKind::empty)], 105);
}

// Each opcode at $0200 from a neutral machine: operands point at plain RAM, a branch's offset is
// 0 (taken or not it lands on the next instruction), JMP and JSR target the next instruction and
// RTS finds that address on the stack. After one step PC must be $0200 + machine_length.
TEST(OpcodeMap, OneStepMovesPcByTheMachineLength) {
    constexpr uint16_t at = 0x0200;
    const std::vector<uint8_t> zeros(IMAGE_SIZE, 0x00);
    bus_observer = nullptr;
    for (unsigned value = 0; value < 256; ++value) {
        const auto opcode = static_cast<uint8_t>(value);
        SCOPED_TRACE(testing::Message() << "opcode $" << std::hex << value << " "
                                        << (opcode_map[opcode].mnemonic ? opcode_map[opcode].mnemonic : "(empty)"));
        machine_start(zeros);  // all of RAM $00, SP at $0F00, every flag 0
        machine.PC = at;
        const unsigned length = machine_length(opcode);
        const unsigned next = at + length;
        ram_at(at) = opcode;
        const AddressingMode mode = opcode_map[opcode].mode;
        if (opcode_map[opcode].kind == OpcodeKind::carried_out && mode == AddressingMode::relative) {
            ram_at(at + 1u) = 0x00;
        } else if (opcode == 0x4C || opcode == 0x20) {  // JMP, JSR
            ram_at(at + 1u) = static_cast<uint8_t>(next & 0xFF);
            ram_at(at + 2u) = static_cast<uint8_t>(next >> 8);
        } else {
            ram_at(at + 1u) = 0x10;  // zero page $10, absolute $0010, pointer at $10/$11 = $0000
            ram_at(at + 2u) = 0x00;
        }
        if (opcode == 0x60) {  // RTS pulls the high byte first, then the low byte
            ram_at(RESET_SP + 1u) = static_cast<uint8_t>(next >> 8);
            ram_at(RESET_SP + 2u) = static_cast<uint8_t>(next & 0xFF);
        }
        cpu_step();
        EXPECT_EQ(machine.PC, next);
        EXPECT_EQ(length, opcode_map[opcode].kind == OpcodeKind::carried_out ? opcode_length(opcode) : 1u);
    }
}

}  // namespace
