/*
 * Copies the machine's state into a value, turns that value into a fixed-size checksummed byte
 * image and back, and moves the image to and from disk. Saving runs from take through encode to a
 * temporary file and a rename; loading runs from a bounded read through decode to apply, and the
 * screen can then be echoed. Encode and decode share the offsets and the flag order below, so a
 * change to either changes the file format. Failures come back as false with a message, and the
 * file errors among them are worded from errno.
 */
#include "host/snapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "bus/display.h"
#include "bus/keyboard_port.h"
#include "core/output.h"
#include "processor/opcode_map.h"

namespace {

constexpr char MAGIC[8] = {'T', 'A', 'V', 'I', '3', 'S', 'N', 'P'};
constexpr std::size_t VERSION_AT = 8;
constexpr std::size_t REGISTERS_AT = 10;
constexpr std::size_t FLAGS_AT = 17;
constexpr std::size_t RAM_AT = 24;
constexpr std::size_t SCREEN_AT = RAM_AT + RAM_SIZE;
constexpr std::size_t CURSOR_AT = SCREEN_AT + SCREEN_SIZE;
constexpr std::size_t LATCH_AT = CURSOR_AT + 2;
constexpr std::size_t HALTED_AT = LATCH_AT + 1;
constexpr std::size_t CHECKSUM_AT = HALTED_AT + 1;
// Each offset builds on the one before, so a changed field size moves all that follow; this stops
// the build unless the four checksum bytes end exactly at SNAPSHOT_SIZE.
static_assert(CHECKSUM_AT + 4 == SNAPSHOT_SIZE);

uint32_t checksum(std::span<const uint8_t> bytes) {
    return static_cast<uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
}

// Low byte first whatever the host's byte order: 0x1234 is stored as 0x34, 0x12. Bits above the
// sixteenth are dropped, and the caller makes sure that `at` + 1 is inside the buffer.
void put16(std::vector<uint8_t>& out, std::size_t at, unsigned value) {
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t get16(std::span<const uint8_t> in, std::size_t at) {
    return static_cast<uint16_t>(in[at] | (in[at + 1] << 8));
}

// The seven flags in file order, as pointers into a register file.
std::array<uint8_t Registers::*, 7> flag_fields() {
    // This order is the file's order for both writing and reading; swapping two entries would make
    // older snapshots load with those flags exchanged.
    return {&Registers::N, &Registers::V, &Registers::B, &Registers::D, &Registers::I, &Registers::Z, &Registers::C};
}

// Reads errno, so it has to run before any cleanup call that could overwrite it.
std::string system_error(const std::string& path, const char* doing) {
    return std::string("cannot ") + doing + " " + path + ": " + std::strerror(errno);
}

bool write_all(int fd, const std::vector<uint8_t>& bytes) {
    std::size_t done = 0;
    // One write may take only part of the buffer, so the loop goes on from `done` until all bytes
    // are out; an interrupted call is simply tried again.
    while (done < bytes.size()) {
        const ssize_t count = write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            // A write of 0 bytes sets no errno, so one is supplied here for the caller's message.
            if (count == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        done += static_cast<std::size_t>(count);
    }
    return true;
}

}  // namespace

Snapshot snapshot_take() {
    Snapshot s;
    s.registers = machine;
    s.ram = machine.ram;
    s.screen = machine.screen_memory;
    s.cursor = machine.cursor;
    s.key_latch = machine.key_latch.load();
    // Worked out from the opcode at PC, the same test decode makes, so a snapshot taken here
    // agrees with itself when it is read back.
    s.halted = is_halt_opcode(ram_at(machine.PC));
    return s;
}

void snapshot_apply(const Snapshot& s) {
    // The cast limits the assignment to the register part of `machine`; memory, cursor and latch
    // follow one by one. `halted` is not copied, as it follows from PC and ram.
    static_cast<Registers&>(machine) = s.registers;
    machine.ram = s.ram;
    machine.screen_memory = s.screen;
    machine.cursor = s.cursor;
    keyboard_port_store(s.key_latch);
}

std::vector<uint8_t> snapshot_encode(const Snapshot& s) {
    std::vector<uint8_t> out(SNAPSHOT_SIZE, 0);
    std::copy(std::begin(MAGIC), std::end(MAGIC), out.begin());
    put16(out, VERSION_AT, SNAPSHOT_VERSION);
    put16(out, REGISTERS_AT, s.registers.PC);
    put16(out, REGISTERS_AT + 2, s.registers.SP);
    out[REGISTERS_AT + 4] = s.registers.A;
    out[REGISTERS_AT + 5] = s.registers.X;
    out[REGISTERS_AT + 6] = s.registers.Y;
    // `at` runs from 17 to 23 over the seven flags and stops just short of RAM_AT.
    std::size_t at = FLAGS_AT;
    for (const auto field : flag_fields()) {
        out[at++] = s.registers.*field;
    }
    std::copy(s.ram.begin(), s.ram.end(), out.begin() + RAM_AT);
    std::copy(s.screen.begin(), s.screen.end(), out.begin() + SCREEN_AT);
    put16(out, CURSOR_AT, s.cursor);
    out[LATCH_AT] = s.key_latch;
    out[HALTED_AT] = s.halted ? 1 : 0;
    // Has to come after every other field is in place, since it covers all bytes before
    // CHECKSUM_AT.
    const uint32_t sum = checksum({out.data(), CHECKSUM_AT});
    put16(out, CHECKSUM_AT, sum & 0xFFFF);
    put16(out, CHECKSUM_AT + 2, sum >> 16);
    return out;
}

bool snapshot_decode(std::span<const uint8_t> in, Snapshot& snapshot, std::string& error) {
    // The size test comes first: it guarantees the ten bytes that the magic comparison and the
    // version read touch.
    if (in.size() < VERSION_AT + 2 || !std::equal(std::begin(MAGIC), std::end(MAGIC), in.begin())) {
        error = "not a TAVI-3 snapshot (no TAVI3SNP at its start)";
        return false;
    }
    // Checked before the size, so a file of another version is reported as such and not as
    // truncated or damaged.
    if (const uint16_t version = get16(in, VERSION_AT); version != SNAPSHOT_VERSION) {
        error = "snapshot version " + std::to_string(version) + ": this emulator reads version " +
                std::to_string(SNAPSHOT_VERSION) + " only";
        return false;
    }
    if (in.size() != SNAPSHOT_SIZE) {
        error = std::string(in.size() < SNAPSHOT_SIZE ? "truncated" : "damaged") + " snapshot: " +
                std::to_string(in.size()) + " bytes, a snapshot has " + std::to_string(SNAPSHOT_SIZE);
        return false;
    }
    // The high half is widened to 32 bits before the shift; as a plain int, a half of 0x8000 or
    // more would not fit.
    const uint32_t stored = get16(in, CHECKSUM_AT) | (uint32_t{get16(in, CHECKSUM_AT + 2)} << 16);
    if (checksum(in.first(CHECKSUM_AT)) != stored) {
        error = "damaged snapshot: the checksum does not match";
        return false;
    }
    // Filled locally and handed over only after the last check, so a refusal halfway leaves the
    // caller's snapshot as it was.
    Snapshot s;
    s.registers.PC = get16(in, REGISTERS_AT);
    s.registers.SP = get16(in, REGISTERS_AT + 2);
    s.registers.A = in[REGISTERS_AT + 4];
    s.registers.X = in[REGISTERS_AT + 5];
    s.registers.Y = in[REGISTERS_AT + 6];
    std::size_t at = FLAGS_AT;
    for (const auto field : flag_fields()) {
        if (in[at] > 1) {
            error = "damaged snapshot: a flag byte is neither 0 nor 1";
            return false;
        }
        s.registers.*field = in[at++];
    }
    std::copy_n(in.begin() + RAM_AT, RAM_SIZE, s.ram.begin());
    std::copy_n(in.begin() + SCREEN_AT, SCREEN_SIZE, s.screen.begin());
    s.cursor = get16(in, CURSOR_AT);
    s.key_latch = in[LATCH_AT];
    // The cursor is later used to find a screen row, so 959 is the last value accepted.
    if (s.cursor >= SCREEN_SIZE) {
        error = "damaged snapshot: the cursor lies off the screen";
        return false;
    }
    // PC may hold any 16-bit value, so ram_index brings it into the range of `ram` before the
    // lookup.
    const bool at_halt = is_halt_opcode(s.ram[ram_index(s.registers.PC)]);
    if (in[HALTED_AT] > 1 || (in[HALTED_AT] == 1) != at_halt) {
        error = "damaged snapshot: the halted byte disagrees with the opcode at PC";
        return false;
    }
    s.halted = at_halt;
    snapshot = s;
    return true;
}

bool snapshot_save(const std::string& path, const Snapshot& snapshot, std::string& error) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    // An empty path or one ending in a slash, such as "saves/", names no file to rename onto.
    if (path.empty() || !target.has_filename()) {
        error = "cannot save to '" + path + "': give a file name";
        return false;
    }
    // The temporary file lies beside the target, so that the rename never crosses file systems.
    std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    // mkstemp replaces the six X's in `temporary` itself, so the later unlink and rename use the
    // real name.
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = system_error(path, "save");
        return false;
    }
    // mkstemp makes the file for its owner only; a snapshot gets the mode any new file gets.
    const mode_t mask = umask(0);
    // umask tells the mask only by replacing it, so the old one is put back at once. With a mask
    // of 022 the file gets 0666 & ~022 = 0644.
    umask(mask);
    const std::vector<uint8_t> bytes = snapshot_encode(snapshot);
    const bool written = fchmod(fd, 0666 & ~mask) == 0 && write_all(fd, bytes) && fsync(fd) == 0;
    // Kept because close may change errno; the earlier failure is the one worth reporting.
    const int saved_errno = errno;
    const bool closed = close(fd) == 0;
    if (!written || !closed) {
        errno = written ? errno : saved_errno;
        // The message is built before unlink, which could set errno anew.
        error = system_error(path, "save");
        (void)unlink(temporary.c_str());
        return false;
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        error = system_error(path, "save");
        (void)unlink(temporary.c_str());
        return false;
    }
    // The rename itself lasts once the folder is on the disk too.
    const std::string folder = target.parent_path().empty() ? "." : target.parent_path().string();
    // A failure here does not fail the save, because the new file already stands under its name.
    if (const int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder_fd >= 0) {
        (void)fsync(folder_fd);
        (void)close(folder_fd);
    }
    return true;
}

