// The command line as a person runs it at a terminal: the real program on a
// pseudo-terminal of its own, with standard output to the terminal, a file
// or a pipe. What it adds there (the key wait of the help, the closing
// line) must not reach a pipe or a file, and must not hang either.
#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <optional>
#include <poll.h>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/test_support.h"

namespace {

struct TerminalRun {
    int code = -1;
    std::string terminal; // what the terminal showed
    std::string out;      // standard output, when it went to a file
    bool waited = false;  // still running after the first pause
};

enum class Out { terminal, file, pipe };

// Runs the program on a terminal, standard output where out says; err_file
// sends standard error to a file. A run still going after pause_ms is noted
// and sent a key.
TerminalRun run_on_terminal(const std::string& dir, const std::vector<std::string>& args, Out out,
                            bool err_file = false, int pause_ms = 1500) {
    const bool out_file = out == Out::file;
    ChildOptions options;
    options.dir = dir;
    options.pty = true;
    options.set_env = {{"TERM", "xterm"}, {"TAVOX_COM1", "virtual"}};
    options.unset_env = {"TAVOX_COM2"};
    options.alarm_seconds = 20;
    if (out_file) options.stdout_path = dir + "/stdout.txt";
    if (err_file) options.stderr_path = dir + "/stderr.txt";
    options.stdout_pipe = out == Out::pipe;
    TestChild child(test_exec(TAVOX_BINARY, args), options);
    TerminalRun run;
    const int fd = child.terminal();
    if (fd < 0) return run;
    const auto start = std::chrono::steady_clock::now();
    bool key_sent = false;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
            char buffer[4096];
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) break; // the child has gone: its side of the terminal closed
            run.terminal.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (!key_sent &&
            std::chrono::steady_clock::now() - start > std::chrono::milliseconds(pause_ms)) {
            run.waited = true;
            key_sent = true;
            ssize_t ignored = write(fd, " ", 1);
            (void)ignored;
        }
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(15)) break;
    }
    run.code = child.wait_for(std::chrono::seconds(5));
    if (out_file) run.out = test_file_text(dir + "/stdout.txt");
    // The pipe holds all of a short output; an empty line at its end stops the read.
    for (int lines = 0; out == Out::pipe && lines < 400; ++lines) {
        const std::string line = child.read_line();
        if (line.empty() && run.out.find(" Type table:") != std::string::npos) break;
        run.out += line + "\n";
    }
    return run;
}

class BatchTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        work_.emplace("tavox-terminal");
        dir_ = work_->str();
    }
    void TearDown() override { work_.reset(); }
    std::optional<ScopedWorkDir> work_;
    std::string dir_;
};

// Into a file or a pipe nobody reads the help at once: it must not wait for
// a key, although standard input is a terminal. On the terminal it waits.
TEST_F(BatchTerminal, HelpWaitsForAKeyOnlyWhereItIsRead) {
    for (const Out out : {Out::file, Out::pipe}) {
        SCOPED_TRACE(out == Out::file ? "file" : "pipe");
        const TerminalRun run = run_on_terminal(dir_, {"--help"}, out);
        EXPECT_EQ(run.code, 0);
        EXPECT_FALSE(run.waited) << "the help waited for a key with its text not on the terminal";
        EXPECT_NE(run.out.find(" Type table:"), std::string::npos) << run.out;
    }
    const TerminalRun shown = run_on_terminal(dir_, {"-h"}, Out::terminal, false, 500);
    EXPECT_EQ(shown.code, 0);
    EXPECT_TRUE(shown.waited) << "the help on the terminal did not wait";
    EXPECT_NE(shown.terminal.find(" Type table:"), std::string::npos);
}

// A run on a terminal ends with one line that says what was done, how much,
// how long, and the image's checksum; its standard output is the same bytes
// as without a terminal, and standard error in a file gets no such line.
TEST_F(BatchTerminal, RunEndsWithASummaryLine) {
    // A small chip (the 155re3, by the extension) keeps the runs short.
    const std::vector<uint8_t> image = test_pattern_bytes(32, 1);
    test_write_file(dir_ + "/file.re3", image);
    const unsigned sum = std::accumulate(image.begin(), image.end(), 0u) & 0xFFFF;
    char checksum[8];
    std::snprintf(checksum, sizeof checksum, "%04X", sum);
    constexpr int NO_KEY = 100000;

    const TerminalRun run = run_on_terminal(dir_, {"-zwv", "file.re3"}, Out::file, false, NO_KEY);
    EXPECT_EQ(run.code, 0) << run.terminal;
    const std::regex line("TAVOX : done in [0-9]+\\.[0-9] s: blank check, program and verify of "
                          "the 155re3, 32 bytes from file\\.re3, checksum " +
                          std::string(checksum) + "\r\n$");
    EXPECT_TRUE(std::regex_search(run.terminal, line)) << run.terminal;

    // The same run with standard error in a file: the same output bytes, no line.
    const TerminalRun quiet = run_on_terminal(dir_, {"-zwv", "file.re3"}, Out::file, true, NO_KEY);
    EXPECT_EQ(quiet.code, 0);
    EXPECT_EQ(quiet.out, run.out);
    EXPECT_EQ(test_file_text(dir_ + "/stderr.txt"), "");

    // A run that fails says so (the built-in programmer's chip is blank at
    // every start); a logic type counts fuses.
    const TerminalRun compared =
        run_on_terminal(dir_, {"-c", "file.re3"}, Out::file, false, NO_KEY);
    EXPECT_EQ(compared.code, 1) << compared.out;
    EXPECT_TRUE(std::regex_search(compared.terminal,
                                  std::regex("TAVOX : failed after [0-9.]+ s: compare of the "
                                             "155re3, 32 bytes from file\\.re3, checksum " +
                                             std::string(checksum) + "\r\n$")))
        << compared.terminal;
    const TerminalRun fuses =
        run_on_terminal(dir_, {"-r", "-s:pal16l8", "map.jed"}, Out::file, false, NO_KEY);
    EXPECT_EQ(fuses.code, 0);
    EXPECT_TRUE(std::regex_search(fuses.terminal,
                                  std::regex("TAVOX : done in [0-9.]+ s: read of the 1556hl8, "
                                             "2048 fuses into map\\.jed, fuse checksum 0000\r\n$")))
        << fuses.terminal;

    // Refused before anything is done: the refusal is the last line.
    const TerminalRun refused =
        run_on_terminal(dir_, {"-rw", "file.re3"}, Out::file, false, NO_KEY);
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.terminal.find("TAVOX : done"), std::string::npos) << refused.terminal;
    EXPECT_EQ(refused.terminal.find("TAVOX : failed"), std::string::npos) << refused.terminal;
}

} // namespace
