#include "host/paste.h"

namespace {

constexpr std::array<uint8_t, PASTE_BRACKET_LENGTH> PASTE_START = {0x1B, '[', '2', '0', '0', '~'};
constexpr std::array<uint8_t, PASTE_BRACKET_LENGTH> PASTE_END = {0x1B, '[', '2', '0', '1', '~'};

// Whether the held bytes followed by `byte` begin `bracket`.
bool continues(const PasteScanner& scanner, uint8_t byte,
               const std::array<uint8_t, PASTE_BRACKET_LENGTH>& bracket) {
    for (std::size_t i = 0; i < scanner.held_count; ++i) {
        if (scanner.held[i] != bracket[i]) {
            return false;
        }
    }
    return bracket[scanner.held_count] == byte;
}

}  // namespace

std::span<const uint8_t> paste_scan(PasteScanner& scanner, uint8_t byte) {
    std::size_t count = 0;
    for (;;) {
        const bool starts = continues(scanner, byte, PASTE_START);
        const bool ends = continues(scanner, byte, PASTE_END);
        if (starts || ends) {
            scanner.held[scanner.held_count++] = byte;
            if (scanner.held_count == PASTE_BRACKET_LENGTH) {
                scanner.in_paste = starts;
                scanner.held_count = 0;
            }
            break;
        }
        if (scanner.held_count == 0) {
            scanner.out[count++] = byte;
            break;
        }
        // Not a bracket after all: the held bytes were keys. Look at `byte` afresh, as it may be
        // the Escape that begins a bracket.
        for (std::size_t i = 0; i < scanner.held_count; ++i) {
            scanner.out[count++] = scanner.held[i];
        }
        scanner.held_count = 0;
    }
    return {scanner.out.data(), count};
}

std::span<const uint8_t> paste_flush(PasteScanner& scanner) {
    const std::size_t count = scanner.held_count;
    for (std::size_t i = 0; i < count; ++i) {
        scanner.out[i] = scanner.held[i];
    }
    scanner.held_count = 0;
    return {scanner.out.data(), count};
}
