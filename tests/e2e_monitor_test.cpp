// The monitor through a real pseudo-terminal: Ctrl-] stops a running program, breakpoints and
// watchpoints stop it by themselves, the commands look and change, `cont` lets it run on as if
// nothing had happened, and snapshots bring a BASIC session back in a new process.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "e2e_process.h"
#include "host/snapshot.h"

namespace {

constexpr const char* PASTE_MODE_ON = "\x1b[?2004h";
constexpr const char* PASTE_MODE_OFF = "\x1b[?2004l";
constexpr const char* PROMPT = "monitor> ";
constexpr const char* CTRL_RIGHT_BRACKET = "\x1d";

std::string without_returns(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class Monitor : public ::testing::Test {
protected:
    // Starts the emulator and reads until the screen shows `until` (the program's first output
    // may come in the same read); `screen` is what the screen showed so far.
    void start(const std::vector<std::string>& args = {}, const char* until = PASTE_MODE_ON) {
        process = e2e::start_on_terminal(folder, {.args = args});
        screen = without_returns(e2e::read_until(
            process.out, [&](const std::string& text) { return contains(without_returns(text), until); }));
        ASSERT_TRUE(contains(screen, until)) << screen;
    }

    // Reads on until what the screen showed since start() ends with `expected`.
    void screen_shows(const std::string& expected) {
        if (!ends_with(screen, expected)) {
            screen += screen_until(expected);
        }
        ASSERT_TRUE(ends_with(screen, expected)) << screen;
    }

    // What the screen shows (without returns) until it ends with `expected`.
    std::string screen_until(const std::string& expected) {
        return without_returns(e2e::read_until(
            process.out, [&](const std::string& text) { return ends_with(without_returns(text), expected); }));
    }

    // Types a monitor command and returns what it printed, up to the next prompt. The line's own
    // echo is left out: typed ahead of the line editor, it may show twice (the terminal's echo,
    // then the editor's), as it would for a person typing fast.
    std::string command(const std::string& line) {
        EXPECT_TRUE(process.send(line + "\r"));
        std::string shown = screen_until(PROMPT);
        EXPECT_TRUE(ends_with(shown, PROMPT)) << line << ": " << shown;
        while (shown.starts_with(line + "\n")) {
            shown.erase(0, line.size() + 1);
        }
        return shown;
    }

    // Ctrl-] and the monitor's first lines, up to its prompt.
    std::string enter() {
        EXPECT_TRUE(process.send(CTRL_RIGHT_BRACKET));
        const std::string shown = screen_until(PROMPT);
        EXPECT_TRUE(contains(shown, PASTE_MODE_OFF)) << "the terminal in the user's own mode";
        return shown;
    }

    // `cont`, and the terminal back in the machine's mode.
    void leave() {
        ASSERT_TRUE(process.send("c\r"));
        const std::string shown = screen_until(PASTE_MODE_ON);
        ASSERT_TRUE(ends_with(shown, PASTE_MODE_ON)) << shown;
    }

    void quit() {
        ASSERT_TRUE(process.send("q\r"));
        EXPECT_TRUE(e2e::exited_with(process.wait_for_end(), 0));
        EXPECT_EQ(e2e::terminal_settings(process.terminal_name), process.settings_at_start);
    }

    e2e::WorkFolder folder;
    e2e::Process process;
    std::string screen;  // what the screen showed since start(), where a test keeps it
};

TEST_F(Monitor, BreakStepLookChangeAndContinueARunningProgram) {
    folder.put_image(e2e::read_image("key_echo_forever"));  // 0000 LDA $8000 ... 0007 STA $8000
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(process.send("a"));
    EXPECT_TRUE(ends_with(screen_until("A"), "A"));

    const std::string opened = enter();
    EXPECT_TRUE(contains(opened, "-- stopped\n")) << opened;
    EXPECT_TRUE(contains(command("b 7"), "breakpoint 1 at 0007"));
    ASSERT_NO_FATAL_FAILURE(leave());

    // The program takes the key and stops before it shows it.
    ASSERT_TRUE(process.send("b"));
    const std::string hit = screen_until(PROMPT);
    EXPECT_TRUE(contains(hit, "-- breakpoint 1 at 0007\n0007  8D 00 80  STA $8000\n")) << hit;
    const std::string registers = command("r");
    EXPECT_TRUE(contains(registers, "PC=0007 A=02 X=00 Y=00 SP=0F00 nv-bdizC\n")) << registers;
    EXPECT_TRUE(contains(command("r A=3"), "PC=0007 A=03 "));
    const std::string stepped = command("s");
    EXPECT_TRUE(contains(stepped, "0007  8D 00 80  STA $8000")) << stepped;
    EXPECT_TRUE(contains(stepped, " W 8000=03 \"C\"\n")) << stepped;
    EXPECT_TRUE(contains(command("m 0 f"), "0000  AD 00 80 C9 80 F0 F9 8D 00 80 4C 00 00 FF FF FF"));
    const std::string screen_lines = command("screen");
    EXPECT_TRUE(contains(screen_lines, "cursor: row 0, column 2\n")) << screen_lines;
    EXPECT_TRUE(contains(screen_lines, " 0 |AC@@")) << screen_lines;
    EXPECT_TRUE(contains(command("frob"), "unknown command 'frob'"));
    command("delete all");
    // The display's echo of the step shows once the machine runs on; then it goes on as before.
    ASSERT_TRUE(process.send("c\r"));
    EXPECT_TRUE(ends_with(screen_until(std::string("C") + PASTE_MODE_ON), PASTE_MODE_ON));
    ASSERT_TRUE(process.send("d"));
    EXPECT_TRUE(ends_with(screen_until("D"), "D"));

    // A watch on the port stops the program at its next poll.
    enter();
    command("w 8000 r");
    ASSERT_TRUE(process.send("c\r"));
    const std::string watched = screen_until(PROMPT);
    EXPECT_TRUE(contains(watched, "watchpoint 2: R 8000=80 by the instruction at 0000\n0003  C9 80")) << watched;

    // A key put in the latch: looking at the port does not take it, the program does.
    command("key x");
    EXPECT_TRUE(contains(command("m 8000 8001"), "8000  -- --"));
    command("delete all");
    ASSERT_TRUE(process.send("c\r"));
    EXPECT_TRUE(ends_with(screen_until("X"), "X"));

    enter();
    quit();
}

// Stopped in the middle of a running BASIC program and let go again, the program's output is the
// same, every line of it, as if nothing had happened.
TEST_F(Monitor, AProgramStoppedAndContinuedCannotTellItWasStopped) {
    folder.put_image(e2e::read_image("basic"));
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(screen_shows("> "));
    ASSERT_TRUE(process.send("\x1b[200~10 for i = 1 to 2000\r20 print i\r30 next i\rrun\r\x1b[201~"));
    screen += without_returns(
        e2e::read_until(process.out, [](const std::string& text) { return contains(text, "\n100\r"); }));
    ASSERT_TRUE(process.send(CTRL_RIGHT_BRACKET));
    const std::string stopped = screen_until(PROMPT);
    EXPECT_TRUE(contains(stopped, "-- stopped\n")) << stopped;
    ASSERT_TRUE(process.send("c\r"));
    screen += stopped + screen_until("2000\n> ");
    // The monitor's lines lie between its two changes of the terminal's mode; without them, the
    // numbers run on unbroken.
    const std::size_t from = screen.find(PASTE_MODE_OFF);
    const std::size_t to = screen.find(PASTE_MODE_ON, from);
    ASSERT_NE(to, std::string::npos) << screen;
    screen.erase(from, to + std::string(PASTE_MODE_ON).size() - from);
    std::string numbers;
    for (int i = 1; i <= 2000; ++i) {
        numbers += std::to_string(i) + "\n";
    }
    EXPECT_TRUE(contains(screen, "RUN\n" + numbers + "> ")) << screen.substr(0, 400);
    enter();
    quit();
}

// Saves and loads in the monitor; a bad snapshot is refused and the machine stays as it was.
TEST_F(Monitor, ABadSnapshotInTheMonitorChangesNothing) {
    folder.put_image(e2e::read_image("key_echo_forever"));
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(process.send("a"));
    screen_until("A");
    enter();
    EXPECT_TRUE(contains(command("save good.t3s"), "saved good.t3s"));
    std::ifstream good(folder.path / "good.t3s", std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(good), std::istreambuf_iterator<char>()};
    ASSERT_EQ(bytes.size(), 9184u);
    std::ofstream(folder.path / "short.t3s", std::ios::binary).write(bytes.data(), 4000);
    bytes[100] = static_cast<char>(bytes[100] ^ 1);
    std::ofstream(folder.path / "damaged.t3s", std::ios::binary).write(bytes.data(), 9184);

    const std::string registers = command("r");
    const std::string memory = command("m 0 3f");
    const struct {
        const char* file;
        const char* reason;
    } bad[] = {{"short.t3s", "truncated"}, {"damaged.t3s", "checksum"}, {"missing.t3s", "No such file"},
               {".", "a folder"}, {"basic.bin", "not a TAVI-3 snapshot"}};
    for (const auto& b : bad) {
        SCOPED_TRACE(b.file);
        const std::string refused = command(std::string("load ") + b.file);
        EXPECT_TRUE(contains(refused, std::string("cannot load ") + b.file + ": ")) << refused;
        EXPECT_TRUE(contains(refused, b.reason)) << refused;
        EXPECT_EQ(command("r"), registers);
        EXPECT_EQ(command("m 0 3f"), memory);
    }
    ASSERT_NO_FATAL_FAILURE(leave());
    ASSERT_TRUE(process.send("b"));
    EXPECT_TRUE(ends_with(screen_until("B"), "B"));
    enter();
    quit();
}

// A BASIC session kept: a program typed in, saved from the monitor, the emulator quit; a new
// process resumed from the snapshot shows the screen as it stood, lists and runs the program.
TEST_F(Monitor, ASnapshotOfBasicResumesInANewProcess) {
    folder.put_image(e2e::read_image("basic"));
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(screen_shows("> "));
    ASSERT_TRUE(process.send("\x1b[200~10 print 'hello'\r20 for i = 1 to 3\r30 print i * 7\r40 next i\r\x1b[201~"));
    ASSERT_NO_FATAL_FAILURE(screen_shows("> 40 NEXT I\n> "));
    enter();
    EXPECT_TRUE(contains(command("save mywork.t3s"), "saved mywork.t3s"));
    quit();

    // No program image is needed to resume: the snapshot holds the whole machine.
    std::filesystem::remove(folder.path / "basic.bin");
    ASSERT_NO_FATAL_FAILURE(start({"--resume", "mywork.t3s"}));
    ASSERT_NO_FATAL_FAILURE(screen_shows("> 40 NEXT I\n> "));
    const std::string replayed = screen;
    EXPECT_TRUE(contains(replayed, "TAVI-3 BASIC\n3027 BYTES FREE\n> 10 PRINT \"HELLO\"\n")) << replayed;
    ASSERT_TRUE(process.send("\x1b[200~list\rrun\r\x1b[201~"));
    const std::string ran = screen_until("21\n> ");
    EXPECT_TRUE(contains(ran, "LIST\n10 PRINT \"HELLO\"\n20 FOR I=1 TO 3\n30 PRINT I*7\n40 NEXT I\n> RUN\nHELLO\n7\n14\n21\n> "))
        << ran;
    enter();
    quit();
}

TEST_F(Monitor, MonitorOptionStartsStoppedAtZeroAlsoWhenResuming) {
    folder.put_image(e2e::read_image("key_echo_forever"));
    ASSERT_NO_FATAL_FAILURE(start({"--monitor"}, PROMPT));
    EXPECT_TRUE(contains(command("r"), "PC=0000 A=00 X=00 Y=00 SP=0F00 nv-bdizc\n"));
    EXPECT_TRUE(contains(command("r A=5"), "A=05"));
    EXPECT_TRUE(contains(command("save here.t3s"), "saved here.t3s"));
    ASSERT_NO_FATAL_FAILURE(leave());
    ASSERT_TRUE(process.send("a"));
    EXPECT_TRUE(ends_with(screen_until("A"), "A"));
    enter();
    quit();

    ASSERT_NO_FATAL_FAILURE(start({"--resume", "here.t3s", "--monitor"}, PROMPT));
    EXPECT_TRUE(contains(command("r"), "PC=0000 A=05 "));
    ASSERT_NO_FATAL_FAILURE(leave());
    ASSERT_TRUE(process.send("b"));
    EXPECT_TRUE(ends_with(screen_until("B"), "B"));
    enter();
    quit();
}

// On the command line a bad snapshot ends the emulator at once: one line, status 1.
TEST(ResumeOption, ABadSnapshotEndsTheEmulatorWithOneLineAndStatusOne) {
    e2e::WorkFolder folder;
    Snapshot halted;
    halted.halted = true;  // RAM all $00: the halt opcode at PC $0000
    const std::vector<uint8_t> good = snapshot_encode(halted);
    const auto put = [&folder](const char* name, std::vector<uint8_t> bytes) {
        std::ofstream(folder.path / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    const auto resealed = [](std::vector<uint8_t> bytes) {
        const auto sum = static_cast<uint32_t>(crc32(0L, bytes.data(), SNAPSHOT_SIZE - 4));
        for (std::size_t i = 0; i < 4; ++i) {
            bytes[SNAPSHOT_SIZE - 4 + i] = static_cast<uint8_t>(sum >> (8 * i));
        }
        return bytes;
    };
    put("good.t3s", good);
    put("short.t3s", std::vector<uint8_t>(good.begin(), good.begin() + 2000));
    std::vector<uint8_t> bytes = good;
    bytes[0] = 'X';
    put("magic.t3s", bytes);
    bytes = good;
    bytes[8] = 2;
    put("version.t3s", resealed(bytes));
    bytes = good;
    bytes[5000] = 1;
    put("checksum.t3s", bytes);
    std::filesystem::create_directory(folder.path / "folder.t3s");

    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"missing.t3s", "No such file or directory"}, {"folder.t3s", "a folder, not a snapshot"},
        {"short.t3s", "truncated snapshot"},         {"magic.t3s", "not a TAVI-3 snapshot"},
        {"version.t3s", "snapshot version 2"},      {"checksum.t3s", "the checksum does not match"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        e2e::Process process = e2e::start_on_pipes(folder, {.args = {"--resume", c.file}});
        process.close_input();
        const std::string error = e2e::read_to_end(process.err);
        EXPECT_TRUE(e2e::exited_with(process.wait_for_end(), 1));
        EXPECT_EQ(error.rfind(std::string("tavi3: cannot load ") + c.file + ": ", 0), 0u) << error;
        EXPECT_TRUE(contains(error, c.reason)) << error;
        EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
        EXPECT_EQ(e2e::read_to_end(process.out), "");
    }
    // The good one resumes at its halt: the end line, status 0.
    e2e::Process process = e2e::start_on_pipes(folder, {.args = {"--resume", "good.t3s"}});
    process.close_input();
    EXPECT_EQ(e2e::read_to_end(process.out), "End $0000\r\n");
    EXPECT_TRUE(e2e::exited_with(process.wait_for_end(), 0));
}

}  // namespace
