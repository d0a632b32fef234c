// Start-up: preparing the machine and loading the program image ("basic.bin", or a named one).
//
// The image has no header: its first 3584 bytes become ram $0000-$0DFF. A shorter file leaves
// $FF (a halt opcode) in every byte past its end; a longer one has the rest ignored.
#pragma once

#include <cstdint>

inline constexpr const char* PROGRAM_IMAGE_FILE = "basic.bin";

// cpu_reset, clear_ram, clear_screen, load_program_image, copy_image_to_ram, in that order.
void machine_init(const char* path = nullptr);

// Reads the image at `path` (null: "basic.bin" from the working folder) into image_buffer. If it
// cannot be opened or is not a readable file, shows the error dialog with the file and the reason
// ("Cannot open binary file basic.bin: No such file or directory", "...: a named pipe, not a
// file"), adds a hint on naming an image when none was named, and ends the process with status 1.
void load_program_image(const char* path = nullptr);

enum class ImageProblem {
    cannot_open,  // missing, unreadable, or a folder
    named_pipe,   // a FIFO: never waited on for a writer
    not_a_file,   // a block device, or another file that is neither regular nor a character device
};

// The reading itself, for any path: false when the file cannot be opened as a file, with the
// reason in `problem` if given (and, for cannot_open, in errno). A regular file or a character
// device is read; never blocks on opening.
bool read_program_image(const char* path, ImageProblem* problem = nullptr);

uint8_t image_read(uint16_t index);
void copy_image_to_ram();
