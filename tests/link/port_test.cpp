// The termios backend over real pseudo-terminals: the built-in virtual port,
// tavox-emu as a child process, a silent line and a port that can't be opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "devices/devices.h"
#include "emu/emu_child.h"
#include "emu/vprog_pty.h"
#include "link/frame.h"
#include "link/link.h"
#include "link/serial_posix.h"
#include "state/state.h"
#include "support/test_support.h"
#include "ui/reporters.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct PortTest : RunTest {
    void SetUp() override {
        RunTest::SetUp();
        // The paths the cases name, or the defaults: not the test run's.
        link_set_port_path(ctx.link, 0, "");
        link_set_port_path(ctx.link, 1, "");
        link_attach(ctx.link, nullptr);
        unsetenv("TAVOX_COM1");
        unsetenv("TAVOX_COM2");
        ctx.link.port = 0;
        ctx.link.speed_code = 8;
        ctx.app.reporter = &screen_reporter();
    }
};

std::string identification(Context& ctx) {
    uint8_t id[40] = {};
    if (link_query_version(ctx.link, id, 40) != 0) return "";
    return std::string(reinterpret_cast<char*>(id + 16),
                       strnlen(reinterpret_cast<char*>(id + 16), 24));
}

std::string temp_path(const char* stem) {
    return std::string("/tmp/") + stem + "-" + std::to_string(getpid());
}

TEST_F(PortTest, BuiltInVirtualProgrammer) {
    link_register_port(ctx.link, "virtual", vprog_virtual_port);
    link_set_port_path(ctx.link, 0, "virtual");
    ASSERT_EQ(link_open(ctx.link), 0) << link_open_error(ctx.link);
    EXPECT_EQ(link_open_error(ctx.link), nullptr);
    EXPECT_FALSE(identification(ctx).empty());
    // Reopening, as F1 and F2 do, finds the same programmer again.
    ctx.link.speed_code = 10;
    ASSERT_EQ(link_open(ctx.link), 0) << link_open_error(ctx.link);
    EXPECT_FALSE(identification(ctx).empty());
    ASSERT_EQ(link_select_type(ctx.link, TYPE_27256), 0);
    ASSERT_EQ(link_set_address(ctx.link, 0x40), 0);
    const uint8_t bytes[3] = {0x03, 0x12, 0xF0};
    ASSERT_EQ(link_write_block(ctx.link, bytes, 3), 0);
    ASSERT_EQ(link_set_address(ctx.link, 0x40), 0);
    uint8_t got[3] = {};
    ASSERT_EQ(link_read_block(ctx.link, got, 3), 0);
    EXPECT_EQ(0, memcmp(got, bytes, 3));
}

// A port path registered by the program opens what its server gives, and
// a server that fails gives its reason.
TEST_F(PortTest, RegisteredPortServers) {
    static int served_master = -1;
    static char served_path[256];
    struct {
        LinkPortServer server;
        int result;
        const char* reason;
        // clang-format off
    } cases[] = {
        {[](char*, size_t) -> const char* {
             int slave = -1;
             served_master = serial_open_pty(served_path, sizeof served_path, &slave);
             close(slave);
             return served_master >= 0 ? served_path : nullptr;
         }, 0, nullptr},
        {[](char* error, size_t size) -> const char* {
             std::snprintf(error, size, "bench: out of ptys");
             return nullptr;
         }, -1, "bench: out of ptys"},
    };
    // clang-format on
    for (const auto& c : cases) {
        link_register_port(ctx.link, "bench", c.server);
        link_set_port_path(ctx.link, 0, "bench");
        EXPECT_EQ(link_open(ctx.link), c.result);
        if (c.reason) {
            EXPECT_STREQ(link_open_error(ctx.link), c.reason);
        }
        if (c.result == 0) {
            EXPECT_EQ(serial_baud(served_master), 19200u); // opened as the port
        }
        link_close(ctx.link);
        if (served_master >= 0) close(served_master);
        served_master = -1;
    }
    // Another path is a device of that name again.
    link_register_port(ctx.link, "elsewhere", cases[0].server);
    link_set_port_path(ctx.link, 0, "bench");
    EXPECT_EQ(link_open(ctx.link), -1);
    EXPECT_NE(std::string(link_open_error(ctx.link)).find("bench"), std::string::npos);
}

