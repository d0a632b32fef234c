#include "bus/display.h"

#include "core/machine_state.h"
#include "core/output.h"

void screen_write(uint16_t position, uint8_t value) { machine.screen_memory[position] = value; }

void display_write(uint8_t value) {
    const bool newline = (value & 0x40) != 0;
    if (newline) {
        const unsigned row = machine.cursor / SCREEN_COLUMNS;
        machine.cursor = row == SCREEN_ROWS - 1 ? 0 : static_cast<uint16_t>((row + 1) * SCREEN_COLUMNS);
        output_write(OutputStream::display_echo, "\r\n", 2);
        return;
    }
    screen_write(machine.cursor, value);  // the whole byte, bit 7 included
    machine.cursor = static_cast<uint16_t>((machine.cursor + 1) % SCREEN_SIZE);
    // Codes 0x80-0xBF lie outside the 64 glyphs: they show as the glyph of their low six bits.
    const char glyph = charset[value & 0x3F];
    output_write(OutputStream::display_echo, &glyph, 1);
}
