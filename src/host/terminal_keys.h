// A terminal's bytes as the machine's keys: the escape scanner (host/escape_scanner.h) drops
// whole escape sequences and tells pastes apart, then each plain byte is translated as typed
// (translate_key) or, inside a paste, as a script (translate_script_byte). The keyboard loop
// (host/keyboard.h) stores or waits with what comes out; the fuzz target feeds it directly.
//
//   TerminalInput input;
//   for each byte b:  for (TerminalKey key : terminal_keys(input, b)) ...
//   after a pause:    for (TerminalKey key : terminal_pause(input)) ...
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "bus/keyboard_port.h"
#include "host/escape_scanner.h"

// Ctrl-]: a key the machine does not have, so it can open the monitor without taking one of its keys.
inline constexpr uint8_t MONITOR_KEY = 0x1D;

struct TerminalKey {
    enum class Kind : uint8_t {
        typed,    // `code` was typed
        pasted,   // `code` came in a paste
        missing,  // a typed key the machine does not have (no code): ring the bell
        monitor,  // Ctrl-] typed (not pasted): open the monitor (host/monitor.h)
    };
    Kind kind;
    uint8_t code;
};

struct TerminalInput {
    EscapeScanner scanner;
    ScriptLines lines;                 // line breaks inside the current paste
    std::array<TerminalKey, 2> out{};  // what the last call gave
};

// The keys one byte gives (none, one, or an ended escape sequence and then the byte's own key).
std::span<const TerminalKey> terminal_keys(TerminalInput& input, uint8_t byte);

// The keys a pause gives: a held escape sequence ends (see escape_pause).
std::span<const TerminalKey> terminal_pause(TerminalInput& input);

