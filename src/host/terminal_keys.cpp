#include "host/terminal_keys.h"

namespace {

// A UTF-8 character is one key however many bytes it has: only its first byte rings the bell.
bool is_utf8_continuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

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
