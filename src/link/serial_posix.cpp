// termios backend of the serial line: the only file that includes termios.
#include "link/serial_posix.h"

#include "link/port_list.h"
#include "state/clock.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/serial.h>
#endif

namespace {

speed_t speed_constant(unsigned baud) {
    switch (baud) {
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    default: return B19200;
    }
}

unsigned speed_value(speed_t speed) {
    switch (speed) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
    }
}

// Received bytes are read in bulk and handed out one at a time.
struct PortState {
    int fd = -1;
    uint8_t buffer[512];
    int head = 0;
    int tail = 0;
    int64_t byte_us = 0; // time of one byte on the line (11 bits)
    int expected = 0;    // bytes of a frame still on their way
    // The device went away (a USB adapter unplugged, the other side of a pty
    // closed): nothing more can come, so nothing waits for it any more.
    bool gone = false;
    // When the packet sent last has left the line at the set speed, and the
    // wait for its answer starts.
    int64_t sent_us = 0;
};

bool device_gone_error(int err) { return err == EIO || err == ENXIO || err == ENODEV; }

constexpr int64_t GATHER_MAX_US = 10000;

int fill(PortState& s) {
    errno = 0;
    ssize_t got = read(s.fd, s.buffer, sizeof s.buffer);
    if (got <= 0) {
        if (got == 0) errno = EIO; // end of file: the device is gone
        if (device_gone_error(errno)) s.gone = true;
        return -1;
    }
    s.head = 0;
    s.tail = static_cast<int>(got);
    return 0;
}

int take(PortState& s) {
    if (s.expected > 0) --s.expected;
    return s.buffer[s.head++];
}

// After a wake-up for the first bytes of a frame, let the rest of it gather
// for up to 10 ms and take them in the same read: a paced line delivers bytes
// one at a time, and a wake-up per byte costs the host more than the line.
// Never waits past the byte's deadline.
void gather_rest(PortState& s, int64_t deadline_ms) {
    int missing = s.expected - (s.tail - s.head);
    if (missing <= 0 || s.byte_us <= 0 || s.tail >= static_cast<int>(sizeof s.buffer)) return;
    int64_t wait_us = std::min<int64_t>(missing * s.byte_us, GATHER_MAX_US);
    int64_t left_us = (deadline_ms - monotonic_ms()) * 1000;
    if (left_us < wait_us) wait_us = left_us;
    if (wait_us <= 0) return;
    timespec ts{static_cast<time_t>(wait_us / 1000000),
                static_cast<long>(wait_us % 1000000) * 1000};
    nanosleep(&ts, nullptr);
    ssize_t got = read(s.fd, s.buffer + s.tail, sizeof s.buffer - static_cast<size_t>(s.tail));
    if (got > 0) s.tail += static_cast<int>(got);
}

int port_send(void* context, uint8_t byte) {
    auto& s = *static_cast<PortState*>(context);
    if (s.gone) return 1;
    for (int tries = 0; tries < 100; ++tries) {
        ssize_t put = write(s.fd, &byte, 1);
        if (put == 1) return 0;
        if (put < 0 && device_gone_error(errno)) s.gone = true;
        if (put < 0 && errno != EAGAIN && errno != EINTR) return 1;
        // Output queue full: wait for room, bounded so a stuck adapter fails the send.
        pollfd p{s.fd, POLLOUT, 0};
        if (poll(&p, 1, 100) < 0 && errno != EINTR) return 1;
    }
    return 1;
}

