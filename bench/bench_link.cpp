// Link measurements: host CPU time while waiting on a silent line, and the
// host's turnaround (last reply byte in to next packet byte out) over a real
// pseudo-terminal to the virtual programmer.
//   bench_link [--silent-seconds N] [--long] [--exchanges N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "devices/devices.h"
#include "link/link.h"
#include "link/serial_posix.h"
#include "pty_server.h"
#include "shell/reset.h"
#include "state/state.h"

namespace {

using Clock = std::chrono::steady_clock;

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Wraps the port's line to time the gap between a received byte and the next send.
struct Timing {
    const SerialLine* inner = nullptr;
    Clock::time_point last_in{};
    bool waiting_for_send = false;
    std::vector<double> gaps_us;
};

Timing timing;

int timed_send(void*, uint8_t b) {
    if (timing.waiting_for_send) {
        timing.gaps_us.push_back(
            std::chrono::duration<double, std::micro>(Clock::now() - timing.last_in).count());
        timing.waiting_for_send = false;
    }
    return timing.inner->send(timing.inner->context, b);
}

int timed_send_all(void*, const uint8_t* bytes, int n) {
    if (timing.waiting_for_send) {
        timing.gaps_us.push_back(
            std::chrono::duration<double, std::micro>(Clock::now() - timing.last_in).count());
        timing.waiting_for_send = false;
    }
    return timing.inner->send_all(timing.inner->context, bytes, n);
}

int note_in(int b) {
    if (b >= 0) {
        timing.last_in = Clock::now();
        timing.waiting_for_send = true;
    }
    return b;
}

int timed_receive(void*, int64_t deadline) {
    return note_in(timing.inner->receive(timing.inner->context, deadline));
}
int timed_ready(void*) { return note_in(timing.inner->ready(timing.inner->context)); }

void timed_expect(void*, int n) {
    if (timing.inner->expect) timing.inner->expect(timing.inner->context, n);
}

// The port's own whole-packet send and frame gathering, as the product uses them.
const SerialLine timed_line = {nullptr,     timed_send,     timed_receive,
                               timed_ready, timed_send_all, timed_expect};

void silent_line(double seconds) {
    char path[256];
    int slave = -1;
    int master = serial_open_pty(path, sizeof path, &slave);
    if (master < 0) {
        std::perror("pty");
        return;
    }
    Context ctx;
    program_reset(ctx);
    link_set_port_path(ctx.link, 0, path);
    if (link_open(ctx.link) != 0) {
        std::fprintf(stderr, "open %s: %s\n", path, link_open_error(ctx.link));
        return;
    }
    double cpu = cpu_seconds();
    auto start = Clock::now();
    int waits = 0;
    while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
        link_receive_byte(ctx.link, 18);
        ++waits;
    }
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    double used = cpu_seconds() - cpu;
    std::printf("silent line: %d waits of 18 ticks in %.2f s wall, host CPU %.4f s (%.3f%%)\n",
                waits, wall, used, 100.0 * used / wall);
    start = Clock::now();
    cpu = cpu_seconds();
    int r = link_select_type(ctx.link, TYPE_27256);
    std::printf("silent line: SELECT_TYPE gave %d after %.2f s (29 attempts), host CPU %.4f s\n", r,
                std::chrono::duration<double>(Clock::now() - start).count(), cpu_seconds() - cpu);
    link_close(ctx.link);
    close(master);
    close(slave);
}

void turnaround(int exchanges) {
    PtyServer server;
    if (!server.start(false)) return;
    Context ctx;
    program_reset(ctx);
    link_set_port_path(ctx.link, 0, server.path());
    ctx.link.speed_code = 10;
    if (link_open(ctx.link) != 0) {
        std::fprintf(stderr, "open %s: %s\n", server.path(), link_open_error(ctx.link));
        return;
    }
    link_select_type(ctx.link, TYPE_27256);
    link_set_address(ctx.link, 0);
    // Measure through the port's own line.
    timing.inner = link_current_line(ctx.link);
    link_attach(ctx.link, &timed_line);
    timing.gaps_us.clear();
    timing.waiting_for_send = false;
    uint8_t buffer[256];
    int failures = 0;
    auto start = Clock::now();
    for (int i = 0; i < exchanges; ++i) {
        int r = (i % 2) ? link_query_version(ctx.link, buffer, 40)
                        : link_read_block(ctx.link, buffer, 256);
        if (r != 0) ++failures;
        if (ctx.link.address_counter >= 32768) link_set_address(ctx.link, 0);
    }
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    timing.waiting_for_send = false;
    link_attach(ctx.link, nullptr);
    std::vector<double> g = timing.gaps_us;
    std::sort(g.begin(), g.end());
    auto at = [&](double q) {
        return g.empty() ? 0.0 : g[std::min(g.size() - 1, static_cast<size_t>(q * g.size()))];
    };
    std::printf(
        "turnaround: %d exchanges (READ_BLOCK 256 / VERSION 40 alternating) in %.2f s, %d failed\n",
        exchanges, wall, failures);
    std::printf("turnaround: last reply byte in -> next packet out, %zu samples: min %.1f us, "
                "median %.1f us, "
                "p99 %.1f us, max %.1f us\n",
                g.size(), at(0), at(0.5), at(0.99), g.empty() ? 0.0 : g.back());
    std::printf("exchange round trip: %.1f us average\n", 1e6 * wall / exchanges);
    link_close(ctx.link);
}

} // namespace

int main(int argc, char** argv) {
    double silent_seconds = 2;
    int exchanges = 4000;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--long") {
            silent_seconds = 10;
        } else if (a == "--silent-seconds" && i + 1 < argc) {
            silent_seconds = std::atof(argv[++i]);
        } else if (a == "--exchanges" && i + 1 < argc) {
            exchanges = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr,
                         "usage: bench_link [--long | --silent-seconds N] [--exchanges N]\n");
            return 2;
        }
    }
    silent_line(silent_seconds);
    turnaround(exchanges);
    return 0;
}
