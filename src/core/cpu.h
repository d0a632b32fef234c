// The processor's engine: the halt test, one step, and the run loop of the processor thread.
//
//   cpu_step()      fetch the opcode at PC straight from ram, call its handler, PC + 1, yield.
//   cpu_run(data)   step until the opcode at PC is $00 or $FF, then print "End $XXXX\r\n" on
//                   standard output and return 0. Thread body; `data` is ignored.
// A halt opcode is never dispatched: the end line names the address where it stands.
#pragma once

#include <cstdint>

#include "core/machine_state.h"

inline bool cpu_at_halt() {
    const uint8_t opcode = ram_at(machine.PC);
    return opcode == 0x00 || opcode == 0xFF;
}

void cpu_step();
int cpu_run(void* data);
void cpu_print_end_line();
