// Test vectors on the command line: v runs them after the read-back compare.
// The programmer echoes every pin, so any vector passes unless it is bad or
// unanswered; jedec_batch_test runs vectors on the simulated logic.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "devices/devices.h"
#include "emu/vprog.h"
#include "files/jedec_fixture.h"
#include "image/image.h"
#include "link/link.h"
#include "ops/test_vectors.h"
#include "shell/batch.h"
#include "shell/batch_run.h"
#include "state/state.h"
#include "support/test_support.h"
#include "support/vector_echo.h"

namespace {

VirtualProgrammer vp;

// An 85c220 file of blank fuses with these vectors (none: no QV either).
std::string pld_file(const std::vector<std::string>& vectors) {
    std::string body = "Device: 85c220*\r\nQF2916*\r\nF0*\r\n";
    if (!vectors.empty()) body += "QV" + std::to_string(vectors.size()) + "*\r\n";
    for (size_t v = 0; v < vectors.size(); ++v) {
        char number[24];
        std::snprintf(number, sizeof number, "V%04zu ", v + 1);
        body += number + vectors[v] + "*\r\n";
    }
    return jt::transmission(body);
}

int vectors_sent() {
    int n = 0;
    for (const VprogPacket& p : vp.log) n += p.command == TEST_VECTOR;
    return n;
}

struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> vectors;
    bool silent_vectors; // the programmer leaves TEST_VECTOR unanswered
    int exit_code;
    int vectors_sent;                // TEST_VECTOR packets, retries included
    std::vector<std::string> output; // each must appear
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

const std::string PASS1 = "0101HL0011NNPPLH1100", PASS2 = "1111LLLL00000000HHHH";

// clang-format off
const Case cases[] = {
    {"vectors after the compare", {"-wv", "f.jed"}, {PASS1, PASS2}, false, 0, 2,
     {"\nTAVOX : No difference found\nTAVOX :   Checking on test vectors 85c220\r1\r2\r3"
      "\nTAVOX :   Ok  \n"}},
    {"a bad vector ends the run with 1", {"-wv", "f.jed"},
     {PASS1, "C000000000000000000U", PASS2}, false, 1, 2,
     {"\nTAVOX :   Bad test vector\nTAVOX : V0002 stored   C000000000000000000U\n"}},
    {"no answer to a vector", {"-wv", "f.jed"}, {PASS1, PASS2}, true, 1, 4,
     {"\r1\nTAVOX : fatal error : Communication error\n"}},
    {"without v nothing runs", {"-w", "f.jed"}, {PASS1}, false, 0, 0, {}},
    {"a file without vectors", {"-wv", "f.jed"}, {}, false, 0, 0,
     {"No difference found\n"}},
    {"a memory type has none to run", {"-wv", "-s:22", "f.bin"}, {}, false, 0, 0,
     {"No difference found\n"}},
};
// clang-format on

class BatchVectors : public RunTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        RunTest::SetUp();
        work_.emplace("tavox-batch-vectors");
        ASSERT_TRUE(image_allocate(ctx.design.image));
        ctx.app.reporter = &batch_reporter();
        vector_echo_attach(vp, ctx.link);
    }
    void TearDown() override {
        RunTest::TearDown();
        link_attach(ctx.link, nullptr);
        image_reset(ctx.design.image);
        work_.reset();
    }
    std::optional<ScopedWorkDir> work_;
};

TEST_P(BatchVectors, Run) {
    const Case& c = GetParam();
    if (c.args.back() == "f.jed") {
        const std::string text = pld_file(c.vectors);
        test_write_file("f.jed", std::vector<uint8_t>(text.begin(), text.end()));
    } else {
        test_write_file("f.bin", test_pattern_bytes(1024, 1));
    }
    if (c.silent_vectors) vprog_silence(vp, TEST_VECTOR);
    BatchRun run = run_batch(ctx, c.args);
    EXPECT_EQ(run.code, c.exit_code) << run.out;
    EXPECT_EQ(vectors_sent(), c.vectors_sent);
    for (const std::string& piece : c.output)
        EXPECT_NE(run.out.find(piece), std::string::npos)
            << "missing: " << piece << "\nin: " << run.out;
    if (c.vectors_sent == 0) {
        EXPECT_EQ(run.out.find("test vectors"), std::string::npos) << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BatchVectors, ::testing::ValuesIn(cases), [](const auto& info) {
    std::string name = info.param.what;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

} // namespace
