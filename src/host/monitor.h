// The monitor on the terminal: the machine stopped between two instructions, commands read with
// line editing and history (libedit), the machine let go again exactly where it stood.
//
//   monitor_open();                    // main thread: Ctrl-], a breakpoint's stop, --monitor
//   for (char code : monitor_take_keys()) ...   // what `key` left to type, each waiting its turn
//
// While it is open the terminal is in the user's own mode; the display's echo of anything the
// machine shows meanwhile (a step that writes to the port, a poke there, a loaded snapshot's
// screen) is held back and shown when the machine runs on, so the terminal's record of the
// display stays whole. `quit` ends the process with the terminal restored.
#pragma once

#include <string>

// The key the machine does not have that opens the monitor: Ctrl-].

void monitor_open();

// Key codes left by `key TEXT` past its first, to be typed as a paste is: each after the program
// took the one before. Empties the list.
std::string monitor_take_keys();
