// The POSIX serial device behind the link (termios), and the pseudo-terminals
// the virtual programmer serves. Only serial_posix.cpp includes termios.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "link/link.h"

// Opens path exclusively in raw 8N2 mode at baud; the fd, or -1 with the reason
// ("path: strerror") in error. Exclusive through an flock, taken before the
// line's settings are touched: it keeps out every other program that locks
// it, root included, and ends with the run however the run ends. No TIOCEXCL
// is set (a killed run would leave it behind); one left by an earlier run is
// cleared. SERIAL_BUSY when another program holds the flock, or a TIOCEXCL
// of its own keeps this open out.
constexpr int SERIAL_BUSY = -2;
// The user may not open the device; error says why and what to do.
constexpr int SERIAL_DENIED = -3;
int serial_open(const char* path, unsigned baud, char* error, size_t error_size);
// Lets go of the port, clearing any exclusive hold on the terminal, which on a
// pty whose other side stays open would otherwise outlive the descriptor.
void serial_close(int fd);
// Only the exclusive hold, for a signal handler that ends the run (the lock
// goes with the process). Async-signal-safe.
void serial_release_exclusive(int fd);
// True when the terminal behind fd is held exclusively (TIOCEXCL).
bool serial_is_exclusive(int fd);

// A SerialLine over an open serial fd, with the buffer it reads into; the fd
// stays the caller's to close.
std::shared_ptr<const SerialLine> serial_line(int fd);

// A new pseudo-terminal pair in raw mode: the master fd, and the slave's path
// in slave_path; -1 on failure. The slave is held open in *slave_fd so that
// reads of the master don't fail before the host opens the slave.
int serial_open_pty(char* slave_path, size_t path_size, int* slave_fd);

// True when fd is set to raw 8 data bits, no parity, 2 stop bits, no flow control.
bool serial_is_raw_8n2(int fd);

// The line speed set on a terminal (for a pty master, what the host set on its
// slave); 0 when unknown.
unsigned serial_baud(int fd);
