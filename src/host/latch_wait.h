// How the processor thread gives way to the host: the yield between slices of instructions, and
// the blocking wait on the key latch that lets an idle machine sleep until a key comes (and lets
// the keyboard loop sleep until its key is taken). The machine library only holds the hooks.
#pragma once

// Installs the yield and the latch wait; call once, before the processor thread starts.
void install_processor_pacing();
