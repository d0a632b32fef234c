#include "host/monitor.h"

#include <editline/readline.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "core/output.h"
#include "host/console.h"
#include "host/machine_stop.h"
#include "host/monitor_commands.h"
#include "host/screen_view.h"

namespace {

// Made at the first opening: its 32 KiB of operand marks are written then, not at every start.
MonitorSession& session() {
    static MonitorSession the_session;
    return the_session;
}
std::string held_echo;
OutputSink sink_outside = nullptr;

void hold_output(OutputStream, const char* text, std::size_t length) { held_echo.append(text, length); }

// The monitor talks on the terminal it reads from, even when standard output or standard error
// (the machine's end line and display) are redirected elsewhere.
std::FILE* terminal() {
    static std::FILE* const stream = [] {
        const int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
        std::FILE* opened = fd >= 0 ? fdopen(fd, "w") : nullptr;
        if (opened == nullptr && fd >= 0) {
            (void)close(fd);
        }
        return opened != nullptr ? opened : stdout;
    }();
    return stream;
}

void say(const std::string& text) {
    (void)std::fwrite(text.data(), 1, text.size(), terminal());
    (void)std::fflush(terminal());
}

// A line typed at the monitor's prompt, or nothing at the end of input (Ctrl-D).
bool read_command(std::string& line) {
    static const bool ready = [] {
        rl_catch_signals = 0;  // Ctrl-C ends the emulator through the console's own handlers
        rl_readline_name = "tavi3";
        rl_outstream = terminal();
        using_history();
        return true;
    }();
    (void)ready;
    char* text = readline("monitor> ");
    if (text == nullptr) {
        return false;
    }
    line = text;
    std::free(text);
    if (line.find_first_not_of(" \t") != std::string::npos) {
        (void)add_history(line.c_str());
    }
    return true;
}

}  // namespace

void monitor_open() {
    stop_request();
    console_restore();
    sink_outside = output_sink;
    output_sink = hold_output;
    session().dis_next = machine.PC;
    checks().step_over = false;  // a `next` ends here, whether its subroutine returned or not
    say("\n" + monitor_stop_text(stop_reason()));
    for (;;) {
        std::string line;
        if (!read_command(line)) {
            say("cont\n");  // the end of input lets the machine run on, as `cont` does
            break;
        }
        std::string out;
        const MonitorAction action = monitor_command(session(), line, out);
        say(out);
        if (action == MonitorAction::quit) {
            std::exit(0);  // the console's exit handler puts the terminal back
        }
        if (action == MonitorAction::run) {
            break;
        }
    }
    output_sink = sink_outside;
    if (!held_echo.empty()) {
        output_write(OutputStream::display_echo, held_echo.data(), held_echo.size());
        held_echo.clear();
    }
    screen_view_sync();
    console_resume_machine_mode();
    stop_release();
}

std::string monitor_take_keys() {
    std::string keys;
    keys.swap(session().keys_after);
    return keys;
}
