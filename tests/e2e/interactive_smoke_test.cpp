// The real program in a real terminal (tmux): start, main screen, leave.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

#include "emu/emu_child.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

class Tmux : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v tmux >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "tmux not installed";
        work_.emplace("tavox-smoke"); // a run holds the directory it starts in
        dir = work_->path();
        session = "tavox" + std::to_string(getpid());
    }
    void TearDown() override {
        if (!socket.empty()) tmux("kill-server 2>/dev/null");
        work_.reset();
    }
    std::string tmux(const std::string& args) { return run("tmux -S '" + socket + "' " + args); }
    void start(const std::string& env, int cols = 80, int rows = 25, const std::string& args = "") {
        // A socket of its own each time: a server just killed may still be
        // going away on the last one, and would take the new session with it.
        socket = (dir / ("tmux-" + std::to_string(++servers) + ".sock")).string();
        // "\\$?": the code of the run, not of the shell that starts tmux.
        std::string cmd = "cd '" + dir.string() + "' && " + env + " '" TAVOX_BINARY "' " + args +
                          "; echo EXIT=\\$?; sleep 60";
        tmux("new-session -d -s " + session + " -x " + std::to_string(cols) + " -y " +
             std::to_string(rows) + " \"" + cmd + "\"");
    }
    std::string screen() { return tmux("capture-pane -p -t " + session); }
    // Waits until the screen shows text (the program's answers are not instant).
    bool wait_for(const std::string& text, int ms = 10000) {
        for (int waited = 0; waited < ms; waited += 50) {
            if (screen().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    void keys(const std::string& k) { tmux("send-keys -t " + session + " " + k); }

    std::optional<ScopedWorkDir> work_;
    fs::path dir;
    std::string session, socket;
    int servers = 0;
};

} // namespace

TEST_F(Tmux, MainScreenOnTheVirtualProgrammerAndCleanExit) {
    start("TAVOX_COM1=virtual");
    ASSERT_TRUE(wait_for("Main menu:")) << screen();
    EXPECT_TRUE(wait_for("(Hardware ")) << screen();
    std::string s = screen();
    EXPECT_NE(s.find("PC PROM  Programmer  Version 3.42"), std::string::npos);
    EXPECT_NE(s.find("Type: 155re3"), std::string::npos);
    EXPECT_NE(s.find("Baud: 19200 Port: Com1"), std::string::npos);
    keys("Escape");
    ASSERT_TRUE(wait_for("Exit from programmer ? [Y/N]")) << screen();
    keys("n");
    keys("Escape");
    ASSERT_TRUE(wait_for("Exit from programmer ? [Y/N]")) << screen();
    keys("y");
    EXPECT_TRUE(wait_for("EXIT=0")) << screen();
}

TEST_F(Tmux, NoProgrammerShowsTheAdapterLineAndWhy) {
    start("TAVOX_COM1=/nonexistent/tty");
    ASSERT_TRUE(wait_for("Main menu:")) << screen();
    EXPECT_TRUE(wait_for("(via asynchronous adapter)")) << screen();
    EXPECT_NE(screen().find("/nonexistent/tty"), std::string::npos) << screen();
    keys("Escape");
    ASSERT_TRUE(wait_for("Exit from programmer")) << screen();
    keys("Y");
    EXPECT_TRUE(wait_for("EXIT=0")) << screen();
}

// A programmer that goes away during a read (its side of the pty closes, as
// a USB adapter unplugged): the box says so, the program goes on, and its end
// gives the terminal back as it was.
TEST_F(Tmux, PortThatVanishesMidReadIsACommunicationError) {
    EmuProcess emu({});
    ASSERT_FALSE(emu.path.empty());
    start("TAVOX_COM1=" + emu.path, 80, 25, "-s:27512");
    ASSERT_TRUE(wait_for("Main menu:")) << screen();
    ASSERT_TRUE(wait_for("(Hardware ")) << screen();
    keys("3");
    keys("Enter");
    ASSERT_TRUE(wait_for("Reading PROM")) << screen();
    emu.child.stop(SIGKILL);
    ASSERT_TRUE(wait_for("Communication error")) << screen();
    keys("Enter");
    keys("Escape");
    ASSERT_TRUE(wait_for("Exit from programmer ? [Y/N]")) << screen();
    keys("y");
    ASSERT_TRUE(wait_for("EXIT=0")) << screen();
    EXPECT_EQ(screen().find("Main menu:"), std::string::npos) << screen();
}

TEST_F(Tmux, SmallTerminalGetsANoticeAndRecovers) {
    start("TAVOX_COM1=/nonexistent/tty", 60, 20);
    ASSERT_TRUE(wait_for("at least 80 x 25")) << screen();
    tmux("resize-window -t " + session + " -x 80 -y 25");
    EXPECT_TRUE(wait_for("Main menu:")) << screen();
    keys("Escape");
    ASSERT_TRUE(wait_for("Exit from programmer")) << screen();
    keys("y");
    EXPECT_TRUE(wait_for("EXIT=0")) << screen();
}

// The notice hides the screen, so the program's own keys are blind there:
// Esc then Y leaves as the exit question does, any other key takes the
// question back, and Ctrl-C ends the run as everywhere.
TEST_F(Tmux, SmallTerminalCanBeLeft) {
    start("TAVOX_COM1=/nonexistent/tty", 60, 20);
    ASSERT_TRUE(wait_for("Esc then Y (or Ctrl-C) ends TAVOX.")) << screen();
    keys("Escape");
    ASSERT_TRUE(wait_for("Exit from programmer ? [Y/N]")) << screen();
    keys("n");
    ASSERT_TRUE(wait_for("Esc then Y (or Ctrl-C) ends TAVOX.")) << screen();
    keys("y"); // not asked: nothing
    keys("Escape");
    ASSERT_TRUE(wait_for("Exit from programmer ? [Y/N]")) << screen();
    keys("y");
    EXPECT_TRUE(wait_for("EXIT=0")) << screen();
    tmux("kill-server 2>/dev/null");

    // The shell around the run must outlive the Ctrl-C to print the code.
    start("trap '' INT; TAVOX_COM1=/nonexistent/tty", 60, 20);
    ASSERT_TRUE(wait_for("at least 80 x 25")) << screen();
    keys("C-c");
    EXPECT_TRUE(wait_for("EXIT=130")) << screen();
}

// Frames need Unicode line drawing, which a locale without UTF-8 cannot
// write: there they come from the terminal's line-drawing set (shifted in
// with SO, the letters l q k x m j and the board a), and the screen stays
// readable.
TEST_F(Tmux, FramesFollowTheLocale) {
    const std::string shift_in = "\x0e";
    struct {
        const char* locale;
        std::string corner; // the menu box's top left, as the pane holds it
        std::string shade;  // the shaded line below it
    } cases[] = {
        {"LC_ALL=C.UTF-8", "┌───", "▓▓▓▓"},
        {"LANG=C LC_ALL=C", shift_in + "lqqq", shift_in + "aaaa"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        start(std::string(c.locale) + " TAVOX_COM1=/nonexistent/tty");
        ASSERT_TRUE(wait_for("Main menu:")) << screen();
        std::string pane = tmux("capture-pane -p -e -t " + session);
        EXPECT_NE(pane.find(c.corner), std::string::npos) << pane;
        EXPECT_NE(pane.find(c.shade), std::string::npos) << pane;
        EXPECT_NE(screen().find("1  Type select"), std::string::npos) << screen();
        keys("Escape");
        ASSERT_TRUE(wait_for("Exit from programmer")) << screen();
        keys("y");
        EXPECT_TRUE(wait_for("EXIT=0")) << screen();
        tmux("kill-server 2>/dev/null");
    }
}
