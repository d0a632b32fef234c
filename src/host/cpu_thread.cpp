/*
 * Hands the body to SDL with a null argument, or exits.
 */
#include "host/cpu_thread.h"

#include <SDL_thread.h>

#include <cstdlib>

#include "host/error_dialog.h"

void start_cpu_thread(ThreadBody body) {
    if (SDL_CreateThread(body, nullptr) == nullptr) {
        // This call returns, so the exit must follow.
        show_error_dialog("cannot start the processor thread", "TAVI-3 emulator");
        std::exit(1);
    }
}
