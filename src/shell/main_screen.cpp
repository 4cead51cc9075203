#include "shell/main_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "devices/devices.h"
#include "link/link.h"
#include "ops/ops.h"
#include "ops/special.h"
#include "shell/batch.h"
#include "shell/special_menu.h"
#include "state/file_names.h"
#include "state/state.h"
#include "ui/popup.h"

const char* const main_menu_items[MAIN_MENU_ITEMS + 1] = {
    "  Main menu:    ",  "1  Type select   ", "2  Edit buffer   ", "3  Read PROM     ",
    "4  Write PROM    ", "5  Compare PROM  ", "6  Load file     ", "7  Save file     ",
    "8  Check PROM    ", "9  Test on write ", "A  Print buffer  ",
};

namespace {

// 9 rows of 64 columns, most significant bit leftmost: a bar, a row left free
// for the credits line, and the name in block letters.
// clang-format off
constexpr uint16_t logo[36] = {
    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
    0x0000, 0x0000, 0x0000, 0x0000,
    0x1FF0, 0x7C1C, 0x70FE, 0x1C70,
    0x0380, 0xEE1C, 0x71C7, 0x0EE0,
    0x0381, 0xC71C, 0x71C7, 0x07C0,
    0x0381, 0xFF0E, 0xE1C7, 0x0380,
    0x0381, 0xC70E, 0xE1C7, 0x07C0,
    0x0381, 0xC707, 0xC1C7, 0x0EE0,
    0x0381, 0xC703, 0x80FE, 0x1C70,
};
// clang-format on

constexpr int LOGO_LEFT = 13;
constexpr int LOGO_TOP = 15;

void draw_logo() {
    for (int r = 0; r < 9; ++r) {
        for (int c = 0; c < 64; ++c) {
            bool bit = (logo[r * 4 + c / 16] >> (15 - c % 16)) & 1;
            Cell& cell = console.cells[LOGO_TOP + r][LOGO_LEFT + c];
            if (bit)
                cell = Cell{178, 15};
            else
                cell.ch = ' ';
        }
    }
}

uint8_t attr(uint16_t v) { return static_cast<uint8_t>(v); }

// Menu layout, shared by the full draw and the key loop.
struct MenuLayout {
    int rows;      // rows of the left column (count when one column)
    int left_col;  // window column of the left column
    int right_col; // window column of the right column (0 with one column)
};

MenuLayout menu_layout(const char* const* items, const MenuRect& rect, int count) {
    int maxlen = 0;
    for (int j = 1; j <= count; ++j)
        maxlen = std::max(maxlen, static_cast<int>(std::strlen(items[j])));
    int w = rect.right - rect.left;
    int h = rect.bottom - rect.top;
    if (h > count) return MenuLayout{count, (w - maxlen) / 2 + 1, 0};
    int rows = (count + 1) / 2;
    int gap = (w - 2 * maxlen) / 3;
    return MenuLayout{rows, gap + 1, 2 * gap + maxlen + 1};
}

void set_menu_window(const MenuRect& rect) {
    console_set_window(rect.left - 1, rect.top - 1, rect.right + 1, rect.bottom + 1);
}

} // namespace

void show_banner(Context& ctx) {
    scr_goto(22, 1);
    scr_puts("PC PROM  Programmer  Version 3.42");
    uint8_t reply[40];
    if (link_query_version(ctx.link, reply, 40) == 0) {
        reply[29] = ' ';
        char text[48] = "(Hardware ";
        size_t n = std::strlen(text);
        for (int i = 16; i < 40 && reply[i] != 0; ++i) text[n++] = static_cast<char>(reply[i]);
        text[n++] = ')';
        text[n] = 0;
        scr_goto(22, 2);
        scr_puts(text);
    } else {
        scr_goto(25, 2);
        scr_puts("(via asynchronous adapter)");
    }
    scr_goto(48, 3);
    scr_printf("Baud: %u", link_baud(ctx.link.speed_code));
    scr_goto(60, 3);
    scr_printf("Port: Com%01o", static_cast<unsigned>(link_port_number(ctx.link)));
    draw_logo();
    scr_goto(30, 16);
    scr_puts(CREDITS_LINE);
    show_link_error(ctx);
}