TEST_F(PortTest, EmulatorProcessKeepsItsChipAndLogsPackets) {
    const std::string chip = temp_path("tavox-chip"), log = temp_path("tavox-log");
    std::remove(chip.c_str());
    std::remove(log.c_str());
    {
        EmuProcess emu({"--no-pacing", "--chip", chip, "--log", log});
        ASSERT_FALSE(emu.path.empty());
        setenv("TAVOX_COM1", emu.path.c_str(), 1);
        ASSERT_EQ(link_open(ctx.link), 0) << link_open_error(ctx.link);
        ASSERT_EQ(link_select_type(ctx.link, TYPE_27256), 0);
        ASSERT_EQ(link_set_address(ctx.link, 0x100), 0);
        const uint8_t bytes[2] = {0x5A, 0x03};
        ASSERT_EQ(link_write_block(ctx.link, bytes, 2), 0);
        // Overwriting a programmed bit is refused by the chip.
        ASSERT_EQ(link_set_address(ctx.link, 0x100), 0);
        const uint8_t back[1] = {0xFF};
        EXPECT_EQ(link_write_block(ctx.link, back, 1), NOT_CLEAR);
        unsetenv("TAVOX_COM1");
        link_close(ctx.link); // let go of the port
        EXPECT_EQ(emu.stop(), 0);
    }
    const std::string text = test_file_text(log);
    EXPECT_NE(text.find("WRITE_BLOCK (0x10) payload: 02 5A 03 checksum ok"), std::string::npos)
        << text;
    EXPECT_NE(text.find("NOT_CLEAR at 0x00100"), std::string::npos) << text;
    {
        EmuProcess emu({"--no-pacing", "--chip", chip});
        setenv("TAVOX_COM1", emu.path.c_str(), 1);
        ASSERT_EQ(link_open(ctx.link), 0) << link_open_error(ctx.link);
        ASSERT_EQ(link_select_type(ctx.link, TYPE_27256), 0);
        ASSERT_EQ(link_set_address(ctx.link, 0xFF), 0);
        uint8_t got[4] = {};
        ASSERT_EQ(link_read_block(ctx.link, got, 4), 0);
        EXPECT_EQ(got[0], 0xFF);
        EXPECT_EQ(got[1], 0x5A);
        EXPECT_EQ(got[2], 0x03);
        EXPECT_EQ(got[3], 0xFF);
        unsetenv("TAVOX_COM1");
        link_close(ctx.link);
    }
    std::remove(chip.c_str());
    std::remove(log.c_str());
}

// A port named by its stable link (as /dev/serial/by-id has them), from the
// environment or the configuration: the link leads to the device, and the
// hold is on the device, so a run on its other name finds it busy.
TEST_F(PortTest, PortByItsStableName) {
    EmuProcess emu({"--no-pacing"});
    ASSERT_FALSE(emu.path.empty());
    ScopedWorkDir dir("tavox-by-id");
    const std::string by_id = dir.str() + "/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    ASSERT_EQ(symlink(emu.path.c_str(), by_id.c_str()), 0);
    for (bool from_env : {true, false}) {
        SCOPED_TRACE(from_env ? "TAVOX_COM1" : "com1=");
        if (from_env)
            setenv("TAVOX_COM1", by_id.c_str(), 1);
        else
            link_set_port_path(ctx.link, 0, by_id.c_str());
        ASSERT_EQ(link_open(ctx.link), 0) << link_open_error(ctx.link);
        EXPECT_FALSE(identification(ctx).empty());
        char error[512] = "";
        EXPECT_EQ(serial_open(emu.path.c_str(), 19200, error, sizeof error), SERIAL_BUSY);
        link_close(ctx.link);
        unsetenv("TAVOX_COM1");
        link_set_port_path(ctx.link, 0, "");
    }
}

TEST_F(PortTest, PacingFollowsTheSpeedTheHostSet) {
    EmuProcess emu({});
    setenv("TAVOX_COM1", emu.path.c_str(), 1);
    // ACK and a 40-byte data frame: 45 bytes of 11 bit times each.
    struct {
        int speed_code;
        double seconds;
    } cases[] = {{6, 45 * 11 / 4800.0}, {7, 45 * 11 / 9600.0}, {10, 45 * 11 / 57600.0}};
    for (const auto& c : cases) {
        ctx.link.speed_code = c.speed_code;
        ASSERT_EQ(link_open(ctx.link), 0) << link_open_error(ctx.link);
        auto t = Clock::now();
        EXPECT_FALSE(identification(ctx).empty());
        double took = seconds_since(t);
        EXPECT_GE(took, c.seconds * 0.95) << "speed code " << c.speed_code;
        EXPECT_LE(took, c.seconds * 2 + 0.02) << "speed code " << c.speed_code;
    }
    unsetenv("TAVOX_COM1");
    link_close(ctx.link);
}

