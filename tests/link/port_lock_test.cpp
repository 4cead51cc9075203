// One run at a time on a port: a second open finds it busy and touches
// nothing, a second run of the program ends before it sends anything, and the
// hold ends with the run however it ends. A port this user may not open, and
// one that goes away under a run, end it with a word on why. The ports are
// ptys whose other side the test keeps open, as tavox-emu does.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

#include "emu/emu_child.h"
#include "link/serial_posix.h"
#include "support/test_support.h"

namespace {

// A pty pair; both ends stay open for the object's life.
struct Pty {
    int master = -1, slave = -1;
    char path[256] = "";
    Pty() { master = serial_open_pty(path, sizeof path, &slave); }
    ~Pty() {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    // Bytes the host side sent, without waiting.
    std::string sent() const {
        std::string got;
        char b[256];
        for (ssize_t n; (n = read(master, b, sizeof b)) > 0;) got.append(b, static_cast<size_t>(n));
        return got;
    }
    // Waits up to ms for the host side to send something.
    bool wait_sent(int ms) const {
        pollfd p{master, POLLIN, 0};
        return poll(&p, 1, ms) == 1;
    }
};

// Whoever holds the port first: another run of the program, or another
// program that only takes the flock.
struct Holder {
    const char* what;
    int (*take)(const char* path);
};
const Holder holders[] = {
    {"another run", [](const char* path) { return serial_open(path, 57600, nullptr, 0); }},
    {"flock only",
     [](const char* path) {
         int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
         if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
             close(fd);
             return -1;
         }
         return fd;
     }},
};

TEST(PortLock, SecondOpenIsBusyAndTouchesNothing) {
    for (const Holder& h : holders) {
        SCOPED_TRACE(h.what);
        Pty pty;
        ASSERT_GE(pty.master, 0);
        int first = h.take(pty.path);
        ASSERT_GE(first, 0) << strerror(errno);
        const unsigned speed = serial_baud(pty.master);
        ASSERT_EQ(write(pty.master, "abc", 3), 3); // input waiting for the holder
        char error[512] = "";
        EXPECT_EQ(serial_open(pty.path, 4800, error, sizeof error), SERIAL_BUSY);
        EXPECT_EQ(std::string(error), std::string(pty.path) + ": in use by another program");
        EXPECT_EQ(serial_baud(pty.master), speed) << "the line's speed was changed";
        pollfd p{first, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 1000), 1);
        char got[8] = {};
        EXPECT_EQ(read(first, got, sizeof got), 3) << "the holder's input was flushed";
        EXPECT_STREQ(got, "abc");
        serial_close(first);
        // Free again once the holder let go.
        int again = serial_open(pty.path, 19200, error, sizeof error);
        EXPECT_GE(again, 0) << error;
        serial_close(again);
    }
}

class PortRun : public ::testing::Test {
protected:
    void SetUp() override { work_.emplace("tavox-port"); }
    void TearDown() override { work_.reset(); }
    // The program on port path, in a directory of its own (one run per directory).
    ChildOptions options(const char* port) {
        ChildOptions o;
        o.dir = work_->str() + "/run" + std::to_string(++runs_);
        std::filesystem::create_directory(o.dir);
        o.stdout_path = o.dir + "/stdout.txt";
        o.stderr_path = o.dir + "/stderr.txt";
        o.set_env = {{"TAVOX_COM1", port}};
        o.unset_env = {"TAVOX_COM2"};
        o.alarm_seconds = 20;
        return o;
    }
    std::optional<ScopedWorkDir> work_;
    int runs_ = 0;
};

// A run started on a port another one holds ends with exit 1 and a message
// naming the port, and sends nothing: as the command line and as the
// interactive mode.
TEST_F(PortRun, SecondRunOnABusyPortSendsNothing) {
    for (const Holder& h : holders) {
        for (std::vector<std::string> args : {std::vector<std::string>{"-z"}, {}}) {
            SCOPED_TRACE(std::string(h.what) + (args.empty() ? ", interactive" : ", -z"));
            Pty pty;
            ASSERT_GE(pty.master, 0);
            int first = h.take(pty.path);
            ASSERT_GE(first, 0);
            ChildOptions o = options(pty.path);
            EXPECT_EQ(test_run_child(test_exec(TAVOX_BINARY, args), o), 1);
            const std::string out = test_file_text(o.stdout_path);
            EXPECT_NE(out.find(std::string("\nTAVOX : fatal error : the port COM1 (") + pty.path +
                               ") is in use by another program\n"),
                      std::string::npos)
                << out;
            EXPECT_EQ(pty.sent(), "");
            serial_close(first);
        }
    }
}

