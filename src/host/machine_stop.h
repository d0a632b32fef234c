// Stopping the processor thread between two instructions, for the monitor, and the checks
// (breakpoints, watchpoints, the end of a `next`) that run it one step at a time while any is set.
//
// Processor side, once per slice (host/processor_loop.cpp):
//   report = stop_attention() ? stop_point_slice(n) : cpu_run_steps(n);
// stop_attention() is one relaxed atomic load. While nothing is asked of the processor it is
// false and the slice runs at full speed; stop_point_slice stands still while the monitor has
// the machine, then runs the slice, step by step with the checks while any is set.
// After a halt the processor thread calls stop_after_halt(), which waits until the monitor lets
// the machine run again.
//
// Monitor side (the main thread):
//   stop_request();          // returns once the processor stands still, or has halted
//   ... look at and change `machine`, the checks; step it with checked_step ...
//   stop_release();          // it runs on from where it stands
// When the processor stops by itself (a breakpoint hits), stop_wake_fd() becomes readable and
// stop_pending() is true: the keyboard loop then opens the monitor, which takes over the stop
// with stop_request() (at once) and reads stop_reason().
//
// Everything here except the attention flag and the wake descriptor is guarded by one lock; the
// checks themselves change only while the processor stands still, and the lock's hand-over
// orders those changes before the processor's next look.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bus/bus.h"
#include "processor/cpu.h"

// ---- the checks ----

// A breakpoint stops before the instruction at its address runs; a watchpoint stops after an
// instruction whose data access (bus_read / bus_write: never a fetch or the stack) reached its
// address as the bus decodes it: RAM through its mirror, any port address for a port watch.
struct Checkpoint {
    int number = 0;  // shown by `list`, given to `delete`; never reused in a session
    bool watch = false;
    uint16_t address = 0;
    bool on_read = false;   // watch only
    bool on_write = false;  // watch only
};

// The checks and what the monitor keeps to end a `next`: stop when PC comes back to `return_pc`
// with the stack no deeper than `return_sp`.
struct Checks {
    std::vector<Checkpoint> points;
    int last_number = 0;
    bool step_over = false;
    uint16_t return_pc = 0;
    uint16_t return_sp = 0;
};

// Only while the processor stands still (or on the thread that steps it).
Checks& checks();

// True while a breakpoint, a watchpoint or a `next` asks for the step-by-step path.
bool checks_active();

// Whether two addresses are the same place as the bus decodes them.
bool same_bus_place(uint16_t a, uint16_t b);

// Why one checked step (or the processor) stopped.
struct StopReason {
    enum class Kind { none, request, breakpoint, watchpoint, step_over, halted } kind = Kind::none;
    std::string text;  // "breakpoint 1 at 0200", "watchpoint 2: W 8000=41 by 0005", ...
};

// One instruction with the checks. Before it: a breakpoint at PC (unless `first`, the step that
// leaves a breakpoint just stopped at) or a halt opcode stop it without running anything. After
// it: a watchpoint hit, or the end of a `next`. `observer`, when set, sees every data access of
// the step too (the monitor's trace line).
StopReason checked_step(bool first, BusObserver observer = nullptr);

// ---- processor side ----

bool stop_attention();
RunReport stop_point_slice(uint32_t max_steps);
void stop_after_halt();

// ---- monitor side ----

// Asks the processor to stand still at its next pause point and waits until it does (or has
// halted). Also the way to take over a stop the processor made by itself.
void stop_request();
// Lets the processor run on. `leaving_breakpoint`: the instruction at PC runs before any
// breakpoint there is looked at again.
void stop_release(bool leaving_breakpoint = true);
// The processor stopped by itself and no monitor has taken the stop over yet.
bool stop_pending();
// Why the processor stands still: a request, or what it hit.
StopReason stop_reason();
// True when the processor thread has halted and waits in stop_after_halt.
bool stop_processor_halted();
// Readable while a stop the processor made by itself waits for the monitor.
int stop_wake_fd();
// Asks for a stop before the processor runs its first slice (`tavi3 --monitor`). Before the
// processor thread starts.
void stop_before_start();
