#include "host/console.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <initializer_list>

namespace {

struct termios saved_settings {};
volatile std::sig_atomic_t settings_saved = 0;
bool input_is_terminal = false;

void restore_and_reraise(int signal_number) {
    console_restore();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

}  // namespace

bool console_is_terminal() { return input_is_terminal; }

void console_restore() {
    if (settings_saved != 0) {
        (void)tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
    }
}

void console_open() {
    input_is_terminal = isatty(STDIN_FILENO) != 0;
    if (!input_is_terminal || tcgetattr(STDIN_FILENO, &saved_settings) != 0) {
        return;
    }
    settings_saved = 1;
    std::atexit(console_restore);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        std::signal(signal_number, restore_and_reraise);
    }
    struct termios raw = saved_settings;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_iflag &= static_cast<tcflag_t>(~ICRNL);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    (void)tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

int console_getch() {
    unsigned char byte = 0;
    for (;;) {
        const ssize_t count = read(STDIN_FILENO, &byte, 1);
        if (count == 1) {
            return byte;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        return -1;
    }
}
