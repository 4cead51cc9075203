#include "ui/console.h"

#include <cstdio>
#include <ctime>

Console console;

void console_attach(const ConsoleBackend* backend) { console.backend = backend; }

void console_reset() {
    const ConsoleBackend* backend = console.backend;
    console = Console{};
    console.backend = backend;
    for (auto& row : console.cells)
        for (auto& c : row) c = Cell{' ', 0x07};
}

static int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

void console_set_window(int left, int top, int right, int bottom) {
    left = clampi(left, 1, SCREEN_COLS);
    right = clampi(right, left, SCREEN_COLS);
    top = clampi(top, 1, SCREEN_ROWS);
    bottom = clampi(bottom, top, SCREEN_ROWS);
    console.win_left = left;
    console.win_top = top;
    console.win_right = right;
    console.win_bottom = bottom;
    console.cur_x = 1;
    console.cur_y = 1;
}

void console_set_attr(uint8_t attr) { console.attr = attr; }

void console_clear() {
    for (int r = console.win_top; r <= console.win_bottom; ++r)
        for (int c = console.win_left; c <= console.win_right; ++c)
            console.cells[r - 1][c - 1] = Cell{' ', console.attr};
    console.cur_x = 1;
    console.cur_y = 1;
}

void console_goto(int x, int y) {
    int w = console.win_right - console.win_left + 1;
    int h = console.win_bottom - console.win_top + 1;
    if (x < 1 || y < 1 || x > w || y > h) return; // outside the window: ignored
    console.cur_x = x;
    console.cur_y = y;
}

int console_where_x() { return console.cur_x; }
int console_where_y() { return console.cur_y; }

static void scroll_window_up() {
    for (int r = console.win_top; r < console.win_bottom; ++r)
        for (int c = console.win_left; c <= console.win_right; ++c)
            console.cells[r - 1][c - 1] = console.cells[r][c - 1];
    for (int c = console.win_left; c <= console.win_right; ++c)
        console.cells[console.win_bottom - 1][c - 1] = Cell{' ', console.attr};
}

static void new_line() {
    int h = console.win_bottom - console.win_top + 1;
    console.cur_x = 1;
    if (console.cur_y < h) {
        ++console.cur_y;
    } else {
        scroll_window_up();
    }
}

void console_putc(int ch) {
    int w = console.win_right - console.win_left + 1;
    uint8_t c = static_cast<uint8_t>(ch);
    switch (c) {
    case '\r': console.cur_x = 1; return;
    case '\n': new_line(); return;
    case 8:
        if (console.cur_x > 1) --console.cur_x;
        return;
    case 7: return;
    default: break;
    }
    if (console.cur_x > w) new_line();
    int col = console.win_left + console.cur_x - 2;
    int row = console.win_top + console.cur_y - 2;
    console.cells[row][col] = Cell{c, console.attr};
    ++console.cur_x; // wraps lazily, so filling the last cell never scrolls a box
}

void console_write(const char* text) {
    for (; *text; ++text) console_putc(static_cast<uint8_t>(*text));
}

void console_vprintf(const char* format, va_list args) {
    char line[512];
    vsnprintf(line, sizeof line, format, args);
    console_write(line);
}

void console_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    console_vprintf(format, args);
    va_end(args);
}

Cell& console_cell(int column, int row) {
    return console.cells[clampi(row, 0, SCREEN_ROWS - 1)][clampi(column, 0, SCREEN_COLS - 1)];
}

bool console_is_monochrome() {
    return console.backend && console.backend->monochrome && console.backend->monochrome();
}

int console_cursor_shape() { return console.cursor_shape; }
void console_set_cursor_shape(int shape) { console.cursor_shape = shape; }

void console_present() {
    if (console.backend && console.backend->present) console.backend->present();
}

static int next_key_code() {
    if (console.queued_key >= 0) {
        int k = console.queued_key;
        console.queued_key = -1;
        return k;
    }
    console_present();
    if (console.backend && console.backend->wait_key) return console.backend->wait_key();
    return KEY_ESC; // no keyboard at all: every question is answered "no"
}

int console_get_key() {
    if (console.pending_scan >= 0) {
        int s = console.pending_scan;
        console.pending_scan = -1;
        return s;
    }
    int k = next_key_code();
    if (k >= KEY_EXT) {
        console.pending_scan = k - KEY_EXT;
        return 0;
    }
    return k & 0xFF;
}

bool console_key_waiting() {
    if (console.pending_scan >= 0 || console.queued_key >= 0) return true;
    console_present();
    if (!console.backend || !console.backend->poll_key) return false;
    int k = console.backend->poll_key();
    if (k < 0) return false;
    console.queued_key = k;
    return true;
}

void console_delay_ms(int ms) {
    console_present();
    if (ms <= 0) return;
    if (console.backend && console.backend->delay) {
        console.backend->delay(ms);
        return;
    }
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

void console_tone(int hz) {
    if (console.backend && console.backend->tone) console.backend->tone(hz);
}
