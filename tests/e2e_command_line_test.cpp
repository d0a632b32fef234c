// The emulator's command line, through the built binary: --help and --version, bad command lines,
// a named image, the image error, and --keys / --keys-file typed in command-line order before the
// keyboard (a pipe, or a terminal) takes over.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "e2e_process.h"

namespace {

using e2e::Options;

// These tests start the built emulator as a child process in a work folder and judge it from
// outside, by its exit status and the text it writes. Most go through run(), which feeds standard
// input by a pipe and collects both output streams; there the machine's display echo arrives on
// standard error and the end line on standard output, so the two can be compared separately. The
// last test uses a terminal instead, where both appear on one screen and have to be followed in
// order.
struct Outputs {
    // Holds the raw wait status, which exited_with decodes, and is empty if the process did not
    // end in the time allowed.
    std::optional<int> status;
    std::string out;
    std::string err;
};

// Runs the emulator in `folder` with `args`, sends `input` and closes it (unless `keep_input`
// is set: then the process must end by itself with its input still open).
Outputs run(const e2e::WorkFolder& folder, std::vector<std::string> args, const std::string& input = "",
            bool keep_input = false) {
    Options options;
    options.args = std::move(args);
    auto process = e2e::start_on_pipes(folder, options);
    EXPECT_TRUE(process.send(input));
    if (!keep_input) {
        process.close_input();
    }
    Outputs outputs;
    outputs.status = process.wait_for_end();
    outputs.out = e2e::read_to_end(process.out);
    outputs.err = e2e::read_to_end(process.err);
    return outputs;
}

// Text without a line break comes back whole, because find then returns npos and substr takes that
// as "up to the end".
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(CommandLine, HelpAndVersionPrintAndEndWithoutRunningTheMachine) {
    e2e::WorkFolder folder;
    folder.put_image(e2e::read_image("key_echo"));
    for (const char* help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        // Input stays open: a machine started by mistake would wait for keys and never end.
        const Outputs result = run(folder, {help}, "", true);
        EXPECT_TRUE(e2e::exited_with(result.status, 0));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(first_line(result.out), "Usage: tavi3 [--screen] [--monitor] [--keys TEXT]... [--keys-file FILE]... [IMAGE | --resume FILE]");
        for (const char* mentioned : {"--keys TEXT", "--keys-file FILE", "--screen", "--version", "Enter",
                                      "Ctrl-C", "Exit status", "man tavi3"}) {
            EXPECT_NE(result.out.find(mentioned), std::string::npos) << mentioned;
        }
    }
    const Outputs version = run(folder, {"--version"}, "", true);
    EXPECT_TRUE(e2e::exited_with(version.status, 0));
    // regex_match has to cover the whole output, so any text before or after the one version line
    // fails, as does a missing line break.
    EXPECT_TRUE(std::regex_match(version.out, std::regex("tavi3 [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << version.out;
    EXPECT_EQ(version.err, "");
}

TEST(CommandLine, BadCommandLineSaysWhatInOneLineThenTheUsageAndEndsWithStatus2) {
    e2e::WorkFolder folder;
    folder.put_image(e2e::read_image("key_echo"));
    // The pipes of run() matter for the --monitor case: standard input is no terminal there, which
    // is the very error expected.
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--bogus"}, "tavi3: unrecognized option '--bogus'"},
        {{"-x"}, "tavi3: invalid option -- 'x'"},
        {{"--keys"}, "tavi3: option '--keys' requires an argument"},
        {{"--keys-file"}, "tavi3: option '--keys-file' requires an argument"},
        {{"--screen=yes"}, "tavi3: option '--screen' doesn't allow an argument"},
        {{"one.bin", "two.bin"}, "tavi3: one image only; extra operand 'two.bin'"},
        {{"--resume"}, "tavi3: option '--resume' requires an argument"},
        {{"basic.bin", "--resume", "mywork.t3s"}, "tavi3: --resume brings back a whole machine; no image 'basic.bin' with it"},
        {{"--monitor"}, "tavi3: --monitor needs a terminal on standard input"},
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.args[0]);
        const Outputs result = run(folder, bad.args, "", true);
        EXPECT_TRUE(e2e::exited_with(result.status, 2));
        EXPECT_EQ(result.out, "");
        // Comparing all of standard error also shows that the machine never ran, since its echo
        // would appear here.
        EXPECT_EQ(result.err, std::string(bad.error) +
                                  "\nUsage: tavi3 [--screen] [--monitor] [--keys TEXT]... [--keys-file FILE]... [IMAGE | --resume FILE]\n"
                                  "Try 'tavi3 --help' for more.\n");
    }
}

// LDA #$01 / STA $8000 / LDA #$02 / STA $8000, then the $FF fill halts at $000A.
const std::vector<uint8_t> TEN_BYTES = {0xA9, 0x01, 0x8D, 0x00, 0x80, 0xA9, 0x02, 0x8D, 0x00, 0x80};

TEST(CommandLine, NamedImageRunsInsteadOfBasicBin) {
    e2e::WorkFolder folder;
    folder.put_image(e2e::read_image("key_echo"));  // would wait for keys, never halting here
    {
        // The enclosing block destroys the stream, which flushes and closes the file before the
        // emulator opens it.
        std::ofstream game(folder.path / "game.bin", std::ios::binary);
        game.write(reinterpret_cast<const char*>(TEN_BYTES.data()), static_cast<std::streamsize>(TEN_BYTES.size()));
    }
    const Outputs result = run(folder, {"game.bin"}, "", true);
    EXPECT_TRUE(e2e::exited_with(result.status, 0));
    // Ten bytes loaded from $0000 fill $0000 to $0009, so the first fill byte is met at $000A.
    EXPECT_EQ(result.out, "End $000A\r\n");
    EXPECT_EQ(result.err, "AB");
}

TEST(CommandLine, ImageErrorNamesTheFileAndWhyAndHintsAtNamingOneOnlyWhenNoneWasNamed) {
    e2e::WorkFolder folder;
    e2e::fs::create_directory(folder.path / "folder.bin");
    // Only the fixed start of the hint is compared; the installed path after it depends on the
    // install prefix, so below just its tail is checked.
    const std::string hint = "To run an image from elsewhere, name it: tavi3 IMAGE (our BASIC is installed as ";
    const struct {
        std::vector<std::string> args;
        const char* error;
        bool hint;
    } cases[] = {
        {{}, "TAVI-3 emulator: Cannot open binary file basic.bin: No such file or directory", true},
        {{"game.bin"}, "TAVI-3 emulator: Cannot open binary file game.bin: No such file or directory", false},
        {{"folder.bin"}, "TAVI-3 emulator: Cannot open binary file folder.bin: Is a directory", false},
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.error);
        const Outputs result = run(folder, bad.args);
        EXPECT_TRUE(e2e::exited_with(result.status, 1));
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(first_line(result.err), bad.error);
        if (bad.hint) {
            // Were there no line break, npos + 1 would wrap to 0 and `second` would be the whole
            // text, which then fails the comparison with the hint.
            const std::string second = result.err.substr(result.err.find('\n') + 1);
            EXPECT_EQ(second.substr(0, hint.size()), hint);
            EXPECT_TRUE(second.ends_with("/share/tavi3/basic.bin)\n")) << second;
        } else {
            EXPECT_EQ(result.err, std::string(bad.error) + "\n");
        }
    }
}

TEST(CommandLine, KeysAreTypedInCommandLineOrderThenStandardInputTakesOver) {
    e2e::WorkFolder folder;
    folder.put_image(e2e::read_image("key_echo"));
    {
        // Each stream is a temporary, closed at the end of its own statement, so both files are
        // complete before the first run.
        std::ofstream(folder.path / "one.keys", std::ios::binary) << "x\ny";
        std::ofstream(folder.path / "two.keys", std::ios::binary) << "Upper\r\n";
    }
    // Each case supplies a '.', the key at which key_echo halts, as its last key. In the first,
    // "ab", "x\ny", "cd" and "Upper\r\n" are typed in that order and the pipe adds "ef."; the
    // capital U types like u, and \r\n counts as a single Enter. In the "-" case the pipe's "xy"
    // is used up in the middle, so the '.' has to come from the last --keys.
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* input;
        const char* echo;
    } cases[] = {
        {"texts and files interleaved, then the pipe",
         {"--keys", "ab", "--keys-file", "one.keys", "--keys", "cd", "--keys-file", "two.keys"}, "ef.",
         "ABX\r\nYCDUPPER\r\nEF."},
        {"- reads standard input where it stands", {"--keys", "ab", "--keys-file", "-", "--keys", "cd."}, "xy",
         "ABXYCD."},
        {"the same file twice", {"--keys-file", "one.keys", "--keys-file", "one.keys", "--keys", "."}, "",
         "X\r\nYX\r\nY."},
        {"no keys given: the pipe alone", {}, "pipe.", "PIPE."},
    };
    for (const auto& keys : cases) {
        SCOPED_TRACE(keys.name);
        const Outputs result = run(folder, keys.args, keys.input);
        EXPECT_TRUE(e2e::exited_with(result.status, 0));
        EXPECT_EQ(result.err, keys.echo);
        EXPECT_EQ(result.out, "End $000E\r\n");
    }
}

