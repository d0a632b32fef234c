// tavi3: the TAVI-3 on a Linux console. Loads "basic.bin" from the working folder, runs it on a
// processor thread and feeds keystrokes to its keyboard port. Arguments are ignored.
#include <csignal>

#include "core/cpu.h"
#include "host/cpu_thread.h"
#include "host/keyboard.h"
#include "host/program_image.h"

int main() {
    // A console write that fails (a closed pipe, say) must never end the machine.
    std::signal(SIGPIPE, SIG_IGN);
    machine_init();
    start_cpu_thread(cpu_run);
    keyboard_loop();
}
