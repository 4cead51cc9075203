// A virtual programmer serving a pseudo-terminal on a thread of its own, so
// that a bench measures the host over a real tty line.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "emu/vprog.h"
#include "emu/vprog_pty.h"
#include "link/serial_posix.h"

class PtyServer {
public:
    // The programmer's state, to set up before start (its chips, its socket).
    VirtualProgrammer vp;

    PtyServer() {
        vprog_reset(vp);
        vp.keep_log = false;
    }
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;
    ~PtyServer() { stop(); }

    // Opens the pty and serves it, the answers paced at the host's line
    // speed or not; false (said on stderr) when there is no pty to be had.
    bool start(bool pacing) {
        int slave = -1;
        master_ = serial_open_pty(path_, sizeof path_, &slave);
        if (master_ < 0) {
            std::perror("pty");
            return false;
        }
        if (pipe(stop_pipe_) != 0) {
            std::perror("pipe");
            close(master_);
            close(slave);
            master_ = -1;
            return false;
        }
        thread_ = std::thread([this, slave, pacing] {
            VprogServeOptions options;
            options.pacing = pacing;
            options.stop = &stop_;
            options.stop_fd = stop_pipe_[0];
            vprog_serve(vp, master_, slave, path_, options);
        });
        return true;
    }
    // The host's end of the line.
    const char* path() const { return path_; }

    void stop() {
        if (!thread_.joinable()) return;
        stop_ = true;
        const char wake = 1;
        if (write(stop_pipe_[1], &wake, 1) != 1) std::perror("stop");
        thread_.join();
        close(master_);
        close(stop_pipe_[0]);
        close(stop_pipe_[1]);
    }

private:
    char path_[256] = "";
    int master_ = -1;
    int stop_pipe_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
