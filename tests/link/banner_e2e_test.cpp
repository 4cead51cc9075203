// build/tavox as a child on a terminal of its own, talking to tavox-emu (or to
// nothing) over a real pseudo-terminal: the banner shows what the link got.
#include <gtest/gtest.h>

#include <chrono>
#include <poll.h>
#include <string>
#include <unistd.h>

#include "emu/emu_child.h"
#include "support/test_support.h"

namespace {

// Runs tavox interactively with COM1 at port_path until text shows up (or a
// few seconds pass), then leaves with Esc and Y; returns what it printed.
std::string run_tavox(const std::string& port_path, const std::string& text) {
    ScopedWorkDir work("tavox-banner"); // a run holds the directory it starts in
    ChildOptions options;
    options.dir = work.str();
    options.pty = true;
    options.set_env = {{"TERM", "xterm"}, {"TAVOX_COM1", port_path}};
    options.unset_env = {"TAVOX_COM2"};
    TestChild tavox(test_exec(TAVOX_BINARY, {}), options);
    const int fd = tavox.terminal();
    if (fd < 0) return "";
    std::string out;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    bool seen = false;
    while (std::chrono::steady_clock::now() < until) {
        if (!seen && out.find(text) != std::string::npos) {
            // The rest of the screen follows within moments.
            seen = true;
            until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
        }
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[4096];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, n);
    }
    ssize_t ignored = write(fd, "\x1b", 1);
    usleep(200000);
    ignored = write(fd, "y", 1);
    (void)ignored;
    tavox.wait_for(std::chrono::seconds(3));
    return out;
}

TEST(BannerE2e, ShowsTheProgrammersIdentification) {
    EmuProcess emu({});
    ASSERT_FALSE(emu.path.empty());
    std::string out = run_tavox(emu.path, "(Hardware ");
    EXPECT_NE(out.find("(Hardware Virtual VP-1  v1.0)"), std::string::npos) << out;
}

TEST(BannerE2e, NoProgrammerMeansTheAdapterText) {
    std::string out = run_tavox("/nonexistent/tavox-port", "(via asynchronous adapter)");
    EXPECT_NE(out.find("(via asynchronous adapter)"), std::string::npos) << out;
    // The reason stands somewhere on the screen too.
    EXPECT_NE(out.find("/nonexistent/tavox-port"), std::string::npos) << out;
}

} // namespace
