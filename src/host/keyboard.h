// The keyboard loops: host keystrokes (host/terminal_keys.h) or a script's bytes, translated to
// the machine's key codes (bus/keyboard_port.h) and stored in the key latch.
//
// Three ways keys arrive:
//   - typed at a terminal: a key waits a little (TYPED_KEY_WAIT) for the program to take the one
//     before it and only then replaces it. A program that reads keys gets every key however they
//     bunch up on the way (a burst from tmux or ssh, a paste without paste marks, a keyboard loop
//     starved of its core); a program busy elsewhere still finds the newest key, as on the real
//     keyboard. A key the machine does not have rings the terminal's bell (terminal_keyboard_loop);
//   - pasted into a terminal, or read from a pipe or a file: each key waits until the program has
//     taken the one before, so that no key of a listing or a script is lost; a line break (LF, CR,
//     or CR LF) counts as one Enter, and a capital letter or `"` types what shows it on the screen
//     (terminal_keyboard_loop inside a paste, scripted_keyboard_loop).
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

// How long a typed key waits for the program to take the key before it. A program that reads
// keys takes one within microseconds of its arrival, and within a few scheduler periods (some
// 4 to 24 ms each) on a host whose cores are all busy; keys typed by hand, even auto-repeated at
// 30 a second, come further apart than this, so a program that is busy elsewhere still finds the
// newest key in the latch almost as soon as it was typed.
inline constexpr std::chrono::milliseconds TYPED_KEY_WAIT{50};

// Waits (asleep on the latch) until the program has taken the waiting key, or for at most `limit`.
// Returns false, without waiting further, if the processor has halted: then no one will ever
// take it.
bool keyboard_wait_until_key_taken(std::chrono::microseconds limit = std::chrono::microseconds::max());

// The monitor (host/monitor.h) on the terminal, then the keys its `key` command left, typed as
// a paste is: each waits until the program has taken the one before.
void keyboard_open_monitor();

// Standard input is a terminal: typed keys wait a little for the program, pasted keys wait for
// it. Returns when the terminal has gone (the end of its input, or EIO); runs on after the
// processor has halted until then, or until the process is ended from outside.
void terminal_keyboard_loop();

// Standard input is a script: every key waits for the program. Returns when the input ends or
// the processor halts, whichever comes first.
void scripted_keyboard_loop();

// Types `keys` as a script (the command line's --keys): every key waits for the program to take
// the one before. Returns false, leaving the rest, once the processor has halted.
bool keyboard_type_script(std::string_view keys);
