// Byte editor: screen, number formats, cursor and navigation keys.
#include "editor/editor.h"

#include <cstdio>
#include <cstdlib>

#include "devices/devices.h"
#include "image/image.h"
#include "image/image_window.h"
#include "image/swap_window.h"
#include "logic/logic.h"
#include "state/state.h"
#include "ui/popup.h"

namespace {

struct BaseLayout {
    int columns_per_byte;
    int last_column; // last digit of byte 15
    int data_offset; // cursor x in the data window = data_offset + cursor_column + 1
};

// Indexed by hex_display: octal, hexadecimal.
// clang-format off
constexpr BaseLayout layouts[2] = {
    {4, 62, 9},
    {3, 46, 7},
};
// clang-format on

constexpr const char* CREDITS_TEXT = " Host software for TAVOX           ";

const BaseLayout& layout(Context& ctx) { return layouts[ctx.app.hex_display ? 1 : 0]; }
uint8_t attr_of(uint16_t v) { return static_cast<uint8_t>(v); }
int32_t image_size(Context& ctx) { return static_cast<int32_t>(current_device(ctx).size); }
int32_t page_bytes(Context& ctx) { return 16 * ctx.editors.bytes.data_lines; }

void put_digits(Context& ctx, uint8_t value, uint8_t attr) {
    static constexpr char hex_digits[] = "0123456789ABCDEF";
    if (ctx.app.hex_display) {
        scr_putc_attr(hex_digits[value >> 4], attr);
        scr_putc_attr(hex_digits[value & 15], attr);
    } else {
        scr_putc_attr('0' + (value >> 6), attr);
        scr_putc_attr('0' + ((value >> 3) & 7), attr);
        scr_putc_attr('0' + (value & 7), attr);
    }
}

void put_blanks(int n, uint8_t attr) {
    for (int i = 0; i < n; ++i) scr_putc_attr(' ', attr);
}

void set_top_address(Context& ctx, int32_t top) {
    if (top != ctx.editors.bytes.top_address) ctx.editors.bytes.redraw_pending = true;
    ctx.editors.bytes.top_address = top;
}

void go_to_address(Context& ctx) {
    PopupWindow* box = popup_open("Go to address : ", ctx.app.hex_display ? 23 : 25, 1,
                                  attr_of(colors.info_box), 3);
    int32_t address = 0;
    if (read_address(ctx, address) == 0) {
        const int32_t size = image_size(ctx);
        if (address >= size) address = size - 1;
        int32_t top = address & ~15;
        if (top > size - page_bytes(ctx)) top = size - page_bytes(ctx);
        ctx.editors.bytes.top_address = top;
        ctx.editors.bytes.cursor_row = (address - top) / 16;
        ctx.editors.bytes.cursor_column = columns_per_byte(ctx) * (address % 16) + home_column(ctx);
    }
    popup_close(box);
    editor_select_data_window(ctx);
    ctx.editors.bytes.redraw_pending = true;
}

void toggle_base(Context& ctx) {
    int b = ctx.editors.bytes.cursor_column / columns_per_byte(ctx);
    int d = ctx.editors.bytes.cursor_column % columns_per_byte(ctx);
    ctx.app.hex_display = !ctx.app.hex_display;
    ctx.editors.bytes.cursor_column = b * columns_per_byte(ctx) + (d != 0 ? 1 : 0);
    draw_column_header(ctx);
    ctx.editors.bytes.redraw_pending = true;
}

void next_byte(Context& ctx) {
    const int cpb = columns_per_byte(ctx);
    if (ctx.editors.bytes.cursor_column / cpb == 15) {
        ctx.editors.bytes.cursor_column = last_column(ctx);
        cursor_right(ctx);
        return;
    }
    ctx.editors.bytes.cursor_column += cpb - ctx.editors.bytes.cursor_column % cpb;
    if (current_device(ctx).nibble) ++ctx.editors.bytes.cursor_column;
}

void place_cursor(Context& ctx) {
    editor_select_data_window(ctx);
    console_goto(layout(ctx).data_offset + ctx.editors.bytes.cursor_column + 1,
                 ctx.editors.bytes.cursor_row + 1);
}

// Entry checks: the shown page and the cursor must lie inside this type's image.
void validate_position(Context& ctx) {
    if (current_device(ctx).nibble && ctx.editors.bytes.cursor_column % columns_per_byte(ctx) == 0)
        ++ctx.editors.bytes.cursor_column;
    if (ctx.editors.bytes.top_address + page_bytes(ctx) > image_size(ctx) ||
        ctx.editors.bytes.top_address < 0) {
        ctx.editors.bytes.top_address = 0;
        ctx.editors.bytes.cursor_row = 0;
        ctx.editors.bytes.cursor_column = home_column(ctx);
    }
    // A run with 16 lines followed by a 32-byte type: the row would point past the image.
    if (ctx.editors.bytes.cursor_row >= ctx.editors.bytes.data_lines)
        ctx.editors.bytes.cursor_row = ctx.editors.bytes.data_lines - 1;
    if (ctx.editors.bytes.cursor_row < 0) ctx.editors.bytes.cursor_row = 0;
    if (ctx.editors.bytes.cursor_column < home_column(ctx) ||
        ctx.editors.bytes.cursor_column > last_column(ctx) ||
        ctx.editors.bytes.cursor_column % columns_per_byte(ctx) == columns_per_byte(ctx) - 1)
        ctx.editors.bytes.cursor_column = home_column(ctx);
}

} // namespace

