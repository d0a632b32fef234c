// The built emulator fed from a pipe: every key of a script arrives, in order, however fast it is
// written; the process ends with status 0 at the halt; bad image files and lost output streams
// give the loader's result or its error message, never a crash.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <regex>
#include <string>

#include "e2e_process.h"

namespace {

using e2e::Options;
using e2e::Stream;

constexpr const char* KEY_ECHO_END = "End $000E\r\n";  // key_echo halts after echoing "."

// Runs a finished emulator's output: (standard output, standard error).
std::pair<std::string, std::string> read_outputs(e2e::Process& process) {
    std::string out = process.out >= 0 ? e2e::read_to_end(process.out) : std::string{};
    std::string err = process.err >= 0 ? e2e::read_to_end(process.err) : std::string{};
    return {out, err};
}

TEST(PipedInput, ScriptArrivesWholeAndInOrderThenTheHaltEndsTheProcess) {
    e2e::WorkFolder folder;
    folder.put_image(e2e::read_image("key_echo"));
    // Written in one go, long before the program has taken the first key: with a latch that
    // simply replaced unread keys almost all of it would be lost.
    std::string script = "abc xyz 0123456789 =/*+-,<>'\r\n";
    std::string echo = "ABC XYZ 0123456789 =/*+-,<>\"\r\n";
    // Capitals and " type the keys that show them; what the machine lacks is skipped.
    script += "Upper Case KEPT;:!\"\t\x1b\x7f\x80\xe9\n";
    echo += "UPPER CASE KEPT\"\r\n";
    script += "lf\ncr\rcrlf\r\nlfcr\n\r";  // LF, CR and CR LF are one Enter each
    echo += "LF\r\nCR\r\nCRLF\r\nLFCR\r\n\r\n";
    for (int line = 0; line < 60; ++line) {
        script += "line " + std::to_string(line) + "\r\n";
        echo += "LINE " + std::to_string(line) + "\r\n";
    }
    script += ".";
    echo += ".";
    ASSERT_GT(script.size(), 600u);

    auto process = e2e::start_on_pipes(folder);
    ASSERT_TRUE(process.send(script));
    process.close_input();

    EXPECT_TRUE(e2e::exited_with(process.wait_for_end(), 0));
    const auto [out, err] = read_outputs(process);
    EXPECT_EQ(err, echo);
    EXPECT_EQ(out, KEY_ECHO_END);
}

TEST(PipedInput, HaltEndsTheProcessWhileInputRemainsAndThePipeStaysOpen) {
    e2e::WorkFolder folder;
    folder.put_image(e2e::read_image("key_echo"));
    auto process = e2e::start_on_pipes(folder);
    ASSERT_TRUE(process.send("ab.cd"));  // the writer keeps its end open

    EXPECT_TRUE(e2e::exited_with(process.wait_for_end(), 0));
    const auto [out, err] = read_outputs(process);
    EXPECT_EQ(err, "AB.");
    EXPECT_EQ(out, KEY_ECHO_END);
}

TEST(PipedInput, ProcessRunsOnAfterTheInputEndsWhileTheProcessorRuns) {
    e2e::WorkFolder folder;
    folder.put_image(e2e::read_image("key_echo_forever"));
    auto process = e2e::start_on_pipes(folder);
    ASSERT_TRUE(process.send("run on\n"));
    process.close_input();

    EXPECT_EQ(e2e::read_at_least(process.err, 8), "RUN ON\r\n");
    EXPECT_FALSE(process.wait_for_end(std::chrono::milliseconds(300)));
    const auto status = process.end_with(SIGTERM);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM);
}

struct BadImageCase {
    const char* name;
    void (*make)(const e2e::WorkFolder&);
    int exit_code;
    const char* out;
    std::string err;
};

// The error names the file and the reason, then (no image was named) how to name one. The
// installed BASIC's place depends on the build's prefix.
const std::regex NAME_ONE(
    "To run an image from elsewhere, name it: tavi3 IMAGE \\(our BASIC is installed as /.*/share/tavi3/basic\\.bin\\)\n");
const std::string CANNOT_OPEN = "TAVI-3 emulator: Cannot open binary file basic.bin: ";

// LDA #$01 / STA $8000 / LDA #$02 / STA $8000, then the $FF fill halts at $000A.
const std::vector<uint8_t> TEN_BYTES = {0xA9, 0x01, 0x8D, 0x00, 0x80, 0xA9, 0x02, 0x8D, 0x00, 0x80};

