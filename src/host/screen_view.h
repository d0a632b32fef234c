// The --screen view: the machine's 40 x 24 screen memory drawn in place on the terminal's
// alternate screen, as the machine's own display shows it, instead of the scrolling echo.
//
//   if (options.screen && screen_view_open()) { ... }   // before console_open
//   console_open();
//   screen_view_start();                                // before the processor thread starts
//
// Layout: the screen in rows 1-24, columns 1-40, a rule in column 41, and beside it the machine's
// name and, after the halt, its end line. Cells the program has not written yet are blank; every
// written cell shows its code's glyph, as the echo would (code 0 is "@"). The terminal's cursor
// stands where the machine's cursor is.
//
// The processor thread keeps screen memory; it never waits on the terminal. The display echo's
// sink (running on the processor thread, right after each write) copies the one changed cell and
// the cursor into atomics and wakes a drawing thread, which redraws only the cells that differ
// from what it drew last, at most one frame per 15 ms. On every way out the alternate screen is
// left, the terminal's cursor shown again, and the end line (if the machine has halted) printed.
#pragma once

// Smallest terminal the view fits in: the screen, the rule, a space and "End $XXXX".
inline constexpr int SCREEN_VIEW_COLUMNS = 51;
inline constexpr int SCREEN_VIEW_ROWS = 24;

// If standard output is a terminal of at least that size, takes over the display echo and the
// end line and registers the way out with the console (call before console_open); returns true.
// Otherwise says why on standard error ("showing the echo instead") and changes nothing.
bool screen_view_open();

// Switches to the alternate screen, draws the first frame and starts the drawing thread.
void screen_view_start();

// Takes the whole screen memory and the cursor into the view, for when they changed other than
// through the display (a snapshot brought back, the monitor's steps): call only while the
// processor stands still. Nothing without a view.
void screen_view_sync();
