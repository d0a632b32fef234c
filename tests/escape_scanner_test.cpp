// The terminal side of the keyboard, byte by byte: which escape sequences the scanner recognises
// and drops, which bytes it lets through and whether they count as pasted, which keys they become
// (typed, pasted, or the bell), and how line breaks of a script or a paste fold into Enter keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/escape_scanner.h"
#include "bus/keyboard_port.h"
#include "host/terminal_keys.h"

namespace {

// What the scanner makes of `input`: "#" for each whole sequence dropped, each plain byte as
// itself, with "+" before a byte let through inside a paste; `|` in the input is a pause.
std::string scan(const std::string& input) {
    EscapeScanner scanner;
    std::string through;
    auto take = [&](const ScanStep& step) {
        through += step.sequence_ended ? "#" : "";
        if (step.byte) {
            through += scanner.in_paste ? "+" : "";
            through += static_cast<char>(*step.byte);
        }
    };
    for (const char byte : input) {
        take(byte == '|' ? escape_pause(scanner) : escape_scan(scanner, static_cast<uint8_t>(byte)));
    }
    return through;
}

TEST(EscapeScanner, DropsWholeSequencesSwallowsPasteMarksAndLetsOtherBytesThrough) {
    const struct {
        const char* input;  // '|' = a pause
        const char* through;
    } cases[] = {
        {"ab 1\r\x1d\x7f", "ab 1\r\x1d\x7f"},         // Ctrl-] and other control bytes pass
        {"\x1b[2~\x1b[3~\x1b[5~\x1b[15~\x1b[24~", "#####"},  // Insert, Delete, PgUp, F5, F12
        {"\x1b[A\x1b[1;5A\x1b[1;2D\x1b[H\x1b[F", "#####"},  // arrows, with Ctrl, Shift; Home, End
        {"\x1bOP\x1bOS\x1bO5P\x1b[[A\x1b[[E", "#####"},   // SS3 F1-F4, with a modifier; console F1-F5
        {"\x1b[?1;2c\x1b[1 q\x1b[0$~", "###"},           // private parameters, intermediates
        {"\x1bx\x1b" "1\x1b.\x1b\x7f", "####"},               // Alt with a key
        {"\x1b\xc3\xa9", "#\xa9"},                         // Alt with a UTF-8 key: its lead byte
        {"\x1b|a", "#a"},                                  // a lone Escape: ends at a pause
        {"\x1b\x1b[A", "##"},                              // Escape, then a sequence
        {"\x1b\r", "#\r"},                                 // a control byte ends a lone Escape...
        {"\x1b[2\r5", "#\r5"},                             // ...or a sequence cut short
        {"\x1b[2\x1b[3~", "##"},
        {"\x1b[20|0~", "#0~"},                             // a pause ends a held sequence
        {"\x1b[200~xy\x1b[201~z", "+x+yz"},
        {"\x1b[200~\x1b[200~x\x1b[201~\x1b[201~y", "+xy"},  // repeated marks change nothing
        {"\x1b[200~a\x1b[3~b\x1b[201~", "+a#+b"},          // sequences inside a paste: dropped too
        {"\x1b[2001~x\x1b[20~y\x1b[200$~z", "#x#y#z"},    // near misses of a paste mark are keys
        {"\x1b[00200~x", "#x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
        EXPECT_EQ(scan(c.input), c.through);
    }
}

// The keys a terminal's bytes give: typed keys as the character that types them, "+" before a
// pasted one, "!" for the bell (a typed key the machine does not have), "M" for the monitor's
// key; `|` is a pause.
std::string keys(const std::string& input) {
    TerminalInput terminal;
    std::string got;
    auto take = [&](std::span<const TerminalKey> keys) {
        for (const TerminalKey& key : keys) {
            if (key.kind == TerminalKey::Kind::missing || key.kind == TerminalKey::Kind::monitor) {
                got += key.kind == TerminalKey::Kind::missing ? "!" : "M";
                continue;
            }
            got += key.kind == TerminalKey::Kind::pasted ? "+" : "";
            got += key.code == 0x40 ? '\n' : key.code <= 0x1A ? static_cast<char>('a' + key.code - 1)
                                                              : static_cast<char>(key.code);
        }
    };
    for (const char byte : input) {
        take(byte == '|' ? terminal_pause(terminal) : terminal_keys(terminal, static_cast<uint8_t>(byte)));
    }
    return got;
}

TEST(TerminalKeys, TypedKeysKeepTheMachinesTablePastesTypeWhatTheScreenShowsMissingKeysRing) {
    const struct {
        const char* input;  // '|' = a pause
        const char* got;
    } cases[] = {
        {"print 'x'\r", "print \"x\"\n"},
        {"LIST 10", "!!!! 10"},                      // Caps Lock on: a bell for each capital
        {"(:;\"\t\n", "!!!!!!"},                     // no such keys
        {"a\x1d" "b\x1b\x1d", "aMb!M"},               // Ctrl-] opens the monitor, also after an Escape
        {"\x1b[200~a\x1d\x1b[201~", "+a"},             // but not from a paste
        {"\xc3\xa9\xe2\x82\xac", "!!"},              // one bell for each UTF-8 character
        {"\x1b[3~\x1b[2~1", "!!1"},                  // Delete and Insert: a bell, no digit
        {"\x1b|\x1bx", "!!"},                        // Escape, Alt+x
        {"\x1b[200~10 PRINT \"A\";(\r\n\x1b[201~", "+1+0+ +p+r+i+n+t+ +\"+a+\"+\n"},
        {"\x1b[200~a\r\x1b[201~\n\x1b[200~\nb\x1b[201~", "+a+\n!+\n+b"},  // each paste's own breaks
        {"\x1b[200~\x1b[3~\x1b|\x1b[201~", ""},      // no bell for what was pasted
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
        EXPECT_EQ(keys(c.input), c.got);
    }
}

TEST(ScriptLines, EachLineBreakIsOneEnterAndOtherBytesTypeWhatTheScreenShows) {
    const struct {
        const char* bytes;
        std::vector<uint8_t> keys;
    } cases[] = {
        {"\r\n", {0x40}},
        {"\n\r", {0x40, 0x40}},
        {"\r\r\n", {0x40, 0x40}},
        {"\n\n", {0x40, 0x40}},
        {"a\nb", {0x01, 0x40, 0x02}},
        {"\r.\n", {0x40, 0x2E, 0x40}},  // a byte between CR and LF: two line breaks
        {"AZaz", {0x01, 0x1A, 0x01, 0x1A}},  // capitals type their letter's key
        {"'\"", {0x22, 0x22}},               // the quote shows as " and types back as "
        {"@[`{(:;?\t\x7f\x1b", {}},         // no key: neighbours of the letters and the rest
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        ScriptLines lines;
        std::vector<uint8_t> keys;
        for (const char* byte = c.bytes; *byte != '\0'; ++byte) {
            if (const auto code = translate_script_byte(lines, static_cast<uint8_t>(*byte))) {
                keys.push_back(*code);
            }
        }
        EXPECT_EQ(keys, c.keys);
    }
}

}  // namespace
