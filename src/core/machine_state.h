// The TAVI-3 as one record: registers, flags, memories and the keyboard latch.
//
// Use:
//   machine_start(image);    // start-up, before the processor thread: the one way in for every
//                            // program that runs the machine (emulator, tools, fuzz, bench, tests)
//   cpu_run_steps(n) ...     // processor/cpu.h, until a halt opcode
//
// There is exactly one machine, `machine`, with static storage. The processor thread owns every
// field except `key_latch`, which the keyboard side stores into; that byte is the only atomic.
//
// Every reach of `ram` (fetch, halt test, operands, stack, decoded RAM accesses) goes through
// `ram_index`: the 8192 bytes are mirrored over the whole 16-bit range, so no program can ever
// index outside the array. (The run loop reads an instruction's operand bytes right after its
// opcode's index so made; at the end of ram they come from the tail behind it: see Ram.)
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr std::size_t RAM_SIZE = 8192;           // 0x0000-0x1FFF
inline constexpr std::size_t IMAGE_SIZE = 3584;         // 0x0000-0x0DFF, the program image
inline constexpr std::size_t SCREEN_COLUMNS = 40;
inline constexpr std::size_t SCREEN_ROWS = 24;
inline constexpr std::size_t SCREEN_SIZE = SCREEN_COLUMNS * SCREEN_ROWS;  // 960
inline constexpr uint16_t RESET_SP = 0x0F00;            // 6502: SP is an 8-bit offset into page 1
inline constexpr uint8_t NO_KEY = 0x80;                 // the latch's value when no key waits

// The processor's registers and flags. Handlers act on this part of the machine; the run loop
// keeps a copy of it in host registers while it runs and writes it back when it stops.
struct Registers {
    uint8_t A = 0;       // accumulator
    uint8_t X = 0;       // index register
    uint8_t Y = 0;       // index register
    uint16_t SP = 0;     // RAM address of the next free stack byte (16 bits, grows down)
    uint16_t PC = 0;     // RAM address of the opcode the next step fetches
    // Seven separate flags, each 0 or 1; the packed status byte exists only on the stack.
    uint8_t C = 0;       // carry; after SBC and compares it means "borrow"
    uint8_t Z = 0;       // zero, from the unwrapped 16-bit result
    uint8_t I = 0;       // only pushed and pulled
    uint8_t D = 0;       // only pushed and pulled (no decimal mode)
    uint8_t B = 0;       // only pushed and pulled
    uint8_t V = 0;       // only pushed and pulled, never computed
    uint8_t N = 0;       // only pushed and pulled, never computed

    // Every data access made on these registers is shown to `bus_observer` (bus/bus.h). The run
    // loop's own register file (processor/run_registers.h) says false and never looks.
    static constexpr bool bus_observed = true;

    bool operator==(const Registers&) const = default;
};

// The machine's RAM as every reader sees it: RAM_SIZE bytes with the interface of a std::array of
// them (indexing, iterators, fill, comparison and copies to and from one). Its storage holds
// RAM_TAIL bytes more behind them for the run loop alone: while it runs they repeat ram's first
// bytes, so that an instruction's operand bytes always lie right after its opcode, even at the end
// of ram (processor/run_registers.h). Nothing else reads them.
inline constexpr std::size_t RAM_TAIL = 2;
class Ram {
public:
    using Bytes = std::array<uint8_t, RAM_SIZE>;
    using value_type = uint8_t;
    using iterator = uint8_t*;
    using const_iterator = const uint8_t*;