TEST_F(PortTest, RawEightBitsTwoStopBitsLocked) {
    char path[256];
    int slave = -1;
    int master = serial_open_pty(path, sizeof path, &slave);
    ASSERT_GE(master, 0);
    close(slave);
    char error[256];
    int fd = serial_open(path, 57600, error, sizeof error);
    ASSERT_GE(fd, 0) << error;
    EXPECT_TRUE(serial_is_raw_8n2(fd));
    EXPECT_EQ(serial_baud(master), 57600u); // what the other end sees
    // A second program that locks the port can't take it while we hold it
    // (root included: the flock has no exception for it).
    const int second_lock = test_run_child([&] {
        int second = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (second < 0) return 2;
        return flock(second, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK ? 0 : 1;
    });
    EXPECT_EQ(second_lock, 0) << "second lock was not refused";
    serial_close(fd);
    close(master);
}

// The waits on a real port, in wall time: a receive of T ticks ends between
// T and T + 1 ticks, and attempts that hear nothing (VERSION's four) take one
// to two ticks each, all without spinning. How many attempts each packet
// gets and what they cost in ticks is the link's own, on the simulated
// clock (protocol_test).
TEST_F(PortTest, SilentLineWaitsInTicksWithoutBurningCpu) {
    char path[256];
    int slave = -1;
    int master = serial_open_pty(path, sizeof path, &slave);
    ASSERT_GE(master, 0);
    link_set_port_path(ctx.link, 0, path);
    ASSERT_EQ(link_open(ctx.link), 0) << link_open_error(ctx.link);
    double cpu = cpu_seconds();
    auto t = Clock::now();
    EXPECT_EQ(link_receive_byte(ctx.link, 4), -1);
    double waited = seconds_since(t);
    EXPECT_GE(waited, 4 * 0.05493 - 0.002);
    EXPECT_LE(waited, 5 * 0.05493 + 0.05);
    t = Clock::now();
    uint8_t id[40];
    EXPECT_EQ(link_query_version(ctx.link, id, 40), -1);
    waited = seconds_since(t);
    EXPECT_GE(waited, 4 * 0.05493 - 0.01);
    EXPECT_LE(waited, 4 * 2 * 0.05493 + 0.2);
    EXPECT_LT(cpu_seconds() - cpu, 0.05);
    // The programmer's side saw the four packets.
    uint8_t buffer[512];
    ssize_t got = 0, n;
    while ((n = read(master, buffer + got, sizeof buffer - got)) > 0) got += n;
    const uint8_t length = 40;
    uint8_t packet[16];
    const int size = link_encode_packet(packet, VERSION, &length, 1);
    std::vector<uint8_t> four;
    for (int i = 0; i < 4; ++i) four.insert(four.end(), packet, packet + size);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + std::max<ssize_t>(got, 0)), four);
    link_close(ctx.link);
    close(master);
    close(slave);
}

TEST_F(PortTest, ProgrammerThatGoesAwayMidRun) {
    auto emu = std::make_unique<EmuProcess>(std::vector<std::string>{"--no-pacing"});
    setenv("TAVOX_COM1", emu->path.c_str(), 1);
    ASSERT_EQ(link_open(ctx.link), 0) << link_open_error(ctx.link);
    ASSERT_EQ(link_select_type(ctx.link, TYPE_27256), 0);
    emu.reset(); // the pty is gone with it
    double cpu = cpu_seconds();
    auto t = Clock::now();
    // Nothing can come any more: even the minute a block may take to be
    // written is not waited out, and not spun through either.
    EXPECT_EQ(link_receive_byte(ctx.link, 1080), -1);
    EXPECT_LT(seconds_since(t), 5.0);
    EXPECT_EQ(link_receive_byte(ctx.link, 1080), -1);
    EXPECT_LT(seconds_since(t), 5.0);
    EXPECT_LT(cpu_seconds() - cpu, 0.05);
    t = Clock::now();
    EXPECT_EQ(link_select_type(ctx.link, TYPE_27256), -1);
    EXPECT_LT(seconds_since(t), 0.2); // sends fail at once
    unsetenv("TAVOX_COM1");
}

