// Linked into the placement variants of tavi3 that `make bench` builds (tavi3_pad16, _pad32,
// _pad48): TAVI3_PAD bytes placed between the run loop's 64-byte-aligned marker and the run
// loop itself (the linker sorts .text.sorted.* sections by name), so the same machine code runs
// 16, 32 or 48 bytes further along the cache lines.
#ifndef TAVI3_PAD
#error "TAVI3_PAD: the pad's size in bytes"
#endif
#define TAVI3_TEXT(x) #x
#define TAVI3_PAD_TEXT(x) TAVI3_TEXT(x)
asm(".section .text.sorted.tavi3_0run_loop_pad,\"ax\",@progbits\n\t.skip " TAVI3_PAD_TEXT(TAVI3_PAD) ", 0xcc\n\t.previous");
