// build/tavox as a child on a terminal of its own, talking to tavox-emu (or to
// nothing) over a real pseudo-terminal: the banner shows what the link got.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "emu/emu_child.h"

namespace {

// Runs tavox interactively with COM1 at port_path until text shows up (or a
// few seconds pass), then leaves with Esc and Y; returns what it printed.
std::string run_tavox(const std::string& port_path, const std::string& text) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int fd = -1;
    pid_t pid = forkpty(&fd, nullptr, nullptr, &size);
    if (pid == 0) {
        setenv("TERM", "xterm", 1);
        setenv("TAVOX_COM1", port_path.c_str(), 1);
        unsetenv("TAVOX_COM2");
        execl(TAVOX_BINARY, "tavox", static_cast<char*>(nullptr));
        _exit(127);
    }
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
    int status = 0;
    for (int i = 0; i < 30 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(100000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    close(fd);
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
