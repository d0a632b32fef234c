// Steps where this machine parts from the 6502 in a way a program written for the 6502 may not
// expect: the warnings of `tavi3-trace --warn`, kept here so that anything that steps the machine
// one instruction at a time can offer them.
//
//   PortingWatch watch;                      // one per run: remembers the operand bytes seen
//   std::vector<PortingWarning> warnings;
//   while (!cpu_at_halt()) {
//       check_porting(watch, warnings);      // BEFORE the step: reads registers and ram only
//       cpu_step();
//   }
//   check_porting(watch, warnings);          // at the halt too: a halt on an operand byte
//
// Reading is side-effect free: nothing goes through the bus (the (zp),Y pointer sits in page
// zero or at $0100, always RAM), so no key is taken and no observer sees an access.
//
// What is flagged, each only when this machine's result really differs from the 6502's:
//   indexed_by_or      abs,X / abs,Y / (zp),Y where base OR index is not base + index
//   zero_page_pointer  (zp),Y with the pointer at $FF: the high byte from $0100 (6502: $0000)
//   zero_page_past_ff  zp,X / zp,Y whose sum passes $FF: not wrapped into page zero
//   no_op              a documented 6502 instruction this machine passes over in one byte
//                      (NOP, which the 6502 passes over too, is not flagged)
//   empty_opcode       an undocumented opcode: one byte, nothing happens
//   operand_as_opcode  an opcode fetched from a byte that an instruction carried out earlier
//                      took as its operand (and that still holds the same value): a jump into
//                      the middle of an instruction, or code that skipped bytes it should not
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/machine_state.h"

enum class PortingWarningKind : uint8_t {
    indexed_by_or,
    zero_page_pointer,
    zero_page_past_ff,
    no_op,
    empty_opcode,
    operand_as_opcode,
};

struct PortingWarning {
    PortingWarningKind kind;
    std::string text;  // "zero page not wrapped: $F0 + $20 = $0110 (6502: $0010)"
};

struct PortingWatch {
    // Per RAM byte (mirrored like every reach of ram): taken as an operand, by which
    // instruction, and the value it held then.
    struct OperandMark {
        bool taken = false;
        uint8_t value = 0;
        uint16_t instruction = 0;
    };
    std::array<OperandMark, RAM_SIZE> operands{};
};

// Appends the warnings for the instruction at machine.PC (clearing `out` first), then records
// its operand bytes if it is carried out. Call once per step, before cpu_step.
void check_porting(PortingWatch& watch, std::vector<PortingWarning>& out);
