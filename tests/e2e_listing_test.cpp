// A program LISTed from the BASIC's screen, piped or pasted back, re-creates itself exactly: the
// screen shows capitals and `"`, and in scripts and pastes those type the keys that show them.
// Checked for every sample program in programs/basic/examples/.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e_process.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> examples() {
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(TAVI3_BASIC_EXAMPLES_DIR)) {
        paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string read_text(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string without_returns(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// What the screen shows between the line "> LIST" and the next prompt, one line per line.
std::string listing_on(const std::string& screen) {
    const std::string text = without_returns(screen);
    const std::string command = "> LIST\n";
    const auto begin = text.find(command);
    if (begin == std::string::npos) {
        return "(no LIST on the screen)";
    }
    const auto start = begin + command.size();
    const auto end = text.find("\n> ", start - 1);
    return text.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}

// Pipes `keys`, then LIST and BYE, into the BASIC and returns the listing on its screen.
std::string listed_after_piping(const std::string& keys) {
    e2e::WorkFolder folder;
    folder.put_image(e2e::read_image("basic"));
    auto process = e2e::start_on_pipes(folder);
    if (!process.send(keys + "list\nbye\n")) {
        return "(the keys could not be sent)";
    }
    process.close_input();
    return listing_on(e2e::read_to_end(process.err));
}

TEST(Listing, PipedBackItRecreatesTheProgram) {
    for (const fs::path& example : examples()) {
        SCOPED_TRACE(example.filename().string());
        const std::string listing = listed_after_piping(read_text(example));
        ASSERT_NE(listing.find("10 REM "), std::string::npos) << listing;
        EXPECT_EQ(listed_after_piping(listing), listing);
    }
}

TEST(Listing, PastedBackItRecreatesTheProgram) {
    e2e::WorkFolder folder;
    folder.put_image(e2e::read_image("basic"));
    auto process = e2e::start_on_terminal(folder);
    for (const fs::path& example : examples()) {
        SCOPED_TRACE(example.filename().string());
        const std::string listing = listed_after_piping(read_text(example));
        ASSERT_NE(listing.find("10 REM "), std::string::npos) << listing;
        // The listing as a terminal pastes it: between the paste marks, each line break a CR;
        // LIST rides in the paste too, since typed keys arriving in one burst may replace each
        // other while the BASIC is busy storing the last line. The screen then ends with the new
        // listing and the prompt.
        std::string pasted = "new\n" + listing + "list\n";
        std::replace(pasted.begin(), pasted.end(), '\n', '\r');
        ASSERT_TRUE(process.send("\x1b[200~" + pasted + "\x1b[201~"));
        const std::string screen = e2e::read_until(process.out, [&](const std::string& text) {
            const std::string shown = without_returns(text);
            return shown.size() > listing.size() && shown.ends_with("\n> ") &&
                   shown.find("> LIST\n") != std::string::npos;
        });
        EXPECT_EQ(listing_on(screen), listing);
    }
}

}  // namespace
