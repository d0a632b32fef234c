/*
 * Counts every port access on its way to the key latch or display; callers get the counts only as
 * a copy.
 */
#include "bus/bus.h"

#include "bus/display.h"
#include "bus/keyboard_port.h"

BusObserver bus_observer = nullptr;

namespace {

PortCounts counts;

}  // namespace

PortCounts port_counts() { return counts; }

uint8_t io_port_read() {
    const uint8_t key = keyboard_port_take();
    ++(key == NO_KEY ? counts.empty_reads : counts.keys_taken);
    return key;
}

void io_port_write(uint8_t value) {
    ++counts.display_writes;
    display_write(value);
}
