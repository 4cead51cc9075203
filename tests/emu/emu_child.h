// tavox-emu as a child process on a pty of its own, for tests that talk to it
// over a real terminal. Stopped (and its chip file saved) on destruction.
#pragma once

#include <string>
#include <vector>

#include "support/test_support.h"

struct EmuProcess {
    TestChild child;
    std::string path; // the first line it printed: the pty to open; empty when it did not start

    explicit EmuProcess(const std::vector<std::string>& args)
        : child(test_exec(TAVOX_EMU_BINARY, args), printing_its_pty()), path(child.read_line()) {}
    // Exit code after SIGTERM (or after it ended by itself), -1 if it crashed.
    int stop() { return child.stop(); }

private:
    static ChildOptions printing_its_pty() {
        ChildOptions options;
        options.stdout_pipe = true;
        return options;
    }
};
