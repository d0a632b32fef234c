#include "core/machine_state.h"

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
