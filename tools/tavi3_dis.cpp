// tavi3-dis: lists a program image as this machine runs it.
//
//   tavi3-dis IMAGE [FROM [TO]]      addresses in hex ($0200, 0x0200 or 0200); TO is inclusive
//
// The image is placed in RAM as the emulator places it (at $0000; $FF after its end up to $0DFF,
// then $00), and the listing walks it the way the processor fetches: a no-op or empty entry takes
// one byte and the next byte is listed as an opcode. Without FROM and TO the whole image is listed.
#include <algorithm>
#include <cstdio>

#include "core/machine_state.h"
#include "disassemble.h"
#include "host/program_image.h"

int main(int argc, char** argv) {
    uint16_t from = 0;
    uint16_t to = 0;
    if (argc < 2 || argc > 4 || (argc > 2 && !parse_address(argv[2], from)) ||
        (argc > 3 && !parse_address(argv[3], to))) {
        std::fprintf(stderr, "usage: tavi3-dis IMAGE [FROM [TO]]   (addresses in hex)\n");
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "rb");
    long size = -1;
    if (file != nullptr) {
        if (std::fseek(file, 0, SEEK_END) == 0) {
            size = std::ftell(file);
        }
        std::fclose(file);
    }
    if (size < 0 || !read_program_image(argv[1])) {
        std::fprintf(stderr, "tavi3-dis: cannot read %s\n", argv[1]);
        return 2;
    }
    clear_ram();
    copy_image_to_ram();
    if (argc <= 3) {
        if (size == 0 && argc == 2) {
            return 0;  // nothing to list
        }
        const long last = (size < static_cast<long>(IMAGE_SIZE) ? size : static_cast<long>(IMAGE_SIZE)) - 1;
        to = argc == 2 ? static_cast<uint16_t>(last) : static_cast<uint16_t>(std::max<long>(last, from));
    }
    for (unsigned address = from; address <= to;) {
        const Instruction in = disassemble(static_cast<uint16_t>(address));
        std::printf("%s\n", format_instruction(in).c_str());
        address += in.length;
    }
    return 0;
}
