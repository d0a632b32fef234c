// The console: standard input as the machine's keyboard, and the terminal's settings.
//
// On a terminal, console_open() puts standard input in non-canonical mode without echo and with
// ICRNL cleared (so Enter arrives as CR), keeping ISIG so that Ctrl-C still ends the process, and
// turns on the terminal's bracketed paste mode, so that pasted text arrives between ESC [ 2 0 0 ~
// and ESC [ 2 0 1 ~. The saved settings come back, and paste mode goes off, on every way out:
// normal exit and every signal that ends a process (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM,
// SIGUSR1, SIGXCPU, the crash signals, ...), which then ends it with its usual status; a stop
// (Ctrl-Z) restores them too, and the machine's settings return when the process is continued.
// A process in the background leaves the terminal alone: it cannot have changed it.
//
// When standard input is not a terminal (a pipe, a file), nothing is changed: it is read as a
// script of keys.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/output.h"

// The machine's output sink for the emulator: the display echo to standard error, the end line to
// standard output, each written whole and at once (unbuffered). A descriptor left non-blocking by
// whoever shares it is waited on until it takes the text; only a reader that has gone away or a
// closed descriptor loses it, and the machine runs on.
void console_write_output(OutputStream stream, const char* text, std::size_t length);

// Opens /dev/null on any of the standard descriptors 0, 1 and 2 that is closed, so that nothing
// the process opens later (the image file, the halt pipe) can take their numbers and receive the
// display echo or the end line. Call first, before anything opens a file.
void console_keep_standard_streams_open();

// A drawn display (the --screen view) that must be left and re-entered with the terminal's
// settings. Both run inside signal handlers, so they may only do signal-safe things.
using ConsoleHook = void (*)();

// Call before console_open: `leave` runs on every way out and before a stop, `resume` after a
// continue. With hooks set, the ways out are watched even when standard input is no terminal.
void console_set_display_hooks(ConsoleHook leave, ConsoleHook resume);

// Sets up the terminal if standard input is one; harmless otherwise.
void console_open();

// Puts the terminal's settings back as console_open found them (idempotent, signal-safe).
void console_restore();

// Puts the machine's settings (and paste mode, and a drawn display) back after console_restore,
// as the monitor does when the machine runs on.
void console_resume_machine_mode();

bool console_is_terminal();

// Rings the terminal's bell, on the terminal itself: never into a redirected standard output or
// error, where it would land among the display's text.
void console_ring_bell();

// Writes all of `text` to `fd` with write() alone, giving up at the first error: safe in a signal
// handler, for the control sequences the terminal itself is sent.
void console_send(int fd, const char* text, std::size_t length);

// Reads what standard input has ready, at most `size` bytes. Waits at most `timeout_ms`
// milliseconds (-1: without limit), and no longer than until `wake_fd` becomes readable (-1:
// none). Returns the number of bytes read; 0 when the time ran out or `wake_fd` woke it; -1 at
// the end of input or on an error that will not pass.
long console_read(uint8_t* buffer, std::size_t size, int timeout_ms, int wake_fd);
