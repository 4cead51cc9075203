// JEDEC file speed: saving and loading an 85c090 image (17402 fuses, the
// largest fuse list) and a PAL file with 500 test vectors. "format" writes
// the file into memory, "save" is the whole Save item (temporary file, fsync,
// rename), "load" recognition and reading. Runs in a temporary directory.
// "device" finds the device of a file with a 100 KB header (recognition,
// then the name finder, which reads every header line): the goal is under
// 1 ms.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "devices/devices.h"
#include "files/image_file.h"
#include "files/logic_files.h"
#include "image/image.h"
#include "logic/logic.h"
#include "shell/reset.h"
#include "state/design.h"
#include "state/state.h"
#include "ui/popup.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Timing {
    double best, median; // milliseconds
};

Timing time_of(int runs, const std::function<bool()>& step) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        if (!step()) {
            std::fprintf(stderr, "bench_jedec: a step failed\n");
            std::exit(1);
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2]};
}

void fill_fuses(Context& ctx) {
    const int count = jedec_class(ctx).fuse_count;
    uint32_t x = 12345;
    for (int n = 0; n < count; ++n) {
        x = x * 1103515245 + 12345;
        jedec_fuse_set(ctx, n, x >> 16 & 1);
    }
}

bool format_only(Context& ctx) {
    char* text = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&text, &length);
    const bool ok = out && jedec_write(ctx, out) == 0;
    if (out) std::fclose(out);
    std::free(text);
    return ok;
}

bool load(Context& ctx, const char* name, int vectors) {
    FILE* f = std::fopen(name, "rb");
    if (!f) return false;
    const bool ok = image_load(ctx, f) == 0 && ctx.design.vectors.count == vectors;
    std::fclose(f);
    return ok;
}

void run(Context& ctx, const char* what, const char* name, int vectors, int runs) {
    Timing format = time_of(runs, [&] { return format_only(ctx); });
    Timing save = time_of(runs, [&] { return image_save_file(ctx, name) == SAVE_OK; });
    const double size = static_cast<double>(std::filesystem::file_size(name));
    Timing loaded = time_of(runs, [&] { return load(ctx, name, vectors); });
    std::printf("%-26s %6.1f KB file  format %6.2f ms  save %6.2f ms (median %6.2f)  "
                "load %6.2f ms (median %6.2f)\n",
                what, size / 1024, format.best, save.best, save.median, loaded.best, loaded.median);
}

// A header of 100 KB of the lines tools write, none of them a device, and
// no device field: every place a name can stand is looked at.
void device_bench(int runs) {
    std::string text = "\x02";
    for (int k = 0; text.size() < 100 * 1024; ++k)
        text += "Date: 8-29-112  Title: board " + std::to_string(k) +
                " Designer: someone  Created on: Sat Nov 27 04:30:17\r\n";
    text += "*\r\nQF2916*F0*L0 0101*\x03";
    unsigned sum = 0;
    for (unsigned char c : text) sum += c;
    char tail[8];
    std::snprintf(tail, sizeof tail, "%04X", sum & 0xFFFF);
    text += tail;
    FILE* f = std::fopen("header.jed", "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size()) std::exit(1);
    std::fclose(f);
    Timing found = time_of(runs, [] {
        FILE* in = std::fopen("header.jed", "rb");
        if (!in) return false;
        const JedecDevice d = jedec_find_device(in);
        std::fclose(in);
        return !d.name[0] && jedec_choose_type(d).type == TYPE_85C220;
    });
    Timing text_only = time_of(
        runs, [&] { return jedec_find_device_text(text.data() + 1, text.size() - 1).qf == 2916; });
    std::printf("%-26s %6.1f KB file  device %6.3f ms (median %6.3f)  finder alone %6.3f ms\n",
                "100 KB header", static_cast<double>(text.size()) / 1024, found.best, found.median,
                text_only.best);
}

// A run of its own for each file; false when it gets no image block.
bool start_run(Context& ctx, int type, FILE* quiet) {
    program_reset(ctx);
    ctx.app.reporter = &batch_reporter();
    batch_set_stream(quiet);
    if (!image_allocate(ctx.design.image)) return false;
    ctx.app.current_type = static_cast<uint16_t>(type);
    select_current_type(ctx.design, ctx.app.current_type);
    return true;
}

bool pld_file(int runs, FILE* quiet) {
    Context ctx;
    if (!start_run(ctx, TYPE_85C090, quiet)) return false;
    pld_setup(ctx);
    fill_fuses(ctx);
    run(ctx, "85c090, 17402 fuses", "pld.jed", 0, runs);
    return true;
}

bool vectors_file(int runs, FILE* quiet) {
    Context ctx;
    if (!start_run(ctx, TYPE_1556HL8, quiet)) return false;
    fill_fuses(ctx);
    ctx.design.vectors.pins = 20;
    ctx.design.vectors.count = 500;
    const char pins[] = "01HLXZCNHL01HLXZNN10";
    for (int v = 1; v <= 500; ++v)
        for (int k = 0; k < 20; ++k)
            vector_store(ctx.design.vectors, v)[k] = static_cast<uint8_t>(pins[(k + v) % 20]);
    run(ctx, "1556hl8, 500 test vectors", "vectors.jed", 500, runs);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 && std::strcmp(argv[1], "--quick") == 0 ? 3 : 25;
    FILE* quiet = std::fopen("/dev/null", "w");
    if (!quiet) return 1;
    const auto previous = std::filesystem::current_path();
    char dir[] = "/tmp/tavox-bench-jedec-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    std::filesystem::current_path(dir);
    std::printf("best of %d runs\n", runs);

    const bool ok = pld_file(runs, quiet) && vectors_file(runs, quiet);
    if (ok) device_bench(runs);

    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
    return ok ? 0 : 1;
}
