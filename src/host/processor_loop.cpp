#include "host/processor_loop.h"

#include <sched.h>

#include "host/latch_wait.h"
#include "host/machine_stop.h"

namespace {

// Slices between two yields: one yield every 65536 instructions, about a tenth of a millisecond
// at full speed. A yield costs 0.2 to 1.2 microseconds; after every 4096 instructions it took
// 3 % of W1's time, after every 65536 nothing measurable (no more than after a million). The
// keyboard loop sleeps in the kernel and is woken by it, so it never waits for the processor's
// yield for long; instructions take no modelled time, so no program can tell how often it comes.
constexpr uint32_t SLICES_PER_YIELD = 16;

// A slice counts as waiting for a key when the program found the port empty at least once every
// this many instructions on average, and did nothing else at the port. A poll loop is 3 to 6
// instructions; a program that computes between polls does far more.
constexpr uint32_t STEPS_PER_EMPTY_POLL = 16;

// The longest the processor sleeps in one idle wait. The keyboard loop wakes it at once; the
// bound only keeps a lost wake-up from stalling the machine.
constexpr uint32_t IDLE_WAIT_MICROSECONDS = 20'000;

void yield_time_slice() { (void)sched_yield(); }

void wait_for_key(uint32_t max_microseconds) { latch_wait(true, max_microseconds); }

}  // namespace

const ProcessorPacing host_pacing{yield_time_slice, wait_for_key};

bool slice_waited_for_key(const RunReport& report) {
    return report.keys_taken == 0 && report.display_writes == 0 &&
           uint64_t{report.empty_reads} * STEPS_PER_EMPTY_POLL >= report.steps;
}

void processor_loop(const ProcessorPacing& pacing) {
    for (uint32_t slice = 1;; ++slice) {
        // Pause point: between two slices, so between two instructions with every register in
        // `machine`. While the monitor asks nothing, one relaxed load is all it costs.
        const RunReport report = stop_attention() ? stop_point_slice(PROCESSOR_SLICE_STEPS)
                                                  : cpu_run_steps(PROCESSOR_SLICE_STEPS);
        if (report.halted) {
            break;
        }
        if (slice_waited_for_key(report)) {
            pacing.wait_for_key(IDLE_WAIT_MICROSECONDS);
        } else if (slice % SLICES_PER_YIELD == 0) {
            pacing.yield();
        }
    }
    cpu_print_end_line();
}
