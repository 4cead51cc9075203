// tavox-emu's command line: fault options over a real pty, the chip in the
// socket, and bad options; the built-in port's socket.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "devices/devices.h"
#include "emu/emu_child.h"
#include "emu/vprog_pty.h"
#include "link/link.h"
#include "support/test_support.h"

namespace {

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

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

class EmuFaults : public RunTest, public ::testing::WithParamInterface<FaultOption> {};

TEST_P(EmuFaults, FaultOptions) {
    const FaultOption& c = GetParam();
    const std::string log = "/tmp/tavox-emu-faults-" + std::to_string(getpid());
    std::remove(log.c_str());
    EmuProcess emu({"--no-pacing", "--log", log, c.option, c.value});
    ASSERT_FALSE(emu.path.empty()) << c.option;
    link_attach(nullptr);
    setenv("TAVOX_COM1", emu.path.c_str(), 1);
    ctx.link.port = 0;
    ASSERT_EQ(link_open(ctx), 0) << link_open_error(ctx);
    ASSERT_EQ(link_select_type(ctx, TYPE_27256), 0) << c.option;
    ASSERT_EQ(link_set_address(ctx, 0), 0) << c.option;
    uint8_t block[16];
    EXPECT_EQ(link_read_block(ctx, block, 16), c.read_result) << c.option << " " << c.value;
    link_close(ctx);
    unsetenv("TAVOX_COM1");
    EXPECT_EQ(emu.stop(), 0);
    EXPECT_EQ(count(test_file_text(log), "READ_BLOCK"), c.read_packets)
        << c.option << " " << c.value << "\n"
        << test_file_text(log);
    std::remove(log.c_str());
}

INSTANTIATE_TEST_SUITE_P(Options, EmuFaults, ::testing::ValuesIn(fault_options),
                         [](const auto& info) { return std::string(info.param.name); });

// Pin 19 after one clock, on a PAL whose term 0 has every fuse blown: a
// 16L8 takes the term as pin 19's enable (the pin shows its empty sum: high),
// a 16Rx as pin 19's first sum term (the register loads it: low).
char pin19_after_a_clock(Context& ctx, int type) {
    const uint8_t blown[2] = {0xFF, 0xFF};
    if (link_select_type(ctx, type) != 0 || link_set_address(ctx, 0) != 0 ||
        link_write_block(ctx, blown, 2) != 0 || link_set_address(ctx, 256) != 0 ||
        link_write_block(ctx, blown, 2) != 0)
        return '?';
    char answer[20] = {};
    if (link_test_vector(ctx, "000000000N0XXXXXXXHN", answer, 20, 1) != 0 ||
        link_test_vector(ctx, "100000000N0XXXXXXXHN", answer, 20, 3) != 0)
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
        link_attach(nullptr);
        setenv("TAVOX_COM1", emu.path.c_str(), 1);
        ctx.link.port = 0;
        ASSERT_EQ(link_open(ctx), 0) << link_open_error(ctx);
        // The host's type does not change the chip: the socket holds what --type says.
        EXPECT_EQ(pin19_after_a_clock(ctx, TYPE_1556HL8), c.pin19)
            << testing::PrintToString(c.args);
        link_close(ctx);
        unsetenv("TAVOX_COM1");
        EXPECT_EQ(emu.stop(), 0);
    }
}

// The built-in port holds a chip of whatever type the host selects.
TEST(EmuProcess, BuiltInPortFollowsTheHostsType) {
    Context ctx;
    test_reset(ctx);
    link_attach(nullptr);
    unsetenv("TAVOX_COM1");
    link_register_port("virtual", vprog_virtual_port, vprog_virtual_socket);
    link_set_port_path(ctx, 0, "virtual");
    ctx.link.port = 0;
    ASSERT_EQ(link_open(ctx), 0) << link_open_error(ctx);
    EXPECT_EQ(pin19_after_a_clock(ctx, TYPE_1556HP8), 'L');
    EXPECT_EQ(pin19_after_a_clock(ctx, TYPE_1556HL8), 'H');
    EXPECT_EQ(pin19_after_a_clock(ctx, TYPE_1556HP6), 'H');
    EXPECT_EQ(pin19_after_a_clock(ctx, TYPE_1556HP8), 'L');
    link_close(ctx);
    link_register_port("", nullptr);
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