int port_send_all(void* context, const uint8_t* bytes, int n) {
    auto& s = *static_cast<PortState*>(context);
    s.expected = 0;
    if (s.gone) return 1;
    const int64_t start_us = monotonic_us();
    int done = 0;
    for (int tries = 0; done < n && tries < 100;) {
        ssize_t put = write(s.fd, bytes + done, static_cast<size_t>(n - done));
        if (put > 0) {
            done += static_cast<int>(put);
            continue;
        }
        if (put < 0 && device_gone_error(errno)) {
            s.gone = true;
            return 1;
        }
        if (put < 0 && errno != EAGAIN && errno != EINTR) break;
        // Output queue full: wait for room, bounded so a stuck adapter fails the send.
        ++tries;
        pollfd p{s.fd, POLLOUT, 0};
        if (poll(&p, 1, 100) < 0 && errno != EINTR) break;
    }
    // The reply deadline counts from when the packet is through at the set
    // speed (136 bytes take 312 ms at 4800 bit/s), but the host does not wait
    // for that: a line faster than its speed (a USB programmer) answers sooner.
    if (done > 0) s.sent_us = start_us + done * s.byte_us;
    // Only a packet whose start and command bytes did not go counts as a failed send.
    return done >= 2 || done == n ? 0 : 1;
}

void port_expect(void* context, int n) { static_cast<PortState*>(context)->expected = n; }

int port_ready(void* context) {
    auto& s = *static_cast<PortState*>(context);
    if (s.head < s.tail) return take(s);
    if (s.gone) return -1;
    pollfd p{s.fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return -1;
    if (fill(s) != 0) return -1;
    return take(s);
}

int port_receive(void* context, int64_t deadline_ms) {
    auto& s = *static_cast<PortState*>(context);
    if (s.head < s.tail) return take(s);
    if (s.gone) return -1;
    // A deadline set while the packet was still on its way starts when it is through.
    const int64_t on_the_way_us = s.sent_us - monotonic_us();
    if (on_the_way_us > 0) deadline_ms += (on_the_way_us + 999) / 1000;
    for (;;) {
        int64_t left = deadline_ms - monotonic_ms();
        if (left < 0) left = 0;
        pollfd p{s.fd, POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r > 0) {
            if (p.revents & POLLIN) {
                if (fill(s) == 0) {
                    gather_rest(s, deadline_ms);
                    return take(s);
                }
                if (errno == EAGAIN || errno == EINTR) continue;
            }
            // A hang-up, or an error that leaves the device there: nothing
            // comes before the deadline, and waiting on it would spin.
            if (s.gone || (p.revents & (POLLHUP | POLLNVAL))) {
                s.gone = true;
                return -1;
            }
            int64_t rest = deadline_ms - monotonic_ms();
            if (rest > 0) poll(nullptr, 0, static_cast<int>(rest));
            return -1;
        }
        if (monotonic_ms() >= deadline_ms) return -1;
    }
}

// A port's line and the buffer behind it, which live as long as the line.
struct PortLine {
    PortState state;
    SerialLine line;
};

void raw_8n2(termios& t) {
    cfmakeraw(&t);
    // CLOCAL and no HUPCL: the modem lines are neither watched nor dropped on close.
    t.c_cflag &= ~(CSIZE | PARENB | CRTSCTS | HUPCL);
    t.c_cflag |= CS8 | CSTOPB | CREAD | CLOCAL;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
}

void set_error(char* error, size_t size, const char* path, int err) {
    if (!error || size == 0) return;
    if (err == EBUSY)
        snprintf(error, size, "%s: in use by another program", path);
    else if (err == EACCES || err == EPERM)
        snprintf(error, size, "%s: %s", path, serial_denied_reason(path).c_str());
    else if (err == ENOENT)
        snprintf(error, size, "%s: %s (tavox --ports lists the serial ports)", path, strerror(err));
    else
        snprintf(error, size, "%s: %s", path, strerror(err));
}

} // namespace

