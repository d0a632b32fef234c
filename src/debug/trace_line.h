// One step as tavi3-trace and the monitor's `step` print it:
//   0005  8D 00 80  STA $8000                                        A=01 X=00 Y=00 SP=0F00 nv-bdizc W 8000=01 "A"
// the instruction before it ran (debug/disassemble.h), the registers and flags it left (upper
// case: set), and its data accesses in order: R/W, address, byte; a read of the port that took a
// key or found none is marked `key` or `no key`, a write to it shows what the display echoed.
//
//   StepNotes notes;
//   bus_observer -> trace_note_access(notes, kind, address, value)   every access of the step
//   output_sink  -> trace_note_echo(notes, text, length)             the display's echo
//   std::string line = trace_line(instruction, machine, notes);      after the step
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "bus/bus.h"
#include "core/machine_state.h"
#include "debug/disassemble.h"

// What one step did at the bus, as printed, and the echo not yet shown beside a port write.
struct StepNotes {
    std::string accesses;
    std::string echo;
};

void trace_note_echo(StepNotes& notes, const char* text, std::size_t length);
void trace_note_access(StepNotes& notes, BusAccess kind, uint16_t address, uint8_t value);

// The flags in status-byte order, bit 7 to bit 0, upper case when set: "nv-bdiZc".
std::string flags_text(const Registers& registers);

// "A=01 X=00 Y=00 SP=0F00 nv-bdizc"
std::string registers_text(const Registers& registers);

// The whole line; no line end.
std::string trace_line(const Instruction& instruction, const Registers& after, const StepNotes& notes);
