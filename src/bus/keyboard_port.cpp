#include "bus/keyboard_port.h"

#include "core/machine_state.h"

KeyLatchChanged key_latch_changed = nullptr;

namespace {

void notify_latch_change() {
    if (key_latch_changed != nullptr) {
        key_latch_changed();
    }
}

}  // namespace

void keyboard_port_store(uint8_t code) {
    machine.key_latch.store(code);
    notify_latch_change();
}

bool keyboard_port_key_waiting() { return machine.key_latch.load() != NO_KEY; }

uint8_t keyboard_port_take() {
    const uint8_t key = machine.key_latch.exchange(NO_KEY);
    if (key != NO_KEY) {
        notify_latch_change();  // a keyboard loop may wait for this take
    }
    return key;
}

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
