// The monitor's commands on the machine record, without the terminal or the processor thread:
// what each shows, what it changes, and that a bad command changes nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "host/monitor_commands.h"
#include "host/snapshot.h"
#include "machine_fixture.h"

namespace {

namespace fs = std::filesystem;

// Splits at each line feed and drops it, so empty text gives no lines. Text after the last line
// feed is not returned but fails the check: for "a\nb" start ends at 2 while the size is 3.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "every line ends with a line feed";
    return lines;
}

// Feeds command lines straight to monitor_command on the shared machine record. GoogleTest builds
// a new fixture for each test, so the session starts fresh, while the machine and checks() live
// outside it and have to be reset.
class MonitorTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        bus_observer = nullptr;  // the monitor's own accesses must not happen at all: see `bus`
        // Breakpoints and watchpoints are reached through checks(), not through the fixture, so
        // they are emptied before and after each test; otherwise one test's points could stop the
        // steps of the next.
        checks() = Checks{};
        machine.SP = RESET_SP;
    }
    void TearDown() override {
        checks() = Checks{};
        MachineTest::TearDown();
    }
    // Runs one command; its output split in lines.
    std::vector<std::string> run(const std::string& line, MonitorAction expected = MonitorAction::stay) {
        std::string out;
        // The action is checked on every call, so a command that lets the processor run has to be
        // announced by the caller, as the test of "n" does.
        EXPECT_EQ(monitor_command(session, line, out), expected) << line;
        return lines_of(out);
    }
    // Kept across the run() calls of one test: "key" leaves its remaining keys here for later.
    MonitorSession session;
};

// A line of hex dump: address, the bytes in columns for 16, then the characters.
std::string dump_line(const char* address, const char* bytes, const char* text) {
    std::string line = std::string(address) + " " + bytes;
    // The address and its space take 5 characters and each of the 16 byte columns takes 3, hence
    // 48. A short row is padded to 53, so the text column starts at the same place in every row.
    line.resize(5 + 48, ' ');
    return line + "  |" + text + "|";
}

// Compares the whole encoded snapshot after each line, so a command that applies its valid half
// first is caught: "r PC=0300 A=zz" must leave PC at $0200.
TEST_F(MonitorTest, BadCommandsSayOneLineAndChangeNothing) {
    poke(0x0200, {0xA9, 0x01});
    machine.PC = 0x0200;
    machine.key_latch.store(0x05);
    // This breakpoint makes the later "b 0300" a duplicate and gives the bad "delete" lines
    // something they could wrongly remove. The count of points must stay 1 through the loop.
    ASSERT_EQ(run("b 0300").size(), 1u);
    const std::vector<uint8_t> before = snapshot_encode(snapshot_take());
    const char* const bad[] = {
        "frob",          "r PC=10000",     "r A=100",         "r Q=1",         "r A",
        "r C=2",         "r PC=0300 A=zz", "m",               "m 10000",       "m 0200 0100",
        "m 1 2 3",       "poke 0200",      "poke 0200 100",   "poke FFFF 01 02", "poke 0200 01 xx",
        "poke zz 01",    "d zz",           "d 0 0",           "d 1 2 3",       "s 0",
        "s x",           "g",              "g 12345",         "n 1",           "b",
        "b x",           "b 0300",         "w 0200 x",        "w",             "delete 5",
        "delete",        "delete x",       "key",             "key ~~~",       "save",
        "load",          "load /nonexistent/mywork.t3s",      "warn maybe",    "c extra",
        "screen x",      "list x",         "q now",           "help me",
    };
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        const std::vector<std::string> out = run(line);
        EXPECT_EQ(out.size(), 1u);
        EXPECT_EQ(snapshot_encode(snapshot_take()), before);
        EXPECT_EQ(checks().points.size(), 1u);
        EXPECT_TRUE(session.keys_after.empty());
        EXPECT_EQ(captured_echo, "");
    }
}

