#include "bus/bus.h"
#include "bus/keyboard_port.h"

BusObserver bus_observer = nullptr;

uint8_t keyboard_port_read() {
    // One atomic exchange: a key stored at this moment is either returned now or left for the
    // next read, never lost between a load and a store.
    return machine.key_latch.exchange(NO_KEY);
}

void keyboard_port_store(uint8_t code) { machine.key_latch.store(code); }

bool keyboard_port_key_waiting() { return machine.key_latch.load() != NO_KEY; }
