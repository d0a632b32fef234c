#include "host/screen_view.h"

#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

#include "bus/display.h"
#include "core/machine_state.h"
#include "core/output.h"
#include "host/console.h"

namespace {

// A cell's value as the drawing thread sees it: the code, or NEVER_WRITTEN (drawn blank).
constexpr uint16_t NEVER_WRITTEN = 0x100;

constexpr int RULE_COLUMN = SCREEN_COLUMNS + 1;
constexpr int STATUS_COLUMN = RULE_COLUMN + 2;
constexpr int NAME_ROW = 1;
constexpr int END_ROW = 3;

// The least time between two frames: a program printing at full speed is drawn about 60 times a
// second, not once per character.
constexpr long FRAME_NANOSECONDS = 15'000'000;

// Written by the processor thread (the sink), read by the drawing thread and signal handlers.
std::array<std::atomic<uint16_t>, SCREEN_SIZE> cells;
std::atomic<uint16_t> cursor{0};
std::array<std::atomic<char>, 16> end_line{};
std::atomic<std::size_t> end_line_length{0};  // set once, after end_line's characters

// Set by whoever has something new to draw; the drawing thread clears it before it looks.
std::atomic<bool> frame_wanted{false};
std::atomic<bool> full_redraw{false};  // after a continue: the screen was left
std::atomic<bool> shown{false};        // the alternate screen is up (signal-safe flag)
int wake_fd = -1;                      // eventfd: one write wakes the drawing thread

static_assert(std::atomic<uint16_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
              std::atomic<std::size_t>::is_always_lock_free && std::atomic<char>::is_always_lock_free);

void send(const char* text, std::size_t length) { console_send(STDOUT_FILENO, text, length); }

void wake_drawing() {
    const uint64_t one = 1;
    (void)!write(wake_fd, &one, sizeof one);
}

void want_frame() {
    if (!frame_wanted.exchange(true)) {
        wake_drawing();
    }
}

// The display's sink on the processor thread, right after display_write has updated screen
// memory and the cursor: a character went to the cell just before the cursor, a newline only
// moved the cursor.
void mirror_output(OutputStream stream, const char* text, std::size_t length) {
    if (stream == OutputStream::end_line) {
        std::size_t kept = 0;
        for (; kept < length && kept < end_line.size(); ++kept) {
            end_line[kept].store(text[kept], std::memory_order_relaxed);
        }
        end_line_length.store(kept, std::memory_order_release);
    } else if (length == 1) {
        const std::size_t written = (machine.cursor + SCREEN_SIZE - 1) % SCREEN_SIZE;
        cells[written].store(machine.screen_memory[written], std::memory_order_relaxed);
    }
    cursor.store(machine.cursor, std::memory_order_relaxed);
    want_frame();
}

void move_to(std::string& out, std::size_t row, std::size_t column) {  // 1-based, as the terminal
    out += "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
}

// What the drawing thread last put on the terminal.
struct Drawn {
    std::array<uint16_t, SCREEN_SIZE> cells{};
    bool end_line = false;
};

std::string frame(Drawn& drawn, bool full) {
    std::string out = "\x1b[?25l";
    if (full) {
        out += "\x1b[?1049h\x1b[H\x1b[2J";
        for (std::size_t row = 1; row <= SCREEN_ROWS; ++row) {
            move_to(out, row, RULE_COLUMN);
            out += '|';
        }
        move_to(out, NAME_ROW, STATUS_COLUMN);
        out += "TAVI-3";
        drawn.cells.fill(NEVER_WRITTEN);
        drawn.end_line = false;
    }
    // The end line is looked at before the cells: it is published after the machine's last
    // display write, so a frame that shows it shows the screen as the machine left it.
    const std::size_t end_length = end_line_length.load(std::memory_order_acquire);
    std::size_t last = SCREEN_SIZE;  // the cell the terminal's cursor follows, if any
    for (std::size_t position = 0; position < SCREEN_SIZE; ++position) {
        const uint16_t value = cells[position].load(std::memory_order_relaxed);
        if (value == drawn.cells[position]) {
            continue;
        }
        if (last + 1 != position || position % SCREEN_COLUMNS == 0) {
            move_to(out, position / SCREEN_COLUMNS + 1, position % SCREEN_COLUMNS + 1);
        }
        // Codes $80-$BF show as the glyph of their low six bits, as in the echo.
        out += value == NEVER_WRITTEN ? ' ' : charset[value & 0x3F];
        drawn.cells[position] = value;
        last = position;
    }
    if (end_length != 0 && !drawn.end_line) {
        move_to(out, END_ROW, STATUS_COLUMN);
        for (std::size_t i = 0; i < end_length; ++i) {
            const char c = end_line[i].load(std::memory_order_relaxed);
            if (c != '\r' && c != '\n') {
                out += c;
            }
        }
        drawn.end_line = true;
    }
    const uint16_t at = cursor.load(std::memory_order_relaxed);
    move_to(out, at / SCREEN_COLUMNS + 1u, at % SCREEN_COLUMNS + 1u);
    out += "\x1b[?25h";
    return out;
}

Drawn drawn;  // the drawing thread's own, once it runs

[[noreturn]] void drawing_loop() {
    for (;;) {
        uint64_t wakes = 0;
        if (read(wake_fd, &wakes, sizeof wakes) < 0) {
            continue;  // EINTR
        }
        const bool full = full_redraw.exchange(false);
        // Cleared before the cells are read (and with acquire, so that they are seen): a write
        // after this look sets it again and wakes this loop once more.
        frame_wanted.exchange(false, std::memory_order_acq_rel);
        if (full) {
            shown.store(true);
        }
        if (shown.load()) {
            const std::string out = frame(drawn, full);
            send(out.data(), out.size());
        }
        const timespec pause{0, FRAME_NANOSECONDS};
        (void)nanosleep(&pause, nullptr);
    }
}

// Signal-safe: atomics and write() only.
void leave_screen() {
    if (!shown.exchange(false)) {
        return;
    }
    constexpr char LEAVE[] = "\x1b[?25h\x1b[?1049l";
    send(LEAVE, sizeof LEAVE - 1);
    // The screen has gone with the alternate screen; the end line stays, as without --screen.
    char line[sizeof end_line];
    const std::size_t length = end_line_length.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < length; ++i) {
        line[i] = end_line[i].load(std::memory_order_relaxed);
    }
    send(line, length);
}

