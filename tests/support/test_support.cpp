#include "support/test_support.h"
#include "ui/reporters.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <thread>

#include "devices/devices.h"
#include "image/image.h"
#include "link/link.h"
#include "shell/reset.h"
#include "state/state.h"
#include "ui/popup.h"

namespace {

std::deque<int> script;
int exhausted_reads = 0;
std::vector<std::vector<std::string>> screens_at_keys;

int scripted_wait_key() {
    screens_at_keys.push_back(screen_rows());
    if (script.empty()) {
        // A screen that keeps asking for keys after the script is a bug in the
        // code under test: answer Esc, and stop it from looping forever.
        if (++exhausted_reads > 1000) {
            std::fprintf(stderr, "test script exhausted: the code under test loops on keys\n");
            std::abort();
        }
        return KEY_ESC;
    }
    int k = script.front();
    script.pop_front();
    return k;
}

int scripted_poll_key() {
    if (script.empty()) return -1;
    return scripted_wait_key();
}

// A tone's length passes at once: what it sounds is what tests look at.
void no_delay(int) {}

const ConsoleBackend test_backend = {scripted_wait_key, scripted_poll_key, nullptr,
                                     nullptr,           nullptr,           no_delay};

} // namespace

void test_reset(Context& ctx) {
    script.clear();
    screens_at_keys.clear();
    exhausted_reads = 0;
    console_attach(&test_backend);
    program_reset(ctx);
    ctx.app.reporter = &screen_reporter();
    link_report_to(ctx.link, ctx.app.reporter);
    select_current_type(ctx.design, ctx.app.current_type);
    // A test that reopens the port (F1, F2) must never reach a real serial device.
    link_set_port_path(ctx.link, 0, "/nonexistent/tavox-test-com1");
    link_set_port_path(ctx.link, 1, "/nonexistent/tavox-test-com2");
}

void test_end(Context& ctx) { link_close(ctx.link); }

void test_keys(std::initializer_list<int> keys) {
    for (int k : keys) script.push_back(k);
}

void test_keys_text(const std::string& text) {
    for (unsigned char c : text) script.push_back(c);
}

const std::vector<std::vector<std::string>>& test_screens_at_keys() { return screens_at_keys; }

bool screen_holds(const std::vector<std::string>& rows, const std::string& text) {
    for (const std::string& row : rows)
        if (row.find(text) != std::string::npos) return true;
    return false;
}

bool shown_at_a_key(const std::string& text) {
    for (const auto& rows : screens_at_keys)
        if (screen_holds(rows, text)) return true;
    return false;
}

void select_type(Context& ctx, int index) {
    ctx.app.current_type = static_cast<uint16_t>(index);
    select_current_type(ctx.design, ctx.app.current_type);
}

int test_keys_left() { return static_cast<int>(script.size()); }
int test_key_reads() { return exhausted_reads; }

std::string screen_text(int column, int row, int length) {
    std::string s;
    for (int c = column; c < column + length && c < SCREEN_COLS; ++c)
        s += static_cast<char>(console.cells[row][c].ch);
    return s;
}

std::string screen_row(int row) { return screen_text(0, row, SCREEN_COLS); }

uint8_t screen_attr(int column, int row) { return console.cells[row][column].attr; }

std::vector<std::string> screen_rows() {
    std::vector<std::string> rows;
    for (int r = 0; r < SCREEN_ROWS; ++r) rows.push_back(screen_row(r));
    return rows;
}

ScopedWorkDir::ScopedWorkDir(const char* tag) {
    previous_ = std::filesystem::current_path();
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(tag) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    path_ = std::filesystem::canonical(pattern);
    std::filesystem::current_path(path_);
}

ScopedWorkDir::~ScopedWorkDir() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string test_file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> test_file_bytes(const std::string& path) {
    std::string text = test_file_text(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

void test_write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) ADD_FAILURE() << "cannot write " << path;
}

void test_write_swap_file(const std::vector<uint8_t>& bytes) {
    test_write_file(SWAP_FILE_NAME, bytes);
    if (chmod(SWAP_FILE_NAME, 0600) != 0) ADD_FAILURE() << "cannot chmod " << SWAP_FILE_NAME;
}

uint8_t test_pattern(uint32_t address, uint8_t seed) {
    // Odd factors make each term a permutation of the byte values; the sum is
    // not symmetric, so a mirrored image does not pass for the original.
    uint32_t value = address * 7 + (address >> 8) * 13 + (address >> 16) * 29;
    return static_cast<uint8_t>(value ^ seed);
}

std::vector<uint8_t> test_pattern_bytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> bytes(n);
    for (size_t a = 0; a < n; ++a) bytes[a] = test_pattern(static_cast<uint32_t>(a), seed);
    return bytes;
}

namespace {

// In the child: a file as one of the standard streams, or its end.
void redirect(const std::string& path, int flags, int fd) {
    if (path.empty()) return;
    int f = open(path.c_str(), flags, 0644);
    if (f < 0) _exit(122);
    dup2(f, fd);
    close(f);
}

} // namespace

