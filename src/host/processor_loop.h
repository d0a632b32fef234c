// The processor thread's body: the machine's engine (processor/cpu.h) paced against the host.
//
//   processor_loop(host_pacing);   // on the processor thread: runs to the halt, prints the end line
//
// The loop runs slices of PROCESSOR_SLICE_STEPS instructions with cpu_run_steps and gives way
// between two slices, and nowhere else: a slice in which the program did nothing but find the
// keyboard port empty (slice_waited_for_key) is followed by a bounded wait for a key; any other
// slice, now and then, by a yield of the host thread, so that the keyboard loop is served promptly
// even on a single core. At the halt it prints "End $XXXX\r\n" and returns.
//
// Pausing: between two slices the machine stands between two instructions with every register
// in `machine`, and nothing else runs it. There (the "pause point") the loop tests one atomic
// flag (host/machine_stop.h): while the monitor asks nothing of it the slice runs at full speed;
// otherwise stop_point_slice stands still for the monitor, or runs the slice one checked step at
// a time while breakpoints or watchpoints are set.
#pragma once

#include <cstdint>

#include "processor/cpu.h"

// Instructions per slice: the idle test costs a few loads per slice, and a program that starts
// to poll an empty port sleeps after at most this many steps of it.
inline constexpr uint32_t PROCESSOR_SLICE_STEPS = 4096;

// What the loop asks of the host between slices. Tests pass fakes.
struct ProcessorPacing {
    void (*yield)();                                  // give up the rest of the time slice
    void (*wait_for_key)(uint32_t max_microseconds);  // sleep until a key waits, bounded
};

// The real thing: sched_yield and the futex wait on the latch (host/latch_wait.h).
extern const ProcessorPacing host_pacing;

// True when a slice of `report.steps` instructions did nothing at the port but find it empty,
// at least once every few instructions on average: the program waits for a key.
bool slice_waited_for_key(const RunReport& report);

// Runs the machine from its current state until it halts, then prints the end line.
void processor_loop(const ProcessorPacing& pacing);
