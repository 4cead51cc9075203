// Test vectors on the virtual programmer's simulated PAL16R8 and 82S100:
// the wall time of a run of clocked vectors (each sent three times, as the
// host sends a vector with a C pin) in process on the link's simulated
// clock, over a pseudo-terminal to an unpaced programmer, and, with --paced,
// at the line speed of 57600 and 19200 bit/s. Over a pty the host still
// waits out the line time of each packet it sends (at 57600 bit/s when
// unpaced), so that share stays.
//
//   bench_logic_sim [--vectors N] [--paced]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "devices/devices.h"
#include "emu/vprog.h"
#include "link/link.h"
#include "pty_server.h"
#include "shell/reset.h"
#include "state/state.h"

namespace {

using Clock = std::chrono::steady_clock;

// Every term of the chip in use: a fuse pattern that makes each vector
// walk all 64 terms.
void program_chip(Context& ctx, int type) {
    link_select_type(ctx.link, type);
    uint8_t block[64];
    for (uint32_t plane : {0u, 256u}) {
        link_set_address(ctx.link, plane);
        for (int half = 0; half < 2; ++half) {
            for (int i = 0; i < 64; ++i) block[i] = static_cast<uint8_t>(0x55 ^ (i * 37) ^ plane);
            link_write_block(ctx.link, block, 64);
        }
    }
}

// n clocked vectors; the seconds they took, or -1 on a link failure.
double run(Context& ctx, int type, int n) {
    const int pins = device_class(type) == DeviceClass::pal ? 20 : 28;
    std::string v(static_cast<size_t>(pins), '0');
    char answer[42];
    link_select_type(ctx.link, type);
    link_set_address(ctx.link, device_type(type).size);
    const auto start = Clock::now();
    for (int i = 0; i < n; ++i) {
        for (int k = 1; k < pins; ++k) v[static_cast<size_t>(k)] = (i >> (k % 9) & 1) ? '1' : '0';
        for (int k = 11; k < 19; ++k) v[static_cast<size_t>(k)] = (i + k) % 2 ? 'H' : 'L';
        const uint8_t flags = static_cast<uint8_t>((i == 0 ? 1 : 0) | (i + 1 == n ? 2 : 0));
        for (char clock : {'0', '1', '0'}) {
            v[0] = clock;
            if (link_test_vector(ctx.link, v.data(), answer, pins, flags) != 0) return -1;
        }
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void report(const char* where, int type, int n, double seconds) {
    if (seconds < 0)
        std::printf("%-28s %-8s %d vectors: link failure\n", where, device_type(type).name, n);
    else
        std::printf("%-28s %-8s %d vectors (%d packets): %8.3f s, %7.1f us per packet\n", where,
                    device_type(type).name, n, 3 * n, seconds, seconds * 1e6 / (3 * n));
}

void in_process(int n) {
    for (int type : {TYPE_1556HP8, TYPE_556RT1}) {
        static VirtualProgrammer vp;
        Context ctx;
        program_reset(ctx);
        vprog_attach(vp, ctx.link);
        vp.keep_log = false;
        vp.socket_type = type;
        program_chip(ctx, type);
        report("in process, simulated clock", type, n, run(ctx, type, n));
        link_attach(ctx.link, nullptr);
    }
}

void over_pty(int n, bool pacing, int speed_code, const char* label) {
    PtyServer server;
    server.vp.socket_type = TYPE_1556HP8;
    if (!server.start(pacing)) return;
    Context ctx;
    program_reset(ctx);
    link_set_port_path(ctx.link, 0, server.path());
    ctx.link.speed_code = static_cast<uint8_t>(speed_code);
    if (link_open(ctx.link) == 0) {
        program_chip(ctx, TYPE_1556HP8);
        report(label, TYPE_1556HP8, n, run(ctx, TYPE_1556HP8, n));
    } else {
        std::fprintf(stderr, "open %s: %s\n", server.path(), link_open_error(ctx.link));
    }
    link_close(ctx.link);
}

} // namespace

int main(int argc, char** argv) {
    int n = 300;
    bool paced = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--vectors") && i + 1 < argc)
            n = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--paced"))
            paced = true;
    }
    in_process(n);
    over_pty(n, false, 10, "pty, unpaced programmer");
    if (paced) {
        over_pty(n, true, 10, "pty, paced at 57600 bit/s");
        over_pty(n, true, 8, "pty, paced at 19200 bit/s");
    }
    return 0;
}
