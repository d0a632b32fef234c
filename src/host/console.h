// The console keyboard: one keystroke per read, no echo, no waiting for a line, Enter as $0D.
//
// On a terminal, console_open() puts standard input in non-canonical mode without echo and with
// ICRNL cleared (so Enter arrives as CR), keeping ISIG so that Ctrl-C still ends the process. The
// saved settings come back on every way out: normal exit, SIGINT, SIGTERM and SIGHUP.
#pragma once

// Sets up the terminal if standard input is one; harmless otherwise.
void console_open();

// Puts the terminal's settings back as console_open found them (idempotent, signal-safe).
void console_restore();

bool console_is_terminal();

// The next byte from standard input, or -1 at its end or on an error that will not pass.
int console_getch();
