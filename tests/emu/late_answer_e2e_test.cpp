// The command line with one answer late: the run ends with the exact file
// (exit 0) or with "Communication error" (exit 1), never with a file that
// holds other blocks' data. Every case runs batch_main against the
// in-process programmer at 57600 bit/s on the simulated clock; one also runs
// the program against tavox-emu on a paced pty, the whole way a user has.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "emu/emu_child.h"
#include "emu/vprog.h"
#include "image/image.h"
#include "link/link.h"
#include "shell/batch_run.h"
#include "support/test_support.h"
#include "ui/reporters.h"

namespace {

constexpr int CODE_2716 = 18;

std::vector<uint8_t> contents() {
    std::vector<uint8_t> v(2048);
    for (size_t a = 0; a < v.size(); ++a) v[a] = static_cast<uint8_t>(a * 7 ^ a >> 8);
    return v;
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

std::vector<std::string> args_of(const E2eCase& c) {
    return c.read ? std::vector<std::string>{"-r", "-s:22", "out.bin"}
                  : std::vector<std::string>{"-s:22", "image.bin"};
}

// The run's outcome, given what it read into out.bin or left on the chip.
void expect_exact_or_communication_error(const E2eCase& c, int code, const std::string& out,
                                         const std::vector<uint8_t>& read,
                                         const std::vector<uint8_t>& chip) {
    const std::vector<uint8_t> data = contents();
    if (code == 0) {
        EXPECT_EQ(c.read ? read : chip, data);
    } else {
        EXPECT_EQ(code, 1) << out;
        EXPECT_NE(out.find("TAVOX : fatal error : Communication error"), std::string::npos) << out;
    }
    if (c.must_succeed) {
        EXPECT_EQ(code, 0) << out;
    }
}

class LateBatch : public RunTest, public ::testing::WithParamInterface<E2eCase> {
protected:
    void SetUp() override {
        RunTest::SetUp();
        work_.emplace("tavox-late");
        ASSERT_TRUE(image_allocate(ctx.design.image));
        ctx.app.reporter = &batch_reporter();
        vprog_attach(vp, ctx.link);
        // The speed the paced runs use: tavox.cfg's baud=57600.
        ctx.link.speed_code = 10;
        vp.line_baud = 57600;
    }
    void TearDown() override {
        RunTest::TearDown();
        link_attach(ctx.link, nullptr);
        image_reset(ctx.design.image);
        work_.reset();
    }
    VirtualProgrammer vp;
    std::optional<ScopedWorkDir> work_;
};

TEST_P(LateBatch, ExactFileOrCommunicationError) {
    const E2eCase& c = GetParam();
    const std::vector<uint8_t> data = contents();
    if (c.read)
        vprog_write(vp, CODE_2716, 0, data.data(), 2048);
    else
        test_write_file("image.bin", data);
    ASSERT_EQ(vprog_fault_option(vp, c.option, c.value), VprogTaken::taken);
    const BatchRun run = run_batch(ctx, args_of(c));
    std::vector<uint8_t> chip(2048);
    vprog_read(vp, CODE_2716, 0, chip.data(), 2048);
    expect_exact_or_communication_error(c, run.code, run.out, test_file_bytes("out.bin"), chip);
    int late = 0;
    for (const VprogPacket& p : vp.log)
        late += p.note.find("[delay") != std::string::npos ||
                p.note.find(" late]") != std::string::npos;
    EXPECT_EQ(late, 1) << "the late answer never came into play";
}

INSTANTIATE_TEST_SUITE_P(Cases, LateBatch, ::testing::ValuesIn(e2e_cases),
                         [](const auto& info) { return std::string(info.param.name); });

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

// The first case the whole way: the program and tavox-emu as processes, the
// fault given on the emulator's command line, the chip in its file. It
// waits out the host's clearing after the late answer in real time.
TEST(LateE2e, ReadGetsOverALateAnswerOnAPacedPty) {
    const E2eCase& c = e2e_cases[0];
    ASSERT_TRUE(c.read && c.must_succeed);
    ScopedWorkDir work("tavox-late");
    const std::string chip = work.str() + "/chip.bin";
    const std::vector<uint8_t> data = contents();
    {
        VirtualProgrammer vp;
        vprog_reset(vp);
        vprog_write(vp, CODE_2716, 0, data.data(), 2048);
        ASSERT_EQ(vprog_save(vp, chip.c_str()), 0);
    }
    // The fastest speed keeps the paced run short.
    FILE* cfg = std::fopen((work.str() + "/tavox.cfg").c_str(), "w");
    ASSERT_NE(cfg, nullptr);
    std::fputs("baud=57600\n", cfg);
    std::fclose(cfg);
    std::string out;
    int code;
    {
        EmuProcess emu({"--chip", chip, c.option, c.value});
        ASSERT_FALSE(emu.path.empty());
        code = run_tavox(work.str(), emu.path, args_of(c), out);
        EXPECT_EQ(emu.stop(), 0);
    }
    expect_exact_or_communication_error(c, code, out, test_file_bytes(work.str() + "/out.bin"), {});
}

} // namespace