TEST(CommandLine, HaltWhileKeysAreTypedEndsTheRunWithTheRestUntyped) {
    e2e::WorkFolder folder;
    folder.put_image(e2e::read_image("key_echo"));
    // The input stays open: the process must end at the halt, not wait for the pipe.
    const Outputs result = run(folder, {"--keys", "ab.cd", "--keys", "ef"}, "gh", true);
    EXPECT_TRUE(e2e::exited_with(result.status, 0));
    // The '.' itself is still echoed before the halt; "cd", the second --keys text and the pipe's
    // "gh" leave no trace.
    EXPECT_EQ(result.err, "AB.");
    EXPECT_EQ(result.out, "End $000E\r\n");
}

TEST(CommandLine, UnreadableKeysFileEndsWithStatus2BeforeTheMachineRuns) {
    e2e::WorkFolder folder;
    folder.put_image(e2e::read_image("key_echo"));
    e2e::fs::create_directory(folder.path / "folder.keys");
    const struct {
        const char* file;
        const char* error;
    } cases[] = {
        {"missing.keys", "tavi3: cannot read keys file missing.keys: No such file or directory\n"},
        {"folder.keys", "tavi3: cannot read keys file folder.keys: Is a directory\n"},
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.file);
        // The good "ab" stands before the bad file on purpose: an emulator that typed keys while
        // still working through its options would echo AB before failing.
        const Outputs result = run(folder, {"--keys", "ab", "--keys-file", bad.file}, "", true);
        EXPECT_TRUE(e2e::exited_with(result.status, 2));
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, bad.error);  // no echo: nothing was typed
    }
}

