// Sleeping on the key latch without a lock: the processor sleeps until a key comes, the keyboard
// loop until its key is taken. Both wait on a futex over a count of the latch's changes, which
// the machine's `key_latch_changed` hook advances (installed here).
//
//   install_latch_wakeups();          // once, before the processor thread starts
//   latch_wait(true, 20'000);         // processor: until a key waits, or 20 ms
//   latch_wait(false, 10'000);        // keyboard: until the waiting key is taken, or 10 ms
#pragma once

#include <cstdint>

// Hooks the change count into the machine's key_latch_changed.
void install_latch_wakeups();

// Returns once keyboard_port_key_waiting() equals `key_waiting` (at once if it already does), or
// after `max_microseconds`. A change of the latch wakes it at once; it never spins.
void latch_wait(bool key_waiting, uint32_t max_microseconds);
