// The keyboard side of the I/O port: the key latch, what the processor and the keyboard loop do
// with it, and which host key becomes which key code.
//
//   keyboard_port_store(code)        the keyboard loop types a key (replacing an unread one)
//   keyboard_port_key_waiting()      a typed key has not yet been taken
//   keyboard_port_take()             the processor's read of the port (bus_read decodes to it)
//   translate_key(c)                 a typed host character to its key code, if the machine has it
//   translate_script_byte(lines, b)  a byte of a script or a paste to its key code
//
// The latch holds one key: a key stored before the program took the previous one replaces it.
// Waiting on the latch needs the OS, which the machine does not touch: the host sleeps on its
// own (host/latch_wait.h) and installs `key_latch_changed`, the machine's one hook, to hear of
// every change (a key stored, a key taken).
#pragma once

#include <cstdint>
#include <optional>

// Stores a key code in the latch, replacing an unread key, and tells the hook. The keyboard
// loop's only way in.
void keyboard_port_store(uint8_t code);

// True while a stored key has not yet been taken by the program.
bool keyboard_port_key_waiting();

// The read of the port: the waiting key, or NO_KEY, leaving NO_KEY in one atomic exchange, so a
// key stored at this moment is either returned now or left for the next read, never lost. A
// key taken is told to the hook.
uint8_t keyboard_port_take();

// Called after every change of the latch (a store, a take), on the thread that made it; null:
// nobody listens. Set once, before the processor thread starts.
using KeyLatchChanged = void (*)();
extern KeyLatchChanged key_latch_changed;

// The key code for one host character, taken as a signed char, or nothing for a key the machine
// does not have. Letters are lower case only (an upper-case letter gives nothing); Enter ($0D)
// gives the newline code $40; the apostrophe gives the double quote $22.
std::optional<uint8_t> translate_key(signed char c);

// Line breaks in a script or a paste: LF is Enter like CR, and the LF of a CR LF pair is dropped.
struct ScriptLines {
    bool after_carriage_return = false;
};

// The key code for one byte of a script or a paste: translate_key, except that a line feed is a
// line break and that what the screen shows types itself: a capital letter types its letter's
// key, `"` the apostrophe's key (the machine's double quote).
std::optional<uint8_t> translate_script_byte(ScriptLines& lines, uint8_t byte);
