// Test helpers: a scripted keyboard, screen rows as text, a fresh program state,
// child processes and working directories of their own.
#pragma once

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "state/state.h"
#include "ui/console.h"

// Attaches the scripted backend and returns the run to its start
// (program_reset), then interactive mode with type 0 selected and ports that
// lead nowhere. Call at the start of every test that touches program state.
void test_reset(Context& ctx);
// Lets go of what the run holds outside itself (the port) before it goes.
void test_end(Context& ctx);

// A case with a run of its own: a fresh Context, reset as above before the
// body, and its port let go after it (a port held on would shut out the
// next case). Fixtures that touch program state derive from it; their own
// SetUp and TearDown call RunTest's first.
struct RunTest : ::testing::Test {
    Context ctx;
    void SetUp() override { test_reset(ctx); }
    void TearDown() override { test_end(ctx); }
};

// Keys for the next reads; extended keys as KEY_* codes, text as its characters.
void test_keys(std::initializer_list<int> keys);
void test_keys_text(const std::string& text);
int test_keys_left(); // keys scripted but not read yet
int test_key_reads(); // reads attempted after the script ran out (each answered with Esc)

// The screen as it stood at each key read since test_reset (boxes that wait
// for a key can be checked after they closed).
const std::vector<std::vector<std::string>>& test_screens_at_keys();
// Whether a row of the screen holds the text, and whether one seen at any key read did.
bool screen_holds(const std::vector<std::string>& rows, const std::string& text);
bool shown_at_a_key(const std::string& text);

// Makes the type at this index of the type table the current one.
void select_type(Context& ctx, int index);

// An allocator with nothing to give, for the paths that manage without the heap.
inline void* no_heap(size_t) { return nullptr; }

// Screen row (0-based) as text; CP866 frame and shade characters kept as bytes.
std::string screen_row(int row);
std::string screen_text(int column, int row, int length);
uint8_t screen_attr(int column, int row);
std::vector<std::string> screen_rows();

// The whole contents of a file (empty when it cannot be read), and its bytes.
std::string test_file_text(const std::string& path);
std::vector<uint8_t> test_file_bytes(const std::string& path);
// Makes the file hold exactly these bytes; a failure fails the test.
void test_write_file(const std::string& path, const std::vector<uint8_t>& bytes);
// The swap file in the current directory as a run leaves it (mode 0600):
// one open to others would not be used.
void test_write_swap_file(const std::vector<uint8_t>& bytes);

// The one test image. The bytes of a 256-byte block all differ, a byte differs
// from the one at its offset in any other block of its 64 KB page and in any
// other page, and the image is not its own mirror: a byte taken from the wrong
// place shows. A seed gives an image that differs from the seedless one in
// every byte.
uint8_t test_pattern(uint32_t address, uint8_t seed = 0);
std::vector<uint8_t> test_pattern_bytes(size_t n, uint8_t seed = 0);

// How a test's child process starts. Standard input is /dev/null by default:
// nothing in the child may wait for a key. The alarm makes a hang fail the
// case instead of the whole run.
struct ChildOptions {
    std::string dir;          // working directory; empty: the test's own
    std::string stdout_path;  // empty: inherited, unless stdout_pipe
    std::string stderr_path;  // empty: inherited
    bool stdout_pipe = false; // read in the test with TestChild::read_line
    bool null_stdin = true;
    // A terminal of its own: a new pseudo-terminal of this size as its
    // controlling terminal and standard streams (in place of null_stdin; the
    // paths above still take their stream). The test holds the other end,
    // TestChild::terminal.
    bool pty = false;
    unsigned short pty_rows = 25, pty_cols = 80;
    std::vector<std::pair<std::string, std::string>> set_env;
    std::vector<std::string> unset_env;
    unsigned alarm_seconds = 60; // 0: none
};

// A forked child that runs body and exits with its result. A child still
// running when the object goes is killed, so a failed test leaves none.
class TestChild {
public:
    explicit TestChild(const std::function<int()>& body, const ChildOptions& options = {});
    ~TestChild();
    TestChild(const TestChild&) = delete;
    TestChild& operator=(const TestChild&) = delete;
    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    int terminal() const { return pty_; } // the test's end of its pty; -1 without one
    std::string read_line(); // the next line of its standard output, without the newline
    int wait();              // its exit code; -1 when a signal ended it or it never started
    int wait_for(std::chrono::milliseconds limit); // as wait, but killed when still running then
    int stop(int signal = SIGTERM);                // sends the signal, then waits

private:
    void ended(int status);
    pid_t pid_ = -1;
    int out_ = -1;
    int pty_ = -1;
    int status_ = -1;
};

// A body that runs the program with these arguments (argv[0] is the path).
std::function<int()> test_exec(const std::string& path, const std::vector<std::string>& args);
// Runs body in a child to its end: its exit code, -1 when a signal ended it.
int test_run_child(const std::function<int()>& body, const ChildOptions& options = {});

// Root passes every permission check: a body that runs as this other user
// (no groups of its own) when the tests run as root, so that modes bind it
// as they bind a user. Exits 90 when the switch fails.
inline constexpr uid_t TEST_OTHER_USER = 65533;
std::function<int()> test_as_other_user(const std::function<int()>& body);
// The program with these arguments as that user, from a copy anyone can
// reach (the build tree may sit below a directory only root can enter).
std::function<int()> test_as_other_user(const std::vector<std::string>& args);
// A symbolic link at link to target, made by that other user (so it is
// theirs); false when it could not be made.
bool test_link_as_other_user(const std::string& target, const std::string& link);
// Files cannot grow beyond bytes while the object lives, and SIGXFSZ is
// ignored (as main() does), so a write past the limit fails as on a full disk.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(size_t bytes);
    ~ScopedFileSizeLimit();
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;
    bool ok() const { return ok_; } // the limit is in force

private:
    bool ok_ = false;
    uint64_t previous_ = 0;
    void (*previous_handler_)(int) = nullptr;
};
// Runs body in a child whose files cannot grow beyond bytes (SIGXFSZ
// ignored, so a write past the limit fails as on a full disk).
int test_run_with_file_limit(size_t bytes, const std::function<int()>& body);

// A fresh directory, made the current one for the object's life and removed
// afterwards, so the swap files and outputs of tests never meet.
class ScopedWorkDir {
public:
    explicit ScopedWorkDir(const char* tag = "tavox");
    ~ScopedWorkDir();
    ScopedWorkDir(const ScopedWorkDir&) = delete;
    ScopedWorkDir& operator=(const ScopedWorkDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

private:
    std::filesystem::path path_, previous_;
};
