// One run per directory: the real program against a directory that another
// process holds, with a pseudo-terminal as COM1 that shows whatever is sent.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "image/image.h"
#include "link/serial_posix.h"
#include "shell/run_lock.h"
#include "support/test_support.h"

namespace {

const std::string REFUSED = "\nTAVOX : fatal error : another run uses this directory and its "
                            "swap file tavoxbuf.tmp\n";

class RunLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        master_ = serial_open_pty(com1_, sizeof com1_, &slave_);
        ASSERT_GE(master_, 0);
    }
    void TearDown() override {
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
    }
    // Bytes that reached the programmer's end of the line, waiting up to ms for the first.
    std::string sent(int ms = 0) {
        std::string bytes;
        pollfd p{master_, POLLIN, 0};
        while (poll(&p, 1, bytes.empty() ? ms : 0) > 0) {
            char buf[256];
            ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) break;
            bytes.append(buf, static_cast<size_t>(n));
        }
        return bytes;
    }
    ChildOptions options(const std::string& tag) const {
        ChildOptions o;
        o.dir = work_.str();
        o.stdout_path = out_dir_.str() + "/" + tag + ".out";
        o.stderr_path = out_dir_.str() + "/" + tag + ".err";
        o.set_env = {{"TAVOX_COM1", com1_}, {"TERM", "xterm"}};
        o.unset_env = {"TAVOX_COM2"};
        return o;
    }
    std::string out(const std::string& tag) const {
        return test_file_text(out_dir_.str() + "/" + tag + ".out");
    }
    std::string err(const std::string& tag) const {
        return test_file_text(out_dir_.str() + "/" + tag + ".err");
    }
    // The directory as another run holds it; -1 when it could not be taken.
    int hold(const std::string& dir) {
        int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }

    ScopedWorkDir out_dir_{"tavox-lock-out"}; // the outputs stay out of the locked directory
    ScopedWorkDir work_{"tavox-lock"};
    char com1_[128] = {};
    int master_ = -1, slave_ = -1;
};

// Batch or interactive, any options: exit 1 at once with the one line, and
// nothing sent, read, written or shown.
TEST_F(RunLockTest, SecondRunInAHeldDirectoryStopsAtOnce) {
    const std::vector<uint8_t> image = test_pattern_bytes(131072);
    test_write_swap_file(image); // the first run's image
    int held = hold(work_.str());
    ASSERT_GE(held, 0);
    struct {
        const char* tag;
        std::vector<std::string> args;
    } runs[] = {
        {"blank_check", {"-z"}},
        {"large_read", {"-r", "-s:27010_12.5v", "out.bin"}},
        {"program", {"-s:27010_12.5v", "in.bin"}},
        {"interactive", {}},
        {"editor", {"-e"}},
        {"help with an illegal letter", {"-hx"}},
    };
    test_write_file(work_.str() + "/in.bin", test_pattern_bytes(131072, 0x5A));
    for (const auto& r : runs) {
        SCOPED_TRACE(r.tag);
        EXPECT_EQ(test_run_child(test_exec(TAVOX_BINARY, r.args), options(r.tag)), 1);
        EXPECT_EQ(out(r.tag), REFUSED);
        EXPECT_EQ(err(r.tag), ""); // interactive: stopped before it looked for a terminal
        EXPECT_EQ(sent(), "");
        EXPECT_EQ(test_file_bytes(SWAP_FILE_NAME), image);
        EXPECT_FALSE(std::filesystem::exists("out.bin"));
    }
    close(held);
}

