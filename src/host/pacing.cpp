#include "host/pacing.h"

#include <sched.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "bus/keyboard_port.h"
#include "core/cpu.h"

namespace {

std::mutex latch_mutex;
std::condition_variable latch_changed;

void yield_time_slice() { (void)sched_yield(); }

void wait_on_latch(bool key_waiting, uint32_t max_microseconds) {
    std::unique_lock lock(latch_mutex);
    latch_changed.wait_for(lock, std::chrono::microseconds(max_microseconds),
                           [key_waiting] { return keyboard_port_key_waiting() == key_waiting; });
}

void notify_latch() {
    // The latch has already changed. Taking the mutex once orders this wake after any waiter's
    // test of the latch, so a waiter that saw the old value is asleep by now and hears it.
    { const std::lock_guard lock(latch_mutex); }
    latch_changed.notify_all();
}

}  // namespace

void install_processor_pacing() {
    cpu_yield = yield_time_slice;
    key_latch_waiting = {wait_on_latch, notify_latch};
}
