/*
 * Prints one line, title first, and returns even if printing fails.
 */
#include "host/error_dialog.h"

#include <cstdio>

void show_error_dialog(const char* text, const char* title) {
    (void)std::fprintf(stderr, "%s: %s\n", title, text);
}
