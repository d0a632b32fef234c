// The display device behind the I/O port's write side: 40 x 24 character codes and a cursor,
// echoed to the console as they arrive. Bit 6 alone sorts a code: clear, a character (stored and
// echoed as its `charset` glyph); set, a newline (cursor to the next row, "\r\n" echoed).
// The screen never scrolls: past position 959, or on a newline in row 23, the cursor returns to 0
// and the old contents are overwritten. Only printable ASCII and "\r\n" ever reach the console.
#pragma once

#include <array>
#include <cstdint>

// Console glyph of each character code: 0x00-0x1F are '@'..'_', 0x20-0x3F are ' '..'?'.
inline constexpr std::array<char, 64> charset = [] {
    std::array<char, 64> glyphs{};
    for (int code = 0; code < 64; ++code) {
        glyphs[static_cast<std::size_t>(code)] = static_cast<char>(code < 0x20 ? code + 0x40 : code);
    }
    return glyphs;
}();

void display_write(uint8_t value);
void screen_write(uint16_t position, uint8_t value);
