#include "ui/popup.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

// clang-format off
const ColorScheme colour_scheme = {
    .editor_data = 0x1E, .editor_frame = 0x1B, .editor_block = 0x71, .panel = 0x71,
    .alert_box = 0x5E, .info_box = 0x28, .error_box = 0x4F, .panel_key = 0x74,
    .editor_title = 0x6E, .type_label = 0x70, .credits = 0x36, .screen = 0x3F,
    .progress = 0x71, .menu_key = 0x60, .menu = 0x67, .menu_select = 0x1F,
    .name_entry = 0x78, .chooser = 0x20, .chooser_select = 0x1F, .type_menu_select = 0x7F,
    .type_menu_text = 0x1E, .type_menu_key = 0x1F, .type_menu_box = 0x1F,
};
const ColorScheme monochrome_scheme = {
    .editor_data = 0x07, .editor_frame = 0x0F, .editor_block = 0x70, .panel = 0x07,
    .alert_box = 0x7F, .info_box = 0x70, .error_box = 0x7F, .panel_key = 0x0F,
    .editor_title = 0x7F, .type_label = 0x7F, .credits = 0x0F, .screen = 0x07,
    .progress = 0x70, .menu_key = 0x70, .menu = 0x7F, .menu_select = 0x0F,
    .name_entry = 0x70, .chooser = 0x7F, .chooser_select = 0x0F, .type_menu_select = 0x0F,
    .type_menu_text = 0x70, .type_menu_key = 0x7F, .type_menu_box = 0x70,
};
// clang-format on

ColorScheme colors = colour_scheme;

static bool on_screen(int column, int row) {
    return column >= 0 && column < SCREEN_COLS && row >= 0 && row < SCREEN_ROWS;
}

PopupWindow* save_rect(int left, int top, int right, int bottom) {
    auto* w = static_cast<PopupWindow*>(std::malloc(sizeof(PopupWindow)));
    if (!w) return nullptr;
    w->left = static_cast<int16_t>(left);
    w->top = static_cast<int16_t>(top);
    w->right = static_cast<int16_t>(right);
    w->bottom = static_cast<int16_t>(bottom);
    size_t count = static_cast<size_t>(right - left + 1) * static_cast<size_t>(bottom - top + 1);
    w->cells = right >= left && bottom >= top
                   ? static_cast<Cell*>(std::malloc(count * sizeof(Cell)))
                   : nullptr;
    if (w->cells) {
        Cell* p = w->cells;
        for (int r = top; r <= bottom; ++r)
            for (int c = left; c <= right; ++c)
                *p++ = on_screen(c, r) ? console.cells[r][c] : Cell{' ', 0x07};
    }
    return w;
}

void popup_close(PopupWindow* w) {
    if (!w) return;
    if (w->cells) {
        const Cell* p = w->cells;
        for (int r = w->top; r <= w->bottom; ++r)
            for (int c = w->left; c <= w->right; ++c, ++p)
                if (on_screen(c, r)) console.cells[r][c] = *p;
    }
    std::free(w->cells);
    std::free(w);
}