// A run holds its port only through the flock, which the kernel drops however
// the run ends. An exclusive hold (TIOCEXCL) would live on the terminal, not
// the descriptor: a killed run would leave it behind and shut every later
// unprivileged run out for as long as the other side stays open.
TEST_F(PortRun, HoldOnThePortEndsWithTheRun) {
    struct {
        const char* what;
        std::vector<std::string> args;
        int signal; // 0: the run ends by itself
        int exit_code;
    } cases[] = {
        {"normal end", {"--version"}, 0, 0}, {"fatal error", {"-t"}, 0, 1}, // no source file
        {"SIGINT", {"-z"}, SIGINT, -1},      {"SIGTERM", {"-z"}, SIGTERM, -1},
        {"SIGHUP", {"-z"}, SIGHUP, -1},      {"SIGKILL", {"-z"}, SIGKILL, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pty pty;
        ASSERT_GE(pty.master, 0);
        TestChild run(test_exec(TAVOX_BINARY, c.args), options(pty.path));
        char error[512] = "";
        if (c.signal) {
            // The run holds the port once it sends.
            ASSERT_TRUE(pty.wait_sent(5000));
            EXPECT_EQ(serial_open(pty.path, 19200, error, sizeof error), SERIAL_BUSY);
            EXPECT_EQ(std::string(error), std::string(pty.path) + ": in use by another program");
            EXPECT_FALSE(serial_is_exclusive(pty.slave)) << "a hold that a kill would leave";
            EXPECT_EQ(run.stop(c.signal), c.exit_code);
        } else {
            EXPECT_EQ(run.wait(), c.exit_code);
        }
        EXPECT_FALSE(serial_is_exclusive(pty.slave)) << "the run kept its hold on the port";
        int again = serial_open(pty.path, 19200, error, sizeof error);
        EXPECT_GE(again, 0) << error;
        serial_close(again);
    }
}

// A hold on the terminal that a killed run of an earlier version left: the
// next run that gets the flock clears it.
TEST(PortLock, StaleExclusiveHoldIsCleared) {
    Pty pty;
    ASSERT_GE(pty.master, 0);
    ASSERT_EQ(ioctl(pty.slave, TIOCEXCL), 0);
    ASSERT_TRUE(serial_is_exclusive(pty.slave));
    char error[512] = "";
    int fd = serial_open(pty.path, 19200, error, sizeof error);
    if (fd == SERIAL_BUSY && geteuid() != 0) GTEST_SKIP() << "only root opens a held terminal";
    ASSERT_GE(fd, 0) << error;
    EXPECT_FALSE(serial_is_exclusive(pty.slave));
    serial_close(fd);
}

// The user learns why and what to do, and nothing is sent: as root the run
// is another user's, kept out by the group, else the user's own port has no
// permissions at all.
TEST_F(PortRun, PortThisUserMayNotOpenSaysWhy) {
    Pty pty;
    ASSERT_GE(pty.master, 0);
    const bool as_root = geteuid() == 0;
    ChildOptions o = options(pty.path);
    std::string why = "permission denied (owner ";
    if (as_root) {
        ASSERT_EQ(chown(pty.path, 0, 20), 0);
        ASSERT_EQ(chmod(pty.path, 0660), 0);
        ASSERT_EQ(chown(o.dir.c_str(), TEST_OTHER_USER, TEST_OTHER_USER), 0);
        ASSERT_EQ(chmod(work_->str().c_str(), 0755), 0);
        const group* g = getgrgid(20);
        why = std::string("permission denied: add yourself to ") +
              (g ? std::string("the ") + g->gr_name + " group" : "group 20") + "\n";
    } else {
        ASSERT_EQ(chmod(pty.path, 0), 0);
    }
    EXPECT_EQ(test_run_child(test_as_other_user({"-r", "-s:34", "out.bin"}), o), 1);
    const std::string out = test_file_text(o.stdout_path);
    EXPECT_NE(out.find(std::string("\nTAVOX : fatal error : cannot open serial port ") + pty.path +
                       ": " + why),
              std::string::npos)
        << out;
    EXPECT_FALSE(std::filesystem::exists(o.dir + "/out.bin"));
    EXPECT_EQ(pty.sent(), "");
}

// A port that goes away mid-run (a USB adapter unplugged; here the
// programmer's side of its pty closes) ends the run with "Communication
// error" at once, also while the run waits a minute for a block to be
// written, and leaves the files as they were.
TEST_F(PortRun, PortThatVanishesEndsTheRun) {
    const std::vector<uint8_t> old_image = test_pattern_bytes(100);
    const std::vector<uint8_t> source = test_pattern_bytes(2048, 7);
    struct {
        const char* what;
        std::vector<std::string> emu_args, args;
        const char* file; // must stay as it was
    } cases[] = {
        {"reading", {}, {"-r", "-s:27512", "out.bin"}, "out.bin"},
        {"waiting for a block to be written",
         {"--late-answer", "30000:write"},
         {"-w", "-s:2716_12.5v", "in.bin"},
         "in.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EmuProcess emu(c.emu_args);
        ASSERT_FALSE(emu.path.empty());
        ChildOptions o = options(emu.path.c_str());
        const std::vector<uint8_t>& before = c.args[0] == "-r" ? old_image : source;
        test_write_file(o.dir + "/" + c.file, before);
        TestChild run(test_exec(TAVOX_BINARY, c.args), o);
        // Under way: the operation's title is out.
        for (int waited = 0;
             waited < 10000 && test_file_text(o.stdout_path).find(" PROM ") == std::string::npos;
             waited += 20)
            usleep(20000);
        usleep(300000);
        emu.child.stop(SIGKILL);
        EXPECT_EQ(run.wait_for(std::chrono::seconds(20)), 1) << "the run did not end";
        const std::string out = test_file_text(o.stdout_path);
        EXPECT_NE(out.find("\nTAVOX : fatal error : Communication error\n"), std::string::npos)
            << out;
        EXPECT_EQ(test_file_bytes(o.dir + "/" + c.file), before);
        for (const auto& e : std::filesystem::directory_iterator(o.dir)) {
            const std::string name = e.path().filename().string();
            EXPECT_TRUE(name == c.file || name == "stdout.txt" || name == "stderr.txt") << name;
        }
    }
}

} // namespace