TEST(CommandLine, OnATerminalTheKeyboardTakesOverAfterTheKeys) {
    e2e::WorkFolder folder;
    folder.put_image(e2e::read_image("key_echo"));
    e2e::TerminalOptions options;
    options.args = {"--keys", "ab\n", "--keys", "cd"};
    auto process = e2e::start_on_terminal(folder, options);
    // Typed only once the emulator has set the terminal up (the kernel would echo it before).
    const std::string paste_mode_on = "\x1b[?2004h";
    std::string screen = e2e::read_until(process.out, [&](const std::string& t) { return t.find(paste_mode_on) != std::string::npos; });
    // The erase below needs a real position, so the test stops here if the sequence never came.
    ASSERT_NE(screen.find(paste_mode_on), std::string::npos);
    // One read may bring more than the sequence, so whatever follows it is kept: the first echoed
    // keys may already be there.
    screen.erase(0, screen.find(paste_mode_on) + paste_mode_on.size());
    // Appends to `screen` until the whole of it ends with `end`, then drops the returns. New text
    // is compared with its returns still in it, so `end` should not span a line break; the calls
    // below pass one character.
    const auto read_screen_until = [&](const std::string& end) {
        screen += e2e::read_until(process.out, [&](const std::string& t) { return (screen + t).ends_with(end); });
        std::erase(screen, '\r');
    };
    // The keys are typed first, the last one taken before the keyboard is read: a key typed now
    // is shown after them, never in place of one.
    ASSERT_TRUE(process.send("e"));
    read_screen_until("E");
    EXPECT_EQ(screen, "AB\nCDE");
    ASSERT_TRUE(process.send("."));
    read_screen_until("\n");
    // The program echoes no line break after the '.', so the end line follows on the same row.
    EXPECT_EQ(screen, "AB\nCDE.End $000E\n");
    // The halt does not end a terminal session: Ctrl-C does.
    EXPECT_FALSE(process.wait_for_end(std::chrono::milliseconds(300)));
    ASSERT_TRUE(process.send("\x03"));
    const auto status = process.wait_for_end();
    // The optional is tested before it is read. The process must die of SIGINT itself, not exit
    // with a code of its own, so that its parent can tell it was interrupted.
    EXPECT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT);
    // Even when ended by a signal, the emulator has to put the terminal back as it found it.
    EXPECT_EQ(e2e::terminal_settings(process.terminal_name), process.settings_at_start);
}

}  // namespace