void show_link_error(const Context& ctx) {
    const char* why = link_open_error(ctx.link);
    char line[SCREEN_COLS + 1];
    std::snprintf(line, sizeof line, "%-80.80s", why ? why : "");
    scr_goto(0, 24);
    scr_puts(line);
}

void show_type_field(const DeviceType& type) {
    scr_goto(9, 3);
    scr_puts("Type:            ");
    scr_goto(15, 3);
    scr_puts(type.name);
}

void show_file_field(const char* name, bool show) {
    scr_goto(27, 3);
    scr_puts("                    ");
    if (show && name && *name) {
        scr_goto(27, 3);
        scr_puts("File: ");
        // The field ends where "Baud: " begins; a long name shows its end,
        // where the extension that tells the type is.
        constexpr size_t FIELD = 14;
        const char* shown = strip_path(name);
        size_t len = std::strlen(shown);
        if (len > FIELD) shown += len - FIELD;
        scr_puts(shown);
    }
}

void show_f3_hint(const DeviceType& type) {
    const uint8_t c = type.capabilities;
    const char* text = "                         ";
    if (c & CAP_POWER_OFF)
        text = "[ F3 - Power OFF ]         ";
    else if (c & (CAP_ERASE | CAP_BLOCK_ERASE))
        text = "[ F3 - Erase PROM ]      ";
    else if (c & CAP_SECURITY_BLOCK)
        text = "[ F3 - Secret & Encrypt ]";
    else if (c & CAP_SECRET_BIT)
        text = "[ F3 - Write secret bit ]";
    scr_goto(MENU_RECT.left + 2, MENU_RECT.bottom - 1);
    scr_puts_attr(text, attr(colors.menu_key));
}

void show_f4_hint(Context& ctx) {
    scr_goto(MENU_RECT.left + 2, MENU_RECT.bottom - 2);
    scr_puts_attr(ctx.design.vectors.count != 0 ? "[ F4 - Check test vectors ]"
                                                : "                           ",
                  attr(colors.menu_key));
}

static void draw_menu_item(const char* const* items, const MenuLayout& lay, int j, bool selected,
                           uint8_t select_attr, uint8_t text_attr, uint8_t key_attr) {
    bool right = j > lay.rows;
    console_goto(right ? lay.right_col : lay.left_col, right ? j + 2 - lay.rows : j + 2);
    const char* text = items[j];
    if (selected) {
        console_set_attr(select_attr);
        console_write(text);
    } else {
        console_set_attr(key_attr);
        console_putc(static_cast<uint8_t>(text[0]));
        console_set_attr(text_attr);
        console_write(text + 1);
    }
}