void editor_reset(Context& ctx) { ctx.editors = EditorViews{}; }

int columns_per_byte(Context& ctx) { return layout(ctx).columns_per_byte; }
int last_column(Context& ctx) { return layout(ctx).last_column; }
int home_column(Context& ctx) { return current_device(ctx).nibble ? 1 : 0; }

int32_t cursor_address(Context& ctx) {
    return ctx.editors.bytes.top_address + 16 * ctx.editors.bytes.cursor_row +
           ctx.editors.bytes.cursor_column / columns_per_byte(ctx);
}

void editor_select_data_window(Context& ctx) {
    console_set_window(5, ctx.editors.bytes.first_data_row + 1, 76,
                       ctx.editors.bytes.first_data_row + ctx.editors.bytes.data_lines);
}

void draw_rom_editor_frame(Context& ctx, int panel_top, int panel_bottom) {
    const int title_row = ctx.editors.bytes.first_data_row - 3;
    scr_goto(27, title_row);
    scr_puts("   ");
    scr_puts_attr(" ROM Editor ", attr_of(colors.editor_title));
    scr_puts("   ");
    scr_goto(7, title_row);
    scr_printf_attr(attr_of(colors.type_label), " Type %s ", current_device(ctx).name);
    scr_goto(45, title_row);
    scr_puts_attr(CREDITS_TEXT, attr_of(colors.credits));

    console_set_window(4, panel_top + 1, 77, panel_bottom + 1);
    console_set_attr(attr_of(colors.panel));
    console_clear();
    draw_frame(3, panel_top, 76, panel_bottom, attr_of(colors.panel));

    struct Hint {
        int column, row;
        const char* text;
        bool plain; // wholly in the panel colour
    };
    // clang-format off
    static constexpr Hint hints[] = {
        {5,  1, "PgUp,PgDn,Home,End,Enter,Ctrl/PgUp,Ctrl/PgDn", false},
        {51, 1, "F4 - Invers data",      false},
        {69, 1, "Esc -",                 false},
        {5,  2, "F1 - Additional help",  false},
        {27, 2, "F10 - Clear buffer",    false},
        {51, 2, "F5 - Invers line",      false},
        {69, 2, "Exit",                  true},
        {5,  3, "F6 - Invers address",   false},
        {27, 3, "F7 - Fill line to end", false},
        {51, 3, "F8 - Fill to end",      false},
        {69, 3, "editor",                true},
    };
    // clang-format on
    const uint8_t key = attr_of(colors.panel_key), text = attr_of(colors.panel);
    for (const Hint& h : hints) {
        scr_goto(h.column, panel_top + h.row);
        scr_put_hint(h.text, h.plain ? text : key, text);
    }
}

void draw_column_header(Context& ctx) {
    const uint8_t attr = attr_of(colors.editor_frame);
    scr_goto(5, ctx.editors.bytes.first_data_row - 1);
    scr_puts_attr(ctx.app.hex_display ? " ADDR" : "  ADDR ", attr);
    for (int k = 0; k < 16; ++k) {
        scr_putc(' ');
        put_digits(ctx, static_cast<uint8_t>(k), attr);
    }
    if (ctx.app.hex_display)
        for (int i = 0; i < 18; ++i) scr_putc(' ');
}

void draw_data_line(Context& ctx, int row, int32_t address) {
    bool readable = true;
    // In memory the window holds the whole block: only a swap-file window moves.
    if (!ctx.design.image.window.holds(address)) {
        readable = !ctx.editors.bytes.window_failed && window_move(image_use(ctx), address) == 0;
        if (!readable) ctx.editors.bytes.window_failed = true;
    }
    scr_goto(5, ctx.editors.bytes.first_data_row + row);
    scr_printf_attr(attr_of(colors.editor_frame), ctx.app.hex_display ? "%05lX" : "%07lo",
                    static_cast<unsigned long>(address));
    const uint8_t data = attr_of(colors.editor_data);
    const uint8_t mask = current_device(ctx).nibble ? 0x0F : 0xFF;
    for (int i = 0; i < 16; ++i) {
        const int32_t x = address + i;
        const uint8_t attr = ctx.editors.bytes.block_begin <= x && x <= ctx.editors.bytes.block_end
                                 ? ctx.editors.bytes.block_colour
                                 : data;
        scr_putc_attr(' ', attr);
        if (readable && x < image_size(ctx) && ctx.design.image.window.holds(x))
            put_digits(ctx,
                       static_cast<uint8_t>(
                           ctx.design.image.block()[x - ctx.design.image.window.start] & mask),
                       attr);
        else
            put_blanks(columns_per_byte(ctx) - 1, attr); // the chunk could not be read
    }
    if (ctx.app.hex_display) put_blanks(18, data);
}

