// Running the built emulator as a separate process, for the end-to-end tests: a temporary
// working folder with a "basic.bin", the process on pipes or on a pseudo-terminal, reading
// what it prints with a deadline, and its end.
//
// Deadlines are generous (the tests also run under ThreadSanitizer on a busy machine); they only
// keep a faulty emulator from hanging the test run, and no test measures time.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <utmp.h>  // login_tty
#undef EMPTY        // utmp's record type, not wanted: the opcode map has an EMPTY of its own
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline constexpr auto DEADLINE = std::chrono::seconds(20);

inline std::vector<uint8_t> read_image(const std::string& name) {
    std::ifstream file(std::string(TAVI3_IMAGES_DIR) + "/" + name + ".bin", std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A fresh working folder, removed again at the end of the test.
struct WorkFolder {
    fs::path path;

    WorkFolder() {
        std::string pattern = (fs::temp_directory_path() / "tavi3-e2e-XXXXXX").string();
        path = mkdtemp(pattern.data());
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    }
    ~WorkFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    void put_image(const std::vector<uint8_t>& bytes) const {
        std::ofstream file(path / "basic.bin", std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

enum class Stream { pipe, closed, broken_pipe };

struct Options {
    Stream out = Stream::pipe;     // standard output
    Stream err = Stream::pipe;     // standard error
    bool as_nobody = false;        // drop root's rights, so that file permissions count
    // Standard output and error on one pipe opened O_NONBLOCK (read from `out`) that holds
    // `output_pipe_size` bytes: 2>&1 into a pipe that another program made non-blocking.
    bool nonblocking_output = false;
    int output_pipe_size = 4096;
    std::vector<std::string> args = {};  // the emulator's command line after its name
};

// A running emulator. Descriptors that the options did not ask for are -1.
struct Process {
    pid_t pid = -1;
    int in = -1;   // its standard input (pipe or terminal master)
    int out = -1;  // its standard output (on a terminal: everything it shows)
    int err = -1;  // its standard error
    int terminal = -1;          // on a terminal: our own descriptor of its side, kept open
    std::string terminal_name;  // on a terminal: the device, such as /dev/pts/3
    std::string settings_at_start;  // on a terminal: `stty -g` before the emulator started
    int jobs = -1;  // under job control: the shell's line, 'S' when the emulator stopped
    std::optional<int> status;  // the wait status once it has ended

    Process() = default;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    Process(Process&& other) noexcept { *this = std::move(other); }
    Process& operator=(Process&& other) noexcept {
        std::swap(pid, other.pid);
        std::swap(in, other.in);
        std::swap(out, other.out);
        std::swap(err, other.err);
        std::swap(terminal, other.terminal);
        std::swap(terminal_name, other.terminal_name);
        std::swap(settings_at_start, other.settings_at_start);
        std::swap(jobs, other.jobs);
        std::swap(status, other.status);
        return *this;
    }
    ~Process() {
        if (pid > 0 && !status) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        for (const int fd : {in, out, err, terminal, jobs}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }

    void close_input() {
        if (in >= 0) {
            close(in);
            in = -1;
        }
    }

    bool send(const std::string& bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t count = write(in, bytes.data() + done, bytes.size() - done);
            if (count <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(count);
        }
        return true;
    }

    // Waits for the end until the deadline; the wait status, or nothing while it still runs.
    std::optional<int> wait_for_end(Clock::duration limit = DEADLINE) {
        const auto deadline = Clock::now() + limit;
        while (!status) {
            int wait_status = 0;
            if (waitpid(pid, &wait_status, WNOHANG) == pid) {
                status = wait_status;
            } else if (Clock::now() >= deadline) {
                break;
            } else {
                usleep(2000);
            }
        }
        return status;
    }

    std::optional<int> end_with(int signal_number) {
        if (!status) {
            kill(pid, signal_number);
        }
        return wait_for_end();
    }
};

// Reads from `fd` until `done(text)` holds, the stream ends or the deadline passes.
template <typename Done>
std::string read_until(int fd, Done done, Clock::duration limit = DEADLINE) {
    std::string text;
    const auto deadline = Clock::now() + limit;
    while (!done(text)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char chunk[4096];
        const ssize_t count = read(fd, chunk, sizeof chunk);
        if (count <= 0) {
            break;  // the end (on a terminal master: EIO once the process has gone)
        }
        text.append(chunk, static_cast<std::size_t>(count));
    }
    return text;
}

inline std::string read_to_end(int fd) {
    return read_until(fd, [](const std::string&) { return false; });
}

inline std::string read_at_least(int fd, std::size_t length) {
    return read_until(fd, [length](const std::string& text) { return text.size() >= length; });
}

// The emulator under test: the one built beside the tests, or $TAVI3_E2E_BINARY (an absolute
// path), such as the same sources built with ThreadSanitizer.
inline const char* emulator_binary() {
    const char* binary = std::getenv("TAVI3_E2E_BINARY");
    return binary != nullptr && *binary != '\0' ? binary : TAVI3_BINARY;
}

// Runs `command` (its program a path, or a name looked up on PATH) in `folder`, in a child. As
// `nobody`, a program given by path is opened before the privileges are dropped and run from that
// descriptor: the build folder may lie in a folder that only its owner can enter.
[[noreturn]] inline void exec_program(const fs::path& folder, const std::vector<std::string>& command,
                                      bool as_nobody) {
    std::vector<char*> argv;
    for (const std::string& word : command) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    const bool by_path = command[0].find('/') != std::string::npos;
    const int binary_fd = by_path ? open(argv[0], O_RDONLY | O_CLOEXEC) : -1;
    if ((by_path && binary_fd < 0) || chdir(folder.c_str()) != 0) {
        _exit(126);
    }
    if (as_nobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
        _exit(126);
    }
    // The tests end it with crash signals too; a core file would only take time and space.
    const rlimit no_core{0, 0};
    (void)setrlimit(RLIMIT_CORE, &no_core);
    if (by_path) {
        fexecve(binary_fd, argv.data(), environ);
    } else {
        execvp(argv[0], argv.data());
    }
    _exit(127);
}

[[noreturn]] inline void exec_emulator(const fs::path& folder, bool as_nobody,
                                       const std::vector<std::string>& args = {}) {
    std::vector<std::string> command = {emulator_binary()};
    command.insert(command.end(), args.begin(), args.end());
    exec_program(folder, command, as_nobody);
}

// The test runner may be started with standard input (or more) closed, as CI does; a pipe made
// then would take descriptor 0 and be closed again in the child while being set up.
inline void keep_standard_descriptors_open() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && open("/dev/null", O_RDWR) != fd) {
            std::abort();
        }
    }
}

// Starts the emulator in `folder` with its standard input on a pipe.
inline Process start_on_pipes(const WorkFolder& folder, Options options = {}) {
    keep_standard_descriptors_open();
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) {
        std::abort();
    }
    if (options.nonblocking_output &&
        (fcntl(out[1], F_SETPIPE_SZ, options.output_pipe_size) < 0 || fcntl(out[1], F_SETFL, O_NONBLOCK) != 0 ||
         dup2(out[1], err[1]) < 0)) {
        std::abort();
    }
    Process process;
    process.pid = fork();
    if (process.pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        for (const int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
            close(fd);
        }
        if (options.out == Stream::closed) {
            close(STDOUT_FILENO);
        }
        if (options.err == Stream::closed) {
            close(STDERR_FILENO);
        }
        exec_emulator(folder.path, options.as_nobody, options.args);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (options.nonblocking_output) {
        close(err[0]);
        err[0] = -1;
    }
    process.in = in[1];
    process.out = out[0];
    process.err = err[0];
    // A reader that has gone away: the emulator's writes there fail with EPIPE.
    if (options.out != Stream::pipe) {
        close(process.out);
        process.out = -1;
    }
    if (options.err != Stream::pipe) {
        close(process.err);
        process.err = -1;
    }
    return process;
}

// The terminal's settings as `stty -g` prints them.
inline std::string terminal_settings(const std::string& terminal_name) {
    const std::string command = "stty -g < " + terminal_name;
    FILE* stty = popen(command.c_str(), "r");
    if (stty == nullptr) {
        return "(stty did not start)";
    }
    std::string settings;
    char chunk[512];
    while (const std::size_t count = fread(chunk, 1, sizeof chunk, stty)) {
        settings.append(chunk, count);
    }
    return pclose(stty) == 0 ? settings : "(stty failed)";
}

// The least of a shell with job control, for a stop and a continue: it owns the terminal's
// session, runs the emulator as a job, in the foreground or (`background`) as `tavi3 &` would,
// and when the job stops takes the terminal back and says 'S' on `jobs`. A byte read from `jobs`
// then says what to do: 'c' continues the job in the foreground (`fg`); 't' sends it SIGTERM and
// SIGCONT where it is (`kill %1`). It ends when the job ends, with the job's exit code, or 128 +
// its signal.
[[noreturn]] inline void job_control_shell(const fs::path& folder, int jobs, bool background,
                                           const std::vector<std::string>& args) {
    signal(SIGTTOU, SIG_IGN);  // a shell may hand the terminal on from the background
    const pid_t job = fork();
    if (job == 0) {
        setpgid(0, 0);
        if (!background) {
            tcsetpgrp(STDIN_FILENO, getpid());
        }
        signal(SIGTTOU, SIG_DFL);
        close(jobs);
        exec_emulator(folder, false, args);
    }
    setpgid(job, job);
    if (!background) {
        tcsetpgrp(STDIN_FILENO, job);
    }
    for (;;) {
        int status = 0;
        if (waitpid(job, &status, WUNTRACED) != job) {
            _exit(125);
        }
        if (!WIFSTOPPED(status)) {
            _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        }
        tcsetpgrp(STDIN_FILENO, getpgrp());
        char command = 'S';
        if (write(jobs, &command, 1) != 1 || read(jobs, &command, 1) != 1) {
            _exit(125);
        }
        if (command == 't') {
            kill(-job, SIGTERM);
        } else {
            tcsetpgrp(STDIN_FILENO, job);
        }
        kill(-job, SIGCONT);
    }
}

// How start_on_terminal runs the emulator.
struct TerminalOptions {
    bool job_control = false;   // as a job of a small shell (job_control_shell)
    bool background = false;    // with job_control: as a background job
    bool controlling = true;    // false: the terminal is not its controlling terminal (setsid)
    bool err_to_pipe = false;   // standard error on a pipe (`err`) rather than the terminal
    std::vector<std::string> args = {};  // the emulator's command line after its name
    unsigned short columns = 80;         // the terminal's size
    unsigned short rows = 24;
    std::string typed_before_start = {};  // keys waiting in the terminal before the emulator runs
};

// Starts the emulator in `folder` on a new pseudo-terminal, by default its controlling terminal
// and its standard input, output and error. `in` and `out` are both the master side (what a person
// types, what the screen shows); the test keeps the terminal side open too, to read its settings
// after the emulator has gone.
inline Process start_on_terminal(const WorkFolder& folder, TerminalOptions options = {}) {
    keep_standard_descriptors_open();
    int master = -1;
    int terminal = -1;
    char name[128] = {};
    int jobs[2] = {-1, -1};
    int err[2] = {-1, -1};
    winsize window{};
    window.ws_col = options.columns;
    window.ws_row = options.rows;
    if (openpty(&master, &terminal, name, nullptr, &window) != 0 ||
        (options.job_control && socketpair(AF_UNIX, SOCK_STREAM, 0, jobs) != 0) ||
        (options.err_to_pipe && pipe(err) != 0)) {
        std::abort();
    }
    Process process;
    process.settings_at_start = terminal_settings(name);
    if (!options.typed_before_start.empty() &&
        write(master, options.typed_before_start.data(), options.typed_before_start.size()) !=
            static_cast<ssize_t>(options.typed_before_start.size())) {
        std::abort();
    }
    process.pid = fork();
    if (process.pid == 0) {
        close(master);
        if (options.controlling) {
            if (login_tty(terminal) != 0) {
                _exit(126);
            }
        } else {
            // A session of its own with no controlling terminal, as `setsid` gives: no hang-up
            // signal reaches it when the terminal goes away.
            if (setsid() < 0) {
                _exit(126);
            }
            for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
                dup2(terminal, fd);
            }
            close(terminal);
        }
        if (options.err_to_pipe) {
            dup2(err[1], STDERR_FILENO);
            close(err[0]);
            close(err[1]);
        }
        if (options.job_control) {
            close(jobs[0]);
            job_control_shell(folder.path, jobs[1], options.background, options.args);
        }
        exec_emulator(folder.path, false, options.args);
    }
    if (options.job_control) {
        close(jobs[1]);
        process.jobs = jobs[0];
    }
    if (options.err_to_pipe) {
        close(err[1]);
        process.err = err[0];
    }
    process.in = master;
    process.out = dup(master);
    process.terminal = terminal;
    process.terminal_name = name;
    return process;
}

inline bool exited_with(const std::optional<int>& status, int code) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

// ---- A run to the end -------------------------------------------------------------------------

// What a program left when it ended (or was ended at the deadline).
struct Finished {
    std::optional<int> status;  // the wait status; nothing when the deadline ended it
    std::string out;            // standard output, in full
    std::string err;            // standard error, in full
};

inline int exit_code(const std::optional<int>& status) {
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

// Runs `command` in `folder` with `input` as its standard input (from a file, so that no input
// is too long for a pipe) and both outputs read as they come, until it ends or the deadline
// ends it: the one way the tests run a program and wait for all it says.
inline Finished run_to_end(const fs::path& folder, const std::vector<std::string>& command,
                           const std::string& input = {}, Clock::duration limit = DEADLINE) {
    keep_standard_descriptors_open();
    std::string input_name = (fs::temp_directory_path() / "tavi3-input-XXXXXX").string();
    const int input_fd = mkstemp(input_name.data());
    int out[2], err[2];
    if (input_fd < 0 || pipe(out) != 0 || pipe(err) != 0) {
        std::abort();
    }
    fs::remove(input_name);  // the descriptor keeps it while the program reads
    for (std::size_t done = 0; done < input.size();) {
        const ssize_t count = write(input_fd, input.data() + done, input.size() - done);
        if (count <= 0) {
            std::abort();
        }
        done += static_cast<std::size_t>(count);
    }
    (void)lseek(input_fd, 0, SEEK_SET);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(input_fd, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        for (const int fd : {input_fd, out[0], out[1], err[0], err[1]}) {
            close(fd);
        }
        exec_program(folder, command, false);
    }
    for (const int fd : {input_fd, out[1], err[1]}) {
        close(fd);
    }
    Finished finished;
    const auto deadline = Clock::now() + limit;
    pollfd streams[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[2] = {&finished.out, &finished.err};
    while ((streams[0].fd >= 0 || streams[1].fd >= 0) && Clock::now() < deadline) {
        if (poll(streams, 2, 100) <= 0) {
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd >= 0 && streams[i].revents != 0) {
                char chunk[4096];
                const ssize_t count = read(streams[i].fd, chunk, sizeof chunk);
                if (count <= 0) {
                    close(streams[i].fd);
                    streams[i].fd = -1;  // poll passes over a negative descriptor
                } else {
                    texts[i]->append(chunk, static_cast<std::size_t>(count));
                }
            }
        }
    }
    for (const pollfd& stream : streams) {
        if (stream.fd >= 0) {
            close(stream.fd);
        }
    }
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return finished;
        }
        usleep(1000);
    }
    finished.status = status;
    return finished;
}

// The emulator under test, run to its end in `folder` with `keys` as its input.
inline Finished run_emulator_to_end(const WorkFolder& folder, const std::string& keys,
                                    Clock::duration limit = DEADLINE) {
    return run_to_end(folder.path, {emulator_binary()}, keys, limit);
}

}  // namespace e2e