TestChild::TestChild(const std::function<int()>& body, const ChildOptions& options) {
    // Close-on-exec, so that no later child holds a pipe or terminal of this one.
    int pipe_fds[2] = {-1, -1};
    if (options.stdout_pipe && pipe2(pipe_fds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return;
    }
    int pty_slave = -1;
    if (options.pty) {
        winsize size{};
        size.ws_row = options.pty_rows;
        size.ws_col = options.pty_cols;
        if (openpty(&pty_, &pty_slave, nullptr, nullptr, &size) != 0) {
            ADD_FAILURE() << "openpty failed";
            pty_ = -1;
            if (pipe_fds[0] >= 0) close(pipe_fds[0]);
            if (pipe_fds[1] >= 0) close(pipe_fds[1]);
            return;
        }
        fcntl(pty_, F_SETFD, FD_CLOEXEC);
        fcntl(pty_slave, F_SETFD, FD_CLOEXEC);
    }
    // Output still buffered here would otherwise come out twice.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_ = fork();
    if (pid_ == 0) {
        if (!options.dir.empty() && chdir(options.dir.c_str()) != 0) _exit(120);
        if (options.pty) {
            close(pty_);
            if (login_tty(pty_slave) != 0) _exit(124);
        } else if (options.null_stdin) {
            redirect("/dev/null", O_RDONLY, 0);
        }
        if (options.stdout_pipe) {
            dup2(pipe_fds[1], 1); // the copy stays open across exec
            close(pipe_fds[0]);
            close(pipe_fds[1]);
        }
        redirect(options.stdout_path, O_WRONLY | O_CREAT | O_TRUNC, 1);
        redirect(options.stderr_path, O_WRONLY | O_CREAT | O_TRUNC, 2);
        for (const auto& [name, value] : options.set_env) setenv(name.c_str(), value.c_str(), 1);
        for (const std::string& name : options.unset_env) unsetenv(name.c_str());
        if (options.alarm_seconds) alarm(options.alarm_seconds);
        _exit(body());
    }
    if (pty_slave >= 0) close(pty_slave);
    if (options.stdout_pipe) {
        close(pipe_fds[1]);
        if (pid_ > 0)
            out_ = pipe_fds[0];
        else
            close(pipe_fds[0]);
    }
    if (pid_ < 0) {
        ADD_FAILURE() << "fork failed";
        if (pty_ >= 0) close(pty_);
        pty_ = -1;
    }
}

TestChild::~TestChild() {
    if (pid_ > 0) stop(SIGKILL);
    if (out_ >= 0) close(out_);
    if (pty_ >= 0) close(pty_);
}

std::string TestChild::read_line() {
    std::string line;
    char c;
    while (out_ >= 0 && read(out_, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

// status as waitpid gave it; -1 when there is none to give.
void TestChild::ended(int status) {
    status_ = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
}

int TestChild::wait() {
    if (pid_ > 0) {
        int status = 0;
        ended(waitpid(pid_, &status, 0) == pid_ ? status : -1);
    }
    return status_;
}

int TestChild::wait_for(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0) {
        int status = 0;
        pid_t got = waitpid(pid_, &status, WNOHANG);
        if (got == pid_) {
            ended(status);
        } else if (got < 0) {
            ended(-1);
        } else if (std::chrono::steady_clock::now() >= until) {
            return stop(SIGKILL);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return status_;
}

int TestChild::stop(int signal) {
    if (pid_ > 0) kill(pid_, signal);
    return wait();
}

std::function<int()> test_exec(const std::string& path, const std::vector<std::string>& args) {
    return [path, args] {
        std::vector<std::string> copy = args;
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        return 121;
    };
}

int test_run_child(const std::function<int()>& body, const ChildOptions& options) {
    TestChild child(body, options);
    return child.wait();
}

ScopedFileSizeLimit::ScopedFileSizeLimit(size_t bytes) {
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return;
    previous_ = limit.rlim_cur;
    limit.rlim_cur = bytes;
    ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
    rlimit limit{};
    if (ok_ && getrlimit(RLIMIT_FSIZE, &limit) == 0) {
        limit.rlim_cur = static_cast<rlim_t>(previous_);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::signal(SIGXFSZ, previous_handler_);
}

int test_run_with_file_limit(size_t bytes, const std::function<int()>& body) {
    return test_run_child([&] {
        ScopedFileSizeLimit limit(bytes);
        return limit.ok() ? body() : 123;
    });
}

std::function<int()> test_as_other_user(const std::function<int()>& body) {
    return [body] {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(TEST_OTHER_USER) != 0 ||
                               setuid(TEST_OTHER_USER) != 0))
            return 90;
        return body();
    };
}

namespace {

struct ProgramCopy {
    std::string dir, path = TAVOX_BINARY;
    ProgramCopy() {
        std::string d = (std::filesystem::temp_directory_path() / "tavox-bin-XXXXXX").string();
        if (!mkdtemp(d.data())) return;
        dir = d;
        std::error_code failed;
        std::filesystem::copy_file(TAVOX_BINARY, dir + "/tavox", failed);
        if (!failed && chmod(dir.c_str(), 0755) == 0) path = dir + "/tavox";
    }
    ~ProgramCopy() {
        std::error_code ignored;
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }
};

} // namespace

std::function<int()> test_as_other_user(const std::vector<std::string>& args) {
    static const ProgramCopy copy;
    return test_as_other_user(test_exec(geteuid() == 0 ? copy.path : TAVOX_BINARY, args));
}

bool test_link_as_other_user(const std::string& target, const std::string& link) {
    return test_run_child(test_as_other_user(
               [&] { return symlink(target.c_str(), link.c_str()) == 0 ? 0 : 1; })) == 0;
}
