#include "core/cpu.h"

#include <cstdio>
#include <thread>

#include "core/opcode_table.h"
#include "core/output.h"

void cpu_step() {
    const uint8_t opcode = ram_at(machine.PC);
    if (const Handler handler = opcode_table[opcode]) {
        handler(machine);
    }  // an EMPTY entry does nothing: one byte, like a no-op
    machine.PC = static_cast<uint16_t>(machine.PC + 1u);
    std::this_thread::yield();  // lets the keyboard side in promptly
}

void cpu_print_end_line() {
    char line[16];
    const int length = std::snprintf(line, sizeof line, "End $%04X\r\n", static_cast<unsigned>(machine.PC));
    output_write(OutputStream::end_line, line, static_cast<std::size_t>(length));
}

int cpu_run(void*) {
    while (!cpu_at_halt()) {
        cpu_step();
    }
    cpu_print_end_line();
    return 0;
}
