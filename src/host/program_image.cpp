#include "host/program_image.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "core/machine_state.h"
#include "host/error_dialog.h"

bool read_program_image(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    // fopen opens a directory too; every read would then fail and the machine would silently
    // run an image of $FF. A directory is not a program image.
    struct stat info {};
    if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
        std::fclose(file);
        return false;
    }
    for (std::size_t i = 0; i < IMAGE_SIZE; ++i) {
        // Past the end (or after a read error) fgetc gives EOF, whose low byte is $FF.
        machine.image_buffer[i] = static_cast<uint8_t>(std::fgetc(file));
    }
    std::fclose(file);
    return true;
}

void load_program_image() {
    if (!read_program_image(PROGRAM_IMAGE_FILE)) {
        show_error_dialog("Cannot open binary file", "TAVI-3 emulator");
        std::exit(1);
    }
}

uint8_t image_read(uint16_t index) { return machine.image_buffer[index]; }

void copy_image_to_ram() {
    for (uint16_t i = 0; i < IMAGE_SIZE; ++i) {
        ram_write(i, image_read(i));
    }
}

void machine_init() {
    cpu_reset();
    clear_ram();
    clear_screen();
    load_program_image();
    copy_image_to_ram();
}
