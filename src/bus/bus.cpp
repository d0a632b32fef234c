#include "bus/bus.h"
#include "bus/keyboard_port.h"
#include "bus/port_activity.h"

BusObserver bus_observer = nullptr;
PortActivity port_activity;
KeyLatchWaiting key_latch_waiting;

namespace {

void notify_latch_change() {
    if (key_latch_waiting.notify != nullptr) {
        key_latch_waiting.notify();
    }
}

}  // namespace

uint8_t keyboard_port_read() {
    // One atomic exchange: a key stored at this moment is either returned now or left for the
    // next read, never lost between a load and a store.
    const uint8_t key = machine.key_latch.exchange(NO_KEY);
    if (key == NO_KEY) {
        ++port_activity.empty_reads;
    } else {
        ++port_activity.keys_taken;
        notify_latch_change();  // a keyboard loop may wait for this take
    }
    return key;
}

void display_port_write(uint8_t value) {
    ++port_activity.display_writes;
    display_write(value);
}

void keyboard_port_store(uint8_t code) {
    machine.key_latch.store(code);
    notify_latch_change();
}

bool keyboard_port_key_waiting() { return machine.key_latch.load() != NO_KEY; }

void keyboard_port_wait_until_taken(uint32_t max_microseconds) {
    if (key_latch_waiting.wait != nullptr) {
        key_latch_waiting.wait(false, max_microseconds);
    }
}

void keyboard_port_wait_for_key(uint32_t max_microseconds) {
    if (key_latch_waiting.wait != nullptr) {
        key_latch_waiting.wait(true, max_microseconds);
    }
}
