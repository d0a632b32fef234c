#include "bus/bus.h"

#include "bus/display.h"
#include "bus/keyboard_port.h"

BusObserver bus_observer = nullptr;
KeyLatchChanged key_latch_changed = nullptr;

namespace {

PortCounts counts;

void notify_latch_change() {
    if (key_latch_changed != nullptr) {
        key_latch_changed();
    }
}

}  // namespace

PortCounts port_counts() { return counts; }

uint8_t keyboard_port_read() {
    // One atomic exchange: a key stored at this moment is either returned now or left for the
    // next read, never lost between a load and a store.
    const uint8_t key = machine.key_latch.exchange(NO_KEY);
    if (key == NO_KEY) {
        ++counts.empty_reads;
    } else {
        ++counts.keys_taken;
        notify_latch_change();  // a keyboard loop may wait for this take
    }
    return key;
}

void display_port_write(uint8_t value) {
    ++counts.display_writes;
    display_write(value);
}

void keyboard_port_store(uint8_t code) {
    machine.key_latch.store(code);
    notify_latch_change();
}

bool keyboard_port_key_waiting() { return machine.key_latch.load() != NO_KEY; }
