#include "host/latch_wait.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <ctime>

#include "bus/keyboard_port.h"

namespace {

// The latch is shared without a lock, and so is the wait on it: a futex on a count of the
// latch's changes. A waiter reads the count, tests the latch, and sleeps only while the count is
// unchanged, so a change between its test and its sleep wakes it at once. `sleepers` lets a
// change made while nobody waits (the usual case) skip the system call.
std::atomic<uint32_t> latch_changes{0};
std::atomic<uint32_t> sleepers{0};

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

void count_latch_change() {
    // The latch has already changed; counting the change after it orders the two for a waiter.
    latch_changes.fetch_add(1);
    if (sleepers.load() != 0) {
        (void)syscall(SYS_futex, &latch_changes, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
    }
}

}  // namespace

void latch_wait(bool key_waiting, uint32_t max_microseconds) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::microseconds(max_microseconds);
    sleepers.fetch_add(1);
    for (;;) {
        const uint32_t seen = latch_changes.load();
        if (keyboard_port_key_waiting() == key_waiting) {
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            break;
        }
        const timespec timeout{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
        (void)syscall(SYS_futex, &latch_changes, FUTEX_WAIT_PRIVATE, seen, &timeout, nullptr, 0);
    }
    sleepers.fetch_sub(1);
}

void install_latch_wakeups() { key_latch_changed = count_latch_change; }
