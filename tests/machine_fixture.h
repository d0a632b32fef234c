// A clean machine for each test, with the console and the bus recorded.
//
// The fixture resets every field, captures what the machine prints (display echo and end line
// separately) and records every bus access in order, so tests can assert traffic, not only
// results. `snapshot()` / `expect_memory_unchanged_except()` check that an instruction touched nothing
// it should not.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "bus/bus.h"
#include "core/machine_state.h"
#include "core/output.h"
#include "processor/cpu.h"

struct BusRecord {
    BusAccess kind;
    uint16_t address;
    uint8_t value;
    bool operator==(const BusRecord&) const = default;
};

inline std::string captured_echo;
inline std::string captured_end_line;
inline std::vector<BusRecord> recorded_bus;

inline void capture_output(OutputStream stream, const char* text, std::size_t length) {
    (stream == OutputStream::display_echo ? captured_echo : captured_end_line).append(text, length);
}

inline void record_bus(BusAccess kind, uint16_t address, uint8_t value) {
    recorded_bus.push_back({kind, address, value});
}

inline BusRecord read_of(uint16_t address, uint8_t value) { return {BusAccess::read, address, value}; }
inline BusRecord write_of(uint16_t address, uint8_t value) { return {BusAccess::write, address, value}; }

inline std::string describe(const Registers& r) {
    char text[128];
    std::snprintf(text, sizeof text, "A=%02X X=%02X Y=%02X SP=%04X PC=%04X C%d Z%d I%d D%d B%d V%d N%d", r.A, r.X,
                  r.Y, r.SP, r.PC, r.C, r.Z, r.I, r.D, r.B, r.V, r.N);
    return text;
}

class MachineTest : public ::testing::Test {
protected:
    void SetUp() override { start_fresh(); }

    void TearDown() override {
        output_sink = output_to_console;
        bus_observer = nullptr;
    }

    // A machine as start-up leaves it, with an image of zeros (so all of RAM is $00), and the
    // console and the bus recorded from scratch. SetUp calls it, and so does each case of a table
    // that needs a fresh machine; a fixture that prepares more overrides it and calls it first.
    virtual void start_fresh() {
        static const std::vector<uint8_t> zeros(IMAGE_SIZE, 0x00);
        machine_start(zeros);
        captured_echo.clear();
        captured_end_line.clear();
        recorded_bus.clear();
        output_sink = capture_output;
        bus_observer = record_bus;
    }

    static void poke(uint16_t address, std::initializer_list<uint8_t> bytes) {
        for (const uint8_t byte : bytes) {
            ram_at(address++) = byte;
        }
    }

    static MachineSnapshot snapshot() { return machine_snapshot(); }

    // Everything but the listed RAM bytes must equal the snapshot (registers are checked apart).
    static void expect_memory_unchanged_except(const MachineSnapshot& before,
                                               std::initializer_list<std::pair<uint16_t, uint8_t>> writes) {
        auto expected = before.ram;
        for (const auto& [address, value] : writes) {
            expected[ram_index(address)] = value;
        }
        for (std::size_t i = 0; i < RAM_SIZE; ++i) {
            EXPECT_EQ(machine.ram[i], expected[i]) << "ram at " << i;
        }
        EXPECT_EQ(machine.screen_memory, before.screen);
        EXPECT_EQ(machine.cursor, before.cursor);
    }

    // Runs to the halt and prints the end line, as the processor thread does.
    static void run_to_halt() {
        while (!cpu_run_steps(1u << 20).halted) {
        }
        cpu_print_end_line();
    }
};
