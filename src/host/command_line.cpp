/*
 * Turns the argument list into an EmulatorOptions and, in a separate call, the key sources into
 * one string. parse_emulator_options lets getopt_long take the options, accepts at most one
 * operand as the image, then checks the combinations. Parsing only records the names of key files;
 * read_key_sources opens them, so an unreadable file shows up after the command line itself has
 * been accepted. getopt keeps its position in process-wide variables, so two parses must not
 * overlap.
 */
#include "host/command_line.h"

#include <getopt.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* USAGE =
    "Usage: tavi3 [--screen] [--monitor] [--keys TEXT]... [--keys-file FILE]... [IMAGE | --resume FILE]\n";

constexpr const char* HELP =
    "Runs a TAVI-3 program image (IMAGE, or basic.bin from the working folder) and feeds\n"
    "your keys to the machine's keyboard.\n"
    "\n"
    "Options:\n"
    "  --keys TEXT       type TEXT first, each key waiting until the program has taken the one\n"
    "                    before (a line break is Enter); may be repeated\n"
    "  --keys-file FILE  type the contents of FILE the same way (- is standard input); may be\n"
    "                    repeated: all keys are typed in command-line order, then the keyboard\n"
    "                    takes over\n"
    "  --screen          draw the machine's 40 x 24 screen in place instead of the scrolling\n"
    "                    echo (needs a terminal of at least 51 x 24)\n"
    "  --monitor         start with the machine stopped in the monitor (needs a terminal);\n"
    "                    Ctrl-] opens the monitor at any time, `help` there lists its commands\n"
    "  --resume FILE     bring the machine back from a snapshot the monitor saved (`save FILE`),\n"
    "                    in place of an image\n"
    "  -h, --help        show this help and exit\n"
    "      --version     show the version and exit\n"
    "\n"
    "Keys: a-z (shown as A-Z), 0-9, space, Enter, ' (types \"), = / * + - . , < >.\n"
    "Any other key typed rings the bell and types nothing; in keys from --keys, a file, a pipe\n"
    "or a paste, capitals and \" type the keys that show them. Ctrl-C ends the emulator; the\n"
    "machine itself has no off switch.\n"
    "\n"
    "Exit status: 0 when input from a pipe or file ran until the program halted, 1 when the\n"
    "image or the snapshot cannot be opened, 2 on a bad command line.\n"
    "\n"
    "Full manual: man tavi3\n";

// With a null flag field, getopt_long returns the last field, which the switch below tests. Only
// `h` is also in the short option string; the other letters are internal codes, so -k is refused.
// The all-zero row ends the table.
const option LONG_OPTIONS[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"keys", required_argument, nullptr, 'k'},
    {"keys-file", required_argument, nullptr, 'f'},
    {"screen", no_argument, nullptr, 's'},
    {"monitor", no_argument, nullptr, 'm'},
    {"resume", required_argument, nullptr, 'r'},
    {nullptr, 0, nullptr, 0},
};

int usage_error() {
    std::fputs(USAGE, stderr);
    std::fputs("Try 'tavi3 --help' for more.\n", stderr);
    return EXIT_USAGE;
}

}  // namespace

std::optional<int> parse_emulator_options(int argc, char** argv, EmulatorOptions& options) {
    // getopt's own messages ("unrecognized option '--x'") start with argv[0]: say "tavi3" there,
    // as every other message does, whatever path the program was started by.
    std::vector<char*> arguments(argv, argv + argc);
    char program_name[] = "tavi3";
    if (argc > 0) {
        arguments[0] = program_name;
    }
    // From here argv is the copy: getopt_long may reorder it to move operands behind the options,
    // and the caller's array keeps its order.
    argv = arguments.data();
    optind = 0;  // a full restart of getopt's scan (GNU), so that a second parse starts afresh
    for (;;) {
        const int option = getopt_long(argc, argv, "h", LONG_OPTIONS, nullptr);
        if (option == -1) {
            break;
        }
        switch (option) {
            // Returns on the spot, so the order counts: `--help --bogus` prints the help with
            // status 0, `--bogus --help` is a usage error.
            case 'h':
                std::fputs(USAGE, stdout);
                std::fputs(HELP, stdout);
                return 0;
            case 'V':
                std::fputs("tavi3 " TAVI3_VERSION "\n", stdout);
                return 0;
            // Texts and files share one list, which is what keeps them in command-line order; the
            // flag tells them apart.
            case 'k': options.keys.push_back({false, optarg}); break;
            case 'f': options.keys.push_back({true, optarg}); break;
            case 's': options.screen = true; break;
            case 'm': options.monitor = true; break;
            // A repeated --resume replaces the earlier name.
            case 'r': options.resume = optarg; break;
            default: return usage_error();  // getopt has said what was wrong, on one line
        }
    }
    // optind now stands at the first operand. Stepping past it lets the next test find a second
    // one.
    if (optind < argc) {
        options.image = argv[optind++];
    }
    if (optind < argc) {
        std::fprintf(stderr, "tavi3: one image only; extra operand '%s'\n", argv[optind]);
        return usage_error();
    }
    if (options.image && options.resume) {
        std::fprintf(stderr, "tavi3: --resume brings back a whole machine; no image '%s' with it\n",
                     options.image->c_str());
        return usage_error();
    }
    if (options.monitor && isatty(STDIN_FILENO) == 0) {
        std::fputs("tavi3: --monitor needs a terminal on standard input\n", stderr);
        return usage_error();
    }
    return std::nullopt;
}

bool read_key_sources(const std::vector<KeySource>& sources, std::string& keys, const char* program) {
    for (const KeySource& source : sources) {
        if (!source.is_file) {
            keys += source.text_or_path;
            continue;
        }
        // Only a file source gives "-" this meaning; `--keys -` was handled above and types a
        // minus.
        const bool standard_input = source.text_or_path == "-";
        const int fd = standard_input ? STDIN_FILENO : open(source.text_or_path.c_str(), O_RDONLY | O_CLOEXEC);
        // A folder opens, and its first read fails with EISDIR: both end up here.
        int error = fd < 0 ? errno : 0;
        // A failed open sets error first, so the loop never reads from a bad descriptor. An
        // interrupted read leaves error at 0 and is tried again; a count of 0 is the end of the
        // input.
        for (char chunk[4096]; error == 0;) {
            const ssize_t count = read(fd, chunk, sizeof chunk);
            if (count > 0) {
                keys.append(chunk, static_cast<std::size_t>(count));
            } else if (count == 0) {
                break;
            } else if (errno != EINTR) {
                error = errno;
            }
        }
        // Standard input was not opened here and stays open, as the console reads keys from the
        // same descriptor. Closing comes before the error test, so a failed read releases its file
        // too; errno was saved because close may change it.
        if (fd >= 0 && !standard_input) {
            (void)close(fd);
        }
        if (error != 0) {
            std::fprintf(stderr, "%s: cannot read keys file %s: %s\n", program, source.text_or_path.c_str(),
                         std::strerror(error));
            // `keys` is not rolled back: it keeps the earlier sources and whatever this file gave
            // before failing.
            return false;
        }
    }
    return true;
}
