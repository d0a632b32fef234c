// Snapshots: the whole machine in a small file, to stop today and go on tomorrow.
//
//   Snapshot s = snapshot_take();                       // from `machine`, processor standing still
//   std::string error;
//   if (!snapshot_save("mywork.t3s", s, error)) ...     // error: one line saying what went wrong
//   if (snapshot_load("mywork.t3s", s, error)) {        // checks everything before it answers
//       snapshot_apply(s);                              // into `machine`
//       snapshot_replay_screen(s);                      // the screen shown again on the console
//   }
//
// The file, version 1: 9184 bytes, numbers little-endian.
//   offset  size  field
//        0     8  magic "TAVI3SNP"
//        8     2  version, 1
//       10     2  PC
//       12     2  SP
//       14     1  A
//       15     1  X
//       16     1  Y
//       17     7  flags N V B D I Z C, one byte each, 0 or 1
//       24  8192  RAM $0000-$1FFF
//     8216   960  screen memory, 40 x 24 character codes row by row
//     9176     2  cursor, 0-959
//     9178     1  key latch ($80: no key waiting)
//     9179     1  halted: 1 when the processor stands before a halt opcode ($00 or $FF at PC)
//     9180     4  CRC-32 (zlib's) of bytes 0-9179
//
// A save writes a temporary file in the same folder, flushes it to the disk and renames it over
// the name, so the name holds either the old file or the whole new one, whatever happens. A load
// refuses anything but a regular file of exactly this size, with the magic, the version, the
// checksum, flags of 0 or 1, a cursor on the screen and a halted byte that agrees with the opcode
// at PC; on refusal nothing is changed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/machine_state.h"

inline constexpr std::size_t SNAPSHOT_SIZE = 9184;
inline constexpr uint16_t SNAPSHOT_VERSION = 1;

struct Snapshot {
    Registers registers;
    std::array<uint8_t, RAM_SIZE> ram{};
    std::array<uint8_t, SCREEN_SIZE> screen{};
    uint16_t cursor = 0;
    uint8_t key_latch = NO_KEY;
    bool halted = false;
};

// The machine as it stands; call only while the processor thread stands still.
Snapshot snapshot_take();

// Puts the snapshot into `machine` (the latch through the keyboard port, so a processor waiting
// for a key hears of it).
void snapshot_apply(const Snapshot& snapshot);

std::vector<uint8_t> snapshot_encode(const Snapshot& snapshot);

// False, with `error` saying why, for bytes that are not a whole, intact version-1 snapshot.
bool snapshot_decode(std::span<const uint8_t> bytes, Snapshot& snapshot, std::string& error);

bool snapshot_save(const std::string& path, const Snapshot& snapshot, std::string& error);
bool snapshot_load(const std::string& path, Snapshot& snapshot, std::string& error);

// Echoes the screen through the display echo, as the machine's own output would have shown it:
// the rows down to the cursor's, each ended by a line break, and the cursor's row up to the
// cursor. A row's trailing code-$00 cells (never written since the screen was cleared) are not
// echoed; rows below the cursor (left over from before the cursor came round to the top) are
// not either.
void snapshot_replay_screen(const Snapshot& snapshot);
