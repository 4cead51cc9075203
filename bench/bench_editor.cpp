// Byte editor speed: host time per key and screen cells changed per key
// (what the terminal backend has to send) for paging through a 1 MB image in
// swap mode, for typing digits, and for plain cursor moves.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "devices/devices.h"
#include "editor/editor.h"
#include "image/image.h"
#include "shell/reset.h"
#include "state/state.h"
#include "ui/console.h"
#include "ui/popup.h"
#include "ui/reporters.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<int> script;
size_t next_key = 0;
Cell before[SCREEN_ROWS][SCREEN_COLS];
Clock::time_point key_start;

struct Figures {
    double total_us = 0, worst_us = 0;
    long cells = 0, worst_cells = 0;
    long keys = 0;
};
Figures figures;

// Every wait for a key closes the measurement of the key before it.
int bench_wait_key() {
    const auto now = Clock::now();
    if (next_key > 0) {
        const double us = std::chrono::duration<double, std::micro>(now - key_start).count();
        long changed = 0;
        for (int r = 0; r < SCREEN_ROWS; ++r)
            for (int c = 0; c < SCREEN_COLS; ++c)
                changed += std::memcmp(&before[r][c], &console.cells[r][c], sizeof(Cell)) != 0;
        figures.total_us += us;
        figures.cells += changed;
        figures.worst_us = us > figures.worst_us ? us : figures.worst_us;
        figures.worst_cells = changed > figures.worst_cells ? changed : figures.worst_cells;
        ++figures.keys;
    }
    std::memcpy(before, console.cells, sizeof before);
    if (next_key >= script.size()) return KEY_ESC;
    const int k = script[next_key++];
    key_start = Clock::now();
    return k;
}

const ConsoleBackend bench_backend = {bench_wait_key, nullptr, nullptr, nullptr, nullptr};

// Each case a run of its own on the varied image: its first 64 KB in the
// block (the swap file, written once, holds all of it).
void run(const char* what, int type, const std::vector<uint8_t>& image,
         const std::vector<int>& keys) {
    Context ctx;
    program_reset(ctx);
    if (!image_allocate(ctx.design.image)) std::exit(1);
    ctx.app.reporter = &screen_reporter();
    std::memcpy(ctx.design.image.block(), image.data(), IMAGE_BLOCK_SIZE);
    ctx.app.current_type = static_cast<uint16_t>(type);
    select_current_type(ctx.design, ctx.app.current_type);
    script = keys;
    next_key = 0;
    figures = Figures{};
    rom_editor(ctx);
    const double per_key = figures.keys ? figures.total_us / static_cast<double>(figures.keys) : 0;
    const double cells =
        figures.keys ? static_cast<double>(figures.cells) / static_cast<double>(figures.keys) : 0;
    std::printf("%-34s %-11s %6ld keys  %8.2f us/key (worst %8.1f)  %7.1f cells/key (worst %4ld)\n",
                what, current_device(ctx).name, figures.keys, per_key, figures.worst_us, cells,
                figures.worst_cells);
}

std::vector<int> repeated(std::initializer_list<int> keys, int times) {
    std::vector<int> v;
    for (int i = 0; i < times; ++i) v.insert(v.end(), keys);
    return v;
}

} // namespace

int main() {
    char dir[] = "/tmp/tavox-bench-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) {
        std::perror("temporary directory");
        return 1;
    }
    console_attach(&bench_backend);
    // Varied bytes, so that a new page changes its cells as a real image does.
    std::vector<uint8_t> bytes(1 << 20);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8) * 13);
    // A swap file open to others is not used: write it 0600 as the program would.
    const int fd = open(SWAP_FILE_NAME, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    FILE* f = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
        std::fclose(f) != 0) {
        std::perror(SWAP_FILE_NAME);
        return 1;
    }

    // Swap mode: 4096 pages of 256 bytes; the window is reloaded every 16 pages.
    run("PgDn through 1 MB (swap)", TYPE_27080, bytes, repeated({KEY_PGDN}, 4095));
    run("PgUp back through 1 MB (swap)", TYPE_27080, bytes, [] {
        auto v = std::vector<int>{KEY_CTRL_PGDN};
        auto up = repeated({KEY_PGUP}, 4095);
        v.insert(v.end(), up.begin(), up.end());
        return v;
    }());
    run("Up line by line, 64 KB (swap)", TYPE_27080, bytes, [] {
        auto v = std::vector<int>{'G', 'F', '0', '0', '0', '0', KEY_ENTER};
        auto up = repeated({KEY_UP}, 4096);
        v.insert(v.end(), up.begin(), up.end());
        return v;
    }());
    run("digits, hex (swap)", TYPE_27080, bytes,
        repeated({'1', '2', 'A', 'B', 'F', '0', '9', 'C'}, 2000));
    run("digits, hex (memory)", TYPE_27512, bytes,
        repeated({'1', '2', 'A', 'B', 'F', '0', '9', 'C'}, 2000));
    run("cursor Right/Left (memory)", TYPE_27512, bytes,
        repeated({KEY_RIGHT, KEY_RIGHT, KEY_LEFT}, 4000));
    run("cursor Down, scrolling (memory)", TYPE_27512, bytes, repeated({KEY_DOWN}, 4000));
    run("PgDn through 64 KB (memory)", TYPE_27512, bytes, repeated({KEY_PGDN}, 255));

    std::filesystem::remove_all(dir);
    return 0;
}