TEST_F(MonitorTest, RegsShowsTheRegistersAndSetsThemAllOrNone) {
    // Positional order is A, X, Y, SP, PC, then C, Z, I, D, B, V, N. Only C and N are set here,
    // and set flags show as capitals: "Nv-bdizC".
    static_cast<Registers&>(machine) = Registers{0x41, 0x42, 0x43, 0x0EFD, 0x0123, 1, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(run("regs"), std::vector<std::string>{"PC=0123 A=41 X=42 Y=43 SP=0EFD Nv-bdizC"});
    // Names work in either case, "$" is optional and short values are padded, so a=7 shows as 07.
    // Registers not named keep their values, here X, Y and N.
    EXPECT_EQ(run("r pc=$0200 a=7 Z=1 c=0 SP=1F00"),
              std::vector<std::string>{"PC=0200 A=07 X=42 Y=43 SP=1F00 Nv-bdiZc"});
    EXPECT_EQ(machine.PC, 0x0200);
    EXPECT_EQ(machine.Z, 1);
}

TEST_F(MonitorTest, MemShowsRamThroughItsMirrorAndNeverReadsThePort) {
    poke(0x0200, {0x01, 0x02, 0x1A, 0x41});
    machine.key_latch.store(0x05);
    // $2200 modulo the 8 KiB of RAM is $0200, where the bytes were put. Codes $01, $02 and $1A
    // show as A, B and Z, and $41 shows as a dot.
    EXPECT_EQ(run("m 2200 2203"), std::vector<std::string>{dump_line("2200", " 01 02 1A 41", "ABZ.")});
    // The range crosses into $8000, where bytes appear as dashes with blank text instead of being
    // read.
    EXPECT_EQ(run("mem 7FFE 8001"), std::vector<std::string>{dump_line("7FFE", " 00 00 -- --", "@@  ")});
    EXPECT_EQ(run("m 0200").size(), 1u);            // 16 bytes without END
    // END is inclusive: $0200 to $0220 is 33 bytes, so rows of 16, 16 and 1.
    EXPECT_EQ(run("m 0200 0220").size(), 3u);       // rows of 16
    EXPECT_EQ(machine.key_latch.load(), 0x05);      // the waiting key is still there
    EXPECT_TRUE(recorded_bus.empty());
}

TEST_F(MonitorTest, PokeWritesAsAStoreDoesWithoutReadingAnything) {
    machine.key_latch.store(0x05);
    EXPECT_TRUE(run("poke 2200 11 22").empty());
    EXPECT_EQ(machine.ram[0x0200], 0x11);
    EXPECT_EQ(machine.ram[0x0201], 0x22);

    const std::vector<uint8_t> before = snapshot_encode(snapshot_take());
    EXPECT_EQ(run("poke 4000 09").size(), 1u);  // says the empty region drops it
    EXPECT_EQ(snapshot_encode(snapshot_take()), before);

    // The bytes go to $8000 and $8001 in turn, and both reach the display, which moves the cursor
    // by two.
    EXPECT_EQ(run("poke 8000 08 09").size(), 1u);  // the display takes it
    EXPECT_EQ(captured_echo, "HI");
    EXPECT_EQ(machine.screen_memory[0], 0x08);
    EXPECT_EQ(machine.cursor, 2);
    EXPECT_EQ(machine.key_latch.load(), 0x05);
    EXPECT_TRUE(recorded_bus.empty());
}

TEST_F(MonitorTest, DisListsOnFromWhereTheLastStopped) {
    poke(0x0000, {0xA9, 0x01, 0xE8, 0x4C, 0x00, 0x00});  // LDA #$01 / INX / JMP $0000
    // The second argument counts instructions, not bytes. The two listed take 2 and 1 bytes, so a
    // bare "dis" goes on at $0003, with ten lines by default.
    const auto first = run("d 0 2");
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].substr(0, 22), "0000  A9 01     LDA #$");
    EXPECT_EQ(first[1].substr(0, 19), "0002  E8        INX");
    const auto next = run("dis");
    ASSERT_EQ(next.size(), 10u);
    EXPECT_EQ(next[0], "0003  4C 00 00  JMP $0000");
}

