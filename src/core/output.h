// The machine's two ways out to the console: the display echo (standard error) and the end line
// (standard output). Both go through `output_sink`, so tests and tools can capture them; by
// default they are written straight to the C streams; the emulator installs its own console writer
// (host/console.h), which also waits out a non-blocking descriptor.
//
// A failed write is ignored: the machine keeps running whatever happens to the console.
#pragma once

#include <cstddef>

enum class OutputStream { display_echo, end_line };

using OutputSink = void (*)(OutputStream stream, const char* text, std::size_t length);

// Writes the echo to stderr (unbuffered) and the end line to stdout, flushed at once: on a pipe
// or a file stdout is fully buffered and the process does not end by itself, so an unflushed end
// line would never arrive.
void output_to_console(OutputStream stream, const char* text, std::size_t length);

extern OutputSink output_sink;

inline void output_write(OutputStream stream, const char* text, std::size_t length) {
    output_sink(stream, text, length);
}
