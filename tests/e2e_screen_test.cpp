// --screen through a real pseudo-terminal: what the terminal shows is rebuilt by a small VT
// interpreter (the few sequences a terminal honours for cursor addressing, clearing and the
// alternate screen) and compared with the machine's screen rules.
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <algorithm>

#include <string>
#include <vector>

#include "e2e_process.h"

namespace {

constexpr const char* PASTE_MODE_ON = "\x1b[?2004h";
constexpr const char* PASTE_MODE_OFF = "\x1b[?2004l";

// A terminal of `columns` x `rows` with a main and an alternate screen. Printing past the last
// column wraps; a line feed on the last row scrolls. Unknown sequences are skipped.
class VirtualTerminal {
public:
    VirtualTerminal(std::size_t columns, std::size_t rows)
        : columns_(columns), rows_(rows), main_(rows, std::string(columns, ' ')), alternate_(main_) {}

    void feed(const std::string& more) {
        const std::string bytes = pending_ + more;
        pending_.clear();
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
                std::size_t end = i + 2;
                while (end < bytes.size() && !(bytes[end] >= '@' && bytes[end] <= '~')) {
                    ++end;
                }
                if (end == bytes.size()) {
                    pending_ = bytes.substr(i);  // cut off: the rest comes with the next read
                    return;
                }
                control(bytes.substr(i + 2, end - i - 2), bytes[end]);
                i = end;
            } else if (c == '\r') {
                column_ = 0;
            } else if (c == '\n') {
                line_feed();
            } else if (c >= ' ' && c <= '~') {
                if (column_ == columns_) {
                    column_ = 0;
                    line_feed();
                }
                screen()[row_][column_++] = c;
            }
        }
    }

    const std::vector<std::string>& lines() const { return alternate_on_ ? alternate_ : main_; }
    bool alternate_on() const { return alternate_on_; }
    std::size_t row() const { return row_; }
    std::size_t column() const { return column_; }

private:
    std::vector<std::string>& screen() { return alternate_on_ ? alternate_ : main_; }

    void line_feed() {
        if (row_ + 1 < rows_) {
            ++row_;
            return;
        }
        screen().erase(screen().begin());
        screen().push_back(std::string(columns_, ' '));
    }

    void control(const std::string& parameters, char final) {
        if (final == 'H') {
            std::size_t row = 1, column = 1;
            std::sscanf(parameters.c_str(), "%zu;%zu", &row, &column);
            row_ = std::min(row, rows_) - 1;
            column_ = std::min(column, columns_) - 1;
        } else if (final == 'J' && parameters == "2") {
            for (std::string& line : screen()) {
                line.assign(columns_, ' ');
            }
        } else if ((final == 'h' || final == 'l') && parameters == "?1049") {
            alternate_on_ = final == 'h';
            if (alternate_on_) {  // xterm's 1049: save the cursor, clear the alternate screen
                alternate_.assign(rows_, std::string(columns_, ' '));
                saved_row_ = row_;
                saved_column_ = column_;
            } else {
                row_ = saved_row_;
                column_ = saved_column_;
            }
        }
    }

    std::size_t columns_, rows_;
    std::vector<std::string> main_, alternate_;
    std::string pending_;
    bool alternate_on_ = false;
    std::size_t row_ = 0, column_ = 0, saved_row_ = 0, saved_column_ = 0;
};

// What the terminal received with the escape sequences taken out: the glyphs drawn.
std::string glyphs(const std::string& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\x1b') {
            while (i < bytes.size() && !(bytes[i] >= '@' && bytes[i] <= '~' && bytes[i] != '[')) {
                ++i;
            }
        } else if (bytes[i] >= ' ' && bytes[i] <= '~') {
            text += bytes[i];
        }
    }
    return text;
}

class ScreenView : public ::testing::Test {
protected:
    void start(const char* image, std::vector<std::string> args, unsigned short columns = 80,
               unsigned short rows = 30, bool job_control = false) {
        folder.put_image(e2e::read_image(image));
        e2e::TerminalOptions options;
        options.job_control = job_control;
        options.args = std::move(args);
        options.columns = columns;
        options.rows = rows;
        process = e2e::start_on_terminal(folder, options);
        terminal.emplace(columns, rows);
        read_until_text(PASTE_MODE_ON);
        ASSERT_NE(received.find(PASTE_MODE_ON), std::string::npos) << received;
    }

