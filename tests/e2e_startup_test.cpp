// The real tavi3 binary, started in a folder of its own: what it prints and how it ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct ProcessRun {
    std::string out;
    std::string err;
    bool exited = false;  // ended by itself (else it was still running and we ended it)
    int status = -1;
};

std::string slurp(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Starts tavi3 in `folder` with standard input from /dev/null, lets it run until it ends or
// until `wait_for` appears on standard output (then a little longer), and ends it if need be.
ProcessRun run_tavi3(const fs::path& folder, const std::string& wait_for) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (folder / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (folder / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    char program[] = TAVI3_BINARY;
    char* argv[] = {program, nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, TAVI3_BINARY, &actions, nullptr, argv, environ);
    fs::current_path(previous);
    posix_spawn_file_actions_destroy(&actions);
    ProcessRun run;
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << TAVI3_BINARY;
        return run;
    }
    int status = 0;
    for (int polls = 0; polls < 1000; ++polls) {  // generous: a loaded machine is slow
        if (waitpid(pid, &status, WNOHANG) == pid) {
            run.exited = true;
            run.status = status;
            break;
        }
        if (!wait_for.empty() && slurp(folder / "stdout").find(wait_for) != std::string::npos) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!run.exited) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    run.out = slurp(folder / "stdout");
    run.err = slurp(folder / "stderr");
    return run;
}

class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("tavi3-startup-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    void write_image(const std::vector<uint8_t>& bytes) {
        std::ofstream(folder_ / "basic.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    fs::path folder_;
};

TEST_F(Startup, MissingImageSaysSoAndExitsWithStatusOne) {
    const ProcessRun run = run_tavi3(folder_, "");
    ASSERT_TRUE(run.exited);
    EXPECT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    EXPECT_EQ(run.err, "TAVI-3 emulator: Cannot open binary file\n");
    EXPECT_EQ(run.out, "");
}

TEST_F(Startup, FolderNamedLikeTheImageIsNotAnImage) {
    fs::create_directory(folder_ / "basic.bin");
    const ProcessRun run = run_tavi3(folder_, "");
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    EXPECT_EQ(run.err, "TAVI-3 emulator: Cannot open binary file\n");
}

TEST_F(Startup, ProgramPrintsOnStandardErrorAndTheEndLineOnStandardOutput) {
    write_image({
        0xA9, 0x08, 0x8D, 0x00, 0x80,  // LDA #'H'  STA $8000
        0xA9, 0x09, 0x8D, 0x00, 0x80,  // LDA #'I'  STA $8000
        0xA9, 0x40, 0x8D, 0x00, 0x80,  // LDA #newline  STA $8000
    });  // then the $FF fill halts at $000F
    const ProcessRun run = run_tavi3(folder_, "End $");
    EXPECT_EQ(run.err, "HI\r\n");
    EXPECT_EQ(run.out, "End $000F\r\n");  // flushed although standard output is a file
}

TEST_F(Startup, EmptyImageHaltsAtOnce) {
    write_image({});
    const ProcessRun run = run_tavi3(folder_, "End $");
    EXPECT_EQ(run.out, "End $0000\r\n");
    EXPECT_EQ(run.err, "");
}

}  // namespace
