#include "processor/cpu.h"

#include <cstdio>
#include <utility>

#include "bus/bus.h"
#include "core/output.h"

namespace {

// Opcode N carried out with its handler known at compile time, so that the compiler inlines it
// into the run loop and keeps the registers in host registers. False for the halt opcodes, which
// are never dispatched: the halt test is the jump table's own look at the byte about to run.
template <std::size_t N>
[[gnu::always_inline]] inline bool execute(Registers& r) {
    if constexpr (is_halt_opcode(N)) {
        return false;
    } else {
        constexpr Handler handler = opcode_map[N].handler;
        if constexpr (handler != EMPTY) {
            handler(r);
        }  // an EMPTY entry does nothing: one byte, like a no-op
        return true;
    }
}

// A switch over the 256 opcodes, spelt as a fold so that opcode_map stays the one list of what
// each does; the compiler turns the chain of equality tests into one jump table.
template <std::size_t... N>
[[gnu::always_inline]] inline bool dispatch(std::size_t opcode, Registers& r, std::index_sequence<N...>) {
    bool running = true;
    (void)((opcode == N && ((running = execute<N>(r)), true)) || ...);
    return running;
}

// The run loop stops on this opcode's case when the steps asked for are done: it is a halt
// opcode, so its case already stops without doing anything.
constexpr std::size_t STOP = 0x00;
static_assert(is_halt_opcode(STOP));

// Kept out of line: inlined into cpu_run_steps, the loop shares its registers with the port
// counts held across it, and W2 ran a quarter slower for the same host instructions.
[[gnu::noinline]] uint32_t run_steps(uint32_t max_steps) {
    if (bus_observer != nullptr) {
        // An observer may look at the registers in `machine` at any access: the plain path.
        uint32_t steps = 0;
        for (; steps < max_steps && !cpu_at_halt(); ++steps) {
            cpu_step();
        }
        return steps;
    }
    // The registers live in a local copy for the whole run: nothing outside the handlers can
    // reach it, so a store into ram cannot force them to be reloaded. When no steps are left the
    // loop dispatches STOP, and the count is taken down before the dispatch, so that every case
    // jumps straight back to the fetch: a shared tail after the cases (a test of the count) cost
    // each instruction one more taken jump, a quarter of W2's time.
    Registers r = machine;
    uint32_t left = max_steps;
    for (;;) {
        const std::size_t opcode = ram_at(r.PC);
        const std::size_t index = left != 0 ? opcode : STOP;
        --left;
        if (!dispatch(index, r, std::make_index_sequence<256>{})) {
            ++left;  // a halt, or STOP: that step was not taken
            break;
        }
        r.PC = static_cast<uint16_t>(r.PC + 1u);
    }
    static_cast<Registers&>(machine) = r;
    return max_steps - left;
}

}  // namespace

void cpu_step() {
    const uint8_t opcode = ram_at(machine.PC);
    if (const Handler handler = opcode_map[opcode].handler) {
        handler(machine);
    }  // an EMPTY entry does nothing: one byte, like a no-op
    machine.PC = static_cast<uint16_t>(machine.PC + 1u);
}

RunReport cpu_run_steps(uint32_t max_steps) {
    // The port counts run on for the life of the process; the run's share is their difference
    // (modulo 2^32), two looks per run and nothing per instruction.
    const PortCounts before = port_counts();
    const uint32_t steps = run_steps(max_steps);
    const PortCounts after = port_counts();
    return {steps, cpu_at_halt(), after.empty_reads - before.empty_reads, after.keys_taken - before.keys_taken,
            after.display_writes - before.display_writes};
}

void cpu_print_end_line() {
    char line[16];
    const int length = std::snprintf(line, sizeof line, "End $%04X\r\n", static_cast<unsigned>(machine.PC));
    output_write(OutputStream::end_line, line, static_cast<std::size_t>(length));
}
