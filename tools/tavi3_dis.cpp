// tavi3-dis: lists a program image as this machine runs it.
//
//   tavi3-dis IMAGE [FROM [TO]]      addresses in hex ($0200, 0x0200 or 0200); TO is inclusive
//
// The image is placed in RAM as the emulator places it (at $0000; $FF after its end up to $0DFF,
// then $00), and the listing walks it the way the processor fetches: a no-op or empty entry takes
// one byte and the next byte is listed as an opcode. Without FROM and TO the whole image is
// listed; FROM alone lists from there to the image's end. A range that lists nothing (FROM after
// TO, or FROM alone past the image's end) is a usage error, never a silent empty listing.
#include <cstdio>
#include <string>
#include <vector>

#include "core/machine_state.h"
#include "debug/disassemble.h"
#include "host/program_image.h"
#include "options.h"

namespace {

const ToolUsage usage{
    "tavi3-dis", "IMAGE [FROM [TO]]",
    "Lists the program image IMAGE as the machine runs it, one instruction a line: a no-op or an\n"
    "empty opcode takes one byte, and the byte after it is listed as the opcode it becomes.\n"
    "FROM and TO are addresses in hex ($0200, 0x0200 or 0200), TO included; without them the\n"
    "whole image is listed, FROM alone lists from there to the image's end. The image is placed\n"
    "as the emulator loads it: at $0000, $FF after its end up to $0DFF, $00 above.",
    {},
    "Exit status: 0 when listed, 2 on a usage or file error (a range that lists nothing included)."};

std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "$%04X", value);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<const char*> operands;
    switch (parse_operands(argc, argv, usage, 3, operands)) {
        case CommandLine::help: return 0;
        case CommandLine::error: return 2;
        case CommandLine::run: break;
    }
    if (operands.empty()) {
        usage_error(usage, "no image given");
        return 2;
    }
    uint16_t from = 0;
    uint16_t to = 0;
    const char* names[] = {"", "FROM", "TO"};
    uint16_t* values[] = {nullptr, &from, &to};
    for (std::size_t i = 1; i < operands.size(); ++i) {
        if (!parse_address(operands[i], *values[i])) {
            usage_error(usage, std::string(names[i]) + " must be an address from 0000 to FFFF in hex, not '" +
                                   operands[i] + "'");
            return 2;
        }
    }

    std::vector<uint8_t> image;
    if (!read_program_image(operands[0], image)) {
        std::fprintf(stderr, "tavi3-dis: cannot read %s\n", operands[0]);
        return 2;
    }
    machine_start(image);

    // The image's last byte in RAM, -1 for an empty file.
    const long last = static_cast<long>(image.size()) - 1;
    if (operands.size() == 1) {
        if (last < 0) {
            return 0;  // an empty image: nothing to list, and nothing was asked for
        }
        to = static_cast<uint16_t>(last);
    } else if (operands.size() == 2) {
        if (from > last) {
            usage_error(usage, "FROM " + hex4(from) + " is past the image's end (" +
                                   (last < 0 ? std::string("the image is empty")
                                             : "its last byte is at " + hex4(static_cast<unsigned>(last))) +
                                   "): give TO as well to list the RAM there");
            return 2;
        }
        to = static_cast<uint16_t>(last);
    } else if (from > to) {
        usage_error(usage, "empty range: FROM " + hex4(from) + " comes after TO " + hex4(to));
        return 2;
    }
    for (unsigned address = from; address <= to;) {
        const Instruction in = disassemble(static_cast<uint16_t>(address));
        std::printf("%s\n", format_instruction(in).c_str());
        address += in.length;
    }
    return 0;
}