// The help text, the version lines and the list of ports are answered (or,
// with an action, refused) while another run holds the directory, and beside
// a swap file that a run would remove (one open to others): nothing is sent,
// and the swap file, and the lock file of the run that holds the directory,
// stay as they are.
TEST_F(RunLockTest, HelpAndVersionNeedNoLockAndNoSwapFile) {
    const std::vector<uint8_t> image = test_pattern_bytes(131072);
    const std::string VERSION_LINES =
        "\nProm Programmer. Version 3.42    Host software for the TAVOX device programmer\n";
    struct {
        const char* tag;
        std::vector<std::string> args;
        const char* output; // what standard output starts with
        int exit_code = 0;
        const char* error = ""; // all of standard error
    } runs[] = {
        {"h",
         {"-h"},
         "\nProm Programmer. Version 3.42    Host software for the TAVOX device "
         "programmer\n\t\tUsage: prog [-options] file"},
        {"slash_h", {"/H"}, "\nProm Programmer. Version 3.42"},
        {"long_help", {"--help"}, "\nProm Programmer. Version 3.42"},
        {"help_with_others",
         {"-s:34", "-hr", "out.bin"},
         "\nTAVOX : fatal error : Illegal set of options\n",
         1,
         "TAVOX : -h (--help) takes no action, type or file: give it alone\n"},
        {"version", {"--version"}, VERSION_LINES.c_str()},
        {"ports", {"--ports"}, ""}, // the machine's ports, whatever they are
    };
    for (bool held_by_other : {true, false}) {
        test_write_swap_file(image);
        ASSERT_EQ(chmod(SWAP_FILE_NAME, 0666), 0); // a run would remove it
        int held = -1, lock_file = -1;
        if (held_by_other) {
            held = hold(work_.str());
            ASSERT_GE(held, 0);
            lock_file = open(RUN_LOCK_FILE_NAME, O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(lock_file, 0);
            ASSERT_EQ(flock(lock_file, LOCK_EX | LOCK_NB), 0);
        }
        for (const auto& r : runs) {
            SCOPED_TRACE(std::string(r.tag) + (held_by_other ? ", held" : ", free"));
            EXPECT_EQ(test_run_child(test_exec(TAVOX_BINARY, r.args), options(r.tag)), r.exit_code);
            EXPECT_EQ(out(r.tag).rfind(r.output, 0), 0u) << out(r.tag);
            if (std::string(r.tag) == "version") {
                EXPECT_EQ(out(r.tag), VERSION_LINES);
            }
            EXPECT_EQ(err(r.tag), r.error);
            EXPECT_EQ(sent(), "");
            EXPECT_EQ(test_file_bytes(SWAP_FILE_NAME), image);
            struct stat st {};
            EXPECT_EQ(stat(SWAP_FILE_NAME, &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0666u);
            EXPECT_EQ(std::filesystem::exists(RUN_LOCK_FILE_NAME), held_by_other);
            EXPECT_FALSE(std::filesystem::exists("out.bin"));
        }
        if (held_by_other) {
            close(lock_file);
            unlink(RUN_LOCK_FILE_NAME);
            close(held);
        }
    }
}

// A run holds its directory for its whole life: a second process started
// there meanwhile is refused, one in another directory is not, and the
// directory is free again once the run ends.
TEST_F(RunLockTest, RunHoldsItsDirectoryUntilItEnds) {
    // The test is a programmer that never answers: the run waits on its first packet.
    TestChild first(test_exec(TAVOX_BINARY, {"-z"}), options("first"));
    ASSERT_FALSE(sent(20000).empty()) << "the first run never spoke";
    int probe = hold(work_.str());
    EXPECT_LT(probe, 0) << "the directory is not held while the run is on";
    if (probe >= 0) close(probe);

    // The second run gets a line of its own: the first one keeps resending on
    // its line, which would hide what the second sent.
    char com1_second[128] = {};
    int slave_second = -1;
    int master_second = serial_open_pty(com1_second, sizeof com1_second, &slave_second);
    ASSERT_GE(master_second, 0);
    ChildOptions second = options("second");
    second.set_env = {{"TAVOX_COM1", com1_second}, {"TERM", "xterm"}};
    EXPECT_EQ(test_run_child(test_exec(TAVOX_BINARY, {"-z"}), second), 1);
    EXPECT_EQ(out("second"), REFUSED);
    pollfd p{master_second, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0) << "the second run sent something";
    close(master_second);
    close(slave_second);

    ScopedWorkDir elsewhere("tavox-lock-other");
    ChildOptions other = options("other");
    other.dir = elsewhere.str();
    other.set_env = {{"TAVOX_COM1", "/nonexistent/tavox-test-com1"}};
    EXPECT_EQ(test_run_child(test_exec(TAVOX_BINARY, {"--version"}), other), 0);

    first.stop();
    probe = hold(work_.str());
    EXPECT_GE(probe, 0) << "the lock outlived the run";
    if (probe >= 0) close(probe);
}

// Root passes every permission check; the runs of these cases are another
// user then, so that the directory's mode binds them as it binds a user.
constexpr uid_t OTHER_USER = TEST_OTHER_USER;
std::function<int()> as_user(const std::vector<std::string>& args) {
    return test_as_other_user(args);
}

// A directory that can be entered and written but not read (mode 0300): the
// runs lock it through the lock file, so a second run started while the first
// one is on is refused before it sends anything.
TEST_F(RunLockTest, DirectoryWithoutReadPermissionIsLockedAllTheSame) {
    char com1_second[128] = {};
    int slave_second = -1;
    int master_second = serial_open_pty(com1_second, sizeof com1_second, &slave_second);
    ASSERT_GE(master_second, 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(work_.str().c_str(), OTHER_USER, OTHER_USER), 0);
        ASSERT_EQ(chmod(com1_, 0666), 0);
        ASSERT_EQ(chmod(com1_second, 0666), 0);
    }
    test_write_file(work_.str() + "/in.bin", test_pattern_bytes(65536));
    ASSERT_EQ(chmod(work_.str().c_str(), 0300), 0);

    TestChild first(as_user({"-z"}), options("first"));
    ASSERT_FALSE(sent(20000).empty()) << "the first run never spoke: " << out("first");
    ChildOptions second = options("second");
    second.set_env = {{"TAVOX_COM1", com1_second}, {"TERM", "xterm"}};
    EXPECT_EQ(test_run_child(as_user({"-w", "-s:39", "in.bin"}), second), 1);
    EXPECT_EQ(out("second"), REFUSED);
    pollfd p{master_second, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0) << "the second run sent something";

    // Taken through the lock file, which is there and held.
    const std::string lock_path = work_.str() + "/" + RUN_LOCK_FILE_NAME;
    int probe = open(lock_path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(probe, 0) << "no lock file";
    EXPECT_NE(flock(probe, LOCK_EX | LOCK_NB), 0) << "the lock file is not held";
    close(probe);

    first.stop();
    EXPECT_FALSE(std::filesystem::exists(lock_path)) << "the lock file outlived the run";
    chmod(work_.str().c_str(), 0700);
    close(master_second);
    close(slave_second);
}

// A directory that can be neither read nor written (mode 0100): no lock can
// be taken, and the run does not go on unguarded.
TEST_F(RunLockTest, DirectoryThatTakesNoLockRefusesTheRun) {
    if (geteuid() == 0) {
        ASSERT_EQ(chown(work_.str().c_str(), OTHER_USER, OTHER_USER), 0);
        ASSERT_EQ(chmod(com1_, 0666), 0);
    }
    ASSERT_EQ(chmod(work_.str().c_str(), 0100), 0);
    EXPECT_EQ(test_run_child(as_user({"-z"}), options("run")), 1);
    EXPECT_EQ(out("run"), "\nTAVOX : fatal error : this directory cannot be locked against a "
                          "second run (it can neither be read nor take the lock file "
                          "tavoxbuf.lck)\n");
    EXPECT_EQ(sent(), "");
    chmod(work_.str().c_str(), 0700);
}

// Another user's swap file, or one open to others, that the directory does
// not let this user remove (a sticky directory, like /tmp, or one that takes
// no changes): the run stops at once, sends nothing, and leaves it alone.
TEST_F(RunLockTest, ForeignSwapFileThatCannotGoStopsTheRun) {
    const std::vector<uint8_t> planted = test_pattern_bytes(131072, 0x33);
    test_write_file(SWAP_FILE_NAME, planted);
    ASSERT_EQ(chmod(SWAP_FILE_NAME, 0666), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(SWAP_FILE_NAME, 65534, 65534), 0);
        ASSERT_EQ(chmod(com1_, 0666), 0);
        ASSERT_EQ(chmod(work_.str().c_str(), 01777), 0);
    } else {
        ASSERT_EQ(chmod(work_.str().c_str(), 0555), 0);
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-r", "-s:27010_12.5v", "/dev/null"}, {}}) {
        SCOPED_TRACE(args.empty() ? "interactive" : "batch");
        EXPECT_EQ(test_run_child(as_user(args), options("run")), 1);
        EXPECT_EQ(out("run"), "\nTAVOX : fatal error : the swap file tavoxbuf.tmp is another "
                              "user's or open to others, and this directory does not let it be "
                              "removed\n");
        EXPECT_EQ(err("run"), "");
        EXPECT_EQ(sent(), "");
        EXPECT_EQ(test_file_bytes(SWAP_FILE_NAME), planted);
    }
    chmod(work_.str().c_str(), 0700);
}

} // namespace
