#include "emu/vprog_pty.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <thread>
#include <time.h>
#include <unistd.h>

#include "link/serial_posix.h"
#include "state/clock.h"

namespace {

constexpr int SAVE_IDLE_MS = 200; // chip file written once the host pauses

// 11 bit times at the speed the host set on the line.
int64_t line_byte_us(int fd) {
    unsigned baud = serial_baud(fd);
    return 11LL * 1000000 / (baud ? baud : 19200);
}

// The state of one serving run.
struct Server {
    VirtualProgrammer& vp;
    int master_fd;
    const char* slave_path;
    const VprogServeOptions& options;
    int held;                 // our hold on the slave while no host has it open
    int64_t next_free_us = 0; // when the line is free for the next paced byte
    int64_t last_input_us = monotonic_us();
    // Host bytes in the order they came, each with the time its stop bit is
    // through: a paced programmer has a packet only after its line time.
    std::deque<std::pair<uint8_t, int64_t>> incoming;
    int64_t in_free_us = 0;
    int64_t wake_us = -1;   // when to look at the output again
    bool want_room = false; // the host's input queue is full

    Server(VirtualProgrammer& programmer, int master, int slave, const char* path,
           const VprogServeOptions& serve_options)
        : vp(programmer), master_fd(master), slave_path(path), options(serve_options), held(slave) {
    }
};

void feed_due_input(Server& s, int64_t now) {
    while (!s.incoming.empty() && s.incoming.front().second <= now) {
        // The answer is due once the packet is through (at once unpaced),
        // to the microsecond: a whole-millisecond grid would hold every
        // answer back for up to a millisecond, and make a short wait of the
        // host cost a whole one.
        vprog_feed(s.vp, s.incoming.front().first, s.incoming.front().second);
        s.incoming.pop_front();
    }
}

// Sends what is due; a paced byte occupies the line for 11 bit times. False
// on a write failure that ends the serving.
bool send_due_output(Server& s, int64_t now) {
    VirtualProgrammer& vp = s.vp;
    const bool pacing = s.options.pacing;
    int64_t byte_us = 0;
    if (pacing && !vp.output.empty()) byte_us = line_byte_us(s.master_fd);
    while (!vp.output.empty()) {
        int64_t due_us = vp.output.front().due_us;
        int64_t at = pacing ? std::max(due_us, s.next_free_us) : due_us;
        if (at > now) {
            s.wake_us = at;
            return true;
        }
        uint8_t chunk[1024];
        int n = 0;
        if (pacing) {
            chunk[n++] = vp.output[0].value;
        } else {
            while (n < static_cast<int>(sizeof chunk) && n < static_cast<int>(vp.output.size()) &&
                   vp.output[n].due_us <= now)
                chunk[n] = vp.output[n].value, ++n;
        }
        ssize_t put = write(s.master_fd, chunk, n);
        if (put <= 0) {
            if (put < 0 && (errno == EAGAIN || errno == EINTR)) {
                s.want_room = true;
                return true;
            }
            if (put < 0 && errno == EIO) { // no host on the slave: the answer is lost
                vp.output.clear();
                return true;
            }
            return false;
        }
        vp.output.erase(vp.output.begin(), vp.output.begin() + put);
        if (pacing) {
            // Count from the byte's own slot, not from a late wake-up, so
            // the line keeps its speed; after an idle gap start afresh.
            int64_t slot = std::max(due_us, s.next_free_us);
            if (now - slot > byte_us) slot = now;
            s.next_free_us = slot + byte_us;
        }
    }
    return true;
}

// The chip file is written once the host pauses, or the wake-up is set for then.
void save_when_idle(Server& s, int64_t now) {
    if (!s.vp.dirty || !s.options.chip_file) return;
    int64_t save_at = s.last_input_us + SAVE_IDLE_MS * 1000LL;
    if (save_at <= now && s.vp.output.empty() && s.incoming.empty()) {
        vprog_save(s.vp, s.options.chip_file);
        s.vp.dirty = false;
    } else if (s.wake_us < 0 || save_at < s.wake_us) {
        s.wake_us = save_at;
    }
}

enum class Step { go_on, stop, failed };
enum class Input { taken, none, failed };

// Takes what the host sent, each byte due once its line time is through.
Input take_input(Server& s) {
    uint8_t buffer[512];
    ssize_t got = read(s.master_fd, buffer, sizeof buffer);
    if (got > 0) {
        s.last_input_us = monotonic_us();
        const int64_t byte_us = s.options.pacing ? line_byte_us(s.master_fd) : 0;
        for (ssize_t i = 0; i < got; ++i) {
            s.in_free_us = std::max(s.last_input_us, s.in_free_us) + byte_us;
            s.incoming.emplace_back(buffer[i], s.in_free_us);
        }
        // The host has the slave open: let go of ours, so that its
        // exclusive lock ends with its last close.
        if (s.held >= 0 && s.slave_path) {
            close(s.held);
            s.held = -1;
        }
        return Input::taken;
    }
    if (got < 0 && errno != EIO && errno != EAGAIN && errno != EINTR) return Input::failed;
    return Input::none;
}

// The host closed the slave: hold it again until the next host comes.
void host_gone(Server& s) {
    s.vp.output.clear();
    s.incoming.clear();
    s.vp.parser = PacketParser{};
    if (s.held < 0) s.held = open(s.slave_path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (s.held < 0) poll(nullptr, 0, 100); // still locked by someone: look again later
}

// Waits for the host, the stop descriptor or the wake-up time, and acts on
// what came.
Step wait_and_take(Server& s) {
    const int stop_fd = s.options.stop_fd;
    pollfd fds[2] = {{s.master_fd, static_cast<short>(POLLIN | (s.want_room ? POLLOUT : 0)), 0},
                     {stop_fd, POLLIN, 0}};
    timespec wait{};
    if (s.wake_us >= 0) {
        int64_t left = std::max<int64_t>(0, s.wake_us - monotonic_us());
        wait.tv_sec = left / 1000000;
        wait.tv_nsec = (left % 1000000) * 1000;
    }
    int r = ppoll(fds, stop_fd >= 0 ? 2 : 1, s.wake_us >= 0 ? &wait : nullptr, nullptr);
    if (r < 0) return errno == EINTR ? Step::go_on : Step::failed;
    if (stop_fd >= 0 && (fds[1].revents & (POLLIN | POLLHUP))) return Step::stop;
    if (fds[0].revents & POLLIN) {
        // Bytes that came are looked at before any hang-up.
        const Input input = take_input(s);
        if (input == Input::taken) return Step::go_on;
        if (input == Input::failed) return Step::failed;
    }
    if (fds[0].revents & (POLLHUP | POLLERR)) {
        if (!s.slave_path) return Step::stop; // a real tty hung up
        host_gone(s);
    }
    return Step::go_on;
}

} // namespace

int vprog_serve(VirtualProgrammer& vp, int master_fd, int slave_fd, const char* slave_path,
                const VprogServeOptions& options) {
    Server s(vp, master_fd, slave_fd, slave_path, options);
    int status = 0;
    for (;;) {
        if (options.stop && options.stop->load()) break;
        const int64_t now = monotonic_us();
        feed_due_input(s, now);
        s.wake_us = -1;
        s.want_room = false;
        if (!send_due_output(s, now)) {
            status = -1;
            break;
        }
        if (!s.incoming.empty() && (s.wake_us < 0 || s.incoming.front().second < s.wake_us))
            s.wake_us = s.incoming.front().second;
        save_when_idle(s, now);
        const Step step = wait_and_take(s);
        if (step == Step::failed) status = -1;
        if (step != Step::go_on) break;
    }
    if (vp.dirty && options.chip_file) {
        vprog_save(vp, options.chip_file);
        vp.dirty = false;
    }
    if (s.held >= 0) close(s.held);
    return status;
}

namespace {
std::atomic<int> virtual_socket_type{-1}; // set on the host's thread, read on the server's
} // namespace

void vprog_virtual_socket(int type_index) { virtual_socket_type.store(type_index); }

const char* vprog_virtual_port(char* error, size_t error_size) {
    static std::mutex lock;
    static std::string path;
    std::lock_guard<std::mutex> guard(lock);
    if (!path.empty()) return path.c_str();
    char slave_path[256];
    int slave = -1;
    int master = serial_open_pty(slave_path, sizeof slave_path, &slave);
    if (master < 0) {
        if (error && error_size) snprintf(error, error_size, "virtual: %s", strerror(errno));
        return nullptr;
    }
    path = slave_path;
    // Lives as long as the program; it only touches its own programmer. The
    // programmer belongs to the thread, not to a static: the thread is
    // never joined, so static destructors at exit would free it while the
    // thread still serves.
    std::thread([master, slave, p = path]() {
        const auto owned = std::make_unique<VirtualProgrammer>();
        VirtualProgrammer& vp = *owned;
        vprog_reset(vp);
        vp.keep_log = false;
        vp.socket_follows = &virtual_socket_type;
        VprogServeOptions options;
        vprog_serve(vp, master, slave, p.c_str(), options);
    }).detach();
    return path.c_str();
}
