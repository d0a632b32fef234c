// The keyboard side of the I/O port, as the host's keyboard loop sees it.
//
// The latch holds one key: a key stored before the program took the previous one replaces it.
// The processor takes keys through bus_read (keyboard_port_read in bus.cpp).
//
// Waiting on the latch needs the OS, which the machine does not touch: the host waits on its own
// (host/latch_wait.h) and installs `key_latch_changed`, the machine's one hook, to hear of every
// change: a key stored, a key taken.
#pragma once

#include <cstdint>

// Stores a key code in the latch, replacing an unread key, and wakes a processor that waits for
// one. Called by the keyboard loop only.
void keyboard_port_store(uint8_t code);

// True while a stored key has not yet been taken by the program.
bool keyboard_port_key_waiting();

// Called after every change of the latch (a store, a take), on the thread that made it; null:
// nobody listens. Set once, before the processor thread starts.
using KeyLatchChanged = void (*)();
extern KeyLatchChanged key_latch_changed;
