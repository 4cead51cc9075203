// The command line against tavox-emu on a paced pty, with one answer late:
// the run ends with the exact file (exit 0) or with "Communication error"
// (exit 1), never with a file that holds other blocks' data.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "emu/emu_child.h"
#include "emu/vprog.h"
#include "support/test_support.h"

namespace {

constexpr int CODE_2716 = 18;

std::vector<uint8_t> contents() {
    std::vector<uint8_t> v(2048);
    for (size_t a = 0; a < v.size(); ++a) v[a] = static_cast<uint8_t>(a * 7 ^ a >> 8);
    return v;
}

// tavox with args in dir, COM1 at port; its exit code, standard output in out.
int run_tavox(const std::string& dir, const std::string& port, const std::vector<std::string>& args,
              std::string& out) {
    ChildOptions options;
    options.dir = dir;
    options.stdout_path = dir + "/stdout.txt";
    options.set_env = {{"TAVOX_COM1", port}};
    int code = test_run_child(test_exec(TAVOX_BINARY, args), options);
    out = test_file_text(options.stdout_path);
    return code;
}

struct E2eCase {
    const char* name;
    bool read; // else program
    const char* option;
    const char* value;
    bool must_succeed;
};

void PrintTo(const E2eCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
const E2eCase e2e_cases[] = {
    {"read_ack_150ms",    true,  "--delay",       "150:read:2:1",   true},
    {"read_ack_1s",       true,  "--delay",       "1000:read:2:1",  false},
    {"read_frame_1200ms", true,  "--late-answer", "1200:read:2:1",  false},
    {"read_stuck_5s",     true,  "--delay",       "5000:read:2:1",  false},
    {"program_ack_150ms", false, "--delay",       "150:write:5:1",  true},
};
// clang-format on

class LateE2e : public ::testing::TestWithParam<E2eCase> {};

TEST_P(LateE2e, ExactFileOrCommunicationError) {
    const E2eCase& c = GetParam();
    ScopedWorkDir work("tavox-late");
    const std::string chip = work.str() + "/chip.bin";
    const std::vector<uint8_t> data = contents();
    if (c.read) {
        VirtualProgrammer vp;
        vprog_reset(vp);
        vprog_write(vp, CODE_2716, 0, data.data(), 2048);
        ASSERT_EQ(vprog_save(vp, chip.c_str()), 0);
    } else {
        FILE* f = std::fopen((work.str() + "/image.bin").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
    // The fastest speed keeps the paced runs short.
    FILE* cfg = std::fopen((work.str() + "/tavox.cfg").c_str(), "w");
    ASSERT_NE(cfg, nullptr);
    std::fputs("baud=57600\n", cfg);
    std::fclose(cfg);
    std::string out;
    int code;
    {
        EmuProcess emu({"--chip", chip, c.option, c.value});
        ASSERT_FALSE(emu.path.empty());
        code = c.read ? run_tavox(work.str(), emu.path, {"-r", "-s:22", "out.bin"}, out)
                      : run_tavox(work.str(), emu.path, {"-s:22", "image.bin"}, out);
        EXPECT_EQ(emu.stop(), 0);
    }
    if (code == 0) {
        if (c.read) {
            EXPECT_EQ(test_file_bytes(work.str() + "/out.bin"), data);
        } else {
            VirtualProgrammer vp;
            vprog_reset(vp);
            std::string reason;
            ASSERT_EQ(vprog_load(vp, chip.c_str(), &reason), 0) << reason;
            std::vector<uint8_t> got(2048);
            vprog_read(vp, CODE_2716, 0, got.data(), 2048);
            EXPECT_EQ(got, data);
        }
    } else {
        EXPECT_EQ(code, 1) << out;
        EXPECT_NE(out.find("TAVOX : fatal error : Communication error"), std::string::npos) << out;
    }
    if (c.must_succeed) {
        EXPECT_EQ(code, 0) << out;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LateE2e, ::testing::ValuesIn(e2e_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