    uint8_t& operator[](std::size_t index) { return storage_[index]; }
    const uint8_t& operator[](std::size_t index) const { return storage_[index]; }
    uint8_t* data() { return storage_.data(); }
    const uint8_t* data() const { return storage_.data(); }
    static constexpr std::size_t size() { return RAM_SIZE; }
    uint8_t* begin() { return data(); }
    uint8_t* end() { return data() + RAM_SIZE; }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + RAM_SIZE; }
    void fill(uint8_t value) { std::fill(begin(), end(), value); }

    operator Bytes() const {  // implicit, as an array copies
        Bytes bytes;
        std::copy(begin(), end(), bytes.begin());
        return bytes;
    }
    Ram& operator=(const Bytes& bytes) {
        std::copy(bytes.begin(), bytes.end(), begin());
        return *this;
    }
    bool operator==(const Bytes& bytes) const { return std::equal(begin(), end(), bytes.begin()); }

    // The run loop's view: ram followed by the tail.
    uint8_t* with_tail() { return storage_.data(); }

private:
    std::array<uint8_t, RAM_SIZE + RAM_TAIL> storage_{};
};

struct MachineState : Registers {
    Ram ram;                                          // machine RAM, mirrored every 8 KiB
    std::array<uint8_t, IMAGE_SIZE> image_buffer{};   // the image file as read, before copying
    std::array<uint8_t, SCREEN_SIZE> screen_memory{}; // 40 x 24 character codes, row by row
    uint16_t cursor = 0;                              // next position in screen_memory, 0-959
    std::atomic<uint8_t> key_latch{NO_KEY};           // last key typed, or NO_KEY; shared
};

// The machine by value, all but the image buffer (start-up's scratch): what two runs of a program
// are compared by. The latch is read once, atomically.
struct MachineSnapshot {
    Registers registers;
    std::array<uint8_t, RAM_SIZE> ram;
    std::array<uint8_t, SCREEN_SIZE> screen;
    uint16_t cursor;
    uint8_t latch;

    bool operator==(const MachineSnapshot&) const = default;
};

static_assert(RAM_SIZE == 0x2000);
static_assert(IMAGE_SIZE == 0x0E00);
static_assert(SCREEN_SIZE == 960);
static_assert(std::atomic<uint8_t>::is_always_lock_free);

extern MachineState machine;

// The one rule for reaching `ram` with any 16-bit (or wider) index: mirror it into the array.
constexpr uint32_t ram_index(uint32_t address) { return address & static_cast<uint32_t>(RAM_SIZE - 1); }
inline uint8_t& ram_at(uint32_t address) { return machine.ram[ram_index(address)]; }

void cpu_reset();
void clear_ram();
void ram_write(uint16_t index, uint8_t value);
void clear_screen();
uint8_t image_read(uint16_t index);
void copy_image_to_ram();  // image_buffer to ram $0000-$0DFF, byte by byte

// Start-up: the machine as the process starts it (every register and flag 0, no key waiting),
// then cpu_reset, clear_ram, clear_screen, and `image` placed in ram from $0000 by way of
// image_buffer. Only its first IMAGE_SIZE bytes count; past the end of a shorter image every byte
// up to $0DFF is $FF (a halt opcode), as a short file reads. The latch is emptied by a store: no
// port read, nothing counted, no one notified.
void machine_start(std::span<const uint8_t> image);

MachineSnapshot machine_snapshot();
void machine_restore(const MachineSnapshot& snapshot);

// The flag rule, the only place that computes Z and C. `value` is the instruction's result before
// any wrapping (-256..511); it counts modulo 65536. Z: the whole word is 0 (6502: the stored
// byte is 0). C: the high byte is non-zero, so a negative difference means borrow (6502: the
// reverse after subtraction).
inline void set_flags(Registers& r, int value) {
    const auto word = static_cast<uint16_t>(value);
    r.Z = word == 0;
    r.C = word >= 0x100;
}

// How the handlers read and write the flags, so that a register file may keep them in another
// form (processor/run_registers.h). Besides set_flags, only the status pull writes Z, and only
// the status pull, CLC and SEC write C.
inline uint8_t carry(const Registers& r) { return r.C; }
inline uint8_t zero(const Registers& r) { return r.Z; }
inline void set_carry(Registers& r, uint8_t c) { r.C = c; }
inline void set_zero_and_carry(Registers& r, uint8_t z, uint8_t c) {
    r.Z = z;
    r.C = c;
}
