// The address decoder between the instructions and memory and devices. Every data access of an
// instruction goes through `bus_read` / `bus_write`; opcode and operand fetches and the stack do
// not (they index `ram` straight, see machine_state.h).
//
//   0x0000-0x3FFF  RAM region    (bits 15,14 = 00)  ram, mirrored every 8 KiB
//   0x4000-0x7FFF  empty region  (bits 15,14 = 01)  reads 0x00, writes are dropped
//   0x8000-0xFFFF  I/O port      (bit 15 = 1)       read: take the key latch; write: display
//
// Two bit tests, no lookup, no lock. A read of the port is destructive: it returns the waiting
// key and leaves NO_KEY, in one atomic exchange, so the number of reads an instruction makes is
// visible to the program.
//
// `bus_observer`, when set, sees every access after it happened (tests and the tracer use it).
// `port_counts` counts what the program did at the port since the process started; the run loop
// reports a run's share of it.
#pragma once

#include <cstdint>

#include "core/machine_state.h"

enum class BusAccess : uint8_t { read, write };
using BusObserver = void (*)(BusAccess kind, uint16_t address, uint8_t value);
extern BusObserver bus_observer;

// What the program did at the I/O port, counted on the processor thread only. The counts wrap
// modulo 2^32: take differences.
struct PortCounts {
    uint32_t empty_reads = 0;     // keyboard port reads that found NO_KEY
    uint32_t keys_taken = 0;      // keyboard port reads that took a key
    uint32_t display_writes = 0;  // writes to the I/O port
};
PortCounts port_counts();

// The I/O port's two devices as the decoder reaches them, counted: a read takes the key latch
// (keyboard_port_take, bus/keyboard_port.h), a write goes to display_write (bus/display.h).
uint8_t io_port_read();
void io_port_write(uint8_t value);

inline bool is_ram_region(uint16_t address) { return (address & 0xC000) == 0; }
inline bool is_io_port(uint16_t address) { return (address & 0x8000) != 0; }

// A byte that an instruction stores into ram (at any 16-bit or wider address, mirrored), through
// the bus or by a push. The run loop's register file has a form of its own, which also keeps the
// copy of ram's first bytes that it reads behind ram (processor/run_registers.h).
template <typename R>
inline void ram_store(const R&, uint32_t address, uint8_t value) {
    ram_at(address) = value;
}

// The handlers' form: `r` says whether an observer may be watching (Registers::bus_observed), so
// the run loop's instantiation carries no test of it at all.
template <typename R>
inline uint8_t bus_read(const R&, uint16_t address) {
    uint8_t value = 0x00;  // the empty region reads as 0
    if (is_ram_region(address)) [[likely]] {
        value = ram_at(address);
    } else if (is_io_port(address)) [[unlikely]] {
        value = io_port_read();
    }
    if constexpr (R::bus_observed) {
        if (bus_observer) [[unlikely]] {
            bus_observer(BusAccess::read, address, value);
        }
    }
    return value;
}

template <typename R>
inline void bus_write(const R& r, uint16_t address, uint8_t value) {
    if (is_ram_region(address)) [[likely]] {
        ram_store(r, address, value);
    } else if (is_io_port(address)) [[unlikely]] {
        io_port_write(value);
    }
    if constexpr (R::bus_observed) {
        if (bus_observer) [[unlikely]] {
            bus_observer(BusAccess::write, address, value);
        }
    }
}

// Every other caller: observed.
inline uint8_t bus_read(uint16_t address) { return bus_read(Registers{}, address); }
inline void bus_write(uint16_t address, uint8_t value) { bus_write(Registers{}, address, value); }
