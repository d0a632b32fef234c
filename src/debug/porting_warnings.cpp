/*
 * Compares, before a step, what the instruction at PC does here with what a 6502 would do, and
 * words each difference as a message. check_porting first looks for an opcode lying on a
 * remembered operand byte, then returns early for halts, empty entries and no-ops. Only
 * carried-out instructions reach check_addressing and have their operand bytes marked. The marks
 * live in the caller's PortingWatch, so the same one has to be passed throughout a run.
 */
#include "debug/porting_warnings.h"

#include <cstdio>

#include "instructions/addressing.h"
#include "processor/opcode_map.h"

namespace {

// Values are cast to unsigned, so patterns must keep to conversions such as %X and %u. Text past
// 127 characters is cut off.
template <typename... Values>
std::string format(const char* pattern, Values... values) {
    char text[128];
    std::snprintf(text, sizeof text, pattern, static_cast<unsigned>(values)...);
    return text;
}

// Any mode but absx and zpx yields Y, so call it for the indexed modes only.
uint8_t index_register(const Registers& r, AddressingMode mode) {
    return mode == AddressingMode::absx || mode == AddressingMode::zpx ? r.X : r.Y;
}

void check_addressing(const Registers& r, AddressingMode mode, std::vector<PortingWarning>& out) {
    switch (mode) {
        case AddressingMode::absx:
        case AddressingMode::absy: {
            const uint8_t index = index_register(r, mode);
            const unsigned base = address_abs(r);
            const uint16_t ours = address_abs_indexed(r, index);
            const unsigned sum = (base + index) & 0xFFFFu;
            // OR and addition agree exactly when base and index share no set bit: $1230 with $04
            // gives $1234 both ways and stays quiet, while $1234 with $04 gives $1234 against
            // $1238.
            if (ours != sum) {
                out.push_back({PortingWarningKind::indexed_by_or,
                               format("index merged by OR: $%04X OR $%02X = $%04X (6502: $%04X + $%02X = $%04X)", base,
                                      index, ours, base, index, sum)});
            }
            break;
        }
        case AddressingMode::zpx:
        case AddressingMode::zpy: {
            const uint8_t index = index_register(r, mode);
            const uint16_t ours = address_zp_indexed(r, index);
            if (ours > 0xFF) {
                out.push_back({PortingWarningKind::zero_page_past_ff,
                               format("zero page not wrapped: $%02X + $%02X = $%04X (6502: $%04X)", op1(r), index, ours,
                                      ours & 0xFFu)});
            }
            break;
        }
        case AddressingMode::indy: {
            // The pointer bytes are read straight from ram: $00-$0100 is RAM, so this is what the
            // bus would return, without an access anyone could observe.
            const unsigned pointer = op1(r);
            const unsigned low = ram_at(pointer);
            const unsigned high = ram_at(pointer + 1u);          // $FF: from $0100, not wrapped
            const unsigned high_6502 = ram_at((pointer + 1u) & 0xFFu);  // 6502: from $0000
            // The two addresses differ only for a pointer at $FF, and even then there is a warning
            // only if $0100 and $0000 hold different values.
            if (high != high_6502) {
                out.push_back({PortingWarningKind::zero_page_pointer,
                               format("pointer at $FF: high byte $%02X from $0100 (6502: $%02X from $0000)", high,
                                      high_6502)});
            }
            // The base uses the high byte this machine reads, so the comparison below is about OR
            // against addition alone. A pointer at $FF can therefore produce both warnings in one
            // step.
            const unsigned base = low | (high << 8);
            const uint16_t ours = merge_index(base, r.Y);
            const unsigned sum = (base + r.Y) & 0xFFFFu;
            if (ours != sum) {
                out.push_back({PortingWarningKind::indexed_by_or,
                               format("index merged by OR: pointer $%04X OR $%02X = $%04X (6502: $%04X + $%02X = $%04X)",
                                      base, r.Y, ours, base, r.Y, sum)});
            }
            break;
        }
        default: break;
    }
}

}  // namespace

void check_porting(PortingWatch& watch, std::vector<PortingWarning>& out) {
    out.clear();
    const Registers& r = machine;
    const uint8_t opcode = ram_at(r.PC);
    const OpcodeEntry& info = opcode_map[opcode];

    const PortingWatch::OperandMark& mark = watch.operands[ram_index(r.PC)];
    // Stands before the early returns, so a halt, empty or no-op opcode on an operand byte is
    // reported as well. The value test drops marks whose byte has been overwritten since.
    if (mark.taken && mark.value == opcode) {
        out.push_back({PortingWarningKind::operand_as_opcode,
                       format("operand byte run as an opcode: $%04X is an operand of the instruction at $%04X", r.PC,
                              mark.instruction)});
    }
    if (is_halt_opcode(opcode)) {
        return;  // never carried out: the machine stops here
    }

    switch (info.kind) {
        case OpcodeKind::empty:
            out.push_back({PortingWarningKind::empty_opcode,
                           format("empty opcode $%02X: one byte that does nothing", opcode)});
            return;
        case OpcodeKind::no_op: {
            if (opcode == 0xEA) {
                return;  // NOP: one byte that does nothing on the 6502 as well
            }
            const unsigned length = mode_length(info.mode);
            std::string text = std::string("no-op: ") + info.mnemonic;
            // A one-byte instruction has the same length on both processors, so only its missing
            // effect is worth telling.
            if (length > 1) {
                text += std::string(" ") + mode_name(info.mode) +
                        format(" takes one byte here and $%02X after it runs as an opcode (6502: %u bytes)",
                               ram_at(r.PC + 1u), length);
            } else {
                text += " does nothing on this machine";
            }
            out.push_back({PortingWarningKind::no_op, text});
            return;
        }
        case OpcodeKind::carried_out: break;
    }

    check_addressing(r, info.mode, out);
    // Marking comes after the checks, so an instruction is tested against earlier steps only. BD
    // 34 12 at $0200 marks $0201 with $34 and $0202 with $12, both naming $0200; a later
    // instruction that covers the same byte replaces the mark. Starting at 1 leaves any mark on
    // the opcode's own byte in place.
    for (unsigned i = 1; i < machine_length(opcode); ++i) {
        const uint32_t address = r.PC + i;
        watch.operands[ram_index(address)] = {true, ram_at(address), r.PC};
    }
}
