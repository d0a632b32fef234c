// Golden files: checked-in expected outputs under tests/golden/, compared byte for byte.
//
// After a deliberate change, re-record every golden file of the test binaries with
// TAVI3_UPDATE_GOLDEN=1 and read the diff before committing it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

inline std::string read_text_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_text_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline bool recording_golden_files() { return std::getenv("TAVI3_UPDATE_GOLDEN") != nullptr; }

// `actual` against the golden file at `path` (re-recorded instead when asked to).
inline void expect_golden_file(const std::string& actual, const std::filesystem::path& path) {
    if (recording_golden_files()) {
        write_text_file(path, actual);
    }
    ASSERT_TRUE(std::filesystem::exists(path)) << "no golden file " << path;
    EXPECT_EQ(actual, read_text_file(path)) << "differs from " << path;
}

// The golden file `name` in tests/golden/.
inline void expect_golden(const std::string& actual, const std::string& name) {
    expect_golden_file(actual, std::filesystem::path(TAVI3_GOLDEN_DIR) / name);
}
