// The logic read of a secured chip on the in-process virtual programmer, one
// design of each readable kind: the vectors it sends, the time they take on
// the line at 57600 bit/s (the link's simulated clock, so no wall time), and
// the wall time of the same read with the line unpaced.
//
//   bench_logic_read 2>/dev/null
#include <chrono>
#include <cstdio>
#include <string>

#include "devices/devices.h"
#include "emu/vprog.h"
#include "link/link.h"
#include "logic/logic_place.h"
#include "logic/logic_read_chip.h"
#include "logic/logic_text.h"
#include "shell/reset.h"
#include "state/batch_output.h"
#include "state/state.h"

namespace {

struct BenchDesign {
    const char* name;
    int type;
    const char* equations;
};

// clang-format off
const BenchDesign designs[] = {
    {"16L8 gates, an enable, feedback", TYPE_1556HL8,
     "!pin19 = pin2 & pin3 | !pin4;\n"
     "!pin18 = !pin6 & pin7;\npin18.oe = pin5;\n"
     "!pin17 = pin18 & pin1 & pin11;\n"
     "!pin12 = pin8 | pin9;\n"},
    {"16R4 counter and gates", TYPE_1556HP4,
     "!pin17 := pin3 | pin2 & pin17 | !pin2 & !pin17;\n"
     "!pin16 := pin3 | pin16 & pin2 & pin17 | !pin16 & !pin2 | !pin16 & !pin17;\n"
     "!pin19 = pin16 & pin17;\n"
     "!pin13 = pin5;\npin13.oe = pin4;\n"
     "!pin12 = pin13;\n"},
    {"16R8 counter and pipe", TYPE_1556HP8,
     "!pin19 := !pin2 | !pin3;\n"
     "!pin18 := !pin19;\n"
     "!pin17 := pin17;\n"
     "!pin16 := pin17 & pin16 | !pin17 & !pin16;\n"},
    {"82S100 shared term, polarity", TYPE_556RT2,
     "pin18 = pin9 & pin8;\n"
     "!pin17 = pin7 | !pin6;\n"
     "pin16 = pin9 & pin8 | pin20;\n"
     "pin10 = pin27 & !pin26;\n"},
};
// clang-format on

// The design's planes as the chip holds them, with its secret bit written.
bool secured_chip(VirtualProgrammer& vp, const BenchDesign& d) {
    const LogicDevice device = LOGIC_TYPE_DEVICES[d.type - first_fpla];
    const LogicText text = logic_parse(d.equations);
    const LogicPlacement placed = logic_place(text.equations, device);
    if (text.error.failed() || placed.error.failed()) {
        std::fprintf(stderr, "%s: %s%s\n", d.name, text.error.reason.c_str(),
                     placed.error.reason.c_str());
        return false;
    }
    FuseMap map;
    logic_map_of_planes(placed.planes, map);
    VprogChip& chip = vprog_chip_of_type(vp, d.type);
    const bool pal = logic_is_pal(device);
    auto put = [&](uint32_t at, uint16_t word, bool byte) {
        chip.data[at] = static_cast<uint8_t>(word);
        if (!byte) chip.data[at + 1] = static_cast<uint8_t>(word >> 8);
    };
    for (int t = 0; t < (pal ? PAL_TERMS : FPLA_TERMS); ++t) {
        const auto get = pal ? pal_word_get : fpla_word_get;
        put(static_cast<uint32_t>(2 * t), get(map, t), false);
        put(static_cast<uint32_t>(256 + 2 * t), get(map, 256 + t), false);
        if (!pal) put(static_cast<uint32_t>(512 + t), fpla_word_get(map, 512 + t), true);
    }
    if (!pal) put(1024, fpla_word_get(map, 1024), true);
    chip.secret_bit = true;
    return true;
}

std::string table;

void read_one(const BenchDesign& d) {
    static VirtualProgrammer vp;
    double line_s = 0, wall_s = 0;
    long sent = 0;
    bool done = true;
    for (const unsigned baud : {57600u, 0u}) {
        Context ctx;
        program_reset(ctx);
        vprog_attach(vp, ctx.link);
        vp.keep_log = false;
        vp.socket_type = d.type;
        vp.line_baud = baud;
        if (!secured_chip(vp, d)) return;
        ctx.app.current_type = static_cast<uint16_t>(d.type);
        select_current_type(ctx.design, ctx.app.current_type);
        const int64_t start = link_now_ms(ctx.link);
        const auto wall = std::chrono::steady_clock::now();
        const LogicRead read = chip_read_logic(ctx);
        if (baud)
            line_s = static_cast<double>(link_now_ms(ctx.link) - start) / 1000.0;
        else
            wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
        sent = read.sent;
        done = done && read.status == ReadStatus::done;
        link_attach(ctx.link, nullptr);
    }
    char line[160];
    std::snprintf(line, sizeof line,
                  "%-32s %6ld vectors: %6.1f s at 57600 bit/s (%4.1f min), %5.2f s unpaced%s\n",
                  d.name, sent, line_s, line_s / 60, wall_s, done ? "" : "  NOT READ");
    table += line;
}

} // namespace

int main() {
    // The progress figures would bury the table.
    FILE* quiet = std::tmpfile();
    if (quiet) {
        batch_set_stream(quiet);
        batch_set_error_stream(quiet);
    }
    for (const BenchDesign& d : designs) read_one(d);
    batch_set_stream(stdout);
    batch_set_error_stream(stderr);
    // After the reads, whose progress figures may reach the terminal.
    std::printf("\n%s", table.c_str());
    return 0;
}
