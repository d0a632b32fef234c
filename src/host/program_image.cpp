#include "host/program_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/machine_state.h"
#include "host/error_dialog.h"

bool read_program_image(const char* path, std::vector<uint8_t>& image, ImageProblem* problem) {
    // errno keeps the reason of a failed open, fstat or fdopen (EISDIR for a folder) for the
    // caller's message; the close after it must not change it.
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
        const int error = status_known ? EISDIR : errno;  // EISDIR matters only for a folder
        (void)close(fd);
        errno = error;
        return fail(!status_known || S_ISDIR(info.st_mode) ? ImageProblem::cannot_open
                    : S_ISFIFO(info.st_mode)                ? ImageProblem::named_pipe
                                                             : ImageProblem::not_a_file);
    }
    const int flags = fcntl(fd, F_GETFL);
    const bool blocking = flags != -1 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != -1;
    std::FILE* file = blocking ? fdopen(fd, "rb") : nullptr;
    if (file == nullptr) {
        const int error = errno;
        (void)close(fd);
        errno = error;
        return fail(ImageProblem::cannot_open);
    }
    image.clear();
    // The end of the file and a read error both end the image: machine_start fills the rest
    // with $FF, the low byte of the EOF that every further read would give.
    for (int c = 0; image.size() < IMAGE_SIZE && (c = std::fgetc(file)) != EOF;) {
        image.push_back(static_cast<uint8_t>(c));
    }
    std::fclose(file);
    return true;
}

std::vector<uint8_t> load_program_image(const char* path) {
    std::vector<uint8_t> image;
    const bool named = path != nullptr;
    if (!named) {
        path = PROGRAM_IMAGE_FILE;
    }
    ImageProblem problem = ImageProblem::cannot_open;
    if (!read_program_image(path, image, &problem)) {
        const char* why = problem == ImageProblem::named_pipe   ? "a named pipe, not a file"
                          : problem == ImageProblem::not_a_file ? "not a regular file"
                                                                : std::strerror(errno);
        const std::string text = std::string("Cannot open binary file ") + path + ": " + why;
        show_error_dialog(text.c_str(), "TAVI-3 emulator");
        if (!named) {
            // Someone who started tavi3 in a folder without an image has most likely not met
            // the IMAGE operand yet.
            std::fputs("To run an image from elsewhere, name it: tavi3 IMAGE (our BASIC is installed as "
                       TAVI3_INSTALLED_BASIC ")\n",
                       stderr);
        }
        std::exit(1);
    }
    return image;
}
