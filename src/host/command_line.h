// The emulator's command line:
//
//   tavi3 [--screen] [--monitor] [--keys TEXT]... [--keys-file FILE]... [IMAGE | --resume FILE]
//   tavi3 --help | --version
//
// With no arguments the emulator runs "basic.bin" from the working folder, as it always has.
// IMAGE names another program image. --keys and --keys-file may be repeated; their keys are typed
// in the order the options stand (FILE "-" is standard input), each waiting until the program has
// taken the one before, and then the keyboard takes over. --resume FILE brings a machine back
// from a snapshot (host/snapshot.h) in place of an image; --monitor starts it stopped in the
// monitor (host/monitor.h), which needs a terminal.
//
//   EmulatorOptions options;
//   if (const auto status = parse_emulator_options(argc, argv, options)) return *status;
//   std::string keys;
//   if (!read_key_sources(options.keys, keys, "tavi3")) return EXIT_USAGE;
#pragma once

#include <optional>
#include <string>
#include <vector>

// Exit status for a command line that cannot be carried out (unknown option, missing operand,
// unreadable key file).
inline constexpr int EXIT_USAGE = 2;

// One --keys TEXT (the text itself) or --keys-file FILE (the file's name).
struct KeySource {
    bool is_file = false;
    std::string text_or_path;
};

struct EmulatorOptions {
    std::optional<std::string> image;  // none: "basic.bin" in the working folder
    std::vector<KeySource> keys;       // in command-line order
    bool screen = false;               // --screen: draw the screen memory in place
    bool monitor = false;              // --monitor: start stopped in the monitor
    std::optional<std::string> resume; // --resume FILE: the snapshot to start from
};

// Reads the arguments into `options`. Returns nothing when the emulator is to run; otherwise the
// exit status to end with at once, having printed what was asked for (--help, --version: on
// standard output, status 0) or what was wrong (one line, then the usage, on standard error,
// status EXIT_USAGE).
std::optional<int> parse_emulator_options(int argc, char** argv, EmulatorOptions& options);

// Appends the keys of every source, in order, to `keys`: a text as it is, a file's whole
// contents, "-" all of standard input. On a file that cannot be read, says which and why on
// standard error ("<program>: cannot read keys file NAME: reason") and returns false.
bool read_key_sources(const std::vector<KeySource>& sources, std::string& keys, const char* program);
