#include "host/console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace {

struct termios saved_settings {};
struct termios machine_settings {};
volatile std::sig_atomic_t settings_saved = 0;
bool input_is_terminal = false;
// Keys typed while the terminal still had its own settings (before the emulator set it up, while
// it was stopped) wait in the terminal's queue, their Enter already turned into a line feed. This
// many bytes at the queue's head are such keys; console_read gives their line feeds back as the
// Enter they were typed as.
std::atomic<int> cooked_bytes{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");
ConsoleHook display_leave = nullptr;   // both signal-safe: see console_set_display_hooks
ConsoleHook display_resume = nullptr;

constexpr char PASTE_MODE_ON[] = "\x1b[?2004h";
constexpr char PASTE_MODE_OFF[] = "\x1b[?2004l";

// The terminal is written through its own descriptor, never through the C streams: the
// processor thread owns standard output and standard error, and this runs in signal handlers.
// A terminal opened for reading only takes nothing: no paste mode, typing still works.
void terminal_send(const char* text, std::size_t length) { console_send(STDIN_FILENO, text, length); }

// Writes all of `text` to `fd`. A descriptor that someone sharing it made non-blocking (the
// other end of a pipe, a shell, another program on the terminal) refuses with EAGAIN while its
// reader is behind: then wait until it can take more, as a blocking one would. Only a reader that
// has gone away (EPIPE), a closed descriptor or another error that will not pass drops the rest.
void write_all(int fd, const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t count = write(fd, text, length);
        if (count > 0) {
            text += count;
            length -= static_cast<std::size_t>(count);
        } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd writable{fd, POLLOUT, 0};
            (void)poll(&writable, 1, -1);  // an error or a hang-up wakes it too; the write tells
        } else if (count == 0 || errno != EINTR) {
            return;
        }
    }
}

void apply_machine_settings() {
    (void)tcsetattr(STDIN_FILENO, TCSANOW, &machine_settings);
    int waiting = 0;
    if ((saved_settings.c_iflag & ICRNL) != 0 && ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0) {
        cooked_bytes.store(waiting, std::memory_order_relaxed);
    }
    terminal_send(PASTE_MODE_ON, sizeof PASTE_MODE_ON - 1);
}

// Signals that end the process: the terminal is put back first, then the signal ends it as it
// would have without the handler (a core dump for the crash signals). SIGKILL and SIGSTOP cannot
// be caught; SIGPIPE is ignored (see main).
constexpr int ENDING_SIGNALS[] = {
    SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM,
    SIGPROF, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGSYS,
};

// A process in the background of its controlling terminal may not change the terminal: the try
// would stop it with SIGTTOU (forever, inside a handler for SIGTERM). It never set the terminal
// up from there either (that try stopped it), so there is nothing to put back.
bool in_background() {
    const pid_t foreground = tcgetpgrp(STDIN_FILENO);
    return foreground != -1 && foreground != getpgrp();
}

// The signal is blocked while its handler runs, so the raise takes effect once the handler
// returns; a crash signal from a faulting instruction comes again when it is retried.
void restore_and_reraise(int signal_number) {
    const int saved_errno = errno;
    console_restore();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);  // delivered when this handler returns
    errno = saved_errno;
}

// Ctrl-Z: the shell gets its terminal back as it was, the process stops, and when it is
// continued the machine's settings come back. The stop happens inside this handler, when SIGTSTP
// is unblocked; where the kernel drops it instead (a process group with no shell to continue it),
// the settings come back at once.
void restore_and_stop(int signal_number) {
    const int saved_errno = errno;
    console_restore();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, signal_number);
    (void)sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    std::signal(signal_number, restore_and_stop);
    if (settings_saved != 0) {
        apply_machine_settings();
    }
    if (display_resume != nullptr) {
        display_resume();
    }
    errno = saved_errno;
}

void give_back_enter(uint8_t* buffer, ssize_t count) {
    int cooked = cooked_bytes.load(std::memory_order_relaxed);
    if (cooked <= 0) {
        return;
    }
    const ssize_t mended = std::min<ssize_t>(count, cooked);
    std::replace(buffer, buffer + mended, uint8_t{'\n'}, uint8_t{'\r'});
    cooked_bytes.store(cooked - static_cast<int>(mended), std::memory_order_relaxed);
}

}  // namespace

void console_keep_standard_streams_open() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int null_fd = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            if (null_fd >= 0 && null_fd != fd) {
                (void)dup2(null_fd, fd);
                (void)close(null_fd);
            }
        }
    }
}

bool console_is_terminal() { return input_is_terminal; }

void console_write_output(OutputStream stream, const char* text, std::size_t length) {
    write_all(stream == OutputStream::display_echo ? STDERR_FILENO : STDOUT_FILENO, text, length);
}

void console_set_display_hooks(ConsoleHook leave, ConsoleHook resume) {
    display_leave = leave;
    display_resume = resume;
}

void console_resume_machine_mode() {
    if (settings_saved != 0) {
        apply_machine_settings();
    }
    if (display_resume != nullptr) {
        display_resume();
    }
}

void console_restore() {
    if (in_background()) {
        return;
    }
    if (display_leave != nullptr) {
        display_leave();
    }
    if (settings_saved != 0) {
        terminal_send(PASTE_MODE_OFF, sizeof PASTE_MODE_OFF - 1);
        (void)tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
    }
}

void console_ring_bell() { terminal_send("\a", 1); }

void console_send(int fd, const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t count = write(fd, text, length);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return;
        }
        text += count;
        length -= static_cast<std::size_t>(count);
    }
}

void console_open() {
    input_is_terminal = isatty(STDIN_FILENO) != 0;
    const bool settings = input_is_terminal && tcgetattr(STDIN_FILENO, &saved_settings) == 0;
    if (!settings && display_leave == nullptr) {
        return;  // nothing to give back
    }
    if (settings) {
        machine_settings = saved_settings;
        machine_settings.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        machine_settings.c_iflag &= static_cast<tcflag_t>(~ICRNL);
        machine_settings.c_cc[VMIN] = 1;
        machine_settings.c_cc[VTIME] = 0;
        settings_saved = 1;
    }
    std::atexit(console_restore);
    for (const int signal_number : ENDING_SIGNALS) {
        std::signal(signal_number, restore_and_reraise);
    }
    std::signal(SIGTSTP, restore_and_stop);
    if (settings) {
        apply_machine_settings();
    }
}

long console_read(uint8_t* buffer, std::size_t size, int timeout_ms, int wake_fd) {
    pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    for (;;) {
        const int ready = poll(watched, wake_fd >= 0 ? 2 : 1, timeout_ms);
        if (ready < 0 && errno == EINTR) {
            continue;  // a stop and continue, say; the time limit is only ever an upper bound
        }
        if (ready < 0) {
            return -1;
        }
        if (ready == 0 || (watched[0].revents == 0 && watched[1].revents != 0)) {
            return 0;
        }
        // POLLIN, or POLLHUP / POLLERR: read() tells which (bytes, the end, or the error).
        const ssize_t count = read(STDIN_FILENO, buffer, size);
        if (count > 0) {
            give_back_enter(buffer, count);
            return count;
        }
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        return -1;
    }
}
