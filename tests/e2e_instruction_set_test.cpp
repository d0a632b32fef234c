// The self-checking image programs/tests/instruction_set.s on the built emulator: the machine
// runs every carried-out instruction through its own cases and halts at an address that names
// the first check that failed. The golden file holds what a passing run shows: the display echo,
// then the end line of success.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

#include "e2e_process.h"
#include "golden.h"

namespace {

// The line of the program's own table that explains an end address, such as
// ";   End $0213   absolute indexed merges the index by OR: ...".
std::string check_named_by(const std::string& end_line) {
    std::smatch found;
    if (!std::regex_search(end_line, found, std::regex(R"(End \$([0-9A-F]{4}))"))) {
        return "no end line";
    }
    std::ifstream source(std::string(TAVI3_PROGRAMS_SOURCE_DIR) + "/tests/instruction_set.s");
    const std::string wanted = "End $" + found[1].str();
    for (std::string line; std::getline(source, line);) {
        if (line.find(wanted) != std::string::npos) {
            return line;
        }
    }
    return wanted + " is no check's address: the program went astray (see the table in instruction_set.s)";
}

TEST(InstructionSetImage, EveryCheckPassesOnTheEmulator) {
    e2e::WorkFolder folder;
    folder.put_image(e2e::read_image("instruction_set"));
    auto process = e2e::start_on_pipes(folder);
    ASSERT_TRUE(process.send("a"));  // the key that the keyboard port check takes
    process.close_input();

    EXPECT_TRUE(e2e::exited_with(process.wait_for_end(), 0));
    const std::string end_line = e2e::read_to_end(process.out);
    const std::string echo = e2e::read_to_end(process.err);
    SCOPED_TRACE(check_named_by(end_line));
    expect_golden(echo + end_line, "instruction_set.out");
}

}  // namespace