int serial_open(const char* path, unsigned baud, char* error, size_t error_size) {
    int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        set_error(error, error_size, path, err);
        if (err == EBUSY) return SERIAL_BUSY;
        return err == EACCES || err == EPERM ? SERIAL_DENIED : -1;
    }
    // Before anything touches the line: the run that holds it must not have its
    // speed changed or its input flushed. The flock alone says busy: the
    // kernel drops it when a run dies, where TIOCEXCL would outlive a killed
    // run and shut every later one out. A device that can't be locked goes
    // unguarded.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            close(fd);
            set_error(error, error_size, path, EBUSY);
            return SERIAL_BUSY;
        }
    } else {
        // A hold that an earlier, killed run left behind (only root gets past one).
        ioctl(fd, TIOCNXCL);
    }
    termios t{};
    if (tcgetattr(fd, &t) != 0) {
        set_error(error, error_size, path, errno);
        close(fd);
        return -1;
    }
    raw_8n2(t);
    cfsetispeed(&t, speed_constant(baud));
    cfsetospeed(&t, speed_constant(baud));
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        set_error(error, error_size, path, errno);
        serial_release_exclusive(fd);
        close(fd);
        return -1;
    }
#ifdef __linux__
    // USB adapters otherwise hold each reply back for up to 16 ms; refusal is harmless.
    serial_struct ss{};
    if (ioctl(fd, TIOCGSERIAL, &ss) == 0) {
        ss.flags |= ASYNC_LOW_LATENCY;
        ioctl(fd, TIOCSSERIAL, &ss);
    }
#endif
    tcflush(fd, TCIOFLUSH);
    return fd;
}

void serial_close(int fd) {
    if (fd < 0) return;
    serial_release_exclusive(fd);
    close(fd);
}

void serial_release_exclusive(int fd) {
    // A pty's other side may keep the terminal open, and with it the hold.
    if (fd >= 0) ioctl(fd, TIOCNXCL);
}

bool serial_is_exclusive(int fd) {
#ifdef TIOCGEXCL
    int held = 0;
    return ioctl(fd, TIOCGEXCL, &held) == 0 && held != 0;
#else
    (void)fd;
    return false;
#endif
}

std::shared_ptr<const SerialLine> serial_line(int fd) {
    auto port = std::make_shared<PortLine>();
    port->state.fd = fd;
    unsigned baud = serial_baud(fd);
    port->state.byte_us = baud ? 11LL * 1000000 / baud : 0;
    port->line =
        SerialLine{&port->state, port_send, port_receive, port_ready, port_send_all, port_expect};
    return std::shared_ptr<const SerialLine>(port, &port->line);
}

int serial_open_pty(char* slave_path, size_t path_size, int* slave_fd) {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return -1;
    if (grantpt(master) != 0 || unlockpt(master) != 0) {
        close(master);
        return -1;
    }
    const char* name = ptsname(master);
    if (!name || strlen(name) + 1 > path_size) {
        close(master);
        return -1;
    }
    snprintf(slave_path, path_size, "%s", name);
    int slave = open(slave_path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        close(master);
        return -1;
    }
    // Raw from the start: no echo or line editing before the host sets its mode.
    termios t{};
    if (tcgetattr(slave, &t) == 0) {
        raw_8n2(t);
        cfsetispeed(&t, B19200);
        cfsetospeed(&t, B19200);
        tcsetattr(slave, TCSANOW, &t);
    }
    int flags = fcntl(master, F_GETFL);
    if (flags >= 0) fcntl(master, F_SETFL, flags | O_NONBLOCK);
    if (slave_fd)
        *slave_fd = slave;
    else
        close(slave);
    return master;
}

unsigned serial_baud(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return 0;
    return speed_value(cfgetospeed(&t));
}

bool serial_is_raw_8n2(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return false;
    return (t.c_cflag & CSIZE) == CS8 && (t.c_cflag & CSTOPB) && !(t.c_cflag & PARENB) &&
           !(t.c_cflag & CRTSCTS) && !(t.c_iflag & (IXON | IXOFF)) &&
           !(t.c_lflag & (ICANON | ECHO | ISIG)) && !(t.c_oflag & OPOST);
}