static int floor_half(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

void draw_frame(int left, int top, int right, int bottom, uint8_t attr) {
    auto put = [attr](int c, int r, uint8_t ch) {
        if (on_screen(c, r)) console.cells[r][c] = Cell{ch, attr};
    };
    put(left, top, 218);
    put(left, bottom, 192);
    put(right, bottom, 217);
    put(right, top, 191);
    for (int c = left + 1; c <= right - 1; ++c) {
        put(c, top, 196);
        put(c, bottom, 196);
    }
    for (int r = top + 1; r <= bottom - 1; ++r) {
        put(left, r, 179);
        put(right, r, 179);
    }
}

PopupWindow* popup_open(const char* title, int width, int height, uint8_t attr, int down) {
    int left = floor_half(73 - width);
    int top = floor_half(20 - height) + down;
    int right = left + width + 5;
    int bottom = top + height + 3;
    PopupWindow* w = save_rect(left, top, right, bottom);
    console_set_window(left + 1, top + 1, right + 1, bottom + 1);
    console_set_attr(attr);
    console_clear();
    draw_frame(left + 2, top + 1, right - 2, bottom - 1, attr);
    console_goto(5, 3);
    if (title) console_write(title);
    return w;
}

namespace {
int text_column = 0, text_row = 0;
} // namespace

int scr_column() { return text_column; }
int scr_row() { return text_row; }

void scr_goto(int column, int row) {
    text_column = column;
    text_row = row;
}

static void scr_advance() {
    if (++text_column >= SCREEN_COLS) {
        text_column = 0;
        ++text_row;
    }
}

void scr_putc(int ch) {
    if (on_screen(text_column, text_row))
        console.cells[text_row][text_column].ch = static_cast<uint8_t>(ch);
    scr_advance();
}

void scr_putc_attr(int ch, uint8_t attr) {
    if (on_screen(text_column, text_row))
        console.cells[text_row][text_column] = Cell{static_cast<uint8_t>(ch), attr};
    scr_advance();
}

void scr_puts(const char* text) {
    for (; *text; ++text) scr_putc(static_cast<uint8_t>(*text));
}

void scr_puts_attr(const char* text, uint8_t attr) {
    for (; *text; ++text) scr_putc_attr(static_cast<uint8_t>(*text), attr);
}

void scr_printf(const char* format, ...) {
    char line[160];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    scr_puts(line);
}

void scr_printf_attr(uint8_t attr, const char* format, ...) {
    char line[160];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    scr_puts_attr(line, attr);
}

void scr_put_hint(const char* text, uint8_t key_attr, uint8_t text_attr) {
    uint8_t attr = key_attr;
    for (; *text; ++text) {
        if (*text == '-') attr = text_attr;
        scr_putc_attr(static_cast<uint8_t>(*text), attr);
    }
}

int read_raw_key() {
    int k = console_get_key();
    if (k == 0) return KEY_EXT + console_get_key();
    return k;
}

int read_key() {
    int k = read_raw_key();
    if (k >= 'a' && k <= 'z') k -= 'a' - 'A';
    return k;
}

void show_cancel_hint(int column, int row) {
    console_goto(column, row);
    console_write("[ ESC - Cansel ]");
}

static bool cursor_remembered = false;
static int cursor_remembered_shape = 0;

void cursor_hide() {
    if (!cursor_remembered) {
        cursor_remembered_shape = console_cursor_shape();
        cursor_remembered = true;
    }
    console_set_cursor_shape(CURSOR_INVISIBLE);
}

void cursor_show() {
    if (cursor_remembered) console_set_cursor_shape(cursor_remembered_shape);
}

void popup_reset() {
    colors = colour_scheme;
    scr_goto(0, 0);
    cursor_remembered = false;
    cursor_remembered_shape = 0;
}

void adapt_to_monochrome() { colors = console_is_monochrome() ? monochrome_scheme : colour_scheme; }

static uint8_t attr_of(uint16_t v) { return static_cast<uint8_t>(v); }

static void message_wait_close(PopupWindow* box) {
    read_key();
    popup_close(box);
}

// Longest name a box can show on the 80 columns; a longer one shows its end,
// where the file's own name is.
constexpr int CANT_OPEN_SHOWN_MAX = 67;

void show_cant_open(const char* name) {
    size_t len = std::strlen(name);
    if (len > CANT_OPEN_SHOWN_MAX) name += len - CANT_OPEN_SHOWN_MAX;
    int n = static_cast<int>(std::strlen(name)) + 1;
    int width = n < 18 ? 20 : n;
    PopupWindow* box = popup_open(" Can't open file", width, 2, attr_of(colors.error_box), 5);
    console_goto(n < 18 ? (18 - n) / 2 + 5 : 5, 4);
    console_write(name);
    message_wait_close(box);
}

void show_file_error(bool saving) {
    PopupWindow* box = popup_open(saving ? "Save file error" : "Load file error", 17, 1,
                                  attr_of(colors.error_box), 3);
    message_wait_close(box);
}

void show_invalid_dir() {
    PopupWindow* box = popup_open("Invalid drive or dir", 22, 1, attr_of(colors.error_box), 5);
    message_wait_close(box);
}

bool ask_fuse_mismatch() {
    PopupWindow* box =
        popup_open("Warning ! Fuse number mismatch", 32, 2, attr_of(colors.error_box), 5);
    console_goto(12, 4);
    console_write("Esc - Cansel Load");
    int k = read_key();
    popup_close(box);
    return k != KEY_ESC;
}

namespace {

// The widest reason a box shows in full: the rest of a longer one is cut.
constexpr int REASON_SHOWN_MAX = 66;

void write_reason(const char* reason, int row) {
    char line[REASON_SHOWN_MAX + 1];
    std::snprintf(line, sizeof line, "%s", reason);
    console_goto(5, row);
    console_write(line);
}

int reason_width(const char* reason) {
    const int n = static_cast<int>(std::strlen(reason));
    return n < 32 ? 32 : n > REASON_SHOWN_MAX ? REASON_SHOWN_MAX : n;
}

} // namespace

bool ask_map_mismatch(const char* reason) {
    PopupWindow* box = popup_open("Warning ! Fuse number mismatch", reason_width(reason), 3,
                                  attr_of(colors.error_box), 5);
    write_reason(reason, 4);
    console_goto(5, 5);
    console_write("Esc - Cansel Load");
    int k = read_key();
    popup_close(box);
    return k != KEY_ESC;
}

void show_load_refused(const char* reason) {
    // A reason too wide for one row goes on to a second, after its last
    // ": " that fits (what to write comes after one), else at a blank.
    const size_t n = std::strlen(reason);
    size_t cut = n;
    if (n > static_cast<size_t>(REASON_SHOWN_MAX)) {
        const std::string_view head(reason, REASON_SHOWN_MAX);
        const size_t colon = head.rfind(": ");
        const size_t blank = head.rfind(' ');
        cut = colon != std::string_view::npos   ? colon + 1
              : blank != std::string_view::npos ? blank
                                                : REASON_SHOWN_MAX;
    }
    const std::string first(reason, cut);
    const char* rest = reason + cut + (reason[cut] == ' ' ? 1 : 0);
    PopupWindow* box = popup_open("Load file error", reason_width(reason), *rest ? 3 : 2,
                                  attr_of(colors.error_box), 3);
    write_reason(first.c_str(), 4);
    if (*rest) write_reason(rest, 5);
    message_wait_close(box);
}

bool ask_continue_load(LoadQuestion question) {
    static const char* const titles[] = {
        "Error ! QV field not specified", "Warning ! Too many test vectors",
        "Warning ! Some of vectors skiped", "Warning ! Pins number mismatch"};
    static_assert(static_cast<int>(LoadQuestion::pins) == 3);
    const int code = static_cast<int>(question);
    const char* title = titles[code >= 0 && code <= 3 ? code : 0];
    PopupWindow* box = popup_open(title, 36, 2, attr_of(colors.error_box), 5);
    console_goto(4, 4);
    console_write("Any key - Continue,Esc - Cansel Load");
    int k = read_key();
    popup_close(box);
    return k != KEY_ESC;
}

// Test characters come from a file: only printable ones reach the screen.
static char vector_char(char c) {
    uint8_t u = static_cast<uint8_t>(c);
    return u >= 0x20 && u < 0x7F ? c : '?';
}

void show_vector_message(bool bad, int length, int number, const char* vector,
                         const char* response) {
    const char* title = bad ? "  Bad test vector" : " Test vector failed";
    // A few pins (a small QP) would cut the title: the box keeps room for it.
    const int width = std::max(length + 8, static_cast<int>(std::strlen(title)) + 1);
    PopupWindow* box = popup_open(title, width, bad ? 2 : 3, attr_of(colors.error_box), 8);
    console_goto(5, 4);
    console_printf("V%04d ", number + 1);
    for (int i = 0; i < length; ++i) console_putc(vector_char(vector[i]));
    if (!bad) {
        console_goto(11, 5);
        for (int i = 0; i < length; ++i) console_putc(vector_char(response[i]));
    }
    message_wait_close(box);
}
