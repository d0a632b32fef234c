#include "core/cpu.h"

#include <cstdio>
#include <utility>

#include "bus/keyboard_port.h"
#include "bus/port_activity.h"
#include "core/opcode_table.h"
#include "core/output.h"

namespace {

// Instructions between two looks at the port counters: the idle test costs a few loads per slice,
// and a program that starts to poll an empty port sleeps after at most this many steps of it.
constexpr uint32_t CPU_SLICE_STEPS = 4096;

// Slices between two yields: one yield every 65536 instructions, about a tenth of a millisecond
// at full speed. A yield costs 0.2 to 1.2 microseconds; after every 4096 instructions it took
// 3 % of W1's time, after every 65536 nothing measurable (no more than after a million). The
// keyboard loop sleeps in the kernel and is woken by it, so it never waits for the processor's
// yield for long; instructions take no modelled time, so no program can tell how often it comes.
constexpr uint32_t SLICES_PER_YIELD = 16;

// A slice counts as waiting for a key when the program found the port empty at least once every
// this many instructions on average, and did nothing else at the port. A poll loop is 3 to 6
// instructions; a program that computes between polls does far more.
constexpr uint32_t STEPS_PER_EMPTY_POLL = 16;

// The longest the processor sleeps in one idle wait. The keyboard loop wakes it at once; the
// bound only keeps a lost wake-up from stalling the machine.
constexpr uint32_t IDLE_WAIT_MICROSECONDS = 20'000;

// Opcode N carried out with its handler known at compile time, so that the compiler inlines it
// into the run loop and keeps the registers in host registers. False for the halt opcodes, which
// are never dispatched: the halt test is the jump table's own look at the byte about to run.
template <std::size_t N>
[[gnu::always_inline]] inline bool execute(Registers& r) {
    if constexpr (N == 0x00 || N == 0xFF) {
        return false;
    } else {
        constexpr Handler handler = opcode_table[N];
        if constexpr (handler != EMPTY) {
            handler(r);
        }  // an EMPTY entry does nothing: one byte, like a no-op
        return true;
    }
}

// A switch over the 256 opcodes, spelt as a fold so that opcode_table stays the one list of what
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

bool slice_waited_for_key(uint32_t steps) {
    return port_activity.keys_taken == 0 && port_activity.display_writes == 0 &&
           uint64_t{port_activity.empty_reads} * STEPS_PER_EMPTY_POLL >= steps;
}

}  // namespace

CpuYield cpu_yield = nullptr;

void cpu_step() {
    const uint8_t opcode = ram_at(machine.PC);
    if (const Handler handler = opcode_table[opcode]) {
        handler(machine);
    }  // an EMPTY entry does nothing: one byte, like a no-op
    machine.PC = static_cast<uint16_t>(machine.PC + 1u);
}

uint32_t cpu_run_steps(uint32_t max_steps) {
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

void cpu_print_end_line() {
    char line[16];
    const int length = std::snprintf(line, sizeof line, "End $%04X\r\n", static_cast<unsigned>(machine.PC));
    output_write(OutputStream::end_line, line, static_cast<std::size_t>(length));
}

int cpu_run(void*) {
    for (uint32_t slice = 1;; ++slice) {
        port_activity = {};
        const uint32_t steps = cpu_run_steps(CPU_SLICE_STEPS);
        if (cpu_at_halt()) {
            break;
        }
        // The processor gives way here and nowhere else. A program that only polls an empty
        // port sleeps until the keyboard loop stores a key; any other yields now and then, so
        // that the keyboard loop is served promptly even on a single host core.
        if (slice_waited_for_key(steps)) {
            keyboard_port_wait_for_key(IDLE_WAIT_MICROSECONDS);
        } else if (slice % SLICES_PER_YIELD == 0 && cpu_yield != nullptr) {
            cpu_yield();
        }
    }
    cpu_print_end_line();
    return 0;
}
