// The processor's engine: the halt test, one step, and the run loop of the processor thread.
//
//   cpu_step()           exactly one instruction: fetch the opcode at PC straight from ram, call
//                        its handler from opcode_table, PC + 1. Never yields, never blocks; the
//                        plain path for tools, tests and fuzzers. It does not test for a halt.
//   cpu_run_steps(n)     up to n instructions at full speed, stopping before a halt opcode.
//                        Returns the number carried out; the registers are in `machine` after it.
//   cpu_run(data)        the processor thread: runs until the opcode at PC is $00 or $FF, then
//                        prints "End $XXXX\r\n" on standard output and returns 0. `data` is
//                        ignored. Between slices it gives way to the host (see below).
// A halt opcode is never dispatched: the end line names the address where it stands.
//
// Giving way: cpu_run runs slices of 4096 instructions. After a slice in which all the program
// did was find the keyboard port empty, again and again, it waits for a key (bounded); otherwise
// it calls `cpu_yield` once every 16 slices. Both need the OS, so the host installs them
// (host/pacing.h); with none installed (the default) cpu_run never blocks and never yields.
#pragma once

#include <cstdint>

#include "core/machine_state.h"

inline bool cpu_at_halt() {
    const uint8_t opcode = ram_at(machine.PC);
    return opcode == 0x00 || opcode == 0xFF;
}

void cpu_step();
uint32_t cpu_run_steps(uint32_t max_steps);
int cpu_run(void* data);
void cpu_print_end_line();

// Gives up the rest of the processor thread's time slice; null: carry on.
using CpuYield = void (*)();
extern CpuYield cpu_yield;
