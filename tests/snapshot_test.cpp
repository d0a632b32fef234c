// Snapshots: the machine comes back exactly, a damaged or foreign file is refused with one clear
// message and nothing changed, and a save never leaves half a file under the name.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/snapshot.h"
#include "machine_fixture.h"

namespace {

namespace fs = std::filesystem;

// A machine with every field set to something other than its start-up value.
void fill_machine() {
    // In field order this is A, X, Y, SP, PC, then the flags C, Z, I, D, B, V, N. The flags
    // alternate 1 and 0, so two neighbours swapped on the way through the file would show.
    static_cast<Registers&>(machine) = Registers{0x41, 0x42, 0x43, 0x0EFD, 0x0123, 1, 0, 1, 0, 1, 0, 1};
    for (std::size_t i = 0; i < RAM_SIZE; ++i) {
        machine.ram[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    machine.ram[0x0123] = 0xA9;  // not a halt opcode at PC
    for (std::size_t i = 0; i < SCREEN_SIZE; ++i) {
        machine.screen_memory[i] = static_cast<uint8_t>(i % 0x41);
    }
    // 517 is $0205: its two bytes differ and neither is zero, so a lost or swapped byte of the
    // cursor word shows.
    machine.cursor = 517;
    machine.key_latch.store(0x05);
}

// The bytes a save of the present machine should put in the file; tests compare them with what is
// on disk or damage a copy.
std::vector<uint8_t> machine_bytes() { return snapshot_encode(snapshot_take()); }

class SnapshotTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // The process id keeps test programs running side by side out of each other's folder.
        folder = fs::temp_directory_path() / ("tavi3-snapshot-" + std::to_string(getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code form does not throw, so a failed clean-up cannot fail a test that passed.
        fs::remove_all(folder, ignored);
        MachineTest::TearDown();
    }
    // Sorted, because a directory is listed in no fixed order. Folders are named too, and so is
    // any temporary file a save left behind.
    std::vector<std::string> folder_names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    static void write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // when the function returns.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static std::vector<uint8_t> read_file(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    fs::path folder;
};

TEST_F(SnapshotTest, TheMachineComesBackExactlyThroughTheFile) {
    fill_machine();
    const std::vector<uint8_t> saved = machine_bytes();
    const MachineSnapshot before = snapshot();
    std::string error;
    ASSERT_TRUE(snapshot_save((folder / "mywork.t3s").string(), snapshot_take(), error)) << error;
    EXPECT_EQ(folder_names(), std::vector<std::string>{"mywork.t3s"});  // no temporary file left
    EXPECT_EQ(read_file(folder / "mywork.t3s").size(), SNAPSHOT_SIZE);

    // A different machine, then the load.
    static_cast<Registers&>(machine) = Registers{};
    // Everything that was saved is wiped first, so a field the load failed to bring back could not
    // pass by still holding its old value.
    machine.ram.fill(0);
    clear_screen();
    machine.key_latch.store(NO_KEY);
    Snapshot loaded;
    ASSERT_TRUE(snapshot_load((folder / "mywork.t3s").string(), loaded, error)) << error;
    snapshot_apply(loaded);
    EXPECT_TRUE(static_cast<const Registers&>(machine) == before.registers) << describe(machine);
    EXPECT_EQ(machine.ram, before.ram);
    EXPECT_EQ(machine.screen_memory, before.screen);
    EXPECT_EQ(machine.cursor, before.cursor);
    EXPECT_EQ(machine.key_latch.load(), before.latch);
    // Encoding the machine again also covers what the comparisons above leave out, such as the
    // halted byte.
    EXPECT_EQ(machine_bytes(), saved);
}

TEST_F(SnapshotTest, HaltedStateIsKeptAndMustAgreeWithTheOpcodeAtPc) {
    fill_machine();
    // PC is $0123, so this puts a halt opcode where the machine stands, and snapshot_take must
    // report it as halted.
    machine.ram[0x0123] = 0xFF;
    const Snapshot halted = snapshot_take();
    EXPECT_TRUE(halted.halted);
    Snapshot decoded;
    std::string error;
    ASSERT_TRUE(snapshot_decode(snapshot_encode(halted), decoded, error)) << error;
    EXPECT_TRUE(decoded.halted);
}

// Each damaged file is refused with its own reason, and the snapshot given is left as it was.
TEST_F(SnapshotTest, DamagedBytesAreRefusedWithTheirReason) {
    fill_machine();
    const std::vector<uint8_t> good = machine_bytes();
    // Mends the checksum after a change, so that the field check itself is reached.
    const auto resealed = [](std::vector<uint8_t> bytes) {
        // The checksum is the CRC-32 of all but the last four bytes and is stored there low byte
        // first: $11223344 becomes 44 33 22 11.
        const auto sum = static_cast<uint32_t>(crc32(0L, bytes.data(), SNAPSHOT_SIZE - 4));
        for (std::size_t i = 0; i < 4; ++i) {
            bytes[SNAPSHOT_SIZE - 4 + i] = static_cast<uint8_t>(sum >> (8 * i));
        }
        return bytes;
    };
    const auto changed = [&](std::size_t at, uint8_t value) {
        std::vector<uint8_t> bytes = good;
        bytes[at] = value;
        return bytes;
    };
    // Words lie low byte first: 960 is $03C0, so $C0 goes to `at` and $03 to `at + 1`.
    const auto changed_word = [&](std::size_t at, unsigned value) {
        std::vector<uint8_t> bytes = changed(at, static_cast<uint8_t>(value));
        bytes[at + 1] = static_cast<uint8_t>(value >> 8);
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    // The cases also fix the order of the checks. A wrong magic and a wrong length are named
    // although the checksum no longer fits, so they come before it; field errors are resealed to
    // get past it. RAM starts at byte 24, where $0200 holds 512 * 7 + 3, low byte $03, so $99 is a
    // real change. The cursor word is at 9176, and 960 is the first position past the last cell.
    const Case cases[] = {
        {"empty", {}, "not a TAVI-3 snapshot"},
        {"wrong magic", changed(0, 'X'), "not a TAVI-3 snapshot"},
        {"version 2", resealed(changed(8, 2)), "snapshot version 2: this emulator reads version 1 only"},
        {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + 5000), "truncated snapshot: 5000 bytes"},
        {"one byte more", longer, "damaged snapshot: 9185 bytes"},
        {"a RAM byte changed", changed(24 + 0x0200, 0x99), "the checksum does not match"},
        {"checksum changed", changed(SNAPSHOT_SIZE - 1, static_cast<uint8_t>(good.back() ^ 1)), "the checksum"},
        {"flag byte 2", resealed(changed(17, 2)), "a flag byte is neither 0 nor 1"},
        {"cursor 960", resealed(changed_word(9176, 960)), "the cursor lies off the screen"},
        {"halted but no halt opcode", resealed(changed(9179, 1)), "the halted byte disagrees"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Snapshot untouched;
        // A mark that differs from the 517 in the encoded bytes, so a decode that wrote its result
        // before refusing would be caught.
        untouched.cursor = 77;
        Snapshot result = untouched;
        std::string error;
        EXPECT_FALSE(snapshot_decode(c.bytes, result, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
        EXPECT_EQ(result.cursor, 77);
    }
}

TEST_F(SnapshotTest, BadFilesAreRefusedWithOneLineNamingTheFile) {
    fill_machine();
    std::vector<uint8_t> good = machine_bytes();
    // The first 100 bytes keep the magic intact, so the length must be the reason given.
    write_file(folder / "short.t3s", std::vector<uint8_t>(good.begin(), good.begin() + 100));
    write_file(folder / "text.t3s", {'h', 'e', 'l', 'l', 'o'});
    // Byte 30 is RAM cell 6; flipping all its bits surely changes it, and the checksum is left
    // unmended.
    good[30] ^= 0xFF;
    write_file(folder / "damaged.t3s", good);
    fs::create_directory(folder / "folder.t3s");
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"missing.t3s", "No such file or directory"},
        {"folder.t3s", "a folder, not a snapshot"},
        {"short.t3s", "truncated"},
        {"text.t3s", "not a TAVI-3 snapshot"},
        {"damaged.t3s", "checksum"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder / c.name).string();
        Snapshot result;
        std::string error;
        EXPECT_FALSE(snapshot_load(path, result, error));
        // rfind from position 0 can match only at the start, so the message must begin with this
        // text.
        EXPECT_EQ(error.rfind("cannot load " + path + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// A save that fails half-way (here: the file size limit, as a full disk would) leaves the old
// snapshot whole under the name and no temporary file behind; so does a name that is a folder.
TEST_F(SnapshotTest, AFailedSaveLeavesTheOldSnapshotWhole) {
    fill_machine();
    const std::vector<uint8_t> old_bytes = machine_bytes();
    const std::string path = (folder / "mywork.t3s").string();
    std::string error;
    ASSERT_TRUE(snapshot_save(path, snapshot_take(), error)) << error;
    // The new snapshot now differs from the old one, so finding the old bytes later proves that
    // the file was not replaced.
    machine.A = 0x99;

    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process; ignored, it lets
    // the write fail with an error instead.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // 1000 bytes is less than the 9184 of a snapshot. Lowering just the soft limit allows it to be
    // raised again afterwards.
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = snapshot_save(path, snapshot_take(), error);
    // The limit holds for the whole process, so it is lifted before the checks, whose own output
    // could run into it.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(saved);
    EXPECT_NE(error.find("cannot save " + path), std::string::npos) << error;
    EXPECT_EQ(read_file(path), old_bytes);
    EXPECT_EQ(folder_names(), std::vector<std::string>{"mywork.t3s"});

    fs::create_directory(folder / "a-folder");
    EXPECT_FALSE(snapshot_save((folder / "a-folder").string(), snapshot_take(), error));
    EXPECT_NE(error.find("cannot save"), std::string::npos) << error;
    EXPECT_FALSE(snapshot_save((folder / "no-such-folder" / "x.t3s").string(), snapshot_take(), error));
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"a-folder", "mywork.t3s"}));
}

TEST_F(SnapshotTest, ReplayShowsTheRowsDownToTheCursor) {
    Snapshot s;
    const auto put = [&s](std::size_t row, const char* text) {
        for (std::size_t i = 0; text[i] != '\0'; ++i) {
            const char c = text[i];
            // Capital letters are stored as 1 to 26, so 'T' ($54) becomes $14; other characters
            // keep their ASCII code.
            s.screen[row * SCREEN_COLUMNS + i] = static_cast<uint8_t>(c >= 'A' && c <= 'Z' ? c - 0x40 : c);
        }
    };
    put(0, "TAVI-3 BASIC");
    put(1, "> 10 PRINT 42");
    put(2, "> ");
    put(5, "OLD TEXT BELOW THE CURSOR");
    // Row 2, column 2, just after "> ": that row is shown up to the cursor with its space kept and
    // no line end, and row 5 must not appear.
    s.cursor = 2 * SCREEN_COLUMNS + 2;
    snapshot_replay_screen(s);
    EXPECT_EQ(captured_echo, "TAVI-3 BASIC\r\n> 10 PRINT 42\r\n> ");
}

}  // namespace
