#include "host/processor_thread.h"

#include <SDL_thread.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "host/error_dialog.h"
#include "host/machine_stop.h"
#include "host/processor_loop.h"

namespace {

std::atomic<bool> halted{false};
int halt_pipe[2] = {-1, -1};  // [0] read by the main thread, [1] written once by the processor

int processor_thread(void*) {
    for (;;) {
        processor_loop(host_pacing);
        halted.store(true);
        const char byte = 1;
        while (write(halt_pipe[1], &byte, 1) < 0 && errno == EINTR) {
        }
        // The monitor may put the machine back on its feet (a snapshot, a new PC): then it runs on.
        stop_after_halt();
        halted.store(false);
        char drained = 0;
        while (read(halt_pipe[0], &drained, 1) < 0 && errno == EINTR) {
        }
    }
}

}  // namespace

void start_processor_thread() {
    // The pipe exists before the thread does, so the processor can never halt unheard.
    if (pipe2(halt_pipe, O_CLOEXEC) != 0) {
        show_error_dialog("cannot start the processor thread", "TAVI-3 emulator");
        std::exit(1);
    }
    if (SDL_CreateThread(processor_thread, nullptr) == nullptr) {
        show_error_dialog("cannot start the processor thread", "TAVI-3 emulator");
        std::exit(1);
    }
}

bool processor_halted() { return halted.load(); }

int processor_halt_fd() { return halt_pipe[0]; }

void processor_wait_for_halt() {
    pollfd halt{processor_halt_fd(), POLLIN, 0};
    while (!processor_halted()) {
        (void)poll(&halt, 1, -1);
    }
}
