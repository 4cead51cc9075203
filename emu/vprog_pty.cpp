#include "emu/vprog_pty.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <thread>
#include <time.h>
#include <unistd.h>

#include "link/serial_posix.h"

namespace {

constexpr int SAVE_IDLE_MS = 200; // chip file written once the host pauses

int64_t now_us() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// 11 bit times at the speed the host set on the line.
int64_t line_byte_us(int fd) {
    unsigned baud = serial_baud(fd);
    return 11LL * 1000000 / (baud ? baud : 19200);
}

} // namespace

int vprog_serve(VirtualProgrammer& vp, int master_fd, int slave_fd, const char* slave_path,
                const VprogServeOptions& options) {
    int held = slave_fd;
    int64_t next_free_us = 0; // when the line is free for the next paced byte
    int64_t last_input_us = now_us();
    // Host bytes in the order they came, each with the time its stop bit is
    // through: a paced programmer has a packet only after its line time.
    std::deque<std::pair<uint8_t, int64_t>> incoming;
    int64_t in_free_us = 0;
    int status = 0;
    for (;;) {
        if (options.stop && options.stop->load()) break;
        int64_t now = now_us();
        while (!incoming.empty() && incoming.front().second <= now) {
            // Paced, the answer starts once the packet is through; unpaced it
            // is due now, not at the next millisecond.
            const int64_t through_us = incoming.front().second;
            vprog_feed(vp, incoming.front().first,
                       options.pacing ? (through_us + 999) / 1000 : through_us / 1000);
            incoming.pop_front();
        }
        // Send what is due; a paced byte occupies the line for 11 bit times.
        int64_t wake_us = -1;   // when to look at the output again
        bool want_room = false; // the host's input queue is full
        int64_t byte_us = 0;
        if (options.pacing && !vp.output.empty()) byte_us = line_byte_us(master_fd);
        while (!vp.output.empty()) {
            int64_t due_us = vp.output.front().due_ms * 1000;
            int64_t at = options.pacing ? std::max(due_us, next_free_us) : due_us;
            if (at > now) {
                wake_us = at;
                break;
            }
            uint8_t chunk[1024];
            int n = 0;
            if (options.pacing) {
                chunk[n++] = vp.output[0].value;
            } else {
                while (n < static_cast<int>(sizeof chunk) &&
                       n < static_cast<int>(vp.output.size()) && vp.output[n].due_ms * 1000 <= now)
                    chunk[n] = vp.output[n].value, ++n;
            }
            ssize_t put = write(master_fd, chunk, n);
            if (put <= 0) {
                if (put < 0 && (errno == EAGAIN || errno == EINTR)) {
                    want_room = true;
                    break;
                }
                if (put < 0 && errno == EIO) { // no host on the slave: the answer is lost
                    vp.output.clear();
                    break;
                }
                status = -1;
                goto done;
            }
            vp.output.erase(vp.output.begin(), vp.output.begin() + put);
            if (options.pacing) {
                // Count from the byte's own slot, not from a late wake-up, so
                // the line keeps its speed; after an idle gap start afresh.
                int64_t slot = std::max(due_us, next_free_us);
                if (now - slot > byte_us) slot = now;
                next_free_us = slot + byte_us;
            }
        }
        if (!incoming.empty() && (wake_us < 0 || incoming.front().second < wake_us))
            wake_us = incoming.front().second;
        if (vp.dirty && options.chip_file) {
            int64_t save_at = last_input_us + SAVE_IDLE_MS * 1000LL;
            if (save_at <= now && vp.output.empty() && incoming.empty()) {
                vprog_save(vp, options.chip_file);
                vp.dirty = false;
            } else if (wake_us < 0 || save_at < wake_us) {
                wake_us = save_at;
            }
        }
        pollfd fds[2] = {{master_fd, static_cast<short>(POLLIN | (want_room ? POLLOUT : 0)), 0},
                         {options.stop_fd, POLLIN, 0}};
        timespec wait{};
        if (wake_us >= 0) {
            int64_t left = std::max<int64_t>(0, wake_us - now_us());
            wait.tv_sec = left / 1000000;
            wait.tv_nsec = (left % 1000000) * 1000;
        }
        int r = ppoll(fds, options.stop_fd >= 0 ? 2 : 1, wake_us >= 0 ? &wait : nullptr, nullptr);
        if (r < 0) {
            if (errno == EINTR) continue;
            status = -1;
            break;
        }
        if (options.stop_fd >= 0 && (fds[1].revents & (POLLIN | POLLHUP))) break;
        if (fds[0].revents & POLLIN) {
            uint8_t buffer[512];
            ssize_t got = read(master_fd, buffer, sizeof buffer);
            if (got > 0) {
                last_input_us = now_us();
                const int64_t byte_us = options.pacing ? line_byte_us(master_fd) : 0;
                for (ssize_t i = 0; i < got; ++i) {
                    in_free_us = std::max(last_input_us, in_free_us) + byte_us;
                    incoming.emplace_back(buffer[i], in_free_us);
                }
                // The host has the slave open: let go of ours, so that its
                // exclusive lock ends with its last close.
                if (held >= 0 && slave_path) {
                    close(held);
                    held = -1;
                }
                continue;
            }
            if (got < 0 && errno != EIO && errno != EAGAIN && errno != EINTR) {
                status = -1;
                break;
            }
        }
        if (fds[0].revents & (POLLHUP | POLLERR)) {
            if (!slave_path) break; // a real tty hung up
            // The host closed the slave: hold it again until the next host comes.
            vp.output.clear();
            incoming.clear();
            vp.parser = PacketParser{};
            if (held < 0) held = open(slave_path, O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (held < 0) poll(nullptr, 0, 100); // still locked by someone: look again later
        }
    }
done:
    if (vp.dirty && options.chip_file) {
        vprog_save(vp, options.chip_file);
        vp.dirty = false;
    }
    if (held >= 0) close(held);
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
    // Lives as long as the program; it only touches its own programmer.
    std::thread([master, slave, p = path]() {
        static VirtualProgrammer vp;
        vprog_reset(vp);
        vp.keep_log = false;
        vp.socket_follows = &virtual_socket_type;
        VprogServeOptions options;
        vprog_serve(vp, master, slave, p.c_str(), options);
    }).detach();
    return path.c_str();
}
