#include "host/keyboard.h"

#include <algorithm>
#include <array>

#include "bus/keyboard_port.h"
#include "host/console.h"
#include "host/processor_thread.h"
#include "host/latch_wait.h"
#include "host/machine_stop.h"
#include "host/monitor.h"
#include "host/terminal_keys.h"

namespace {

using Clock = std::chrono::steady_clock;

// The longest the keyboard sleeps on the latch before it looks whether the processor has halted.
// The program's take of the key wakes it at once; this bounds only how late a halt is noticed.
constexpr std::chrono::microseconds KEY_TAKEN_WAIT{10'000};

// An escape sequence arrives in one burst; bytes held longer than this were typed by hand (an
// Escape, say) and end the sequence.
constexpr int ESCAPE_PAUSE_MS = 100;

// A pasted key waits for the program, but not for a halted one: nobody reads the latch any more.
void store_pasted_key(uint8_t code) {
    (void)keyboard_wait_until_key_taken();
    keyboard_port_store(code);
}

void deliver(std::span<const TerminalKey> keys) {
    for (const TerminalKey& key : keys) {
        switch (key.kind) {
            case TerminalKey::Kind::typed:
                (void)keyboard_wait_until_key_taken(TYPED_KEY_WAIT);
                keyboard_port_store(key.code);
                break;
            case TerminalKey::Kind::pasted:
                store_pasted_key(key.code);
                break;
            case TerminalKey::Kind::monitor:
                keyboard_open_monitor();
                break;
            case TerminalKey::Kind::missing:
                console_ring_bell();
                break;
        }
    }
}

}  // namespace

void keyboard_open_monitor() {
    monitor_open();
    for (const char code : monitor_take_keys()) {
        store_pasted_key(static_cast<uint8_t>(code));
    }
}

bool keyboard_wait_until_key_taken(std::chrono::microseconds limit) {
    const bool bounded = limit != std::chrono::microseconds::max();
    const auto deadline = bounded ? Clock::now() + limit : Clock::time_point::max();
    while (keyboard_port_key_waiting()) {
        if (processor_halted()) {
            return false;
        }
        if (stop_pending()) {
            keyboard_open_monitor();  // a breakpoint stopped the program that was to take the key
            continue;
        }
        auto wait = KEY_TAKEN_WAIT;
        if (bounded) {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                break;
            }
            wait = std::min(wait, left);
        }
        latch_wait(false, static_cast<uint32_t>(wait.count()));
    }
    return true;
}

void terminal_keyboard_loop() {
    TerminalInput input;
    std::array<uint8_t, 256> buffer{};
    for (;;) {
        const int timeout = escape_scan_holding(input.scanner) ? ESCAPE_PAUSE_MS : -1;
        // A breakpoint's stop wakes the loop to open the monitor.
        const long count = console_read(buffer.data(), buffer.size(), timeout, stop_wake_fd());
        if (count < 0) {
            return;  // the terminal has gone: nobody can type any more
        }
        if (count == 0) {
            if (stop_pending()) {
                keyboard_open_monitor();
            }
            deliver(terminal_pause(input));
            continue;
        }
        for (long i = 0; i < count; ++i) {
            deliver(terminal_keys(input, buffer[static_cast<std::size_t>(i)]));
        }
    }
}

void scripted_keyboard_loop() {
    ScriptLines lines;
    std::array<uint8_t, 4096> buffer{};
    for (;;) {
        const long count = console_read(buffer.data(), buffer.size(), -1, processor_halt_fd());
        if (count <= 0) {
            return;  // the input has ended, or the processor has halted
        }
        for (long i = 0; i < count; ++i) {
            const auto code = translate_script_byte(lines, buffer[static_cast<std::size_t>(i)]);
            if (!code) {
                continue;
            }
            if (!keyboard_wait_until_key_taken()) {
                return;
            }
            keyboard_port_store(*code);
        }
    }
}

bool keyboard_type_script(std::string_view keys) {
    ScriptLines lines;
    for (const char byte : keys) {
        const auto code = translate_script_byte(lines, static_cast<uint8_t>(byte));
        if (!code) {
            continue;
        }
        if (!keyboard_wait_until_key_taken()) {
            return false;
        }
        keyboard_port_store(*code);
    }
    // The last key too is taken before the keyboard takes over: a typed key would replace it.
    return keyboard_wait_until_key_taken();
}