void draw_data_lines(Context& ctx) {
    ctx.editors.bytes.window_failed = false;
    for (int r = 0; r < ctx.editors.bytes.data_lines; ++r)
        draw_data_line(ctx, r, ctx.editors.bytes.top_address + 16 * r);
    ctx.editors.bytes.redraw_pending = false;
}

int read_address(Context& ctx, int32_t& address) {
    const bool hex = ctx.app.hex_display;
    const int max_digits = hex ? 5 : 7;
    char digits[8] = {};
    int count = 0;
    for (;;) {
        int k = read_key();
        if (k == KEY_ESC) return -1;
        if (k == KEY_ENTER) {
            // An empty entry names no address: the position stays.
            if (count == 0) return -1;
            address = static_cast<int32_t>(std::strtol(digits, nullptr, hex ? 16 : 8));
            return 0;
        }
        if (k == KEY_BACKSPACE) {
            if (count > 0) {
                digits[--count] = '\0';
                console_write("\b \b");
            }
            continue;
        }
        bool accepted =
            hex ? (k >= '0' && k <= '9') || (k >= 'A' && k <= 'F') : k >= '0' && k <= '7';
        if (accepted && count < max_digits) {
            digits[count++] = static_cast<char>(k);
            console_putc(k);
        }
    }
}

void cursor_up(Context& ctx) {
    if (ctx.editors.bytes.cursor_row > 0) {
        --ctx.editors.bytes.cursor_row;
    } else if (ctx.editors.bytes.top_address > 0) {
        set_top_address(ctx, ctx.editors.bytes.top_address - 16);
    }
}

void cursor_down(Context& ctx) {
    if (ctx.editors.bytes.cursor_row < ctx.editors.bytes.data_lines - 1) {
        ++ctx.editors.bytes.cursor_row;
    } else if (ctx.editors.bytes.top_address + page_bytes(ctx) < image_size(ctx)) {
        set_top_address(ctx, ctx.editors.bytes.top_address + 16);
    }
}

void cursor_left(Context& ctx) {
    const int cpb = columns_per_byte(ctx);
    const int c = ctx.editors.bytes.cursor_column - 1;
    ctx.editors.bytes.cursor_column = c;
    // 4-bit devices: the first digit is never a position; step over it as a whole.
    if (current_device(ctx).nibble && c >= 0 && c % cpb == 0) {
        cursor_left(ctx);
        return;
    }
    if (c < 0) {
        ctx.editors.bytes.cursor_column = last_column(ctx);
        cursor_up(ctx);
        return;
    }
    if (c % cpb == cpb - 1) ctx.editors.bytes.cursor_column = c - 1;
}

void cursor_right(Context& ctx) {
    const int cpb = columns_per_byte(ctx);
    int c = ctx.editors.bytes.cursor_column + 1;
    if (c > last_column(ctx)) {
        ctx.editors.bytes.cursor_column = home_column(ctx);
        cursor_down(ctx);
        return;
    }
    if (c % cpb == cpb - 1) {
        ++c;
        if (current_device(ctx).nibble) ++c;
    }
    ctx.editors.bytes.cursor_column = c;
}

void show_rom_editor_help(Context& ctx) {
    // clang-format off
    static constexpr const char* lines[14] = {
        "F3 B - Begin block",
        "F3 E - End block",
        "F3 H - Hide block",
        "F3 R - Read block from PROM",
        "F3 W - Programming block",
        "F3 V - Compare block with PROM",
        "F3 T - Test block on write possibility",
        "F3 C - Copy block to current position",
        "F3 F - Fill block by current byte value",
        "F3 I - Invers data in block",
        "F3 S - Calculate block check summ",
        "",
        "   G - Go to address",
        " Tab - Toggle Hex/Oct",
    };
    // clang-format on
    PopupWindow* box = popup_open("              Help", 43, 17, attr_of(colors.panel), 1);
    if (box) {
        for (int i = 0; i < 14; ++i) {
            scr_goto(box->left + 4, box->top + 4 + i);
            scr_put_hint(lines[i], attr_of(colors.panel_key), attr_of(colors.panel));
        }
    }
    read_key();
    popup_close(box);
    editor_select_data_window(ctx);
}

