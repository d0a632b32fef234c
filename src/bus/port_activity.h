// What the running program did at the I/O port, counted by the processor thread for itself: the
// run loop reads it after each slice of instructions to tell a program that only waits for a key
// (it finds the port empty again and again, with almost nothing in between) from one that works.
// Plain counters: only the processor thread touches them.
#pragma once

#include <cstdint>

struct PortActivity {
    uint32_t empty_reads = 0;   // keyboard port reads that found NO_KEY
    uint32_t keys_taken = 0;    // keyboard port reads that took a key
    uint32_t display_writes = 0;
};

extern PortActivity port_activity;