TEST_F(MonitorTest, StepTracesEachStepAndStopsAtBreakpointsAndWatchpoints) {
    // LDA #$01 / STA $8000 / INX / JMP $0005
    poke(0x0000, {0xA9, 0x01, 0x8D, 0x00, 0x80, 0xE8, 0x4C, 0x05, 0x00});
    const auto two = run("s 2");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].rfind("0000  A9 01     LDA #$01 ", 0), 0u);
    EXPECT_NE(two[0].find(" A=01 X=00 Y=00 SP=0F00 nv-bdizc"), std::string::npos) << two[0];
    EXPECT_TRUE(two[1].ends_with(" W 8000=01 \"A\"")) << two[1];
    EXPECT_EQ(captured_echo, "A");  // the display still shows it

    run("b 0006");
    // INX at $0005 is traced, then the run stops before the JMP at $0006 executes: one trace line
    // and one stop line.
    const auto to_break = run("s 5");
    ASSERT_EQ(to_break.size(), 2u);
    EXPECT_EQ(to_break[1], "-- breakpoint 1 at 0006");
    EXPECT_EQ(machine.PC, 0x0006);
    EXPECT_EQ(run("s").size(), 1u);  // the step leaves the breakpoint it stands on
    EXPECT_EQ(machine.PC, 0x0005);

    run("delete all");
    run("w 8000 w");
    run("r pc=0");
    // Unlike a breakpoint, a watchpoint stops after the instruction that made the access. The STA
    // at $0002 has completed, so PC is already $0005. The number is 2 because deleting breakpoint
    // 1 does not free its number.
    const auto to_watch = run("step 10");
    ASSERT_EQ(to_watch.size(), 3u);
    EXPECT_EQ(to_watch[2], "-- watchpoint 2: W 8000=01 by the instruction at 0002");
    EXPECT_EQ(machine.PC, 0x0005);

    // A watch reads through the mirror: $2201 is the operand byte's RAM.
    run("delete all");
    run("w 2201 r");
    poke(0x0010, {0xAD, 0x01, 0x02, 0x00});  // LDA $0201, then a halt
    run("r pc=10");
    const auto mirrored = run("s 3");
    ASSERT_EQ(mirrored.size(), 2u);
    EXPECT_EQ(mirrored[1], "-- watchpoint 3: R 0201=00 by the instruction at 0010");
    // PC now stands on the $00 after the LDA. A halt is reported in place of a trace line, since
    // nothing is executed.
    EXPECT_EQ(run("s"), std::vector<std::string>{"-- halted at 0013"});
}

// For a JSR, "n" only arms a stop and returns the run action; the stepping is done by the caller,
// imitated here with checked_step. The path is JSR, INY, RTS, and the stop comes at $0003, just
// past the three-byte JSR, with SP back at its starting value.
TEST_F(MonitorTest, NextRunsASubroutineThroughToItsReturn) {
    poke(0x0000, {0x20, 0x10, 0x00, 0xE8});  // JSR $0010 / INX
    poke(0x0010, {0xC8, 0x60});              // INY / RTS
    EXPECT_TRUE(run("n", MonitorAction::run).empty());
    ASSERT_TRUE(checks_active());
    // What the processor thread does once the monitor lets it go.
    StopReason why = checked_step(true);
    while (why.kind == StopReason::Kind::none) {
        why = checked_step(false);
    }
    EXPECT_EQ(why.kind, StopReason::Kind::step_over);
    EXPECT_EQ(machine.PC, 0x0003);
    EXPECT_EQ(machine.SP, RESET_SP);
    EXPECT_EQ(machine.Y, 1);
    // The stop armed by "n" is used up once it is reached, so no checks remain active.
    EXPECT_FALSE(checks_active());

    EXPECT_EQ(run("next").size(), 1u);  // not a JSR: one step, traced
    EXPECT_EQ(machine.X, 1);
}

TEST_F(MonitorTest, BreakpointsAndWatchpointsAreListedAndDeleted) {
    EXPECT_EQ(run("list"), std::vector<std::string>{"no breakpoints or watchpoints"});
    EXPECT_EQ(run("b 0200"), std::vector<std::string>{"breakpoint 1 at 0200"});
    EXPECT_EQ(run("watch $8000"), std::vector<std::string>{"watchpoint 2 at 8000 rw"});
    EXPECT_EQ(run("w 0300 r"), std::vector<std::string>{"watchpoint 3 at 0300 r"});
    EXPECT_TRUE(run("delete 2").empty());
    EXPECT_EQ(run("l"), (std::vector<std::string>{"breakpoint 1 at 0200", "watchpoint 3 at 0300 r"}));
    EXPECT_TRUE(run("delete all").empty());
    EXPECT_FALSE(checks_active());
    // Breakpoints and watchpoints share one sequence of numbers that goes on after "delete all": 1
    // to 3 were used, so this is 4.
    EXPECT_EQ(run("b 0200"), std::vector<std::string>{"breakpoint 4 at 0200"});
}

