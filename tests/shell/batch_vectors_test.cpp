// Test vectors on the command line: v runs them after the read-back compare.
// The vectors are put in the store after the load (the hook), so that any
// vector and any answer can be had; jedec_batch_test runs them from a real
// file on the simulated chip.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "devices/devices.h"
#include "emu/vprog.h"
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
std::vector<std::string> held; // what the hook puts in the store

void hold_vectors() {
    if (held.empty()) return;
    app.vector_pins = static_cast<uint8_t>(held[0].size());
    app.vector_count = static_cast<uint16_t>(held.size());
    for (size_t v = 0; v < held.size(); ++v)
        std::memcpy(vector_store(static_cast<int>(v) + 1), held[v].data(), held[v].size());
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
    {"vectors after the compare", {"-wv", "-s:85c220", "f.bin"}, {PASS1, PASS2}, false, 0, 2,
     {"\nTAVOX : No difference found\nTAVOX :   Checking on test vectors 85c220\r1\r2\r3"
      "\nTAVOX :   Ok  \n"}},
    {"a bad vector ends the run with 1", {"-wv", "-s:85c220", "f.bin"},
     {PASS1, "C000000000000000000U", PASS2}, false, 1, 2,
     {"\nTAVOX :   Bad test vector\nTAVOX : V0002 stored   C000000000000000000U\n"}},
    {"no answer to a vector", {"-wv", "-s:85c220", "f.bin"}, {PASS1, PASS2}, true, 1, 4,
     {"\r1\nTAVOX : fatal error : Communication error\n"}},
    {"without v nothing runs", {"-w", "-s:85c220", "f.bin"}, {PASS1}, false, 0, 0, {}},
    {"a file without vectors", {"-wv", "-s:85c220", "f.bin"}, {}, false, 0, 0,
     {"No difference found\n"}},
    {"a memory type has none to run", {"-wv", "-s:22", "f.bin"}, {PASS1}, false, 0, 0,
     {"No difference found\n"}},
};
// clang-format on

class BatchVectors : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        work_.emplace("tavox-batch-vectors");
        ASSERT_TRUE(image_allocate());
        test_reset();
        app.batch_mode = true;
        vector_echo_attach(vp);
        batch_before_verify = hold_vectors;
    }
    void TearDown() override {
        batch_before_verify = nullptr;
        held.clear();
        link_attach(nullptr);
        image_reset();
        work_.reset();
    }
    std::optional<ScopedWorkDir> work_;
};

TEST_P(BatchVectors, Run) {
    const Case& c = GetParam();
    held = c.vectors;
    test_write_file("f.bin", test_pattern_bytes(1024, 1));
    if (c.silent_vectors) vprog_silence(vp, TEST_VECTOR);
    BatchRun run = run_batch(c.args);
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