namespace {

// The frame, the panel and the empty data area; a type below 256 bytes gets
// fewer data lines, lower on the screen.
void draw_editor_screen(Context& ctx) {
    ctx.editors.bytes.block_colour = attr_of(
        ctx.editors.bytes.block_flags == BLOCK_VALID ? colors.editor_block : colors.editor_data);
    ctx.editors.bytes.first_data_row = 3;
    ctx.editors.bytes.data_lines = 16;
    if (current_device(ctx).size / 16 < 16) {
        ctx.editors.bytes.data_lines = static_cast<int>(current_device(ctx).size / 16);
        ctx.editors.bytes.first_data_row = 6;
        scr_goto(19, 3);
        scr_puts("    ");
    }
    const int rows_end = ctx.editors.bytes.first_data_row + ctx.editors.bytes.data_lines;
    draw_rom_editor_frame(ctx, rows_end + 1, rows_end + 5);
    validate_position(ctx);

    console_set_window(5, ctx.editors.bytes.first_data_row, 76, rows_end);
    console_set_attr(attr_of(colors.editor_data));
    console_clear();
    draw_frame(3, ctx.editors.bytes.first_data_row - 2, 76, rows_end, attr_of(colors.editor_frame));
    draw_column_header(ctx);
    editor_select_data_window(ctx);
}

// Cursor and page moves; false for any other key.
bool move_key(Context& ctx, int k) {
    const int32_t size = image_size(ctx);
    switch (k) {
    case KEY_LEFT: cursor_left(ctx); break;
    case KEY_RIGHT: cursor_right(ctx); break;
    case KEY_UP: cursor_up(ctx); break;
    case KEY_DOWN: cursor_down(ctx); break;
    case KEY_HOME: ctx.editors.bytes.cursor_column = home_column(ctx); break;
    case KEY_END: ctx.editors.bytes.cursor_column = last_column(ctx); break;
    case KEY_ENTER:
        ctx.editors.bytes.cursor_column = ctx.editors.bytes.cursor_column != home_column(ctx)
                                              ? home_column(ctx)
                                              : last_column(ctx);
        break;
    case ' ': next_byte(ctx); break;
    case KEY_PGUP: {
        int32_t top = ctx.editors.bytes.top_address - page_bytes(ctx);
        ctx.editors.bytes.top_address = top < 0 ? 0 : top;
        ctx.editors.bytes.redraw_pending = true;
        break;
    }
    case KEY_PGDN: {
        int32_t top = ctx.editors.bytes.top_address + page_bytes(ctx);
        ctx.editors.bytes.top_address = top > size - page_bytes(ctx) ? size - page_bytes(ctx) : top;
        ctx.editors.bytes.redraw_pending = true;
        break;
    }
    case KEY_CTRL_PGUP:
        ctx.editors.bytes.cursor_row = 0;
        set_top_address(ctx, 0);
        break;
    case KEY_CTRL_PGDN:
        ctx.editors.bytes.cursor_row = ctx.editors.bytes.data_lines - 1;
        set_top_address(ctx, size - page_bytes(ctx));
        break;
    default: return false;
    }
    return true;
}

} // namespace

void rom_editor(Context& ctx) {
    draw_editor_screen(ctx);
    // The swap-file boxes take the text window; the editor gets its own back.
    auto select_data_window = [](void* owner) {
        editor_select_data_window(*static_cast<Context*>(owner));
    };
    if (window_open(image_use(ctx), ctx.editors.bytes.top_address, select_data_window, &ctx) != 0)
        return;

    draw_data_lines(ctx);
    for (;;) {
        if (ctx.editors.bytes.redraw_pending) draw_data_lines(ctx);
        place_cursor(ctx);
        const int k = read_key();
        if (move_key(ctx, k)) continue;
        switch (k) {
        case KEY_TAB: toggle_base(ctx); break;
        case 'G': go_to_address(ctx); break;
        case 'R': ctx.editors.bytes.redraw_pending = true; break;
        case KEY_F1: show_rom_editor_help(ctx); break;
        case KEY_F3: editor_block_command(ctx); break;
        case KEY_F4:
        case KEY_F5:
        case KEY_F6:
        case KEY_F7:
        case KEY_F8:
        case KEY_F10: editor_function_key(ctx, k); break;
        case KEY_ESC: window_close(image_use(ctx)); return;
        default:
            if (k < KEY_EXT) editor_type_digit(ctx, k);
            break;
        }
    }
}

// The commands call back here to have the whole page drawn before the next key.
void editor_request_redraw(Context& ctx) { ctx.editors.bytes.redraw_pending = true; }
