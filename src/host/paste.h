// Bracketed paste: with the mode on, a terminal sends ESC [ 2 0 0 ~ before pasted text and
// ESC [ 2 0 1 ~ after it. The scanner takes the terminal's bytes one at a time, keeps back any
// that may begin a bracket, swallows the brackets and tells whether the keys it lets through
// were pasted.
//
//   PasteScanner scanner;
//   for each byte b:  for (uint8_t key : paste_scan(scanner, b)) deliver(key, scanner.in_paste);
//   after a pause:    for (uint8_t key : paste_flush(scanner))   deliver(key, scanner.in_paste);
//
// Bytes kept back that turn out not to be a bracket (an Escape key, a function key such as
// ESC [ 2 0 ~) are let through unchanged, in order, each to be translated by itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr std::size_t PASTE_BRACKET_LENGTH = 6;  // ESC [ 2 0 0 ~

struct PasteScanner {
    std::array<uint8_t, PASTE_BRACKET_LENGTH> held{};  // a beginning of a bracket, so far
    std::size_t held_count = 0;
    bool in_paste = false;                               // between the opening and closing bracket
    std::array<uint8_t, PASTE_BRACKET_LENGTH + 1> out{}; // what the last call let through
};

// Takes one byte; returns the keys it lets through (none, the byte itself, or held bytes).
std::span<const uint8_t> paste_scan(PasteScanner& scanner, uint8_t byte);

// Lets the held bytes through: no bracket arrives in pieces that far apart.
std::span<const uint8_t> paste_flush(PasteScanner& scanner);

inline bool paste_scan_holding(const PasteScanner& scanner) { return scanner.held_count != 0; }