bool snapshot_load(const std::string& path, Snapshot& snapshot, std::string& error) {
    // O_NONBLOCK keeps the open from hanging on a named pipe without a writer; the file type check
    // below then refuses it.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = system_error(path, "load");
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // `info` starts zeroed, so if fstat itself fails the message falls to "not a regular
        // file".
        error = "cannot load " + path + ": " + (S_ISDIR(info.st_mode) ? "a folder" : "not a regular file") +
                ", not a snapshot";
        (void)close(fd);
        return false;
    }
    // One byte more than a snapshot: a longer file is told apart from an exact one.
    std::vector<uint8_t> bytes(SNAPSHOT_SIZE + 1);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = read(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            error = system_error(path, "load");
            (void)close(fd);
            return false;
        }
        if (count == 0) {
            break;
        }
        done += static_cast<std::size_t>(count);
    }
    (void)close(fd);
    // Cut to what was really read, so decode judges the true length: an overlong file arrives as
    // 9185 bytes and is refused.
    bytes.resize(done);
    if (!snapshot_decode(bytes, snapshot, error)) {
        error = "cannot load " + path + ": " + error;
        return false;
    }
    return true;
}

void snapshot_replay_screen(const Snapshot& s) {
    // With 40 columns, cursor 85 lies in row 2, column 5: rows 0 and 1 are echoed, then five cells
    // of row 2.
    const std::size_t cursor_row = s.cursor / SCREEN_COLUMNS;
    std::string text;
    for (std::size_t row = 0; row <= cursor_row; ++row) {
        const auto* cells = s.screen.data() + row * SCREEN_COLUMNS;
        std::size_t end = SCREEN_COLUMNS;
        if (row == cursor_row) {
            // The cursor's row keeps its $00 cells, since trimming them would leave the console's
            // cursor too far left.
            end = s.cursor % SCREEN_COLUMNS;
        } else {
            while (end > 0 && cells[end - 1] == 0x00) {
                --end;
            }
        }
        for (std::size_t column = 0; column < end; ++column) {
            // The mask keeps the index within 0 to 63, whatever byte the screen memory holds.
            text += charset[cells[column] & 0x3F];
        }
        if (row != cursor_row) {
            text += "\r\n";
        }
    }
    output_write(OutputStream::display_echo, text.data(), text.size());
}
