// Image file speed: saving and loading a 64 KB and a 1 MB image as raw
// binary, Intel HEX and S-records. "save" is the whole Save item (temporary
// file, fsync, rename); "format" writes the same text into memory, so the
// difference is the disk's share. Runs in a temporary directory.
#include <sys/stat.h>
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
#include "files/hex_file.h"
#include "files/image_file.h"
#include "image/image.h"
#include "shell/reset.h"
#include "state/state.h"
#include "ui/popup.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int T_27512 = 38; // 64 KB, memory
constexpr int T_27080 = 42; // 1 MB, swap file

// The best and the median of several runs, in milliseconds.
struct Timing {
    double best, median;
};

Timing time_of(int runs, const std::function<bool()>& step) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        if (!step()) {
            std::fprintf(stderr, "bench_hex: a step failed\n");
            std::exit(1);
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2]};
}

// An image without long runs of one value, as code is.
void fill_image(Context& ctx) {
    std::vector<uint8_t> bytes(current_device(ctx).size);
    uint32_t x = 12345;
    for (uint8_t& b : bytes) {
        x = x * 1103515245 + 12345;
        b = static_cast<uint8_t>(x >> 16);
    }
    if (!current_device(ctx).large()) {
        std::memcpy(ctx.design.image.block(), bytes.data(), bytes.size());
        return;
    }
    FILE* f = std::fopen(SWAP_FILE_NAME, "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::exit(1);
    std::fclose(f);
}

bool format_only(Context& ctx, ImageFormat format) {
    char* text = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&text, &length);
    bool ok = out && image_save_as(ctx, out, format) == 0;
    if (out) std::fclose(out);
    std::free(text);
    return ok;
}

bool load(Context& ctx, const char* name, ImageFormat format) {
    FILE* f = std::fopen(name, "rb");
    if (!f) return false;
    bool ok = image_load_as(ctx, f, format, nullptr) == 0;
    std::fclose(f);
    return ok;
}

// Each type a run of its own; its messages go to quiet.
void run(int type, int runs, FILE* quiet) {
    Context ctx;
    program_reset(ctx);
    ctx.app.reporter = &batch_reporter();
    batch_set_stream(quiet);
    if (!image_allocate(ctx.design.image)) std::exit(1);
    ctx.app.current_type = static_cast<uint16_t>(type);
    select_current_type(ctx.design, ctx.app.current_type);
    fill_image(ctx);
    struct Row {
        const char* name;
        ImageFormat format;
    };
    const Row rows[] = {{"image.bin", ImageFormat::raw},
                        {"image.hex", ImageFormat::intel_hex},
                        {"image.s28", ImageFormat::srecord}};
    for (const Row& r : rows) {
        Timing format = time_of(runs, [&] { return format_only(ctx, r.format); });
        Timing save = time_of(runs, [&] { return image_save_file(ctx, r.name) == SAVE_OK; });
        const double size = static_cast<double>(std::filesystem::file_size(r.name));
        Timing loaded = time_of(runs, [&] { return load(ctx, r.name, r.format); });
        std::printf("%-11s %-10s %8.0f KB file  format %7.2f ms  save %7.2f ms (median %7.2f)  "
                    "load %7.2f ms (median %7.2f)\n",
                    current_device(ctx).name, image_format_name(r.format), size / 1024, format.best,
                    save.best, save.median, loaded.best, loaded.median);
    }
}

} // namespace

int main(int argc, char** argv) {
    // The swap file it plants must be the user's alone, or the program replaces it.
    umask(077);
    const int runs = argc > 1 && std::strcmp(argv[1], "--quick") == 0 ? 3 : 15;
    FILE* quiet = std::fopen("/dev/null", "w");
    if (!quiet) return 1;
    const auto previous = std::filesystem::current_path();
    char dir[] = "/tmp/tavox-bench-hex-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    std::filesystem::current_path(dir);
    std::printf("best of %d runs (load includes the blank fill and, for 1 MB, the swap file)\n",
                runs);
    run(T_27512, runs, quiet);
    run(T_27080, runs, quiet);
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
    return 0;
}
