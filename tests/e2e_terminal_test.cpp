// The built emulator on a pseudo-terminal, as a person uses it: typed keys show translated and
// nothing else, a paste arrives whole, Ctrl-C ends the process and the terminal is left as it
// was found.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "e2e_process.h"

namespace {

constexpr const char* PASTE_MODE_ON = "\x1b[?2004h";
constexpr const char* PASTE_MODE_OFF = "\x1b[?2004l";

// What the screen shows, without the carriage returns that the terminal's own output processing
// adds before each line feed.
std::string without_returns(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Reads the screen until it ends with `expected`, and returns all of it (without returns).
std::string read_screen_until(const e2e::Process& process, const std::string& expected) {
    return without_returns(e2e::read_until(process.out, [&](const std::string& text) {
        return ends_with(without_returns(text), expected);
    }));
}

class Terminal : public ::testing::Test {
protected:
    void start(const char* image, bool job_control = false) {
        folder.put_image(e2e::read_image(image));
        process = e2e::start_on_terminal(folder, job_control);
        // Nothing may be typed before the emulator has set the terminal up: the kernel would
        // still echo it and hold it back for a whole line.
        ASSERT_EQ(e2e::read_until(process.out, [](const std::string& t) { return ends_with(t, PASTE_MODE_ON); }),
                  PASTE_MODE_ON);
    }

    // Ctrl-C ends the process by its signal, and the terminal's settings are back.
    void end_with_ctrl_c() {
        ASSERT_TRUE(process.send("\x03"));
        const auto status = process.wait_for_end();
        ASSERT_TRUE(status);
        // Under job control the shell ends with the emulator's signal as 128 + its number.
        EXPECT_TRUE((WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT) ||
                    e2e::exited_with(status, 128 + SIGINT));
        // The test holds the terminal open, so its screen never ends: read up to the last words.
        EXPECT_TRUE(ends_with(e2e::read_until(process.out, [](const std::string& t) { return ends_with(t, PASTE_MODE_OFF); }),
                              PASTE_MODE_OFF));
        EXPECT_EQ(e2e::terminal_settings(process.terminal_name), process.settings_at_start);
    }

    e2e::WorkFolder folder;
    e2e::Process process;
};

TEST_F(Terminal, TypedKeysShowTranslatedWithoutEchoAndTheProcessOutlivesTheHalt) {
    ASSERT_NO_FATAL_FAILURE(start("key_echo"));
    // One key at a time, each only after the last one has shown: typed keys replace unread ones.
    const struct {
        const char* typed;
        const char* shown;
    } keys[] = {
        {"a", "A"},
        {"A\"z", "Z"},   // upper case and the double quote are not on the machine; no echo either
        {"\r", "\n"},    // Enter
        {"'", "\""},      // the apostrophe types a double quote
        {".", ".End $000E\n"},
    };
    for (const auto& key : keys) {
        SCOPED_TRACE(key.typed);
        ASSERT_TRUE(process.send(key.typed));
        EXPECT_EQ(read_screen_until(process, key.shown), key.shown);
    }
    // The machine has halted; the process keeps running, and keys still go nowhere harmlessly.
    ASSERT_TRUE(process.send("more keys"));
    EXPECT_FALSE(process.wait_for_end(std::chrono::milliseconds(300)));
    end_with_ctrl_c();
}

TEST_F(Terminal, PasteArrivesWholeWithoutItsBracketsAndEscapesStayKeys) {
    ASSERT_NO_FATAL_FAILURE(start("key_echo_forever"));
    std::string pasted;
    std::string shown;
    for (int line = 100; line < 130; ++line) {
        const std::string number = std::to_string(line);
        pasted += number + " print 'x' \r";  // terminals send a pasted line break as CR
        shown += number + " PRINT \"X\" \n";
    }
    pasted += "lf\ncrlf\r\nend";
    shown += "LF\nCRLF\nEND";
    ASSERT_GT(pasted.size(), 400u);

    // One write: the whole paste reaches the emulator long before the program takes its keys.
    ASSERT_TRUE(process.send("\x1b[200~" + pasted + "\x1b[201~"));
    EXPECT_EQ(read_screen_until(process, shown), shown);

    // After the paste, keys are typed keys again, and byte sequences that begin like a bracket
    // give what their bytes give one by one: the Insert key ESC [ 2 ~ gives "2", and an Escape,
    // "[" and "2" typed by hand give "2" after a pause, with nothing more typed.
    for (const char* typed : {"\x1b[2~", "\x1b[2"}) {
        SCOPED_TRACE(typed + 1);
        ASSERT_TRUE(process.send(typed));
        EXPECT_EQ(read_screen_until(process, "2"), "2");
    }
    end_with_ctrl_c();
}

TEST_F(Terminal, CtrlZGivesTheShellItsTerminalBackAndContinuingSetsItUpAgain) {
    ASSERT_NO_FATAL_FAILURE(start("key_echo_forever", true));
    ASSERT_TRUE(process.send("a"));
    EXPECT_EQ(read_screen_until(process, "A"), "A");

    ASSERT_TRUE(process.send("\x1a"));  // Ctrl-Z
    EXPECT_EQ(read_screen_until(process, PASTE_MODE_OFF), PASTE_MODE_OFF);
    char report = 0;
    ASSERT_EQ(read(process.jobs, &report, 1), 1);
    EXPECT_EQ(report, 'S');
    EXPECT_EQ(e2e::terminal_settings(process.terminal_name), process.settings_at_start);

    ASSERT_EQ(write(process.jobs, "c", 1), 1);  // fg
    EXPECT_EQ(read_screen_until(process, PASTE_MODE_ON), PASTE_MODE_ON);
    ASSERT_TRUE(process.send("b"));  // shown at once and only once: no line wait, no echo
    EXPECT_EQ(read_screen_until(process, "B"), "B");
    end_with_ctrl_c();
}

}  // namespace
