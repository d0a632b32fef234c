#include "host/keyboard.h"

#include <unistd.h>

#include <array>

#include "bus/keyboard_port.h"
#include "host/console.h"
#include "host/cpu_thread.h"
#include "host/latch_wait.h"
#include "host/paste.h"

namespace {

// The longest the keyboard sleeps on the latch before it looks whether the processor has halted.
// The program's take of the key wakes it at once; this bounds only how late a halt is noticed.
constexpr uint32_t KEY_TAKEN_WAIT_MICROSECONDS = 10'000;

// A bracket sequence arrives in one burst; bytes held back longer than this were typed keys (an
// Escape, or the start of some other sequence) and are let through.
constexpr int BRACKET_PAUSE_MS = 100;

// A pasted key waits for the program, but not for a halted one: nobody reads the latch any more.
void store_pasted_key(uint8_t code) {
    (void)keyboard_wait_until_key_taken();
    keyboard_port_store(code);
}

void deliver(std::span<const uint8_t> keys, const PasteScanner& scanner, ScriptLines& lines) {
    for (const uint8_t byte : keys) {
        if (scanner.in_paste) {
            if (const auto code = translate_script_byte(lines, byte)) {
                store_pasted_key(*code);
            }
        } else {
            lines = ScriptLines{};  // each paste starts its own line breaks
            if (const auto code = translate_key(static_cast<signed char>(byte))) {
                keyboard_port_store(*code);
            }
        }
    }
}

}  // namespace

std::optional<uint8_t> translate_key(signed char c) {
    if (c >= 'a' && c <= 'z') {
        return static_cast<uint8_t>(c - 0x60);  // letters: codes $01-$1A
    }
    if (c >= '0' && c <= '9') {
        return static_cast<uint8_t>(c);
    }
    switch (c) {
        case ' ': return uint8_t{0x20};
        case '\r': return uint8_t{0x40};  // Enter: the newline code
        case '\'': return uint8_t{0x22};  // the apostrophe types a double quote
        case '=': case '/': case '*': case '+': case '-': case '.': case ',': case '<': case '>':
            return static_cast<uint8_t>(c);
        default: return std::nullopt;
    }
}

std::optional<uint8_t> translate_script_byte(ScriptLines& lines, uint8_t byte) {
    const bool after_carriage_return = lines.after_carriage_return;
    lines.after_carriage_return = byte == '\r';
    if (byte == '\n') {
        if (after_carriage_return) {
            return std::nullopt;  // CR LF is one line break
        }
        return translate_key('\r');
    }
    return translate_key(static_cast<signed char>(byte));
}

bool keyboard_wait_until_key_taken() {
    while (keyboard_port_key_waiting()) {
        if (processor_halted()) {
            return false;
        }
        latch_wait(false, KEY_TAKEN_WAIT_MICROSECONDS);
    }
    return true;
}

void terminal_keyboard_loop() {
    PasteScanner scanner;
    ScriptLines lines;
    std::array<uint8_t, 256> buffer{};
    for (;;) {
        const int timeout = paste_scan_holding(scanner) ? BRACKET_PAUSE_MS : -1;
        const long count = console_read(buffer.data(), buffer.size(), timeout, -1);
        if (count < 0) {
            // The terminal has gone (a hang-up ends the process by its signal); run on as before.
            for (;;) {
                pause();
            }
        }
        if (count == 0) {
            deliver(paste_flush(scanner), scanner, lines);
            continue;
        }
        for (long i = 0; i < count; ++i) {
            deliver(paste_scan(scanner, buffer[static_cast<std::size_t>(i)]), scanner, lines);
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
