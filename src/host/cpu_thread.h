// The processor thread, created through SDL. The handle is dropped: the thread is never joined.
#pragma once

using ThreadBody = int (*)(void*);

// Starts `body` on its own thread; if the thread cannot be created, says so on standard error
// and ends the process with status 1 (a keyboard with no processor behind it is of no use).
void start_cpu_thread(ThreadBody body);
