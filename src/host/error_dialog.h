// The emulator's one error report, standing in for a modal message box: "<title>: <text>" on
// standard error. There is nothing to dismiss; the caller ends the process.
#pragma once

void show_error_dialog(const char* text, const char* title);
