// The keyboard side of the I/O port, as the host's keyboard loop sees it.
//
// The latch holds one key: a key stored before the program took the previous one replaces it.
// The processor takes keys through bus_read (keyboard_port_read in bus.cpp).
//
// Waiting on the latch needs the OS, which the machine does not touch: the host installs
// `key_latch_waiting` (see host/pacing.h). Without it nothing ever blocks and every wait below
// returns at once.
#pragma once

#include <cstdint>

// Stores a key code in the latch, replacing an unread key, and wakes a processor that waits for
// one. Called by the keyboard loop only.
void keyboard_port_store(uint8_t code);

// True while a stored key has not yet been taken by the program.
bool keyboard_port_key_waiting();

// Blocks the keyboard loop until the program has taken the waiting key, or for at most
// `max_microseconds`; returns at once when no key waits. The processor wakes it when it takes a
// key, so this costs nothing while it waits (unlike polling keyboard_port_key_waiting).
void keyboard_port_wait_until_taken(uint32_t max_microseconds);

// Blocks the processor thread until a key waits in the latch, or for at most `max_microseconds`.
void keyboard_port_wait_for_key(uint32_t max_microseconds);

// The host's blocking primitive on the latch. `wait` returns once keyboard_port_key_waiting()
// equals `key_waiting`, or after `max_microseconds`; `notify`, called after every change of the
// latch, wakes every wait to look again. The processor waits for a key, the keyboard loop for
// its take.
struct KeyLatchWaiting {
    void (*wait)(bool key_waiting, uint32_t max_microseconds) = nullptr;
    void (*notify)() = nullptr;
};
extern KeyLatchWaiting key_latch_waiting;
