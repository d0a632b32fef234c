// The command line of the program-writing tools: one table per tool describes each option once,
// and both the parsing (getopt_long) and the --help text come from it.
//
//   const ToolOption options[] = {{"steps", "N", "stop after N steps"}, {"display", nullptr, "..."}};
//   const ToolUsage usage{"tavi3-trace", "IMAGE [OPTION]...", "Runs ...", options, "Exit status ..."};
//   switch (parse_command_line(argc, argv, usage, on_option, on_operand)) { ... }
//
// Every tool takes --help (and -h): the usage, each option with its description, exit status 0.
// A usage error prints "tool: what is wrong" and "Try 'tool --help'." on standard error; the
// tool then exits with status 2. Numbers are read strictly: digits only, no sign, no space, no
// value beyond the option's range.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

struct ToolOption {
    const char* name;   // "steps" for --steps
    const char* value;  // what the value is called in the help ("N"), nullptr for a switch
    const char* help;   // the description; '\n' starts another line of it
};

struct ToolUsage {
    const char* tool;      // "tavi3-trace"
    const char* synopsis;  // "IMAGE [OPTION]..."
    const char* about;     // what the tool does, before the options
    std::span<const ToolOption> options;
    const char* after;  // exit status and the like, after the options
};

enum class CommandLine { run, help, error };

// Reads argv in order: `option(index into usage.options, value or nullptr)` for each option,
// `operand(text)` for each other argument. Either returns false (after usage_error) to stop.
// Options may come before or after the operands; "--" ends the options.
CommandLine parse_command_line(int argc, char** argv, const ToolUsage& usage,
                               const std::function<bool(std::size_t, const char*)>& option,
                               const std::function<bool(const char*)>& operand);

// For a tool with no options of its own: collects at most `max` operands (one more is a usage
// error), as parse_command_line does.
CommandLine parse_operands(int argc, char** argv, const ToolUsage& usage, std::size_t max,
                           std::vector<const char*>& operands);

// The help text on standard output.
void print_help(const ToolUsage& usage);

// "tool: message" and the --help hint on standard error; returns false for the callers above.
bool usage_error(const ToolUsage& usage, const std::string& message);

// "$1F00", "0x1F00" or "1F00": hex digits only, at most $FFFF.
bool parse_address(const char* text, uint16_t& address);

// Decimal digits only, at most `max`.
bool parse_count(const char* text, uint64_t max, uint64_t& value);
