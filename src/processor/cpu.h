// The processor as a pure engine: the halt test, one step, and a run of at most N steps that
// says what happened. It never blocks, never yields and never prints on its own; pacing a run
// against the host (slices, yields, the wait for a key, the end line) is the host's business
// (host/processor_loop.h).
//
//   cpu_at_halt()          the opcode at PC is $00 or $FF (is_halt_opcode): the machine stops
//                          before it, and the end line names its address
//   cpu_step()             exactly one instruction: fetch the opcode at PC straight from ram,
//                          call its handler from opcode_map, PC + 1. It does not test for a halt.
//   cpu_run_steps(n)       up to n instructions at full speed, stopping before a halt opcode;
//                          the registers are in `machine` after it. The RunReport it returns says
//                          how many steps ran, whether it stopped at a halt, and what the program
//                          did at the I/O port meanwhile.
//   cpu_print_end_line()   "End $XXXX\r\n" with PC, through the output seam (core/output.h)
//
// Between two calls of cpu_run_steps (or cpu_step) the machine stands between two instructions
// with every register in `machine`: that is where a caller may look at it or change it.
#pragma once

#include <cstdint>

#include "core/machine_state.h"
#include "processor/opcode_map.h"

inline bool cpu_at_halt() { return is_halt_opcode(ram_at(machine.PC)); }

// What one cpu_run_steps call did.
struct RunReport {
    uint32_t steps = 0;           // instructions carried out
    bool halted = false;          // it stopped before a halt opcode (PC names it)
    uint32_t empty_reads = 0;     // keyboard port reads that found NO_KEY
    uint32_t keys_taken = 0;      // keyboard port reads that took a key
    uint32_t display_writes = 0;  // writes to the I/O port
};

void cpu_step();
RunReport cpu_run_steps(uint32_t max_steps);
void cpu_print_end_line();
