// tavi3: the TAVI-3 on a Linux console. Loads a program image (the one named on the command
// line, or "basic.bin" from the working folder), runs it on a processor thread and feeds keys to
// its keyboard port: first those of --keys and --keys-file, then the keyboard's.
//
// Typed at a terminal, the machine runs until it is ended from outside, as a machine with no power
// switch does, or until the terminal itself goes away. Fed from a pipe or a file, it ends with
// status 0 once its processor has halted, so that scripts can run it; while the processor has not
// halted it runs on after the input ends.
//
// --resume FILE starts from a snapshot instead of an image, its screen shown again; --monitor
// starts with the processor stopped in the monitor. Ctrl-] opens the monitor at any time.
#include <csignal>
#include <cstdio>
#include <string>

#include "core/machine_state.h"
#include "host/command_line.h"
#include "host/console.h"
#include "host/processor_thread.h"
#include "host/keyboard.h"
#include "host/latch_wait.h"
#include "host/machine_stop.h"
#include "host/program_image.h"
#include "host/screen_view.h"
#include "host/snapshot.h"

int main(int argc, char** argv) {
    console_keep_standard_streams_open();
    EmulatorOptions options;
    if (const auto status = parse_emulator_options(argc, argv, options)) {
        return *status;
    }
    // A console write that fails (a closed pipe, say) must never end the machine.
    std::signal(SIGPIPE, SIG_IGN);
    output_sink = console_write_output;
    std::string keys;
    if (!read_key_sources(options.keys, keys, "tavi3")) {
        return EXIT_USAGE;
    }
    Snapshot resumed;
    if (options.resume) {
        std::string error;
        if (!snapshot_load(*options.resume, resumed, error)) {
            std::fprintf(stderr, "tavi3: %s\n", error.c_str());
            return 1;
        }
        machine_start({});
        snapshot_apply(resumed);
    } else {
        machine_start(load_program_image(options.image ? options.image->c_str() : nullptr));
    }
    const bool screen = options.screen && screen_view_open();
    console_open();
    if (screen && options.resume) {
        screen_view_sync();  // the resumed screen, drawn as the view draws any
    } else if (options.resume) {
        snapshot_replay_screen(resumed);
    }
    if (screen) {
        screen_view_start();
    }
    install_latch_wakeups();
    if (options.monitor) {
        stop_before_start();
    }
    start_processor_thread();
    if (options.monitor) {
        keyboard_open_monitor();
    }
    const bool typed = keyboard_type_script(keys);
    if (console_is_terminal()) {
        terminal_keyboard_loop();
        return 0;  // the terminal has gone; the settings go back where that is still possible
    }
    if (typed) {
        scripted_keyboard_loop();
    }
    processor_wait_for_halt();
    return 0;
}
