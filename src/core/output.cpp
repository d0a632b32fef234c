/*
 * Picks the C stream for each piece of text; the sink pointer is constant-initialised, so it is
 * usable before main runs.
 */
#include "core/output.h"

#include <cstdio>

void output_to_console(OutputStream stream, const char* text, std::size_t length) {
    if (stream == OutputStream::display_echo) {
        (void)std::fwrite(text, 1, length, stderr);
        return;
    }
    (void)std::fwrite(text, 1, length, stdout);
    (void)std::fflush(stdout);
}

OutputSink output_sink = output_to_console;
