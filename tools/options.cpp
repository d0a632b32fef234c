/*
 * Turns one table of options into both a getopt_long parse and the matching help text, and hands
 * what it finds to the caller's callbacks. Options are handled in a first pass and operands in a
 * second, so no operand is delivered unless the whole option pass succeeded. The strict number
 * readers share one digit parser, for use on the text those callbacks receive.
 */
#include "options.h"

#include <getopt.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

template <typename Number>
bool parse_digits(const char* text, int base, Number& value) {
    const char* end = text + std::strlen(text);
    if (text == end || *text == '+' || *text == '-') {
        return false;  // from_chars takes neither sign for an unsigned type, but say so plainly
    }
    // Overflow of Number sets error, and a stray character leaves stop short of end. For a
    // uint16_t in base 16, "10000" fails the first test and "12G" the second, though "12G" has
    // already stored $12 in value.
    const auto [stop, error] = std::from_chars(text, end, value, base);
    return error == std::errc{} && stop == end;
}

}  // namespace

CommandLine parse_command_line(int argc, char** argv, const ToolUsage& usage,
                               const std::function<bool(std::size_t, const char*)>& option,
                               const std::function<bool(const char*)>& operand) {
    // getopt_long's table: the tool's options, then --help. `val` is the index into usage.options.
    std::vector<struct option> table;
    for (std::size_t i = 0; i < usage.options.size(); ++i) {
        const ToolOption& o = usage.options[i];
        table.push_back({o.name, o.value ? required_argument : no_argument, nullptr, static_cast<int>(i)});
    }
    // The index one past the last option stands for --help; with an empty table it is 0.
    const int help = static_cast<int>(usage.options.size());
    table.push_back({"help", no_argument, nullptr, help});
    table.push_back({nullptr, 0, nullptr, 0});

    opterr = 0;  // our own messages, naming the tool rather than argv[0]'s path
    // getopt_long keeps its position in this global, so each parse has to start it again at
    // argv[1].
    optind = 1;
    bool wants_help = false;
    for (;;) {
        // The leading ':' makes a missing value come back as ':' instead of '?', which keeps the
        // two messages apart.
        const int found = getopt_long(argc, argv, ":h", table.data(), nullptr);
        if (found == -1) {
            break;
        }
        if (found == 'h' || found == help) {
            wants_help = true;
        } else if (found == ':') {
            // optopt: the long option's index (only they take values)
            usage_error(usage, std::string("--") + usage.options[static_cast<std::size_t>(optopt)].name + " needs a value");
            return CommandLine::error;
        } else if (found == '?') {
            // optopt: a switch's index when it was given a value ("--warn=1"), an unknown short
            // option's letter, or 0 for an unknown (or ambiguous) long one, the word just passed.
            const auto index = static_cast<std::size_t>(optopt);
            if (optopt > 0 && index <= usage.options.size()) {
                const char* name = index < usage.options.size() ? usage.options[index].name : "help";
                usage_error(usage, std::string("--") + name + " takes no value");
            } else if (optopt != 0) {
                usage_error(usage, std::string("unknown option -") + static_cast<char>(optopt));
            } else {
                usage_error(usage, std::string("unknown option ") + argv[optind - 1]);
            }
            return CommandLine::error;
        } else if (!option(static_cast<std::size_t>(found), optarg)) {
            return CommandLine::error;
        }
    }
    // Acted on only after the loop, so a bad option after --help still ends in an error.
    if (wants_help) {
        print_help(usage);
        return CommandLine::help;
    }
    // GNU getopt_long has moved the operands behind the options by now, so they run from optind to
    // the end.
    for (int i = optind; i < argc; ++i) {
        if (!operand(argv[i])) {
            return CommandLine::error;
        }
    }
    return CommandLine::run;
}

void print_help(const ToolUsage& usage) {
    std::printf("usage: %s %s\n\n%s\n\nOptions:\n", usage.tool, usage.synopsis, usage.about);
    std::vector<std::pair<std::string, const char*>> rows;
    std::size_t width = 0;
    for (const ToolOption& o : usage.options) {
        std::string left = std::string("--") + o.name;
        if (o.value) {
            left += std::string(" ") + o.value;
        }
        width = std::max(width, left.size());
        rows.emplace_back(left, o.help);
    }
    rows.emplace_back("--help, -h", "show this help and exit");
    // The --help row counts too: beside "--steps N" (9) it sets the width to 10, and descriptions
    // start after 14 characters.
    width = std::max(width, rows.back().first.size());
    for (const auto& [left, text] : rows) {
        std::printf("  %-*s  ", static_cast<int>(width), left.c_str());
        for (const char* c = text; *c != '\0'; ++c) {
            std::putchar(*c);
            if (*c == '\n') {
                // Pads the continuation line with an empty left column, so it lines up under the
                // description.
                std::printf("  %-*s  ", static_cast<int>(width), "");
            }
        }
        std::putchar('\n');
    }
    if (usage.after != nullptr && *usage.after != '\0') {
        std::printf("\n%s\n", usage.after);
    }
}

bool usage_error(const ToolUsage& usage, const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", usage.tool, message.c_str(), usage.tool);
    return false;
}

// Strips at most one prefix; "$" or "0x" alone leaves no digits and is refused. A false result may
// still have changed address.
bool parse_address(const char* text, uint16_t& address) {
    if (text[0] == '$') {
        ++text;
    } else if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text += 2;
    }
    return parse_digits(text, 16, address);
}

// Parses into a local, so value keeps its old content on failure.
bool parse_count(const char* text, uint64_t max, uint64_t& value) {
    uint64_t parsed = 0;
    if (!parse_digits(text, 10, parsed) || parsed > max) {
        return false;
    }
    value = parsed;
    return true;
}

CommandLine parse_operands(int argc, char** argv, const ToolUsage& usage, std::size_t max,
                           std::vector<const char*>& operands) {
    const auto on_operand = [&](const char* text) {
        // Entries already in operands count towards max, since the vector is not cleared here.
        if (operands.size() == max) {
            return usage_error(usage, std::string("too many arguments: '") + text + "'");
        }
        operands.push_back(text);
        return true;
    };
    const auto no_option = [](std::size_t, const char*) { return false; };
    return parse_command_line(argc, argv, usage, no_option, on_operand);
}