TEST_F(MonitorTest, KeyPutsTheFirstKeyInTheLatchAndKeepsTheRestForLater) {
    // The C++ literal holds a backslash and an n, which the command turns into Enter, $40. The
    // space inside the argument is a key too, $20, so five keys result: one in the latch and four
    // waiting.
    EXPECT_TRUE(run("key ab 1\\n").empty());
    EXPECT_EQ(machine.key_latch.load(), 0x01);
    EXPECT_EQ(session.keys_after, std::string("\x02\x20\x31\x40"));
}

TEST_F(MonitorTest, ScreenShowsTheScreenMemoryAndMarksTheCursor) {
    machine.screen_memory[0] = 0x08;  // H
    machine.screen_memory[1] = 0x09;  // I
    machine.screen_memory[SCREEN_COLUMNS] = 0x20;
    machine.cursor = SCREEN_COLUMNS + 2;
    const auto lines = run("screen");
    // The marker adds a line right below the cursor's row, so rows after it move down by one. Row
    // 0 is at index 2, row 1 at index 3 and the marker at index 4.
    ASSERT_EQ(lines.size(), 1u + 2u + 24u + 1u);
    EXPECT_EQ(lines[0], "cursor: row 1, column 2");
    EXPECT_EQ(lines[2], " 0 |HI" + std::string(38, '@') + "|");
    EXPECT_EQ(lines[3], " 1 | " + std::string(39, '@') + "|");
    // The row prefix " 1 |" is 4 characters wide, so column 2 falls under position 6, after six
    // spaces.
    EXPECT_EQ(lines[4], "      ^ cursor");
}

TEST_F(MonitorTest, SaveAndLoadBringTheMachineBackOrChangeNothing) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder.
    const fs::path folder = fs::temp_directory_path() / ("tavi3-monitor-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string path = (folder / "mywork.t3s").string();
    machine.screen_memory[0] = 0x08;
    machine.cursor = 1;
    machine.A = 0x33;
    poke(0x0200, {0x44});
    EXPECT_EQ(run("save " + path), std::vector<std::string>{"saved " + path});
    const std::vector<uint8_t> saved = snapshot_encode(snapshot_take());

    // Moves the machine away from the saved state, so that a load which did nothing would fail the
    // comparison.
    machine.A = 0;
    poke(0x0200, {0});
    machine.key_latch.store(0x07);
    EXPECT_EQ(run("load " + path).size(), 1u);
    EXPECT_EQ(snapshot_encode(snapshot_take()), saved);
    EXPECT_EQ(captured_echo, "H");  // the screen replayed

    // The zero byte is streamed as a separate char because a C string would end at it. The old
    // file is replaced by a beginning with too little after it, which load must refuse before
    // touching the machine.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "TAVI3SNP\x01" << '\0' << "cut short";
    machine.A = 0x55;
    const std::vector<uint8_t> before = snapshot_encode(snapshot_take());
    const auto refused = run("load " + path);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0].find("truncated"), std::string::npos) << refused[0];
    EXPECT_EQ(snapshot_encode(snapshot_take()), before);
    fs::remove_all(folder);
}

// With X at $20 the LDA reaches $10F0 + $20 = $1110, in the next page. The warning follows the
// trace line of its own step, so two steps give three lines.
TEST_F(MonitorTest, WarnOnAddsThePortingWarningsToEachStep) {
    poke(0x0000, {0xBD, 0xF0, 0x10, 0xE8});  // LDA $10F0,X / INX
    machine.X = 0x20;
    EXPECT_EQ(run("warn on"), std::vector<std::string>{"porting warnings on"});
    const auto lines = run("s 2");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].rfind("0000  warning: ", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("$10F0"), std::string::npos) << lines[1];
    run("warn off");
    run("r pc=0");
    // X is $21 by now and the address $1111 still lies in the next page, so the missing line comes
    // from "warn off" and not from a changed operand.
    EXPECT_EQ(run("s 2").size(), 2u);
}

}  // namespace
