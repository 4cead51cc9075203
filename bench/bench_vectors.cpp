// The test-vector check (F4, and v on the command line) over 500 vectors:
// against the in-process virtual programmer without line time (host and
// protocol cost only), and over a real pseudo-terminal to the virtual
// programmer paced at 9600 bit/s, with the wire-time bound of the bytes that
// crossed. Each set runs plain vectors and vectors with a clock pin (C: three
// sendings each).
// The vectors must pass on the programmer's blank chip ("FAILED" otherwise):
// a blank PAL's outputs are all disabled, so every pin the host does not
// drive reads high there, and the vectors test for H only (N on the power
// pins).
//   bench_vectors            both (the paced runs take about two minutes)
//   bench_vectors --unpaced  the in-process figures only
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "devices/devices.h"
#include "emu/vprog.h"
#include "image/image.h"
#include "link/link.h"
#include "ops/ops.h"
#include "ops/test_vectors.h"
#include "pty_server.h"
#include "shell/reset.h"
#include "state/state.h"
#include "ui/popup.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int VECTORS = 500;

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// 500 vectors of the type's pins; clocked: one C in each.
void hold_vectors(Context& ctx, int pins, bool clocked) {
    ctx.design.vectors.pins = static_cast<uint8_t>(pins);
    ctx.design.vectors.count = VECTORS;
    const char levels[] = "01HHXZ";
    for (int v = 1; v <= VECTORS; ++v) {
        uint8_t* p = vector_store(ctx.design.vectors, v);
        for (int k = 0; k < pins; ++k) p[k] = static_cast<uint8_t>(levels[(v + k) % 6]);
        // The power pins of a 20-pin PAL, as a JEDEC file marks them.
        if (pins == 20) p[9] = p[19] = 'N';
        if (clocked) p[v % pins] = 'C';
    }
}

// Counts the bytes that cross the line, both ways.
struct Counter {
    const SerialLine* inner = nullptr;
    uint64_t bytes = 0;
};
Counter counter;
int count_send(void*, uint8_t b) {
    ++counter.bytes;
    return counter.inner->send(counter.inner->context, b);
}
int count_receive(void*, int64_t deadline) {
    int b = counter.inner->receive(counter.inner->context, deadline);
    if (b >= 0) ++counter.bytes;
    return b;
}
int count_ready(void*) {
    int b = counter.inner->ready(counter.inner->context);
    if (b >= 0) ++counter.bytes;
    return b;
}
int count_send_all(void*, const uint8_t* bytes, int n) {
    counter.bytes += static_cast<uint64_t>(n);
    return counter.inner->send_all(counter.inner->context, bytes, n);
}
void count_expect(void*, int n) {
    if (counter.inner->expect) counter.inner->expect(counter.inner->context, n);
}
const SerialLine counting_line = {nullptr,     count_send,     count_receive,
                                  count_ready, count_send_all, count_expect};

// One whole check in batch mode; true when it ended with "  Ok  ".
bool run_check(Context& ctx) {
    FILE* out = std::tmpfile();
    if (!out) return false;
    batch_set_stream(out);
    const ChipResult r = chip_test_vectors(ctx);
    batch_set_stream(stdout);
    std::fclose(out);
    return r.clean();
}

