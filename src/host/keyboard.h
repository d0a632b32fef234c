// Host keystrokes to the machine's key codes, and the loop that feeds them to the key latch.
#pragma once

#include <cstdint>
#include <optional>

// The key code for one host character, taken as a signed char, or nothing for a key the machine
// does not have. Letters are lower case only (an upper-case letter gives nothing); Enter ($0D)
// gives the newline code $40; the apostrophe gives the double quote $22.
std::optional<uint8_t> translate_key(signed char c);

// Reads keys forever and stores each translated one in key_latch, replacing an unread key.
[[noreturn]] void keyboard_loop();