    // Reads until `done()` holds; every byte read goes to `received` and to the interpreter.
    template <typename Done>
    void read_until(Done done) {
        const std::string before = received;
        std::size_t fed = 0;
        e2e::read_until(process.out, [&](const std::string& text) {
            terminal->feed(text.substr(fed));
            fed = text.size();
            received = before + text;
            return done();
        });
    }

    // Reads until `text` arrives (after what was read so far).
    void read_until_text(const std::string& text) {
        const std::size_t from = received.size();
        read_until([&] { return received.find(text, from) != std::string::npos; });
    }

    // Reads until `shown(lines)` holds for what the interpreted terminal shows.
    template <typename Shown>
    void read_until_shown(Shown shown) {
        read_until([&] { return shown(terminal->lines()); });
    }

    std::string screen_row(std::size_t row) const { return terminal->lines()[row].substr(0, 40); }

    e2e::WorkFolder folder;
    e2e::Process process;
    std::optional<VirtualTerminal> terminal;
    std::string received;  // what read_until has read, from the start
};

TEST_F(ScreenView, ThirtyLinesWrapToTheTopRowAsOnTheMachineAndCtrlCGivesTheTerminalBack) {
    ASSERT_NO_FATAL_FAILURE(start("thirty_lines", {"--screen"}));
    read_until_shown([](const std::vector<std::string>& lines) { return lines[2].find("End $") != std::string::npos; });
    ASSERT_TRUE(terminal->alternate_on());
    // The screen never scrolls: line 25 went to row 0 over line 1, line 30 to row 5; rows 6 to 23
    // still hold lines 7 to 24. After the last newline the cursor stands on row 6.
    for (std::size_t row = 0; row < 24; ++row) {
        const std::size_t line = row < 6 ? row + 25 : row + 1;
        char expected[41];
        std::snprintf(expected, sizeof expected, "LINE %02zu%33s", line, "");
        EXPECT_EQ(screen_row(row), expected) << "row " << row;
        EXPECT_EQ(terminal->lines()[row][40], '|') << "row " << row;
    }
    EXPECT_EQ(terminal->lines()[0].substr(42, 6), "TAVI-3");
    EXPECT_EQ(terminal->lines()[2].substr(42, 9), "End $003B");
    EXPECT_EQ(terminal->row(), 6u);
    EXPECT_EQ(terminal->column(), 0u);
    for (std::size_t row = 24; row < 30; ++row) {
        EXPECT_EQ(terminal->lines()[row], std::string(80, ' ')) << "row " << row;
    }

    // The halt does not end a terminal session; Ctrl-C does, and leaves the main screen as it
    // was, with the end line on it, and the terminal's settings as they were.
    EXPECT_FALSE(process.wait_for_end(std::chrono::milliseconds(200)));
    ASSERT_TRUE(process.send("\x03"));
    const auto status = process.wait_for_end();
    EXPECT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT);
    read_until_text(PASTE_MODE_OFF);
    EXPECT_FALSE(terminal->alternate_on());
    EXPECT_EQ(terminal->lines()[0].substr(0, 10), "End $003B ");
    EXPECT_EQ(e2e::terminal_settings(process.terminal_name), process.settings_at_start);
}

