// The keyboard side of the I/O port, as the host's keyboard loop sees it.
//
// The latch holds one key: a key stored before the program took the previous one replaces it.
// The processor takes keys through bus_read (keyboard_port_read in bus.cpp).
#pragma once

#include <cstdint>

// Stores a key code in the latch, replacing an unread key. Called by the keyboard loop only.
void keyboard_port_store(uint8_t code);

// True while a stored key has not yet been taken by the program.
bool keyboard_port_key_waiting();