const BadImageCase BAD_IMAGES[] = {
    {"missing", [](const e2e::WorkFolder&) {}, 1, "", CANNOT_OPEN + "No such file or directory\n"},
    {"folder", [](const e2e::WorkFolder& f) { e2e::fs::create_directory(f.path / "basic.bin"); },
     1, "", CANNOT_OPEN + "Is a directory\n"},
    {"unreadable",
     [](const e2e::WorkFolder& f) {
         f.put_image(TEN_BYTES);
         e2e::fs::permissions(f.path / "basic.bin", e2e::fs::perms::none);
     },
     1, "", CANNOT_OPEN + "Permission denied\n"},
    {"empty", [](const e2e::WorkFolder& f) { f.put_image({}); }, 0, "End $0000\r\n", ""},
    {"ten bytes", [](const e2e::WorkFolder& f) { f.put_image(TEN_BYTES); }, 0, "End $000A\r\n", "AB"},
    // 5000 no-ops: only 3584 are loaded, so the run stops on the zeros at $0E00.
    {"5000 bytes", [](const e2e::WorkFolder& f) { f.put_image(std::vector<uint8_t>(5000, 0xEA)); },
     0, "End $0E00\r\n", ""},
    // A named pipe with nobody writing into it: said at once rather than waited on forever.
    {"named pipe", [](const e2e::WorkFolder& f) { ASSERT_EQ(mkfifo((f.path / "basic.bin").c_str(), 0644), 0); }, 1,
     "", "TAVI-3 emulator: Cannot open binary file basic.bin: a named pipe, not a file\n"},
    // A character device reads as a file: 3584 zeros halt at once.
    {"character device",
     [](const e2e::WorkFolder& f) { e2e::fs::create_symlink("/dev/zero", f.path / "basic.bin"); }, 0,
     "End $0000\r\n", ""},
};

TEST(BadImageFile, GivesTheLoadersResultOrTheErrorMessage) {
    for (const BadImageCase& bad : BAD_IMAGES) {
        SCOPED_TRACE(bad.name);
        e2e::WorkFolder folder;
        bad.make(folder);
        Options options;
        options.as_nobody = true;  // so that "unreadable" is unreadable even to root
        auto process = e2e::start_on_pipes(folder, options);
        process.close_input();
        EXPECT_TRUE(e2e::exited_with(process.wait_for_end(), bad.exit_code));
        const auto [out, err] = read_outputs(process);
        EXPECT_EQ(out, bad.out);
        if (bad.exit_code == 1) {
            const std::size_t line_end = err.find('\n') + 1;
            EXPECT_EQ(err.substr(0, line_end), bad.err);
            EXPECT_TRUE(std::regex_match(err.substr(line_end), NAME_ONE)) << err;
        } else {
            EXPECT_EQ(err, bad.err);
        }
    }
}

TEST(LostOutput, MachineRunsOnWhenItsOutputStreamsAreClosedOrTheirReadersGone) {
    const struct {
        const char* name;
        Stream out, err;
    } cases[] = {
        {"both closed", Stream::closed, Stream::closed},
        {"both readers gone", Stream::broken_pipe, Stream::broken_pipe},
        {"echo closed, end line's reader gone", Stream::broken_pipe, Stream::closed},
    };
    for (const auto& lost : cases) {
        SCOPED_TRACE(lost.name);
        e2e::WorkFolder folder;
        folder.put_image(e2e::read_image("key_echo"));
        auto process = e2e::start_on_pipes(folder, Options{lost.out, lost.err, false});
        // The program halts only on the last key, so an exit status of 0 shows that every key
        // before it was echoed (into nothing) without the machine stopping or being killed. The
        // pause leaves the keyboard loop with no input while the first echoes are written, so a
        // descriptor mix-up between the echo and the keyboard's own wake-up would end its loop.
        ASSERT_TRUE(process.send("echo into "));
        usleep(100'000);
        ASSERT_TRUE(process.send("nothing\r\n."));
        process.close_input();
        EXPECT_TRUE(e2e::exited_with(process.wait_for_end(), 0));
    }
}

TEST(SlowReader, NonBlockingOutputWaitsForTheReaderAndLosesNothing) {
    // Some 17 KB of display: each number from 1 to 3000 on a line of its own.
    const std::string script = "10 for i = 1 to 3000\n20 print i\n30 next i\nrun\nbye\n";
    e2e::WorkFolder folder;
    folder.put_image(e2e::read_image("basic"));

    auto blocking = e2e::start_on_pipes(folder);
    ASSERT_TRUE(blocking.send(script));
    blocking.close_input();
    ASSERT_TRUE(e2e::exited_with(blocking.wait_for_end(), 0));
    const auto [end_line, echo] = read_outputs(blocking);
    ASSERT_EQ(end_line, "End $0003\r\n");
    ASSERT_GT(echo.size(), 16'000u);

    Options options;
    options.nonblocking_output = true;
    auto process = e2e::start_on_pipes(folder, options);
    ASSERT_TRUE(process.send(script));
    process.close_input();
    // The reader comes late: the pipe fills up (to within one write of its 4096 bytes) and the
    // emulator finds it full for a while, as it would if the reader were busy elsewhere.
    const auto deadline = e2e::Clock::now() + e2e::DEADLINE;
    int pending = 0;
    while (ioctl(process.out, FIONREAD, &pending) == 0 && pending < 4096 - 16 &&
           e2e::Clock::now() < deadline && !process.wait_for_end(std::chrono::milliseconds(5))) {
    }
    usleep(300'000);
    const std::string got = e2e::read_to_end(process.out);
    const std::string tail = got.substr(got.size() - std::min<std::size_t>(got.size(), 40));
    EXPECT_TRUE(got == echo + end_line) << "got " << got.size() << " bytes of " << (echo + end_line).size()
                                        << ", ending in: " << tail;
    EXPECT_TRUE(e2e::exited_with(process.wait_for_end(), 0));
}

}  // namespace
