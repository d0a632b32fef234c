#include "host/program_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "core/machine_state.h"
#include "host/error_dialog.h"

bool read_program_image(const char* path, ImageProblem* problem) {
    const auto fail = [problem](ImageProblem why) {
        if (problem != nullptr) {
            *problem = why;
        }
        return false;
    };
    // Without O_NONBLOCK, opening a named pipe waits for a writer: silently, perhaps forever.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return fail(ImageProblem::cannot_open);
    }
    // A directory opens too; every read would then fail and the machine would silently run an
    // image of $FF. A pipe or a block device is no image either; a character device (/dev/zero)
    // reads like a file.
    struct stat info {};
    const bool status_known = fstat(fd, &info) == 0;
    if (!status_known || S_ISDIR(info.st_mode) || !(S_ISREG(info.st_mode) || S_ISCHR(info.st_mode))) {
        (void)close(fd);
        return fail(!status_known || S_ISDIR(info.st_mode) ? ImageProblem::cannot_open
                    : S_ISFIFO(info.st_mode)                ? ImageProblem::named_pipe
                                                             : ImageProblem::not_a_file);
    }
    const int flags = fcntl(fd, F_GETFL);
    const bool blocking = flags != -1 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != -1;
    std::FILE* file = blocking ? fdopen(fd, "rb") : nullptr;
    if (file == nullptr) {
        (void)close(fd);
        return fail(ImageProblem::cannot_open);
    }
    for (std::size_t i = 0; i < IMAGE_SIZE; ++i) {
        // Past the end (or after a read error) fgetc gives EOF, whose low byte is $FF.
        machine.image_buffer[i] = static_cast<uint8_t>(std::fgetc(file));
    }
    std::fclose(file);
    return true;
}

void load_program_image() {
    ImageProblem problem = ImageProblem::cannot_open;
    if (!read_program_image(PROGRAM_IMAGE_FILE, &problem)) {
        const char* text = "Cannot open binary file";
        if (problem == ImageProblem::named_pipe) {
            text = "Cannot open binary file: basic.bin is a named pipe, not a file";
        } else if (problem == ImageProblem::not_a_file) {
            text = "Cannot open binary file: basic.bin is not a regular file";
        }
        show_error_dialog(text, "TAVI-3 emulator");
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
