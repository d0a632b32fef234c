#include "host/keyboard.h"

#include <algorithm>
#include <array>

#include "bus/keyboard_port.h"
#include "host/console.h"
#include "host/cpu_thread.h"
#include "host/latch_wait.h"
#include "host/machine_stop.h"
#include "host/monitor.h"

namespace {

using Clock = std::chrono::steady_clock;

// The longest the keyboard sleeps on the latch before it looks whether the processor has halted.
// The program's take of the key wakes it at once; this bounds only how late a halt is noticed.
constexpr std::chrono::microseconds KEY_TAKEN_WAIT{10'000};

// An escape sequence arrives in one burst; bytes held longer than this were typed by hand (an
// Escape, say) and end the sequence.
constexpr int ESCAPE_PAUSE_MS = 100;

// A UTF-8 character is one key however many bytes it has: only its first byte rings the bell.
bool is_utf8_continuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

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
    // The screen shows letters as capitals and the quote key as `"`: a listing types itself back.
    if (byte >= 'A' && byte <= 'Z') {
        return translate_key(static_cast<signed char>(byte - 'A' + 'a'));
    }
    if (byte == '"') {
        return translate_key('\'');
    }
    return translate_key(static_cast<signed char>(byte));
}

std::span<const TerminalKey> terminal_keys(TerminalInput& input, uint8_t byte) {
    const bool was_in_paste = input.scanner.in_paste;
    const ScanStep step = escape_scan(input.scanner, byte);
    if (input.scanner.in_paste && !was_in_paste) {
        input.lines = ScriptLines{};  // each paste starts its own line breaks
    }
    std::size_t count = 0;
    if (step.sequence_ended && !was_in_paste) {
        input.out[count++] = {TerminalKey::Kind::missing, 0};  // an editing or function key, Alt+key
    }
    if (!step.byte) {
        return {input.out.data(), count};
    }
    if (input.scanner.in_paste) {
        if (const auto code = translate_script_byte(input.lines, *step.byte)) {
            input.out[count++] = {TerminalKey::Kind::pasted, *code};
        }
        return {input.out.data(), count};
    }
    if (*step.byte == MONITOR_KEY) {
        input.out[count++] = {TerminalKey::Kind::monitor, 0};
    } else if (const auto code = translate_key(static_cast<signed char>(*step.byte))) {
        input.out[count++] = {TerminalKey::Kind::typed, *code};
    } else if (!is_utf8_continuation(*step.byte)) {
        input.out[count++] = {TerminalKey::Kind::missing, 0};
    }
    return {input.out.data(), count};
}

std::span<const TerminalKey> terminal_pause(TerminalInput& input) {
    const bool in_paste = input.scanner.in_paste;
    if (escape_pause(input.scanner).sequence_ended && !in_paste) {
        input.out[0] = {TerminalKey::Kind::missing, 0};  // a lone Escape
        return {input.out.data(), 1};
    }
    return {};
}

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
