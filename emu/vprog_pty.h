// The virtual programmer served on a pseudo-terminal: by tavox-emu, and by the
// port path "virtual" on a thread of its own inside the program.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "emu/vprog.h"

struct VprogServeOptions {
    bool pacing = true; // host bytes and answers at the line speed the host set
    const char* chip_file = nullptr;
    std::atomic<bool>* stop = nullptr; // checked between packets; also stopped by stop_fd
    int stop_fd = -1;                  // readable: stop serving
};

// Serves vp on the pty master until stopped. slave_fd (owned from here on) is
// held open while no host is there; -1 and a null slave_path for a plain tty.
// 0, or -1 on an I/O failure.
int vprog_serve(VirtualProgrammer& vp, int master_fd, int slave_fd, const char* slave_path,
                const VprogServeOptions& options);

// Path of the built-in virtual programmer's pty, started on first use; null
// with the reason in error when it can't be started.
const char* vprog_virtual_port(char* error, size_t error_size);
// The host's type for the built-in programmer's socket (a LinkSocketHook):
// from its next SELECT_TYPE on it holds a chip of that type.
void vprog_virtual_socket(int type_index);
