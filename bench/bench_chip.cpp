// Whole-chip read and program over a real pseudo-terminal, against the virtual
// programmer behind a line that is paced in both directions (11 bit times per
// byte, each direction on its own). Prints, per operation: wall time divided by
// the wire-time bound (all bytes that crossed x 11 bits / speed), the same for
// the time to the last answer byte ("line": programming ends with a done tone
// of 150 ms after it), host CPU time divided by wall time, the host's
// turnaround (last answer byte in to next packet byte out, summed) as a share
// of wall time, and the host's peak resident memory. What wall time has beyond
// the bound and the turnaround is the latency of the pty and of the paced
// line's own process.
//
//   bench_chip            27512 and 27080 at 57600 and 19200 bit/s (about 30 min)
//   bench_chip --quick    27512 only (about 2 min)
//   bench_chip --slow     2716 at 4800 and 9600 bit/s, where a WRITE_BLOCK
//                         takes longer on the line than the ACK window after
//                         it (about 20 s)
//   bench_chip --unpaced  27080 with the line set to 57600 bit/s and a
//                         programmer that takes and answers at once (a USB
//                         programmer): the host must not pace itself to the
//                         set speed, so the wire bound does not bind here
//                         (a few seconds)
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "devices/devices.h"
#include "emu/vprog.h"
#include "image/image.h"
#include "link/link.h"
#include "link/serial_posix.h"
#include "ops/ops.h"
#include "shell/reset.h"
#include "state/state.h"
#include "ui/popup.h"

