/*
 * Holds the one machine and sets or copies it as a whole: start-up, snapshot, restore. Start-up
 * clears ram before the image goes in, since clearing later would wipe it. Only the latch is
 * atomic, so no other thread may be running the processor meanwhile.
 */
#include "core/machine_state.h"

#include <algorithm>

MachineState machine;

void cpu_reset() {
    machine.A = 0;
    machine.X = 0;
    machine.Y = 0;
    machine.SP = RESET_SP;  // no reset vector: PC simply starts at 0 (6502: read from $FFFC)
    machine.PC = 0;
}

void clear_ram() { machine.ram.fill(0); }

void ram_write(uint16_t index, uint8_t value) { ram_at(index) = value; }

void clear_screen() {
    machine.screen_memory.fill(0);
    machine.cursor = 0;
}

uint8_t image_read(uint16_t index) { return machine.image_buffer[index]; }

void copy_image_to_ram() {
    for (uint16_t i = 0; i < IMAGE_SIZE; ++i) {
        ram_write(i, image_read(i));
    }
}

void machine_start(std::span<const uint8_t> image) {
    static_cast<Registers&>(machine) = Registers{};  // the flags too, which cpu_reset keeps
    machine.key_latch.store(NO_KEY);
    cpu_reset();
    clear_ram();
    clear_screen();
    // A 4000-byte image is cut to 3584; an empty one leaves the buffer all $FF.
    const std::size_t length = image.size() < IMAGE_SIZE ? image.size() : IMAGE_SIZE;
    std::copy_n(image.begin(), length, machine.image_buffer.begin());
    std::fill(machine.image_buffer.begin() + static_cast<std::ptrdiff_t>(length), machine.image_buffer.end(),
              uint8_t{0xFF});  // what a read past the end of the file gives
    copy_image_to_ram();
}

MachineSnapshot machine_snapshot() {
    // The first item copies only the register base; ram converts to a plain array without its
    // tail.
    return {machine, machine.ram, machine.screen_memory, machine.cursor, machine.key_latch.load()};
}

void machine_restore(const MachineSnapshot& snapshot) {
    // Assigns the base alone: the atomic latch makes MachineState itself non-assignable.
    static_cast<Registers&>(machine) = snapshot.registers;
    machine.ram = snapshot.ram;
    machine.screen_memory = snapshot.screen;
    machine.cursor = snapshot.cursor;
    machine.key_latch.store(snapshot.latch);
}
