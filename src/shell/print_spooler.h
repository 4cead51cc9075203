// The print destination "PRN": a spooler program that takes the printout on
// its standard input, run and watched without ever holding up the program.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdio>

#include "state/state.h"

// The spooler reads the printout on its standard input; its own chatter
// ("request id is ...") must not reach the screen. The pipe is written without
// blocking, so that a spooler that stops reading can neither hold the run nor
// keep Esc from being seen.
struct Spooler {
    FILE* stream = nullptr;
    int fd = -1; // the pipe's end we write
    pid_t pid = -1;
    int stall_ms = DEFAULT_PRINT_STALL_MS; // the spooler's, while it runs
    bool cancelled = false;                // Esc while the spooler took nothing, or did not end
    bool failed = false;                   // it stopped taking the printout, or quit early
};

// Runs the spooler the run is set up with, the stream to it in s; false when
// it could not be run.
bool spooler_start(const PrintSpooler& config, Spooler& s);

enum class SpoolResult { printed, cancelled, failed };

// The printout is handed over once the spooler has read it all and ended well;
// one that stops taking it or does not end is stopped.
SpoolResult spooler_finish(Spooler& s);

// Ignores SIGPIPE while it lives: a spooler that quits early must not end the program.
struct PipeGuard {
    struct sigaction old {};
    PipeGuard() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, &old);
    }
    ~PipeGuard() { sigaction(SIGPIPE, &old, nullptr); }
};