namespace {

int64_t now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
int64_t now_us() { return now_ns() / 1000; }

uint8_t pattern(uint32_t a) { return static_cast<uint8_t>((a * 2654435761u) >> 24); }

// ---- the programmer side: a paced line in both directions ----------------

// Host bytes reach the programmer only when a real line would have carried
// them; its answers leave at line speed. Runs until the host hangs up.
[[noreturn]] void serve_paced(int master, int slave, int type, unsigned baud, bool filled,
                              bool paced) {
    prctl(PR_SET_TIMERSLACK, 1UL); // wake-ups on time: a byte lasts 191 us at 57600
    VirtualProgrammer vp;
    vprog_reset(vp);
    vp.keep_log = false;
    VprogChip& chip = vprog_chip_of_type(vp, type);
    if (filled)
        for (uint32_t a = 0; a < chip.size; ++a) chip.data[a] = pattern(a);
    const int64_t byte_ns = paced ? 11LL * 1000000000 / baud : 0;
    std::deque<std::pair<uint8_t, int64_t>> incoming; // byte, arrival time (ns)
    int64_t in_free = 0, out_free = 0;
    bool host_seen = false;
    for (;;) {
        int64_t now = now_ns();
        while (!incoming.empty() && incoming.front().second <= now) {
            vprog_feed(vp, incoming.front().first, now / 1000);
            // An answer cannot leave before the byte that asked for it arrived.
            out_free = std::max(out_free, incoming.front().second);
            incoming.pop_front();
        }
        int64_t wake = -1;
        while (!vp.output.empty()) {
            // The host has a byte only once its stop bit is through.
            int64_t at = std::max(vp.output.front().due_us * 1000, out_free) + byte_ns;
            if (at > now) {
                wake = at;
                break;
            }
            // Unpaced, what is due goes in one write, as a USB programmer's
            // answer comes in packets.
            uint8_t chunk[1024];
            size_t n = 0;
            do {
                chunk[n] = vp.output[n].value;
                ++n;
            } while (!paced && n < sizeof chunk && n < vp.output.size() &&
                     vp.output[n].due_us * 1000 <= now);
            const ssize_t put = write(master, chunk, n);
            if (put <= 0) {
                if (put < 0 && (errno == EAGAIN || errno == EINTR)) {
                    wake = now + 100000;
                    break;
                }
                _exit(0);
            }
            vp.output.erase(vp.output.begin(), vp.output.begin() + put);
            // From when the byte was due, not from when this loop woke: late
            // wake-ups must not add up to a slower line.
            out_free = at;
        }
        if (!incoming.empty() && (wake < 0 || incoming.front().second < wake))
            wake = incoming.front().second;
        pollfd p{master, POLLIN, 0};
        timespec timeout{}, *t = nullptr;
        if (wake >= 0) {
            int64_t left = std::max<int64_t>(0, wake - now_ns());
            timeout.tv_sec = left / 1000000000;
            timeout.tv_nsec = left % 1000000000;
            t = &timeout;
        }
        int r = ppoll(&p, 1, t, nullptr);
        if (r < 0 && errno != EINTR) _exit(1);
        if (r > 0 && (p.revents & POLLIN)) {
            uint8_t buffer[512];
            ssize_t got = read(master, buffer, sizeof buffer);
            int64_t at = now_ns();
            for (ssize_t i = 0; i < got; ++i) {
                in_free = std::max(at, in_free) + byte_ns;
                incoming.emplace_back(buffer[i], in_free);
            }
            if (got > 0 && !host_seen) {
                host_seen = true;
                close(slave);
            }
        } else if (r > 0 && (p.revents & (POLLHUP | POLLERR)) && host_seen) {
            _exit(0);
        }
    }
}

// ---- the host side --------------------------------------------------------

// Counts what crosses the line, on the way to the real termios line, and the
// host's own share of the time: from the last byte of an answer to the first
// byte of the next packet.
struct Counter {
    std::shared_ptr<const SerialLine> port;
    uint64_t sent = 0, received = 0;
    int64_t last_received_ns = -1, turnaround_ns = 0;
    int64_t last_in_ns = 0; // the last answer byte of the run
};
Counter counter;
void got_byte(Counter* k) {
    ++k->received;
    k->last_received_ns = k->last_in_ns = now_ns();
}
int count_send(void* c, uint8_t b) {
    auto* k = static_cast<Counter*>(c);
    if (k->last_received_ns >= 0) {
        k->turnaround_ns += now_ns() - k->last_received_ns;
        k->last_received_ns = -1;
    }
    ++k->sent;
    return k->port->send(k->port->context, b);
}
int count_receive(void* c, int64_t deadline) {
    auto* k = static_cast<Counter*>(c);
    int b = k->port->receive(k->port->context, deadline);
    if (b >= 0) got_byte(k);
    return b;
}
int count_ready(void* c) {
    auto* k = static_cast<Counter*>(c);
    int b = k->port->ready(k->port->context);
    if (b >= 0) got_byte(k);
    return b;
}
int count_send_all(void* c, const uint8_t* bytes, int n) {
    auto* k = static_cast<Counter*>(c);
    if (k->last_received_ns >= 0) {
        k->turnaround_ns += now_ns() - k->last_received_ns;
        k->last_received_ns = -1;
    }
    k->sent += static_cast<uint64_t>(n);
    return k->port->send_all(k->port->context, bytes, n);
}
void count_expect(void* c, int n) {
    auto* k = static_cast<Counter*>(c);
    if (k->port->expect) k->port->expect(k->port->context, n);
}
const SerialLine counting_line = {&counter,    count_send,     count_receive,
                                  count_ready, count_send_all, count_expect};

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Figures {
    double wall, line, bound, cpu, turnaround;
    uint64_t bytes, sent;
};

template <typename Run> Figures measure(unsigned baud, Run run) {
    counter.sent = counter.received = 0;
    counter.turnaround_ns = 0;
    counter.last_received_ns = -1;
    double cpu0 = cpu_seconds();
    int64_t t0 = now_us();
    run();
    Figures f;
    f.wall = static_cast<double>(now_us() - t0) / 1e6;
    f.line = static_cast<double>(counter.last_in_ns / 1000 - t0) / 1e6;
    f.cpu = cpu_seconds() - cpu0;
    f.bytes = counter.sent + counter.received;
    f.sent = counter.sent;
    f.turnaround = static_cast<double>(counter.turnaround_ns) / 1e9;
    f.bound = static_cast<double>(f.bytes) * 11.0 / baud;
    return f;
}

void print(const char* type, const char* op, unsigned baud, const Figures& f, long rss_kb,
           bool ok) {
    std::printf(
        "%-11s %-7s %6u %9.2f s %9.2f s %7.4f %7.4f %7.3f %% %8.4f %% %7ld KB %8llu %8llu  %s\n",
        type, op, baud, f.wall, f.bound, f.wall / f.bound, f.line / f.bound, 100.0 * f.cpu / f.wall,
        100.0 * f.turnaround / f.wall, rss_kb, static_cast<unsigned long long>(f.sent),
        static_cast<unsigned long long>(f.bytes - f.sent), ok ? "ok" : "FAILED");
    std::fflush(stdout);
}

// The host's end of the line, counted, with the type selected; the fd or -1.
int host_open(Context& ctx, const char* slave_path, int type, unsigned baud, FILE* out) {
    char error[256] = "";
    int fd = serial_open(slave_path, baud, error, sizeof error);
    if (fd < 0) {
        std::fprintf(stderr, "%s\n", error);
        return -1;
    }
    counter.port = serial_line(fd);
    link_attach(ctx.link, &counting_line);
    ctx.app.reporter = &batch_reporter();
    batch_set_stream(out);
    if (!image_allocate(ctx.design.image)) return -1;
    ctx.app.current_type = static_cast<uint16_t>(type);
    select_current_type(ctx.design, ctx.app.current_type);
    return fd;
}

long peak_rss_kb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Any message after the progress box's title line means the operation failed.
bool only_progress(FILE* out) {
    std::fflush(out);
    std::rewind(out);
    std::string text;
    for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
    return text.find("\nTAVOX :", 1) == std::string::npos;
}

// The image (block or swap file) against the pattern, or filled with it.
bool image_pattern(Context& ctx, bool fill) {
    uint8_t chunk[4096];
    if (!current_device(ctx).large()) {
        for (uint32_t a = 0; a < current_device(ctx).size; ++a) {
            if (fill)
                ctx.design.image.block()[a] = pattern(a);
            else if (ctx.design.image.block()[a] != pattern(a))
                return false;
        }
        return true;
    }
    FILE* f = std::fopen(SWAP_FILE_NAME, fill ? "wb" : "rb");
    bool ok = f != nullptr;
    for (uint32_t a = 0; ok && a < current_device(ctx).size; a += sizeof chunk) {
        if (fill) {
            for (uint32_t i = 0; i < sizeof chunk; ++i) chunk[i] = pattern(a + i);
            ok = std::fwrite(chunk, 1, sizeof chunk, f) == sizeof chunk;
        } else {
            ok = std::fread(chunk, 1, sizeof chunk, f) == sizeof chunk;
            for (uint32_t i = 0; ok && i < sizeof chunk; ++i) ok = chunk[i] == pattern(a + i);
        }
    }
    if (f) std::fclose(f);
    return ok;
}

// One operation in a fresh host process: read a chip that holds the pattern,
// or program a blank chip with it.
int host_main(const char* slave_path, int type, unsigned baud, bool read) {
    Context ctx;
    program_reset(ctx);
    FILE* out = std::tmpfile();
    int fd = out ? host_open(ctx, slave_path, type, baud, out) : -1;
    if (fd < 0) return 1;
    if (!read && !image_pattern(ctx, true)) return 1;
    uint32_t size = current_device(ctx).size;
    Figures f = measure(baud, [&] {
        if (read)
            chip_read(ctx, 0, size);
        else
            chip_program(ctx, 0, size);
    });
    long rss = peak_rss_kb();
    bool ok = only_progress(out) && (!read || image_pattern(ctx, false));
    print(current_device(ctx).name, read ? "read" : "program", baud, f, rss, ok);
    link_attach(ctx.link, nullptr);
    serial_close(fd);
    return ok ? 0 : 1;
}

// Runs one operation with a fresh programmer process and a fresh host process.
bool run_case(int type, unsigned baud, bool read, bool paced = true) {
    char slave_path[256];
    int slave = -1;
    int master = serial_open_pty(slave_path, sizeof slave_path, &slave);
    if (master < 0) {
        std::perror("pty");
        return false;
    }
    std::fflush(stdout);
    pid_t programmer = fork();
    if (programmer == 0) serve_paced(master, slave, type, baud, read, paced);
    close(master);
    close(slave);
    pid_t host = fork();
    if (host == 0) _exit(host_main(slave_path, type, baud, read));
    int status = 0;
    waitpid(host, &status, 0);
    int ignored = 0;
    kill(programmer, SIGTERM);
    waitpid(programmer, &ignored, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv) {
    // The swap file it plants must be the user's alone, or the program replaces it.
    umask(077);
    bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    bool slow = argc > 1 && std::strcmp(argv[1], "--slow") == 0;
    bool unpaced = argc > 1 && std::strcmp(argv[1], "--unpaced") == 0;
    if (argc > 2 || (argc > 1 && !quick && !slow && !unpaced)) {
        std::printf("usage: bench_chip [--quick | --slow | --unpaced]\n");
        return 2;
    }
    // The swap file of the large type goes to a directory of its own.
    char dir[] = "/tmp/tavox-bench-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) {
        std::perror("temporary directory");
        return 1;
    }
    std::printf("type        op       bit/s        wall  wire bound   ratio    line  host CPU  "
                "host turn  peak RSS"
                "     sent received\n");
    std::fflush(stdout);
    bool ok = true;
    if (unpaced) {
        ok = run_case(TYPE_27080, 57600, true, false) && ok;
        ok = run_case(TYPE_27080, 57600, false, false) && ok;
        slow = true; // nothing else
    } else if (slow) {
        for (unsigned baud : {4800u, 9600u}) {
            ok = run_case(TYPE_2716, baud, true) && ok;
            ok = run_case(TYPE_2716, baud, false) && ok;
        }
    }
    const int types[] = {TYPE_27512, TYPE_27080};
    for (int type : slow ? std::vector<int>{} : std::vector<int>(types, types + 2)) {
        if (quick && type != TYPE_27512) continue;
        for (unsigned baud : {57600u, 19200u}) {
            ok = run_case(type, baud, true) && ok;
            ok = run_case(type, baud, false) && ok;
        }
    }
    std::filesystem::remove_all(dir);
    return ok ? 0 : 1;
}
