// Host keystrokes to the machine's key codes, and the loops that feed them to the key latch.
//
// Three ways keys arrive:
//   - typed at a terminal: each key is stored at once and replaces a key the program has not yet
//     taken, as on the real keyboard (terminal_keyboard_loop);
//   - pasted into a terminal, or read from a pipe or a file: each key waits until the program has
//     taken the one before, so that no key of a listing or a script is lost, and a line break
//     (LF, CR, or CR LF) counts as one Enter (terminal_keyboard_loop inside a paste,
//     scripted_keyboard_loop).
#pragma once

#include <cstdint>
#include <optional>

// The key code for one host character, taken as a signed char, or nothing for a key the machine
// does not have. Letters are lower case only (an upper-case letter gives nothing); Enter ($0D)
// gives the newline code $40; the apostrophe gives the double quote $22.
std::optional<uint8_t> translate_key(signed char c);

// Line breaks in a script or a paste: LF is Enter like CR, and the LF of a CR LF pair is dropped.
struct ScriptLines {
    bool after_carriage_return = false;
};

// The key code for one byte of a script or a paste: translate_key, except for a line feed.
std::optional<uint8_t> translate_script_byte(ScriptLines& lines, uint8_t byte);

// Waits (asleep on the latch) until the program has taken the waiting key. Returns false,
// without waiting further, if the processor has halted: then no one will ever take it.
bool keyboard_wait_until_key_taken();

// Standard input is a terminal: typed keys replace an unread one, pasted keys wait for the
// program. Runs until the process is ended from outside, also after the processor has halted.
[[noreturn]] void terminal_keyboard_loop();

// Standard input is a script: every key waits for the program. Returns when the input ends or
// the processor halts, whichever comes first.
void scripted_keyboard_loop();
