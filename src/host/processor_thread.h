// The processor thread, created through SDL. The handle is dropped: the thread is never joined.
//
//   start_processor_thread();    // runs processor_loop, then raises the halt signal
//   ...
//   processor_wait_for_halt();   // the main thread sleeps until the machine has halted
//
// The main thread learns of the halt through a pipe that the processor thread writes one byte
// into after the end line, so that a keyboard loop blocked in poll() on its input wakes at once.
#pragma once

// Starts the processor thread: processor_loop with the host's pacing until a halt opcode, then
// the halt signal. If the thread cannot be created, says so on standard error and ends the
// process with status 1 (a keyboard with no processor behind it is of no use).
void start_processor_thread();

// True once the processor has halted and printed its end line.
bool processor_halted();

// A descriptor that becomes readable when the processor halts, for poll() beside other input.
int processor_halt_fd();

// Blocks until the processor has halted (forever, if it never does).
void processor_wait_for_halt();
