// Escape sequences from the terminal. Editing and function keys, Alt with a key, and the
// bracketed-paste marks all arrive as several bytes that begin with ESC; the machine has none of
// these keys, so each whole sequence is recognised and dropped rather than typing its digits and
// letters one by one. The scanner takes the terminal's bytes one at a time:
//
//   EscapeScanner scanner;
//   for each byte b:  ScanStep step = escape_scan(scanner, b);
//                     if (step.sequence_ended) ... a key the machine does not have
//                     if (step.byte)           ... a plain byte, pasted if scanner.in_paste
//   after a pause:    escape_pause(scanner)  (a lone Escape, or a sequence cut short, ends)
//
// What it knows, after ESC:
//   [ parameters (0-9 : ; < = > ?) intermediates (space to /) final (@ to ~)   CSI: arrows, Insert,
//       Delete, Home, End, PgUp, PgDn, F5-F12, with Shift/Ctrl/Alt; ESC [ 2 0 0 ~ and ESC [ 2 0 1 ~
//       open and close a paste and are not keys; ESC [ [ x is a Linux console F1-F5
//   O parameters final                                                          SS3: F1-F4, keypad
//   any other byte from space up (UTF-8 lead bytes too)                         Alt with that key
// A control byte (Enter, Ctrl-], another ESC, ...) where a sequence cannot go ends the sequence
// as it stands and is then taken afresh, so no key that follows a cut-short sequence is lost.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

struct EscapeScanner {
    enum class State : uint8_t { ground, escape, csi, final_only };
    State state = State::ground;
    std::array<uint8_t, 4> parameters{};  // a CSI's first parameter bytes, to tell the paste marks
    uint8_t parameter_count = 0;          // stops counting at parameters.size() + 1
    bool intermediates = false;           // the CSI had intermediate bytes: not a paste mark
    bool in_paste = false;                // between the opening and the closing paste mark
};

// What one byte (or a pause) comes to. Both may be set: a sequence ended by a control byte, then
// that byte.
struct ScanStep {
    bool sequence_ended = false;  // a whole escape sequence, or a lone Escape, ended here
    std::optional<uint8_t> byte;  // a plain byte, to be translated as a key
};

ScanStep escape_scan(EscapeScanner& scanner, uint8_t byte);

// No byte has come for a while: whatever sequence is held ends (no terminal sends one sequence
// in pieces that far apart, so it was a lone Escape typed by hand, or a sequence cut short).
ScanStep escape_pause(EscapeScanner& scanner);

// True while the scanner is inside a sequence, so that the caller knows to look for a pause.
inline bool escape_scan_holding(const EscapeScanner& scanner) {
    return scanner.state != EscapeScanner::State::ground;
}
