// The built emulator on a pseudo-terminal, as a person uses it: typed keys show translated and
// nothing else, keys that come together all reach a program that reads them, a paste arrives
// whole, keys the machine does not have ring the bell, every signal and a vanished terminal end
// the process, and the terminal is left as it was found.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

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
    void start(const char* image, e2e::TerminalOptions options = {}) {
        folder.put_image(e2e::read_image(image));
        process = e2e::start_on_terminal(folder, options);
        // Keys are typed only once the emulator has set the terminal up, unless a test types
        // some before it ran: those the terminal echoed itself, ahead of the set-up.
        const std::string set_up =
            e2e::read_until(process.out, [](const std::string& t) { return ends_with(t, PASTE_MODE_ON); });
        ASSERT_TRUE(ends_with(set_up, PASTE_MODE_ON)) << set_up;
        if (options.typed_before_start.empty()) {
            ASSERT_EQ(set_up, PASTE_MODE_ON);
        }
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
        {"A\"z", "\a\aZ"},  // upper case and the double quote are not on the machine: the bell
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

TEST_F(Terminal, KeysTypedBeforeTheStartArriveWithTheirEnter) {
    // The terminal still has the shell's settings: it echoes these itself and turns Enter into a
    // line feed, which the machine must still get as Enter.
    ASSERT_NO_FATAL_FAILURE(start("key_echo", {.typed_before_start = "a\rb\r."}));
    const std::string screen = read_screen_until(process, ".End $000E\n");
    EXPECT_TRUE(ends_with(screen, "A\nB\n.End $000E\n")) << screen;
    EXPECT_EQ(screen.find('\a'), std::string::npos) << "a key rang the bell";
    end_with_ctrl_c();
}

TEST_F(Terminal, PasteArrivesWholeWithoutItsMarksAndTypesWhatTheScreenShows) {
    ASSERT_NO_FATAL_FAILURE(start("key_echo_forever"));
    std::string pasted;
    std::string shown;
    for (int line = 100; line < 130; ++line) {
        const std::string number = std::to_string(line);
        pasted += number + " print 'x' \r";  // terminals send a pasted line break as CR
        shown += number + " PRINT \"X\" \n";
    }
    pasted += "lf\ncrlf\r\nend\rLIST \"Q\";(\r";  // capitals and " type what shows them
    shown += "LF\nCRLF\nEND\nLIST \"Q\"\n";
    ASSERT_GT(pasted.size(), 400u);

    // One write: the whole paste reaches the emulator long before the program takes its keys.
    ASSERT_TRUE(process.send("\x1b[200~" + pasted + "\x1b[201~"));
    EXPECT_EQ(read_screen_until(process, shown), shown);
    end_with_ctrl_c();
}

TEST_F(Terminal, EditingAndFunctionKeysRingTheBellAndTypeNothing) {
    ASSERT_NO_FATAL_FAILURE(start("key_echo_forever"));
    const struct {
        const char* key;
        const char* sends;
    } keys[] = {
        {"Insert", "\x1b[2~"},     {"Delete", "\x1b[3~"},      {"Home", "\x1b[H"},
        {"End", "\x1b[4~"},        {"PgUp", "\x1b[5~"},        {"F1", "\x1bOP"},
        {"F5", "\x1b[15~"},        {"F12", "\x1b[24~"},        {"Ctrl-Up", "\x1b[1;5A"},
        {"Shift-Left", "\x1b[1;2D"}, {"Alt-Right", "\x1b[1;3C"}, {"Alt-x", "\x1bx"},
        {"Escape", "\x1b"},  // alone: it ends after a pause
    };
    for (const auto& key : keys) {
        SCOPED_TRACE(key.key);
        ASSERT_TRUE(process.send(key.sends));
        std::string screen = read_screen_until(process, "\a");
        // A key typed after it shows as itself, right after the bell: no digit or letter between.
        ASSERT_TRUE(process.send("."));
        screen += read_screen_until(process, ".");
        EXPECT_EQ(screen, "\a.");
    }
    end_with_ctrl_c();
}

// Two `yes` keep both host cores busy for as long as it lives.
struct BusyCores {
    std::vector<pid_t> pids;
    BusyCores() {
        for (int core = 0; core < 2; ++core) {
            const pid_t pid = fork();
            if (pid == 0) {
                const int null_fd = open("/dev/null", O_WRONLY);
                dup2(null_fd, STDOUT_FILENO);
                execlp("yes", "yes", static_cast<char*>(nullptr));
                _exit(127);
            }
            pids.push_back(pid);
        }
    }
    ~BusyCores() {
        for (const pid_t pid : pids) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;
};

TEST_F(Terminal, KeysThatArriveTogetherAllReachAProgramThatReadsThem) {
    ASSERT_NO_FATAL_FAILURE(start("key_echo_forever"));
    // Many keys in one write, as tmux send-keys, an expect script, ssh or a terminal pasting
    // without paste marks deliver them.
    std::string burst;
    std::string shown;
    for (int line = 0; line < 30; ++line) {
        burst += "print " + std::to_string(line * 1111) + "\r";
        shown += "PRINT " + std::to_string(line * 1111) + "\n";
    }
    ASSERT_GT(burst.size(), 300u);
    ASSERT_TRUE(process.send(burst));
    EXPECT_EQ(read_screen_until(process, shown), shown);

    // Keys typed 0.5 ms apart while both cores are busy: the keyboard loop, starved of its core,
    // reads several at once.
    std::string typed;
    {
        const BusyCores busy;
        const std::string keys = "abcdefghijklmnopqrstuvwxyz0123456789 ";
        for (std::size_t i = 0; i < 300; ++i) {
            const char key = keys[i % keys.size()];
            ASSERT_TRUE(process.send(std::string(1, key)));
            typed += key;
            usleep(500);
        }
    }
    std::string upper = typed;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    EXPECT_EQ(read_screen_until(process, upper), upper);
    end_with_ctrl_c();
}

TEST_F(Terminal, AProgramBusyElsewhereFindsTheNewestKey) {
    // late_reader echoes one key, computes for a long while, then takes one key and halts.
    ASSERT_NO_FATAL_FAILURE(start("late_reader"));
    ASSERT_TRUE(process.send("a"));
    EXPECT_EQ(read_screen_until(process, "A"), "A");
    ASSERT_TRUE(process.send("xyz"));  // each replaces the last once it has waited in vain
    EXPECT_EQ(read_screen_until(process, "End $0029\n"), "ZEnd $0029\n");
    end_with_ctrl_c();
}

TEST_F(Terminal, TheBellRingsOnTheTerminalAndNeverInARedirectedDisplay) {
    e2e::TerminalOptions options;
    options.err_to_pipe = true;  // tavi3 2> screen.txt
    ASSERT_NO_FATAL_FAILURE(start("key_echo_forever", options));
    ASSERT_TRUE(process.send("A(b:;c"));
    EXPECT_EQ(e2e::read_at_least(process.err, 2), "BC");
    EXPECT_EQ(read_screen_until(process, "\a\a\a\a"), "\a\a\a\a");
    end_with_ctrl_c();
    EXPECT_EQ(e2e::read_to_end(process.err), "");
}

TEST_F(Terminal, CtrlZGivesTheShellItsTerminalBackAndContinuingSetsItUpAgain) {
    e2e::TerminalOptions options;
    options.job_control = true;
    ASSERT_NO_FATAL_FAILURE(start("key_echo_forever", options));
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

TEST_F(Terminal, EverySignalThatEndsTheProcessPutsTheTerminalBackFirst) {
    const int signals[] = {SIGINT,  SIGQUIT,   SIGTERM, SIGHUP,  SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ,
                           SIGVTALRM, SIGPROF, SIGABRT, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGSYS};
    for (const int signal_number : signals) {
        SCOPED_TRACE(strsignal(signal_number));
        e2e::WorkFolder own_folder;
        own_folder.put_image(e2e::read_image("key_echo_forever"));
        e2e::Process emulator = e2e::start_on_terminal(own_folder);
        const auto ends_paste_mode_on = [](const std::string& t) { return ends_with(t, PASTE_MODE_ON); };
        ASSERT_TRUE(ends_with(e2e::read_until(emulator.out, ends_paste_mode_on), PASTE_MODE_ON));
        const auto status = emulator.end_with(signal_number);
        ASSERT_TRUE(status);
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == signal_number) << "wait status " << *status;
        const auto ends_paste_mode_off = [](const std::string& t) { return ends_with(t, PASTE_MODE_OFF); };
        EXPECT_TRUE(ends_with(e2e::read_until(emulator.out, ends_paste_mode_off), PASTE_MODE_OFF));
        EXPECT_EQ(e2e::terminal_settings(emulator.terminal_name), emulator.settings_at_start);
    }
}

TEST_F(Terminal, ABackgroundEmulatorEndsAtOnceOnSigterm) {
    folder.put_image(e2e::read_image("key_echo_forever"));
    e2e::TerminalOptions options;
    options.job_control = true;
    options.background = true;  // tavi3 &
    process = e2e::start_on_terminal(folder, options);
    // It may not set up a terminal it does not hold: the try stops it (SIGTTOU), as it stops
    // any program that does so from the background.
    EXPECT_EQ(e2e::read_until(process.jobs, [](const std::string& t) { return !t.empty(); }), "S");
    ASSERT_EQ(write(process.jobs, "t", 1), 1);  // kill %1
    EXPECT_TRUE(e2e::exited_with(process.wait_for_end(), 128 + SIGTERM));
    EXPECT_EQ(e2e::terminal_settings(process.terminal_name), process.settings_at_start);
}

TEST_F(Terminal, AVanishedTerminalEndsTheProcess) {
    e2e::TerminalOptions options;
    options.controlling = false;  // setsid tavi3: no hang-up signal when the terminal goes
    ASSERT_NO_FATAL_FAILURE(start("key_echo_forever", options));
    ASSERT_TRUE(process.send("a"));
    EXPECT_EQ(read_screen_until(process, "A"), "A");
    // The window closes: the terminal's other side goes away.
    for (int* master : {&process.in, &process.out}) {
        close(*master);
        *master = -1;
    }
    EXPECT_TRUE(e2e::exited_with(process.wait_for_end(), 0));
}

}  // namespace
