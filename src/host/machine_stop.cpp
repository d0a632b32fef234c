#include "host/machine_stop.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "processor/opcode_map.h"

namespace {

enum class Processor { running, stopped, halted };

// The lock and its condition are never destroyed: at `quit` the process ends with the processor
// thread still waiting on them.
std::mutex& lock_object = *new std::mutex;
std::condition_variable& changed = *new std::condition_variable;

std::atomic<bool> attention{false};
Processor state = Processor::running;
bool wanted = false;            // the monitor asked for a stop
bool pending = false;           // the processor stopped by itself; no monitor has taken it over
bool leave_breakpoint = false;  // the next checked step runs even on a breakpoint
StopReason reason;
Checks the_checks;

// A watchpoint hit during the step that runs now, and the monitor's own observer for it.
struct StepWatch {
    const Checkpoint* hit = nullptr;
    BusAccess kind = BusAccess::read;
    uint16_t address = 0;
    uint8_t value = 0;
    BusObserver forward = nullptr;
} step_watch;

void watch_step_access(BusAccess kind, uint16_t address, uint8_t value) {
    if (step_watch.hit == nullptr) {
        for (const Checkpoint& point : the_checks.points) {
            const bool wanted_kind = kind == BusAccess::read ? point.on_read : point.on_write;
            if (point.watch && wanted_kind && same_bus_place(point.address, address)) {
                step_watch = {&point, kind, address, value, step_watch.forward};
                break;
            }
        }
    }
    if (step_watch.forward != nullptr) {
        step_watch.forward(kind, address, value);
    }
}

int wake_pipe_end(int end) {
    static const std::array<int, 2> ends = [] {
        std::array<int, 2> fds{-1, -1};
        if (pipe2(fds.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
            fds = {-1, -1};
        }
        return fds;
    }();
    return ends[static_cast<std::size_t>(end)];
}

void drain_wake_pipe() {
    char bytes[16];
    while (read(wake_pipe_end(0), bytes, sizeof bytes) > 0) {
    }
}

void update_attention() { attention.store(wanted || checks_active(), std::memory_order_relaxed); }

std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFFu);
    return text;
}

// The processor stands still by itself until the monitor lets it go. Under the lock.
void stop_here(std::unique_lock<std::mutex>& held, const StopReason& why) {
    state = Processor::stopped;
    reason = why;
    pending = why.kind != StopReason::Kind::request;
    if (pending) {
        const char byte = 1;
        (void)!write(wake_pipe_end(1), &byte, 1);
    }
    changed.notify_all();
    changed.wait(held, [] { return state == Processor::running; });
}

}  // namespace

Checks& checks() { return the_checks; }

bool checks_active() { return !the_checks.points.empty() || the_checks.step_over; }

bool same_bus_place(uint16_t a, uint16_t b) {
    if (is_ram_region(a) && is_ram_region(b)) {
        return ram_index(a) == ram_index(b);
    }
    if (is_io_port(a) && is_io_port(b)) {
        return true;  // one port, whatever the address
    }
    return a == b;
}

StopReason checked_step(bool first, BusObserver observer) {
    const uint16_t pc = machine.PC;
    if (!first) {
        for (const Checkpoint& point : the_checks.points) {
            // The fetch reads RAM through its mirror whatever the address: so does the match.
            if (!point.watch && ram_index(point.address) == ram_index(pc)) {
                return {StopReason::Kind::breakpoint, "breakpoint " + std::to_string(point.number) + " at " + hex4(pc)};
            }
        }
    }
    if (cpu_at_halt()) {
        return {StopReason::Kind::halted, "halted at " + hex4(pc)};
    }
    step_watch = StepWatch{};
    step_watch.forward = observer;
    const BusObserver before = bus_observer;
    bus_observer = watch_step_access;
    cpu_step();
    bus_observer = before;
    if (step_watch.hit != nullptr) {
        char text[64];
        std::snprintf(text, sizeof text, "watchpoint %d: %c %04X=%02X by the instruction at %04X", step_watch.hit->number,
                      step_watch.kind == BusAccess::read ? 'R' : 'W', static_cast<unsigned>(step_watch.address),
                      static_cast<unsigned>(step_watch.value), static_cast<unsigned>(pc));
        return {StopReason::Kind::watchpoint, text};
    }
    if (the_checks.step_over && machine.PC == the_checks.return_pc && machine.SP >= the_checks.return_sp) {
        the_checks.step_over = false;
        return {StopReason::Kind::step_over, "back from the subroutine"};
    }
    return {};
}

bool stop_attention() { return attention.load(std::memory_order_relaxed); }

RunReport stop_point_slice(uint32_t max_steps) {
    bool first = false;
    {
        std::unique_lock held(lock_object);
        if (wanted) {
            stop_here(held, {StopReason::Kind::request, "stopped"});
        }
        first = leave_breakpoint;
        leave_breakpoint = false;
    }
    if (!checks_active()) {
        return cpu_run_steps(max_steps);
    }
    // The step-by-step path: the same report as cpu_run_steps gives, so that the pacing between
    // slices works alike.
    const PortCounts before = port_counts();
    RunReport report;
    while (report.steps < max_steps) {
        const StopReason why = checked_step(first);
        first = false;
        if (why.kind == StopReason::Kind::none) {
            ++report.steps;
            continue;
        }
        if (why.kind == StopReason::Kind::halted) {
            report.halted = true;
            break;
        }
        if (why.kind != StopReason::Kind::breakpoint) {
            ++report.steps;  // a watchpoint or the end of a `next`: the instruction ran
        }
        std::unique_lock held(lock_object);
        stop_here(held, why);
        break;  // the monitor may have changed anything: the next slice starts afresh
    }
    const PortCounts after = port_counts();
    report.empty_reads = after.empty_reads - before.empty_reads;
    report.keys_taken = after.keys_taken - before.keys_taken;
    report.display_writes = after.display_writes - before.display_writes;
    return report;
}

void stop_after_halt() {
    std::unique_lock held(lock_object);
    state = Processor::halted;
    reason = {StopReason::Kind::halted, "halted at " + hex4(machine.PC)};
    changed.notify_all();
    changed.wait(held, [] { return state == Processor::running; });
}

void stop_request() {
    std::unique_lock held(lock_object);
    wanted = true;
    update_attention();
    changed.wait(held, [] { return state != Processor::running; });
    pending = false;
    drain_wake_pipe();
}

void stop_release(bool leaving_breakpoint) {
    std::unique_lock held(lock_object);
    wanted = false;
    reason = {};
    leave_breakpoint = leaving_breakpoint;
    update_attention();
    state = Processor::running;
    changed.notify_all();
}

bool stop_pending() {
    std::unique_lock held(lock_object);
    return pending;
}

StopReason stop_reason() {
    std::unique_lock held(lock_object);
    return reason;
}

bool stop_processor_halted() {
    std::unique_lock held(lock_object);
    return state == Processor::halted;
}

int stop_wake_fd() { return wake_pipe_end(0); }

void stop_before_start() {
    std::unique_lock held(lock_object);
    wanted = true;
    update_attention();
}
