// Branches, jumps, subroutines, the status push and pull, and the carry instructions (11 opcodes).
//
// None of these goes through the bus: operands and stack bytes are reached straight in `ram`.
// The stack is this machine's own: a 16-bit SP anywhere in memory; JSR pushes its own address + 3,
// low byte first, and RTS pulls high then low and goes on at exactly that address (6502: pushes
// address + 2, high byte first, and RTS adds 1). PHP pushes bit 5 as 0 and bit 4 as B (6502: both
// 1); PLP loads every flag but bit 5 (6502: ignores bits 4 and 5).
#pragma once

#include "instructions/addressing.h"

// Taken: PC on target - 1, that is the branch's address + 1 + offset, modulo 65536.
inline void branch_if(auto& r, bool taken) {
    if (taken) {
        advance_pc(r, relative_offset(r));
    }
    advance_pc(r, 1);
}

// Each branch's condition on its own, for the run loop, which moves PC for a branch itself.
inline bool bcc_taken(const auto& r) { return carry(r) == 0; }
inline bool bcs_taken(const auto& r) { return carry(r) != 0; }
inline bool bne_taken(const auto& r) { return zero(r) == 0; }
inline bool beq_taken(const auto& r) { return zero(r) != 0; }

inline void op_bcc(auto& r) { branch_if(r, bcc_taken(r)); }
inline void op_bcs(auto& r) { branch_if(r, bcs_taken(r)); }
inline void op_bne(auto& r) { branch_if(r, bne_taken(r)); }
inline void op_beq(auto& r) { branch_if(r, beq_taken(r)); }

inline void op_jmp_abs(auto& r) { jump_to(r, address_abs(r)); }

inline void op_jsr(auto& r) {
    const unsigned return_address = pc_address(r) + 3u;  // the instruction after the JSR (6502: + 2)
    stack_push_address(r, return_address);                   // low byte first (6502: high first)
    // The target is read after the pushes, so a push onto the operand bytes changes the target.
    jump_to(r, address_abs(r));
}

inline void op_rts(auto& r) {
    jump_to(r, stack_pull_address(r));  // high byte first (6502: low first); the address itself (6502: + 1)
}

inline uint8_t status_byte(const auto& r) {
    // Bit 5 is pushed as 0 and bit 4 as B (6502: both 1).
    return static_cast<uint8_t>(carry(r) | zero(r) << 1 | r.I << 2 | r.D << 3 | r.B << 4 | r.V << 6 | r.N << 7);
}

inline void op_php(auto& r) { stack_push(r, status_byte(r)); }

inline void op_plp(auto& r) {
    const uint8_t status = stack_pull(r);
    set_zero_and_carry(r, (status >> 1) & 1, status & 1);
    r.I = (status >> 2) & 1;
    r.D = (status >> 3) & 1;
    r.B = (status >> 4) & 1;  // B is loaded (6502: ignored); only bit 5 is ignored
    r.V = (status >> 6) & 1;
    r.N = (status >> 7) & 1;
}

inline void op_clc(auto& r) { set_carry(r, 0); }
inline void op_sec(auto& r) { set_carry(r, 1); }
