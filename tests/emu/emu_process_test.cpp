// tavox-emu's command line: each fault option against the host's link on
// the simulated clock, and the same option given to the process on a real
// pty hits the same packets; the chip in the socket, and bad options; the
// built-in port's socket.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "devices/devices.h"
#include "emu/emu_child.h"
#include "emu/vprog_pty.h"
#include "link/link.h"
#include "link/serial_posix.h"
#include "support/test_support.h"

namespace {

struct FaultOption {
    const char* name;
    const char* option;
    const char* value;
    int read_result;  // of one READ_BLOCK after SELECT_TYPE and SET_ADDRESS
    int read_packets; // READ_BLOCK packets the programmer received
};

void PrintTo(const FaultOption& c, std::ostream* os) { *os << c.name; }

// clang-format off
const FaultOption fault_options[] = {
    {"silent",        "--silent",        "read:0:1", 0,  2},
    {"corrupt",       "--corrupt",       "read",     -1, 4},
    {"broken_escape", "--broken-escape", "8:1:1",    0,  1}, // hits only a second READ_BLOCK
    {"garbage",       "--garbage",       "any",      0,  1},
    {"delay_20ms",    "--delay",         "20:read",  0,  1},
    {"delay_1s",      "--delay",         "1000:read:0:1", 0, 2},
    {"late_frame",    "--late-answer",   "1200:read:0:1", 0, 2},
    {"wrong_code",    "--wrong-code",    "76:read:0:1", 0, 2},
    {"not_done",      "--not-done",      "read:0:1", 0,  2},
    {"dead_after",    "--dead-after",    "2",        -1, 1},
};
// clang-format on

// The in-process line with every byte the host sent kept.
struct RecordingLine {
    SerialLine line{};
    const SerialLine* inner = nullptr;
    std::vector<uint8_t> sent;
};

RecordingLine& recording(void* context) { return *static_cast<RecordingLine*>(context); }

void record_on(RecordingLine& r, const SerialLine* inner) {
    r.inner = inner;
    r.sent.clear();
    r.line.context = &r;
    r.line.send = [](void* c, uint8_t byte) {
        RecordingLine& me = recording(c);
        me.sent.push_back(byte);
        return me.inner->send(me.inner->context, byte);
    };
    r.line.send_all = [](void* c, const uint8_t* bytes, int n) {
        RecordingLine& me = recording(c);
        me.sent.insert(me.sent.end(), bytes, bytes + n);
        return me.inner->send_all(me.inner->context, bytes, n);
    };
    r.line.receive = [](void* c, int64_t deadline_ms) {
        return recording(c).inner->receive(recording(c).inner->context, deadline_ms);
    };
    r.line.ready = [](void* c) { return recording(c).inner->ready(recording(c).inner->context); };
}

struct InProcessRun {
    std::vector<uint8_t> sent;    // every byte the host sent
    std::vector<std::string> log; // the programmer's log lines
};

// The fault option on the in-process programmer, on the simulated clock: one
// READ_BLOCK after SELECT_TYPE and SET_ADDRESS, as the host recovers from
// the fault; then, when asked, another block, unchecked, for the faults that
// hit a later packet.
InProcessRun run_in_process(Context& ctx, const FaultOption& c, bool another_block = false) {
    VirtualProgrammer vp;
    vprog_attach(vp, ctx.link);
    EXPECT_EQ(vprog_fault_option(vp, c.option, c.value), VprogTaken::taken);
    RecordingLine line;
    record_on(line, link_current_line(ctx.link));
    link_attach(ctx.link, &line.line);
    link_simulate_clock(ctx.link);
    EXPECT_EQ(link_select_type(ctx.link, TYPE_27256), 0);
    EXPECT_EQ(link_set_address(ctx.link, 0), 0);
    uint8_t block[16];
    EXPECT_EQ(link_read_block(ctx.link, block, 16), c.read_result);
    int read_packets = 0;
    for (const VprogPacket& p : vp.log) read_packets += p.command == READ_BLOCK;
    EXPECT_EQ(read_packets, c.read_packets);
    if (another_block) link_read_block(ctx.link, block, 16);
    link_attach(ctx.link, nullptr);
    InProcessRun run{line.sent, {}};
    for (const VprogPacket& p : vp.log) run.log.push_back(vprog_format_packet(p));
    return run;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class EmuFaults : public RunTest, public ::testing::WithParamInterface<FaultOption> {};

// What the host makes of each fault: the result of the read and the packets
// its retries cost.
TEST_P(EmuFaults, HostGetsOverTheFault) {
    const FaultOption& c = GetParam();
    SCOPED_TRACE(std::string(c.option) + " " + c.value);
    run_in_process(ctx, c);
}

// The option on tavox-emu's command line: the process, fed the bytes the
// host sent in process, logs the same packets hit by the same faults. The
// bytes go in at once and nothing waits for an answer.
TEST_P(EmuFaults, CommandLineOptionHitsTheSamePackets) {
    const FaultOption& c = GetParam();
    SCOPED_TRACE(std::string(c.option) + " " + c.value);
    const InProcessRun expected = run_in_process(ctx, c, true);
    const std::string log = "/tmp/tavox-emu-faults-" + std::to_string(getpid());
    std::remove(log.c_str());
    EmuProcess emu({"--no-pacing", "--log", log, c.option, c.value});
    ASSERT_FALSE(emu.path.empty());
    char error[512] = "";
    const int fd = serial_open(emu.path.c_str(), 19200, error, sizeof error);
    ASSERT_GE(fd, 0) << error;
    ASSERT_EQ(write(fd, expected.sent.data(), expected.sent.size()),
              static_cast<ssize_t>(expected.sent.size()));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (lines_of(test_file_text(log)).size() < expected.log.size() &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    serial_close(fd);
    EXPECT_EQ(emu.stop(), 0);
    EXPECT_EQ(lines_of(test_file_text(log)), expected.log);
    std::remove(log.c_str());
}

INSTANTIATE_TEST_SUITE_P(Options, EmuFaults, ::testing::ValuesIn(fault_options),
                         [](const auto& info) { return std::string(info.param.name); });

// Pin 19 after one clock, on a PAL whose term 0 has every fuse blown: a
// 16L8 takes the term as pin 19's enable (the pin shows its empty sum: high),
// a 16Rx as pin 19's first sum term (the register loads it: low).
char pin19_after_a_clock(Context& ctx, int type) {
    const uint8_t blown[2] = {0xFF, 0xFF};
    if (link_select_type(ctx.link, type) != 0 || link_set_address(ctx.link, 0) != 0 ||
        link_write_block(ctx.link, blown, 2) != 0 || link_set_address(ctx.link, 256) != 0 ||
        link_write_block(ctx.link, blown, 2) != 0)
        return '?';
    char answer[20] = {};
    if (link_test_vector(ctx.link, "000000000N0XXXXXXXHN", answer, 20, 1) != 0 ||
        link_test_vector(ctx.link, "100000000N0XXXXXXXHN", answer, 20, 3) != 0)
        return '?';
    return answer[18];
}

TEST(EmuProcess, TypeNamesTheChipInTheSocket) {
    Context ctx;
    test_reset(ctx);
    const struct {
        std::vector<std::string> args;
        char pin19;
    } cases[] = {
        {{}, 'H'},                    // a PAL code means the 16L8
        {{"--type", "1556hp8"}, 'L'}, //
        {{"--type", "1556HP4"}, 'H'}, // pin 19 is combinational on the 16R4
        {{"--type", "95"}, 'L'},      // by index: the 1556hp8
        {{"--type", "556rt1"}, 'H'},  // another code: the PAL stays a 16L8
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--no-pacing"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EmuProcess emu(args);
        ASSERT_FALSE(emu.path.empty());
        link_attach(ctx.link, nullptr);
        setenv("TAVOX_COM1", emu.path.c_str(), 1);
        ctx.link.port = 0;
        ASSERT_EQ(link_open(ctx.link), 0) << link_open_error(ctx.link);
        // The host's type does not change the chip: the socket holds what --type says.
        EXPECT_EQ(pin19_after_a_clock(ctx, TYPE_1556HL8), c.pin19)
            << testing::PrintToString(c.args);
        link_close(ctx.link);
        unsetenv("TAVOX_COM1");
        EXPECT_EQ(emu.stop(), 0);
    }
}

// The built-in port holds a chip of whatever type the host selects.
TEST(EmuProcess, BuiltInPortFollowsTheHostsType) {
    Context ctx;
    test_reset(ctx);
    link_attach(ctx.link, nullptr);
    unsetenv("TAVOX_COM1");
    link_register_port(ctx.link, "virtual", vprog_virtual_port, vprog_virtual_socket);
    link_set_port_path(ctx.link, 0, "virtual");
    ctx.link.port = 0;
    ASSERT_EQ(link_open(ctx.link), 0) << link_open_error(ctx.link);
    EXPECT_EQ(pin19_after_a_clock(ctx, TYPE_1556HP8), 'L');
    EXPECT_EQ(pin19_after_a_clock(ctx, TYPE_1556HL8), 'H');
    EXPECT_EQ(pin19_after_a_clock(ctx, TYPE_1556HP6), 'H');
    EXPECT_EQ(pin19_after_a_clock(ctx, TYPE_1556HP8), 'L');
    link_close(ctx.link);
    link_register_port(ctx.link, "", nullptr);
}

TEST(EmuProcess, BadOptionsAreRefused) {
    for (std::vector<std::string> args :
         std::vector<std::vector<std::string>>{{"--silent", "nothing"},
                                               {"--delay", "abc:read"},
                                               {"--baud", "1234", "/dev/null"},
                                               {"--frobnicate"},
                                               {"--type", "nosuch"},
                                               {"--type", "102"},
                                               {"--type"},
                                               {"--chip"}}) {
        EmuProcess emu(args);
        EXPECT_TRUE(emu.path.empty());
        EXPECT_EQ(emu.stop(), 2) << args[0];
    }
}

// --secret writes the secret bit of the chip --type names, and the chip
// file keeps it; without a PAL or FPLA type it is refused.
TEST(EmuProcess, SecretSecuresTheChipOfTheType) {
    {
        EmuProcess emu({"--secret"});
        EXPECT_TRUE(emu.path.empty());
        EXPECT_EQ(emu.stop(), 1);
    }
    {
        EmuProcess emu({"--secret", "--type", "22"}); // a 2716
        EXPECT_TRUE(emu.path.empty());
        EXPECT_EQ(emu.stop(), 1);
    }
    ScopedWorkDir work("tavox-emu-secret");
    const std::string file = work.str() + "/chips";
    for (const char* type : {"1556hp8", "556rt1"}) {
        SCOPED_TRACE(type);
        {
            EmuProcess emu({"--no-pacing", "--secret", "--type", type, "--chip", file.c_str()});
            ASSERT_FALSE(emu.path.empty());
            EXPECT_EQ(emu.stop(), 0);
        }
        VirtualProgrammer vp;
        vprog_reset(vp);
        ASSERT_EQ(vprog_load(vp, file.c_str(), nullptr), 0);
        EXPECT_TRUE(vprog_chip_of_type(vp, vprog_find_type(type)).secret_bit);
    }
}

} // namespace