// Signal-safe: after a continue (or a change of the terminal's size), the drawing thread enters
// the alternate screen again and draws everything.
void resume_screen() {
    full_redraw.store(true);
    frame_wanted.store(true);
    wake_drawing();
}

}  // namespace

bool screen_view_open() {
    winsize size{};
    if (isatty(STDOUT_FILENO) == 0 || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) {
        std::fputs("tavi3: --screen needs standard output on a terminal; showing the echo instead\n", stderr);
        return false;
    }
    if (size.ws_col < SCREEN_VIEW_COLUMNS || size.ws_row < SCREEN_VIEW_ROWS) {
        std::fprintf(stderr,
                     "tavi3: --screen needs a terminal of at least %d x %d, this one is %d x %d; "
                     "showing the echo instead\n",
                     SCREEN_VIEW_COLUMNS, SCREEN_VIEW_ROWS, size.ws_col, size.ws_row);
        return false;
    }
    wake_fd = eventfd(0, EFD_CLOEXEC);
    if (wake_fd < 0) {
        std::fputs("tavi3: --screen cannot start its drawing; showing the echo instead\n", stderr);
        return false;
    }
    for (auto& cell : cells) {
        cell.store(NEVER_WRITTEN, std::memory_order_relaxed);
    }
    cursor.store(machine.cursor, std::memory_order_relaxed);
    output_sink = mirror_output;
    console_set_display_hooks(leave_screen, resume_screen);
    // A terminal that changes its size may move or drop what it showed: draw it all again.
    std::signal(SIGWINCH, [](int) { resume_screen(); });
    return true;
}

void screen_view_sync() {
    if (wake_fd < 0) {
        return;  // no view
    }
    for (std::size_t i = 0; i < SCREEN_SIZE; ++i) {
        const uint8_t code = machine.screen_memory[i];
        // A code-$00 cell the view has never seen written stays blank, as at the start.
        if (code != 0x00 || cells[i].load(std::memory_order_relaxed) != NEVER_WRITTEN) {
            cells[i].store(code, std::memory_order_relaxed);
        }
    }
    cursor.store(machine.cursor, std::memory_order_relaxed);
    full_redraw.store(true);
    want_frame();
}

void screen_view_start() {
    const std::string out = frame(drawn, true);
    shown.store(true);
    send(out.data(), out.size());
    std::thread(drawing_loop).detach();
}
