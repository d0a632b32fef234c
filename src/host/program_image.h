// The program image file ("basic.bin" in the working folder, or one named on the command line or
// by a tool). This only reads the file; machine_start (core/machine_state.h) puts the bytes into
// the machine.
//
//   machine_start(load_program_image(path));      // the emulator's start-up
//
// The image has no header: its first 3584 bytes become ram $0000-$0DFF. A longer file has the
// rest ignored; a shorter one is filled up with $FF by machine_start.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr const char* PROGRAM_IMAGE_FILE = "basic.bin";

// Reads the image at `path` (null: "basic.bin" from the working folder). If it cannot be opened
// or is not a readable file, shows the error dialog with the file and the reason ("Cannot open
// binary file basic.bin: No such file or directory", "...: a named pipe, not a file"), adds a
// hint on naming an image when none was named, and ends the process with status 1.
std::vector<uint8_t> load_program_image(const char* path = nullptr);

enum class ImageProblem {
    cannot_open,  // missing, unreadable, or a folder
    named_pipe,   // a FIFO: never waited on for a writer
    not_a_file,   // a block device, or another file that is neither regular nor a character device
};

// The reading itself, for any path: at most IMAGE_SIZE bytes into `image`, up to the end of the
// file or a read error. False when the file cannot be opened as a file, with the reason in
// `problem` if given (and, for cannot_open, in errno). A regular file or a character device is
// read; never blocks on opening.
bool read_program_image(const char* path, std::vector<uint8_t>& image, ImageProblem* problem = nullptr);
