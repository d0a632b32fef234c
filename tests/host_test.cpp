// The host side: the program image file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/machine_state.h"
#include "host/program_image.h"

namespace {

namespace fs = std::filesystem;

// Each case runs in a folder of its own, as the emulator would.
class ProgramImage : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test binaries that run side by side in separate folders. Cases
        // within one process share the path, so each depends on TearDown having removed it.
        folder_ = fs::temp_directory_path() / ("tavi3-image-" + std::to_string(getpid()));
        fs::create_directories(folder_);
        // Left from an earlier run: start-up must not keep any of it.
        machine.image_buffer.fill(0x5A);
        // 0x5A is neither the 0xFF filler nor the 0x00 expected above the image, so a byte that
        // start-up skips fails the checks.
        machine.ram.fill(0x5A);
    }
    void TearDown() override {
        std::error_code ignored;
        // Undoes the perms::none of the unreadable case. Where no file was written the call fails,
        // and the error_code overload keeps that from throwing.
        fs::permissions(folder_ / "basic.bin", fs::perms::owner_all, ignored);
        fs::remove_all(folder_, ignored);
    }
    fs::path write_image(const std::vector<uint8_t>& bytes) {
        const fs::path path = folder_ / "basic.bin";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // A failed read returns before machine_start, so the machine is then left as it was.
    static bool load_and_copy(const fs::path& path) {
        std::vector<uint8_t> image;
        if (!read_program_image(path.c_str(), image)) {
            return false;
        }
        machine_start(image);
        return true;
    }
    fs::path folder_;
};

TEST_F(ProgramImage, ShortFileIsFilledWithHaltBytes) {
    const std::vector<uint8_t> ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_TRUE(load_and_copy(write_image(ten)));
    EXPECT_TRUE(std::equal(ten.begin(), ten.end(), machine.image_buffer.begin()));
    EXPECT_TRUE(std::all_of(machine.image_buffer.begin() + 10, machine.image_buffer.end(), [](uint8_t b) { return b == 0xFF; }));
    EXPECT_TRUE(std::equal(machine.image_buffer.begin(), machine.image_buffer.end(), machine.ram.begin()));
    EXPECT_TRUE(std::all_of(machine.ram.begin() + IMAGE_SIZE, machine.ram.end(), [](uint8_t b) { return b == 0x00; }));
}

TEST_F(ProgramImage, EmptyFileBecomesAllHalts) {
    // An empty file counts as a successful read, unlike a missing one: the whole image is then
    // filler.
    ASSERT_TRUE(load_and_copy(write_image({})));
    EXPECT_TRUE(std::all_of(machine.ram.begin(), machine.ram.begin() + IMAGE_SIZE, [](uint8_t b) { return b == 0xFF; }));
}

TEST_F(ProgramImage, LongFileIsCutAtTheImageSize) {
    std::vector<uint8_t> bytes(5000);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The bytes repeat every 256, and 3584 is 14 * 256, so byte 3584 is 0x01. Had it been
        // copied, the check for 0x00 below would fail.
        bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    ASSERT_TRUE(load_and_copy(write_image(bytes)));
    EXPECT_TRUE(std::equal(machine.ram.begin(), machine.ram.begin() + IMAGE_SIZE, bytes.begin()));
    EXPECT_EQ(machine.ram[IMAGE_SIZE], 0x00);  // byte 3584 of the file never arrives
}

TEST_F(ProgramImage, MissingFileOrFolderIsNotAnImage) {
    std::vector<uint8_t> image;
    EXPECT_FALSE(read_program_image((folder_ / "basic.bin").c_str(), image));
    // A directory exists under the right name, so existence alone must not count as an image.
    fs::create_directory(folder_ / "basic.bin");
    EXPECT_FALSE(read_program_image((folder_ / "basic.bin").c_str(), image));
}

TEST_F(ProgramImage, UnreadableFileIsNotAnImage) {
    const fs::path path = write_image({0xEA});
    fs::permissions(path, fs::perms::none);
    // Root passes permission checks whatever the mode bits say, so the expected failure can't be
    // produced there.
    if (access(path.c_str(), R_OK) == 0) {
        GTEST_SKIP() << "this user can read a file without read permission (root)";
    }
    std::vector<uint8_t> image;
    EXPECT_FALSE(read_program_image(path.c_str(), image));
}

}  // namespace
