// Soak of sustained lateness over a real pseudo-terminal: the virtual
// programmer serves a paced pty and answers a run of 5 to 20 packets in a row
// between 0.2 and 2 s late (the whole answer, or the part after the ACK),
// while the host reads or programs a chip of each class (2716, 82S100 FPLA,
// 16L8 PAL, 85c220 PLD) at 57600 bit/s. Every run must end with the exact
// image or chip, or with a communication error; a wrong result is a failure.
// Prints one line per run and the totals: runs, late answers (those of the
// runs that the operation reached), exact, errors, wrong.
//
//   soak_late [RUNS [SEED]]    default 24 runs, seed 1 (a run takes 5 to 60 s)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "bench/pty_server.h"
#include "devices/devices.h"
#include "emu/vprog.h"
#include "image/image.h"
#include "link/link.h"
#include "logic/fuse_map.h"
#include "ops/ops.h"
#include "shell/class_table.h"
#include "shell/reset.h"
#include "state/state.h"
#include "ui/console.h"
#include "ui/popup.h"

namespace {

constexpr int TYPES[] = {22, 90, 92, 96}; // 2716, 556rt1, 1556hl8, 85c220

int no_key() { return -1; }
const ConsoleBackend quiet_console = {nullptr, no_key, nullptr, nullptr, nullptr};

uint32_t next(uint32_t& seed) {
    seed = seed * 1103515245 + 12345;
    return seed >> 8;
}

int code(const Context& ctx) { return device_type(ctx.app.current_type).programmer_code; }

void fill_chip(Context& ctx, VirtualProgrammer& vp, uint32_t seed) {
    vprog_fill_random(vprog_chip(vp, code(ctx)), seed);
}

std::vector<uint8_t> chip_state(Context& ctx, VirtualProgrammer& vp) {
    VprogChip& chip = vprog_chip(vp, code(ctx));
    std::vector<uint8_t> s = chip.data;
    s.insert(s.end(), chip.mask.begin(), chip.mask.end());
    return s;
}

std::vector<uint8_t> image_state(Context& ctx) {
    if (!has_byte_image(ctx.app.current_type))
        return {ctx.design.fuse_map, ctx.design.fuse_map + FUSE_MAP_CELLS};
    return {ctx.design.image.block(), ctx.design.image.block() + current_device(ctx).size};
}

// The same operation on the in-process line, without faults: what the run
// over the pty must give.
struct Clean {
    Context& ctx;
    VirtualProgrammer vp;
    ChipResult run(bool read) {
        std::map<int, VprogChip> chips = std::move(vp.chips);
        link_attach(ctx.link, nullptr); // the simulated clock starts anew
        vprog_attach(vp, ctx.link);
        vp.chips = std::move(chips);
        vp.line_baud = link_baud(ctx.link.speed_code);
        return read ? current_class_ops(ctx).read(ctx, 0, current_device(ctx).size)
                    : current_class_ops(ctx).program(ctx, 0, current_device(ctx).size);
    }
};

void set_up(Context& ctx, int type) {
    program_reset(ctx);
    ctx.app.current_type = static_cast<uint16_t>(type);
    select_current_type(ctx.design, ctx.app.current_type);
    ctx.link.speed_code = 10;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 24;
    uint32_t seed = argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 1;
    console_attach(&quiet_console);
    FILE* null = std::fopen("/dev/null", "w");
    int exact = 0, errors = 0, wrong = 0, late_total = 0;
    for (int run = 0; run < runs; ++run) {
        const int type = TYPES[run % 4];
        const bool read = run / 4 % 2 == 0;
        Context ctx;
        set_up(ctx, type);
        if (!image_allocate(ctx.design.image)) return 1;
        batch_set_stream(null);
        const uint32_t chip_seed = next(seed);

        // The image a program sends: a clean read of another chip.
        Clean clean{ctx, {}};
        vprog_reset(clean.vp);
        fill_chip(ctx, clean.vp, chip_seed);
        if (clean.run(true).failed()) return 1;
        if (is_pld(ctx.app.current_type))
            for (uint32_t a = 0; a < current_device(ctx).size; ++a)
                ctx.design.image.block()[current_device(ctx).size + a] =
                    static_cast<uint8_t>(next(seed));
        const std::vector<uint8_t> image(ctx.design.image.block(),
                                         ctx.design.image.block() + 2 * current_device(ctx).size);
        const std::vector<uint8_t> map(ctx.design.fuse_map, ctx.design.fuse_map + FUSE_MAP_CELLS);
        std::vector<uint8_t> want;
        if (read) {
            want = image_state(ctx);
        } else {
            clean.vp.chips.clear(); // a blank chip
            if (clean.run(false).failed()) return 1;
            want = chip_state(ctx, clean.vp);
        }
        link_attach(ctx.link, nullptr);

        PtyServer server;
        if (read) fill_chip(ctx, server.vp, chip_seed);
        // The run starts at one of the packets a clean run sends.
        const int packets = static_cast<int>(clean.vp.log.size());
        const int first = static_cast<int>(next(seed) % static_cast<uint32_t>(packets));
        const int count = 5 + static_cast<int>(next(seed) % 16);
        for (int k = 0; k < count; ++k) {
            const int ms = 200 + static_cast<int>(next(seed) % 1801);
            const FaultKind kind = next(seed) % 2 ? FaultKind::delay : FaultKind::late_answer;
            vprog_add_fault(server.vp, kind, -1, first + k, 1, ms);
        }
        if (std::getenv("SOAK_LOG")) server.vp.log_file = stderr;
        if (!server.start(true)) return 1;
        setenv("TAVOX_COM1", server.path(), 1);
        if (read) {
            if (has_byte_image(ctx.app.current_type))
                std::memset(ctx.design.image.block(), 0x5A, current_device(ctx).size);
            else
                std::memset(ctx.design.fuse_map, 0, FUSE_MAP_CELLS);
        } else {
            std::memcpy(ctx.design.image.block(), image.data(), image.size());
            std::memcpy(ctx.design.fuse_map, map.data(), FUSE_MAP_CELLS);
        }
        const timespec t0 = [] {
            timespec t{};
            clock_gettime(CLOCK_MONOTONIC, &t);
            return t;
        }();
        ChipResult result =
            link_open(ctx.link) == 0
                ? (read ? current_class_ops(ctx).read(ctx, 0, current_device(ctx).size)
                        : current_class_ops(ctx).program(ctx, 0, current_device(ctx).size))
                : ChipResult(ChipStatus::stopped);
        link_close(ctx.link);
        server.stop();
        int late = 0; // the packets of the run that came: a run may outlast the operation
        for (const VprogFault& f : server.vp.faults) late += f.seen > f.skip;
        late_total += late;
        timespec t1{};
        clock_gettime(CLOCK_MONOTONIC, &t1);
        const double seconds = (t1.tv_sec - t0.tv_sec) + (t1.tv_nsec - t0.tv_nsec) / 1e9;
        const char* verdict;
        if (result.failed()) {
            ++errors;
            verdict = "error";
        } else if ((read ? image_state(ctx) : chip_state(ctx, server.vp)) == want) {
            ++exact;
            verdict = "exact";
        } else {
            ++wrong;
            verdict = "WRONG";
        }
        std::printf("run %3d  %-10s %-7s late %2d of %2d from packet %2d  %6.1f s  %s\n", run + 1,
                    device_type(type).name, read ? "read" : "program", late, count, first, seconds,
                    verdict);
        std::fflush(stdout);
    }
    std::printf("runs %d, late answers %d, exact %d, errors %d, wrong %d\n", runs, late_total,
                exact, errors, wrong);
    return wrong == 0 ? 0 : 1;
}