// The vectors alone, without the check's box and its done tone (150 ms).
bool run_vectors(Context& ctx) {
    if (!chip_connect(ctx, current_device(ctx).size)) return false;
    for (int v = 0; v < VECTORS; ++v)
        if (apply_test_vector(ctx, v) != VectorResult::passed) return false;
    return true;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A run of its own for each case: false when it gets no image block.
bool start_run(Context& ctx) {
    program_reset(ctx);
    ctx.app.reporter = &batch_reporter();
    return image_allocate(ctx.design.image);
}

void use_type(Context& ctx, int type, bool clocked) {
    ctx.app.current_type = static_cast<uint16_t>(type);
    select_current_type(ctx.design, ctx.app.current_type); // forgets vectors: held after it
    hold_vectors(ctx, type == TYPE_85C090 ? 40 : 20, clocked);
}

const char* kind(bool clocked) { return clocked ? "clocked" : "plain"; }

// The in-process programmer on the simulated clock: no line time at all, so
// the figure is what host and protocol cost. Also the line time the same
// packets take at 9600 bit/s on the simulated line.
bool unpaced(int type, bool clocked) {
    static VirtualProgrammer vp;
    Context ctx;
    if (!start_run(ctx)) return false;
    bool ok = true;
    std::vector<double> whole, loop;
    uint64_t bytes = 0;
    for (int round = 0; round < 5; ++round) {
        vprog_attach(vp, ctx.link);
        vp.keep_log = false;
        use_type(ctx, type, clocked);
        auto t0 = Clock::now();
        ok = run_check(ctx) && ok;
        whole.push_back(seconds_since(t0));
        vprog_attach(vp, ctx.link);
        vp.keep_log = false;
        counter.inner = vprog_line(vp);
        counter.bytes = 0;
        link_attach(ctx.link, &counting_line);
        link_simulate_clock(ctx.link);
        t0 = Clock::now();
        ok = run_vectors(ctx) && ok;
        loop.push_back(seconds_since(t0));
        bytes = counter.bytes;
    }
    vprog_attach(vp, ctx.link);
    vp.keep_log = false;
    vp.line_baud = 9600;
    const int64_t s0 = link_now_us(ctx.link);
    ok = run_vectors(ctx) && ok;
    const double simulated = static_cast<double>(link_now_us(ctx.link) - s0) / 1e6;
    link_attach(ctx.link, nullptr);
    std::printf("%-8s %2d pins %-7s unpaced   whole check %7.3f s   vectors alone %7.4f s   "
                "%6llu bytes   simulated line at 9600: %6.2f s  %s\n",
                current_device(ctx).name, ctx.design.vectors.pins, kind(clocked), median(whole),
                median(loop), static_cast<unsigned long long>(bytes), simulated,
                ok ? "ok" : "FAILED");
    std::fflush(stdout);
    return ok;
}

// A real pseudo-terminal to the virtual programmer paced at the host's speed.
bool paced(int type, bool clocked, int speed_code) {
    PtyServer server;
    if (!server.start(true)) return false;
    Context ctx;
    if (!start_run(ctx)) return false;
    link_set_port_path(ctx.link, 0, server.path());
    ctx.link.port = 0;
    ctx.link.speed_code = speed_code;
    bool ok = link_open(ctx.link) == 0;
    if (!ok) std::fprintf(stderr, "open %s: %s\n", server.path(), link_open_error(ctx.link));
    double wall = 0;
    if (ok) {
        use_type(ctx, type, clocked);
        counter.inner = link_current_line(ctx.link);
        counter.bytes = 0;
        link_attach(ctx.link, &counting_line);
        auto t0 = Clock::now();
        ok = run_check(ctx);
        wall = seconds_since(t0);
        link_attach(ctx.link, nullptr);
    }
    const unsigned baud = link_baud(speed_code);
    const double bound = static_cast<double>(counter.bytes) * 11.0 / baud;
    std::printf("%-8s %2d pins %-7s paced %5u  whole check %7.2f s   wire bound %7.2f s   "
                "ratio %6.3f   %6llu bytes  %s\n",
                current_device(ctx).name, ctx.design.vectors.pins, kind(clocked), baud, wall, bound,
                bound > 0 ? wall / bound : 0.0, static_cast<unsigned long long>(counter.bytes),
                ok ? "ok" : "FAILED");
    std::fflush(stdout);
    server.stop();
    link_close(ctx.link);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    const bool only_unpaced = argc > 1 && std::strcmp(argv[1], "--unpaced") == 0;
    if (argc > 2 || (argc > 1 && !only_unpaced)) {
        std::printf("usage: bench_vectors [--unpaced]\n");
        return 2;
    }
    bool ok = true;
    for (int type : {TYPE_1556HL8, TYPE_85C090})
        for (bool clocked : {false, true}) ok = unpaced(type, clocked) && ok;
    if (!only_unpaced)
        for (bool clocked : {false, true}) ok = paced(TYPE_1556HL8, clocked, 7) && ok;
    return ok ? 0 : 1;
}
