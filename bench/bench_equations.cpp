// Equations speed: the text of an 85c090 map (24 macrocells of 10 terms over
// 36 inputs, the largest array) and of 1000 random PAL16R8 maps, time per map.
// The 85c090 runs twice: random fuses, where nearly every term has a cell
// with both fuses kept and drops out, and a dense map where every term is
// written with many literals.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "devices/devices.h"
#include "image/image.h"
#include "logic/equations.h"
#include "logic/fuse_map.h"
#include "logic/logic.h"
#include "logic/pld_map.h"
#include "shell/reset.h"
#include "state/state.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Best and median of runs of one map, in milliseconds; size the text's length.
void time_map(Context& ctx, const char* what, int runs) {
    std::vector<double> ms;
    size_t size = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        size = logic_equations(ctx, "bench.jed").size();
        ms.push_back(ms_since(start));
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-28s best %7.3f ms  median %7.3f ms  (%zu characters)\n", what, ms.front(),
                ms[ms.size() / 2], size);
}

// A run of its own for each case; false when it gets no image block.
bool start_run(Context& ctx, int type) {
    program_reset(ctx);
    if (!image_allocate(ctx.design.image)) return false;
    ctx.app.current_type = static_cast<uint16_t>(type);
    select_current_type(ctx.design, ctx.app.current_type);
    return true;
}

// Both 85c090 maps in one run: the dense one is written over the random one.
bool pld_maps(std::mt19937& random) {
    Context ctx;
    if (!start_run(ctx, TYPE_85C090)) return false;
    pld_setup(ctx);
    const int fuses = pld_info(ctx).fuse_count;
    for (int n = 0; n < fuses; ++n) pld_fuse_set(ctx, static_cast<int>(random() & 1), n);
    time_map(ctx, "85c090, random fuses", 200);
    const PldTypeInfo& t = pld_info(ctx);
    for (int m = 0; m < t.macrocells; ++m)
        for (int k = 0; k < t.terms; ++k)
            for (int i = 0; i < t.inputs; ++i)
                pld_cell_set(ctx, pld_term_row(ctx, m, k), i, random() % 4 ? 3 : 1 + random() % 2);
    time_map(ctx, "85c090, every term written", 200);
    return true;
}

bool pal_maps(std::mt19937& random) {
    Context ctx;
    if (!start_run(ctx, TYPE_1556HP8)) return false;
    // The maps are made first; only the equations are timed.
    constexpr int MAPS = 1000;
    std::vector<uint8_t> maps(static_cast<size_t>(MAPS) * PAL_CELLS);
    for (uint8_t& cell : maps) {
        const unsigned r = random() % 100;
        cell = static_cast<uint8_t>(r < 80 ? 3 : r < 89 ? 1 : r < 98 ? 2 : 0);
    }
    std::vector<double> ms;
    size_t characters = 0;
    for (int k = 0; k < MAPS; ++k) {
        std::memcpy(ctx.design.fuse_map, &maps[static_cast<size_t>(k) * PAL_CELLS], PAL_CELLS);
        const auto start = Clock::now();
        characters += logic_equations(ctx, "bench.jed").size();
        ms.push_back(ms_since(start));
    }
    std::sort(ms.begin(), ms.end());
    double total = 0;
    for (double m : ms) total += m;
    std::printf("%d random PAL16R8 maps       mean %7.3f ms  median %7.3f ms  worst %7.3f ms  "
                "(%zu characters a map)\n",
                MAPS, total / MAPS, ms[ms.size() / 2], ms.back(), characters / MAPS);
    return true;
}

} // namespace

int main() {
    // One sequence through both cases, so that each draws what it always has.
    std::mt19937 random(90);
    return pld_maps(random) && pal_maps(random) ? 0 : 1;
}