TEST_F(ScreenView, AKeyRedrawsOnlyTheCellItChanged) {
    ASSERT_NO_FATAL_FAILURE(start("key_echo", {"--screen"}));
    read_until_shown([](const std::vector<std::string>& lines) { return lines[0].find("TAVI-3") != std::string::npos; });
    std::string previous;
    for (const auto& [typed, shown] : {std::pair{"a", "A"}, std::pair{"b", "B"}, std::pair{"\r", ""},
                                       std::pair{"c", "C"}}) {
        SCOPED_TRACE(typed);
        ASSERT_TRUE(process.send(typed));
        // The key's frame draws its one glyph and moves the cursor; nothing else is drawn again.
        const std::size_t mark = received.size();
        read_until_text("\x1b[?25h");
        EXPECT_EQ(glyphs(received.substr(mark)), shown);
    }
    EXPECT_EQ(screen_row(0), "AB" + std::string(38, ' '));
    EXPECT_EQ(screen_row(1), "C" + std::string(39, ' '));
    EXPECT_EQ(terminal->row(), 1u);
    EXPECT_EQ(terminal->column(), 1u);
    ASSERT_TRUE(process.send("\x03"));
    EXPECT_TRUE(process.wait_for_end());
    read_until_text(PASTE_MODE_OFF);
    EXPECT_FALSE(terminal->alternate_on());
}

TEST_F(ScreenView, ANewTerminalSizeDrawsTheScreenWhole) {
    ASSERT_NO_FATAL_FAILURE(start("key_echo", {"--screen"}));
    ASSERT_TRUE(process.send("a"));
    read_until_shown([](const std::vector<std::string>& lines) { return lines[0].starts_with("A "); });
    const winsize larger{40, 100, 0, 0};
    ASSERT_EQ(ioctl(process.terminal, TIOCSWINSZ, &larger), 0);  // the kernel sends SIGWINCH
    const std::size_t mark = received.size();
    read_until([&] {
        const std::size_t name = received.find("TAVI-3", mark);
        return name != std::string::npos && received.find("\x1b[?25h", name) != std::string::npos;
    });
    const std::string frame = glyphs(received.substr(mark));
    EXPECT_NE(frame.find("A"), std::string::npos) << frame;
    EXPECT_EQ(std::count(frame.begin(), frame.end(), '|'), 24) << frame;
    EXPECT_EQ(screen_row(0), "A" + std::string(39, ' '));
    ASSERT_TRUE(process.send("\x03"));
    EXPECT_TRUE(process.wait_for_end());
}

TEST_F(ScreenView, TooSmallATerminalSaysSoAndShowsTheEcho) {
    ASSERT_NO_FATAL_FAILURE(start("key_echo", {"--screen"}, 50, 24));
    ASSERT_TRUE(process.send("ab"));
    read_until_text("B");
    const std::string& shown = received;
    EXPECT_NE(shown.find("tavi3: --screen needs a terminal of at least 51 x 24, this one is 50 x 24; showing the "
                         "echo instead\r\n"),
              std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("\x1b[?1049h"), std::string::npos);
    EXPECT_FALSE(terminal->alternate_on());
    ASSERT_TRUE(process.send("\x03"));
    EXPECT_TRUE(process.wait_for_end());
}

TEST_F(ScreenView, CtrlZLeavesTheScreenAndContinuingDrawsItWhole) {
    ASSERT_NO_FATAL_FAILURE(start("key_echo_forever", {"--screen"}, 80, 30, true));
    ASSERT_TRUE(process.send("a"));
    read_until_shown([](const std::vector<std::string>& lines) { return lines[0].starts_with("A "); });

    ASSERT_TRUE(process.send("\x1a"));  // Ctrl-Z
    read_until_text(PASTE_MODE_OFF);
    EXPECT_FALSE(terminal->alternate_on());
    char report = 0;
    ASSERT_EQ(read(process.jobs, &report, 1), 1);
    EXPECT_EQ(report, 'S');
    EXPECT_EQ(e2e::terminal_settings(process.terminal_name), process.settings_at_start);

    ASSERT_EQ(write(process.jobs, "c", 1), 1);  // fg
    read_until_shown([](const std::vector<std::string>& lines) { return lines[0].starts_with("A "); });
    EXPECT_TRUE(terminal->alternate_on());
    EXPECT_EQ(terminal->lines()[0].substr(40, 8), "| TAVI-3");
    ASSERT_TRUE(process.send("b"));
    read_until_shown([](const std::vector<std::string>& lines) { return lines[0].starts_with("AB "); });
    ASSERT_TRUE(process.send("\x03"));
    EXPECT_TRUE(process.wait_for_end());
}

}  // namespace
