#include "host/keyboard.h"

#include <unistd.h>

#include "bus/keyboard_port.h"
#include "host/console.h"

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

void keyboard_loop() {
    console_open();
    for (;;) {
        const int byte = console_getch();
        if (byte < 0) {
            // No more keys will come; the process still runs until it is ended from outside.
            for (;;) {
                pause();
            }
        }
        if (const auto code = translate_key(static_cast<signed char>(byte))) {
            keyboard_port_store(*code);
        }
    }
}
