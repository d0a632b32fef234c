// The terminal side of the keyboard, byte by byte: which bytes the paste scanner lets through and
// whether they count as pasted, and how line breaks of a script or a paste fold into Enter keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/keyboard.h"
#include "host/paste.h"

namespace {

// What the scanner lets through for `input`, with "+" before each pasted byte; `pause` marks
// where the bytes stop coming for a while (the keyboard loop then flushes the scanner).
std::string scan(const std::string& input) {
    PasteScanner scanner;
    std::string through;
    auto take = [&](std::span<const uint8_t> keys) {
        for (const uint8_t key : keys) {
            through += scanner.in_paste ? "+" : "";
            through += static_cast<char>(key);
        }
    };
    for (const char byte : input) {
        if (byte == '|') {
            take(paste_flush(scanner));
        } else {
            take(paste_scan(scanner, static_cast<uint8_t>(byte)));
        }
    }
    return through;
}

TEST(PasteScanner, SwallowsBracketsMarksPastedBytesAndLetsEverythingElseThrough) {
    const struct {
        const char* input;  // '|' = a pause
        const char* through;
    } cases[] = {
        {"ab", "ab"},
        {"\x1b[200~xy\x1b[201~z", "+x+yz"},
        {"\x1b[200~\x1b[200~x\x1b[201~\x1b[201~y", "+xy"},   // repeated brackets change nothing
        {"\x1b\x1b[200~a", "\x1b+a"},                      // an Escape just before a bracket
        {"\x1b[2~", "\x1b[2~"},                            // a key that begins like a bracket
        {"\x1b[200x", "\x1b[200x"},
        {"\x1b[20\x1b[200~q", "\x1b[20+q"},                // a bracket right after a false start
        {"\x1b[20|0~", "\x1b[200~"},                       // a pause ends a held beginning
        {"\x1b[200~a\x1b[2|01~", "+a+\x1b+[+2+0+1+~"},    // also inside a paste
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(scan(c.input), c.through);
    }
}

TEST(ScriptLines, EachLineBreakIsOneEnterAndOtherBytesTranslateAsTyped) {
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
        {"A'\"\t\x7f", {0x22}},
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