namespace {

void draw_main_menu(Context& ctx, const char* const* items, const MenuLayout& lay,
                    const MenuRect& rect, int current, uint8_t select_attr, uint8_t text_attr,
                    uint8_t key_attr, int count) {
    console_set_attr(text_attr);
    console_clear();
    draw_frame(rect.left - 2, rect.top - 2, rect.right, rect.bottom, text_attr);
    int w = rect.right - rect.left;
    console_goto((w - static_cast<int>(std::strlen(items[0]))) / 2, 2);
    console_write(items[0]);
    for (int j = 1; j <= count; ++j)
        draw_menu_item(items, lay, j, j == current, select_attr, text_attr, key_attr);
    scr_goto(rect.right - 22, rect.bottom - 1);
    scr_puts_attr("[ F2 - Change port ]", key_attr);
    scr_goto(rect.right - 22, rect.bottom - 2);
    scr_puts_attr("[ F1 - Set baud ]", key_attr);
    show_f3_hint(current_device(ctx));
    show_f4_hint(ctx); // vectors a command-line load brought are there from the start
}

void next_speed(Context& ctx) {
    int code = ctx.link.speed_code + 1;
    if (code == 9) code = 10;
    if (code > 10) code = 6;
    ctx.link.speed_code = code;
    link_open(ctx.link);
    scr_goto(54, 3);
    scr_printf("%5u", link_baud(ctx.link.speed_code));
    show_link_error(ctx);
}

void other_port(Context& ctx) {
    link_set_port(ctx.link, link_port_number(ctx.link) == 1 ? 2 : 1);
    link_open(ctx.link);
    scr_goto(69, 3);
    scr_printf("%01o", static_cast<unsigned>(link_port_number(ctx.link)));
    show_link_error(ctx);
}

// F1-F5 act in place and the menu stays; false for any other key.
bool function_key(Context& ctx, int key, const MenuRect& rect) {
    switch (key) {
    case KEY_F1: next_speed(ctx); return true;
    case KEY_F2: other_port(ctx); return true;
    case KEY_F3:
        if (current_device(ctx).capabilities &
            (CAP_SECRET_BIT | CAP_ERASE | CAP_SECURITY_BLOCK | CAP_BLOCK_ERASE | CAP_POWER_OFF)) {
            special_function_key(ctx);
            set_menu_window(rect);
        }
        return true;
    case KEY_F4:
        if (ctx.design.vectors.count != 0) {
            chip_test_vectors(ctx);
            set_menu_window(rect);
        }
        return true;
    case KEY_F5: ctx.app.pld_map_editor = !ctx.app.pld_map_editor; return true;
    default: return false;
    }
}

// The item a cursor or letter key moves to from current.
int moved_item(int key, int current, const char* const* items, const MenuLayout& lay, int count) {
    const bool two_columns = lay.right_col != 0;
    const bool in_right = two_columns && current > lay.rows;
    if (key == KEY_TAB) key = in_right ? KEY_LEFT : KEY_RIGHT;
    switch (key) {
    case KEY_UP: return current > 1 ? current - 1 : current;
    case KEY_DOWN: return current < count ? current + 1 : current;
    case KEY_HOME: return 1;
    case KEY_END: return count;
    case KEY_LEFT: return in_right ? current - lay.rows : current;
    case KEY_RIGHT: return two_columns && !in_right ? std::min(current + lay.rows, count) : current;
    default:
        for (int j = 1; j <= count; ++j)
            if (key == static_cast<uint8_t>(items[j][0])) return j;
        return current;
    }
}

} // namespace

MenuChoice main_menu(Context& ctx, const char* const* items, int start, const MenuRect& rect,
                     uint8_t select_attr, uint8_t text_attr, uint8_t key_attr, int count, bool full,
                     MenuStart how) {
    const MenuLayout lay = menu_layout(items, rect, count);
    int current = start;
    if (current < 1 || current > count) current = 1;

    set_menu_window(rect);
    if (full)
        draw_main_menu(ctx, items, lay, rect, current, select_attr, text_attr, key_attr, count);
    if (how == MenuStart::at_once) {
        draw_menu_item(items, lay, current, true, select_attr, text_attr, key_attr);
        return {current, MenuKey::enter};
    }
    int previous = current;
    for (;;) {
        if (previous != current)
            draw_menu_item(items, lay, previous, false, select_attr, text_attr, key_attr);
        draw_menu_item(items, lay, current, true, select_attr, text_attr, key_attr);
        previous = current;
        const int key = read_key();
        if (key == KEY_ENTER) return {current, MenuKey::enter};
        if (key == KEY_ESC) return {current, MenuKey::esc};
        if (!function_key(ctx, key, rect)) current = moved_item(key, current, items, lay, count);
    }
}
