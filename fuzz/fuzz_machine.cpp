// libFuzzer target: any program image with any key stream, run for a bounded number of steps,
// under AddressSanitizer and UndefinedBehaviorSanitizer. A finding is a reach outside the
// machine's arrays, undefined behaviour, or one of the checks below failing.
//
// Input: byte 0 = the number k of key bytes that follow; bytes 1..k = the keys, as a terminal
// would send them (pasted text, escape sequences and all); the rest = the program image, filled
// up with $FF like a short "basic.bin".
//
// Each input runs twice from the same start: once one cpu_step at a time, once through the run
// loop's fast path cpu_run_steps in slices. Keys are offered between slices whenever the latch
// is empty, in both runs alike. The two runs must end in the same machine state with the same
// console output; the echo must hold only printable characters and "\r\n"; the cursor must stay
// on the screen.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "bus/bus.h"
#include "bus/keyboard_port.h"
#include "core/machine_state.h"
#include "core/output.h"
#include "host/terminal_keys.h"
#include "processor/cpu.h"

namespace {

constexpr uint32_t STEP_LIMIT = 20'000;  // a few milliseconds a run; programs loop forever
constexpr uint32_t SLICE_STEPS = 37;     // keys are offered between slices (odd, to vary timing)

std::string console;  // everything the machine printed, tagged by stream

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

void capture(OutputStream stream, const char* text, std::size_t length) {
    if (stream == OutputStream::display_echo) {
        const std::string_view echo(text, length);
        check(echo == "\r\n" || (length == 1 && text[0] >= 0x20 && text[0] <= 0x5F));
    }
    console.push_back(stream == OutputStream::display_echo ? 'e' : 'o');
    console.append(text, length);
}

// The keyboard loop's work on a terminal, minus the waits: bytes through the escape scanner, then
// translated as typed or as pasted. Keys are offered only while the latch is empty, as a reading
// program gets them; a key the machine does not have (the bell) stores nothing.
struct Keyboard {
    std::span<const uint8_t> bytes;
    std::size_t next = 0;
    TerminalInput input;

    void store(std::span<const TerminalKey> keys) {
        for (const TerminalKey& key : keys) {
            if (key.kind != TerminalKey::Kind::missing) {
                keyboard_port_store(key.code);  // an ended sequence and a key: the key is last
            }
        }
    }

    void offer() {
        while (!keyboard_port_key_waiting() && next < bytes.size()) {
            store(terminal_keys(input, bytes[next++]));
            if (next == bytes.size()) {
                store(terminal_pause(input));  // the bytes stop: a held sequence ends
            }
        }
    }
};

void start_machine(std::span<const uint8_t> image) {
    machine_start(image);
    console.clear();
}

struct Outcome {
    MachineSnapshot state;
    std::string console;
    bool operator==(const Outcome&) const = default;
};

Outcome outcome() { return {machine_snapshot(), console}; }

// Runs to the step limit or the halt, with `run_slice` carrying out up to n steps.
template <typename RunSlice>
Outcome run(std::span<const uint8_t> image, std::span<const uint8_t> keys, RunSlice run_slice) {
    start_machine(image);
    Keyboard keyboard;
    keyboard.bytes = keys;
    uint32_t steps = 0;
    while (steps < STEP_LIMIT && !cpu_at_halt()) {
        keyboard.offer();
        steps += run_slice(std::min(SLICE_STEPS, STEP_LIMIT - steps));
        check(machine.cursor < SCREEN_SIZE);
    }
    if (cpu_at_halt()) {
        cpu_print_end_line();
    }
    return outcome();
}

uint32_t one_step_at_a_time(uint32_t max_steps) {
    uint32_t steps = 0;
    for (; steps < max_steps && !cpu_at_halt(); ++steps) {
        cpu_step();
    }
    return steps;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t key_count = std::min<std::size_t>(data[0], size - 1);
    const std::span<const uint8_t> keys(data + 1, key_count);
    const std::span<const uint8_t> image(data + 1 + key_count, size - 1 - key_count);

    output_sink = capture;
    bus_observer = nullptr;  // the fast path is taken only without an observer
    const Outcome stepped = run(image, keys, one_step_at_a_time);
    const Outcome fast = run(image, keys, [](uint32_t n) { return cpu_run_steps(n).steps; });
    check(stepped == fast);
    return 0;
}