TEST_F(PortTest, PortThatCannotBeOpenedIsASilentProgrammer) {
    link_set_port_path(ctx.link, 1, "/nonexistent/tavox-port");
    ctx.link.port = 1;
    EXPECT_EQ(link_open(ctx.link), -1);
    ASSERT_NE(link_open_error(ctx.link), nullptr);
    EXPECT_NE(std::string(link_open_error(ctx.link)).find("/nonexistent/tavox-port"),
              std::string::npos);
    EXPECT_NE(std::string(link_open_error(ctx.link)).find(std::strerror(ENOENT)),
              std::string::npos);
    auto t = Clock::now();
    EXPECT_EQ(link_select_type(ctx.link, TYPE_27256), -1);
    EXPECT_EQ(link_set_address(ctx.link, 0), -1);
    uint8_t b[4];
    EXPECT_EQ(link_read_block(ctx.link, b, 4), -1);
    EXPECT_EQ(link_query_version(ctx.link, b, 4), -1);
    EXPECT_LT(seconds_since(t), 0.05); // every send fails at once: no retries waited out
    ctx.link.port = 0;
}

TEST_F(PortTest, BatchModeTellsOnceOnStandardError) {
    link_set_port_path(ctx.link, 0, "/nonexistent/tavox-batch-port");
    ctx.app.reporter = &batch_reporter();
    link_report_to(ctx.link, ctx.app.reporter);
    fflush(stderr);
    int saved = dup(2);
    FILE* capture = std::tmpfile();
    dup2(fileno(capture), 2);
    link_open(ctx.link);
    link_select_type(ctx.link, TYPE_27256);
    link_open(ctx.link);
    link_select_type(ctx.link, TYPE_27256);
    ctx.app.reporter = &screen_reporter(); // the interactive screen shows it instead
    link_report_to(ctx.link, ctx.app.reporter);
    link_select_type(ctx.link, TYPE_27256);
    link_set_port_path(ctx.link, 0, "/nonexistent/tavox-other-port");
    link_open(ctx.link);
    link_select_type(ctx.link, TYPE_27256);
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::rewind(capture);
    char text[1024] = {};
    size_t n = std::fread(text, 1, sizeof text - 1, capture);
    std::fclose(capture);
    std::string s(text, n);
    EXPECT_NE(s.find("/nonexistent/tavox-batch-port"), std::string::npos) << s;
    EXPECT_EQ(s.find("/nonexistent/tavox-batch-port"), s.rfind("/nonexistent/tavox-batch-port"))
        << s;
    EXPECT_EQ(s.find("tavox-other-port"), std::string::npos) << s;
    ctx.app.reporter = &screen_reporter();
}

// Each run has a link of its own: the path it opens, why that failed and
// its closing stay with it.
TEST_F(PortTest, EachRunHasALinkOfItsOwn) {
    Context other;
    link_set_port_path(other.link, 0, "/nonexistent/tavox-other-run");
    link_set_port_path(ctx.link, 0, "/nonexistent/tavox-this-run");
    EXPECT_NE(link_open(other.link), 0);
    EXPECT_EQ(link_open_error(ctx.link), nullptr);
    EXPECT_NE(link_open(ctx.link), 0);
    ASSERT_NE(link_open_error(other.link), nullptr);
    ASSERT_NE(link_open_error(ctx.link), nullptr);
    EXPECT_NE(std::string(link_open_error(other.link)).find("tavox-other-run"), std::string::npos);
    EXPECT_NE(std::string(link_open_error(ctx.link)).find("tavox-this-run"), std::string::npos);
    link_close(other.link);
    EXPECT_EQ(link_open_error(other.link), nullptr);
    EXPECT_NE(link_open_error(ctx.link), nullptr);
}

TEST_F(PortTest, PortPathsByPriority) {
    EXPECT_STREQ(link_port_path(ctx.link, 0), "/dev/ttyS0");
    EXPECT_STREQ(link_port_path(ctx.link, 1), "/dev/ttyS1");
    link_set_port_path(ctx.link, 1, "/dev/ttyUSB0");
    EXPECT_STREQ(link_port_path(ctx.link, 1), "/dev/ttyUSB0");
    setenv("TAVOX_COM2", "/dev/Other", 1);
    EXPECT_STREQ(link_port_path(ctx.link, 1), "/dev/Other");
    EXPECT_STREQ(link_port_path(ctx.link, 0), "/dev/ttyS0");
    unsetenv("TAVOX_COM2");
}

} // namespace
