// A command-line run ended by a signal says on standard error what it leaves
// half done, and still ends by the signal: the real program on the built-in
// virtual programmer, signalled while a 27256 (long enough to be caught) is
// being programmed, read into a file or compared.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "support/test_support.h"

namespace {

struct SignalCase {
    const char* what;
    std::vector<std::string> args;
    const char* title; // the operation's title line: the signal comes after its first figure
    int signal;
    const char* error; // all of standard error
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.what; }

class BatchSignal : public ::testing::TestWithParam<SignalCase> {
protected:
    void SetUp() override {
        work_.emplace("tavox-signal");
        dir_ = work_->str();
        test_write_file(dir_ + "/file.256", test_pattern_bytes(32768));
    }
    void TearDown() override { work_.reset(); }
    std::string text(const char* name) const { return test_file_text(dir_ + "/" + name); }
    std::optional<ScopedWorkDir> work_;
    std::string dir_;
};

TEST_P(BatchSignal, SaysWhatIsLeftHalfDone) {
    const SignalCase& c = GetParam();
    ChildOptions options;
    options.dir = dir_;
    options.stdout_path = dir_ + "/stdout.txt";
    options.stderr_path = dir_ + "/stderr.txt";
    options.set_env = {{"TAVOX_COM1", "virtual"}};
    options.unset_env = {"TAVOX_COM2"};
    options.alarm_seconds = 30;
    TestChild child(test_exec(TAVOX_BINARY, c.args), options);
    // Under way: the title and a percentage after it.
    auto under_way = [&] {
        const std::string out = text("stdout.txt");
        const size_t title = out.find(c.title);
        return title != std::string::npos && out.find(" %", title) != std::string::npos;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!under_way() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(under_way()) << text("stdout.txt");
    EXPECT_EQ(child.stop(c.signal), -1) << "the run did not end by the signal";
    const std::string out = text("stdout.txt");
    EXPECT_EQ(out.find("100 %"), std::string::npos) << "the operation was over before the signal";
    EXPECT_EQ(text("stderr.txt"), c.error);
    // Before a line of its own, the figures' line is ended, so that the two
    // do not run together on a terminal.
    if (c.error[0]) {
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back(), '\n');
    }
    EXPECT_NE(access((dir_ + "/out.bin").c_str(), F_OK), 0) << "out.bin was made";
}

// clang-format off
const SignalCase cases[] = {
    {"program_sigint",  {"-s:34", "file.256"},        "Programming PROM", SIGINT,  "TAVOX : interrupted: the chip is partly programmed\n"},
    {"program_sigterm", {"-s:34", "file.256"},        "Programming PROM", SIGTERM, "TAVOX : interrupted: the chip is partly programmed\n"},
    {"read_sigterm",    {"-r", "-s:34", "out.bin"},   "Reading PROM",     SIGTERM, "TAVOX : interrupted: the file was not written\n"},
    {"read_sighup",     {"-r", "-s:34", "out.bin"},   "Reading PROM",     SIGHUP,  "TAVOX : interrupted: the file was not written\n"},
    // Nothing left half done: the chip and the files are as they were.
    {"compare_sigint",  {"-c", "-s:34", "file.256"},  "Comparing with",   SIGINT,  "TAVOX : interrupted\n"},
    // The reader of the output went away: there is nobody to tell.
    {"compare_sigpipe", {"-c", "-s:34", "file.256"},  "Comparing with",   SIGPIPE, ""},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, BatchSignal, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
