// The PAL Editor: the 64 x 16 cells of the fuse map, eight terms a group.
#include "editor/editor_frame.h"
#include "editor/logic_editors.h"
#include "editor/map_editor_loop.h"
#include "logic/frame_chars.h"
#include "logic/fuse_map.h"
#include "logic/logic.h"
#include "logic/logic_views.h"
#include "ui/console.h"
#include "ui/popup.h"

void logic_place_cursor(int column, int row) {
    console_set_window(1, 1, SCREEN_COLS, SCREEN_ROWS);
    console_goto(column + 1, row + 1);
}

namespace {

constexpr int LINES = 17;
constexpr int FIRST_ROW = 6;
constexpr int LAST_TOP = PAL_TERMS - 16;

uint8_t attr_of(uint16_t v) { return static_cast<uint8_t>(v); }

// A double rule stands before every term that is a multiple of 8, except on line 0.
bool is_separator(int top, int line) { return ((top % 8) + line + 1) % 9 == 0; }
int term_on_line(int top, int line) { return top + line - ((top % 8) + line) / 9; }

void put_row(int row, uint8_t left, uint8_t cross, uint8_t fill, uint8_t right) {
    const uint8_t a = attr_of(colors.editor_frame);
    scr_goto(1, row);
    scr_putc_attr(left, a);
    for (int c = 2; c <= 56; ++c) scr_putc_attr(c == 7 ? cross : fill, a);
    scr_putc_attr(right, a);
}

void draw_term_line(Context& ctx, int row, int t) {
    const uint8_t frame = attr_of(colors.editor_frame), data = attr_of(colors.editor_data);
    const std::string label = pal_term_label(ctx, t);
    const uint8_t label_attr =
        label[0] == 'O' && label[1] == 'E' ? attr_of(colors.editor_block) : frame;
    scr_goto(1, row);
    scr_putc_attr(CH_V, frame);
    scr_puts_attr(label.c_str(), label_attr);
    scr_printf_attr(label_attr, " %02d", t);
    scr_putc_attr(CH_V, frame);
    for (int c = 0; c < PAL_COLUMNS; ++c) {
        scr_puts_attr("  ", data);
        scr_putc_attr(PAL_CELL_CHARS[pal_cell(ctx.design.fuse_map, t, c) & 3], data);
    }
    scr_putc_attr(' ', data);
    scr_putc_attr(CH_V, frame);
}

void redraw(Context& ctx) {
    for (int i = 0; i < LINES; ++i) {
        if (is_separator(ctx.editors.pal.top, i))
            put_row(FIRST_ROW + i, CH_HH_RIGHT, CH_HH_CROSS, CH_HH, CH_HH_LEFT);
        else
            draw_term_line(ctx, FIRST_ROW + i, term_on_line(ctx.editors.pal.top, i));
    }
}

void draw_screen(Context& ctx) {
    draw_editor_frame(ctx, 58, 2, 78, 23, "PAL Editor", editor_help_lines);
    const uint8_t frame = attr_of(colors.editor_frame), data = attr_of(colors.editor_data);
    for (int r = 2; r <= 23; ++r) {
        scr_goto(1, r);
        for (int c = 1; c <= 57; ++c) scr_putc_attr(' ', data);
    }
    draw_frame(1, 2, 57, 23, frame);
    scr_goto(7, 2);
    scr_putc_attr(CH_T_DOWN, frame);
    scr_goto(7, 23);
    scr_putc_attr(CH_T_UP, frame);
    put_row(5, CH_T_RIGHT, CH_CROSS, CH_H, CH_T_LEFT);
    scr_goto(3, 3);
    scr_puts_attr("Pins", frame);
    scr_putc_attr(CH_V, frame);
    scr_puts_attr(pal_pin_numbers(ctx), frame);
    scr_goto(5, 4);
    scr_puts_attr("NO", frame);
    scr_putc_attr(CH_V, frame);
    scr_puts_attr(PAL_FIXED_INPUTS, frame);
    scr_puts_attr(pal_input_names(ctx), frame);
    redraw(ctx);
}

// Each gives whether the term lines must be drawn again.
bool move_up(Context& ctx) {
    PalView& v = ctx.editors.pal;
    if (v.line > 0) {
        --v.line;
        if (is_separator(v.top, v.line) && v.line > 0) --v.line;
        return false;
    }
    if (v.top == 0) return false;
    --v.top;
    if (v.top % 8 == 1) {
        --v.top;
        ++v.line;
    }
    return true;
}

bool move_down(Context& ctx) {
    PalView& v = ctx.editors.pal;
    if (v.line < LINES - 1) {
        ++v.line;
        if (is_separator(v.top, v.line)) ++v.line;
        return false;
    }
    if (v.top >= LAST_TOP) return false;
    ++v.top;
    if (v.top % 8 == 1) ++v.top;
    if (v.top % 8 == 0) --v.line;
    return true;
}

bool move_right(Context& ctx) {
    if (++ctx.editors.pal.column < PAL_COLUMNS) return false;
    ctx.editors.pal.column = 0;
    return move_down(ctx);
}

bool move_left(Context& ctx) {
    if (--ctx.editors.pal.column >= 0) return false;
    ctx.editors.pal.column = PAL_COLUMNS - 1;
    return move_up(ctx);
}

void page_up(Context& ctx) {
    PalView& v = ctx.editors.pal;
    v.top -= 16;
    if (v.top >= 0 && v.top % 8 == 1) ++v.top;
    if (v.top < 0) v.top = 0;
    if (is_separator(v.top, v.line) && v.line > 0) --v.line;
}

void page_down(Context& ctx) {
    PalView& v = ctx.editors.pal;
    v.top += 16;
    if (v.top % 8 == 1) --v.top;
    if (v.top > LAST_TOP) v.top = LAST_TOP;
    if (is_separator(v.top, v.line) && v.line < LINES - 1) ++v.line;
}

void copy_term(Context& ctx, int to, int from) {
    for (int c = 0; c < PAL_COLUMNS; ++c)
        pal_cell(ctx.design.fuse_map, to, c) = pal_cell(ctx.design.fuse_map, from, c);
}

void clear_term(Context& ctx, int t) {
    for (int c = 0; c < PAL_COLUMNS; ++c) pal_cell(ctx.design.fuse_map, t, c) = 0;
}

void swap_terms(Context& ctx, int a, int b) {
    for (int c = 0; c < PAL_COLUMNS; ++c) {
        uint8_t x = pal_cell(ctx.design.fuse_map, a, c);
        pal_cell(ctx.design.fuse_map, a, c) = pal_cell(ctx.design.fuse_map, b, c);
        pal_cell(ctx.design.fuse_map, b, c) = x;
    }
}

int cell_code(int key) {
    switch (key) {
    case '.': return 0;
    case 'L': return 1;
    case 'H': return 2;
    case '-': return 3;
    default: return -1;
    }
}

// A view from an older run or a test might not be one the keys can reach.
void clamp_view(Context& ctx) {
    PalView& v = ctx.editors.pal;
    if (v.top < 0 || v.top > LAST_TOP || v.top % 8 == 1) v.top = 0;
    if (v.line < 0 || v.line >= LINES || is_separator(v.top, v.line)) v.line = 0;
    if (v.column < 0 || v.column >= PAL_COLUMNS) v.column = 0;
}

// Cursor and page moves; true when the terms are to be drawn again.
bool move_key(Context& ctx, int key) {
    PalView& v = ctx.editors.pal;
    bool again = false;
    switch (key) {
    case KEY_UP: again = move_up(ctx); break;
    case KEY_DOWN: again = move_down(ctx); break;
    case KEY_RIGHT: again = move_right(ctx); break;
    case KEY_LEFT: again = move_left(ctx); break;
    case KEY_HOME: v.column = 0; break;
    case KEY_END: v.column = PAL_COLUMNS - 1; break;
    case KEY_ENTER: v.column = v.column != 0 ? 0 : PAL_COLUMNS - 1; break;
    case KEY_PGUP:
        page_up(ctx);
        again = true;
        break;
    case KEY_PGDN:
        page_down(ctx);
        again = true;
        break;
    case KEY_CTRL_PGUP:
        v.line = 0;
        again = v.top != 0;
        v.top = 0;
        break;
    case KEY_CTRL_PGDN:
        v.line = LINES - 1;
        again = v.top != LAST_TOP;
        v.top = LAST_TOP;
        break;
    default: break;
    }
    return again;
}

// F4-F10 on term t and the whole map; true when the terms are to be drawn again.
bool term_key(Context& ctx, int key, int t) {
    switch (key) {
    case KEY_F4:
        for (int i = PAL_TERMS - 2; i >= t; --i) copy_term(ctx, i + 1, i);
        clear_term(ctx, t);
        return true;
    case KEY_F5:
        for (int i = t; i < PAL_TERMS - 1; ++i) copy_term(ctx, i, i + 1);
        clear_term(ctx, PAL_TERMS - 1);
        return true;
    case KEY_F6:
        if (t == 0) return false;
        swap_terms(ctx, t, t - 1);
        move_up(ctx);
        return true;
    case KEY_F7:
        if (t == PAL_TERMS - 1) return false;
        swap_terms(ctx, t, t + 1);
        move_down(ctx);
        return true;
    case KEY_F8:
        ctx.editors.pal_lines[0] = pal_word_get(ctx.design.fuse_map, t);
        ctx.editors.pal_lines[1] = pal_word_get(ctx.design.fuse_map, t + 256);
        return false;
    case KEY_F9:
        pal_word_set(ctx.design.fuse_map, t, ctx.editors.pal_lines[0]);
        pal_word_set(ctx.design.fuse_map, t + 256, ctx.editors.pal_lines[1]);
        return true;
    case KEY_F10: pal_clear_table(ctx.design.fuse_map); return true;
    default: return false;
    }
}

void cursor(const Context& ctx, int* column, int* row) {
    *column = 10 + 3 * ctx.editors.pal.column;
    *row = FIRST_ROW + ctx.editors.pal.line;
}

bool set_cell(Context& ctx, int key) {
    const int code = cell_code(key);
    if (code < 0) return false;
    const PalView& v = ctx.editors.pal;
    pal_cell(ctx.design.fuse_map, term_on_line(v.top, v.line), v.column) =
        static_cast<uint8_t>(code);
    scr_goto(10 + 3 * v.column, FIRST_ROW + v.line);
    scr_putc_attr(PAL_CELL_CHARS[code], attr_of(colors.editor_data));
    return true;
}

bool other_key(Context& ctx, int key) {
    const int t = term_on_line(ctx.editors.pal.top, ctx.editors.pal.line);
    return move_key(ctx, key) || term_key(ctx, key, t);
}

constexpr MapEditorView PAL_VIEW = {cursor, set_cell, move_right, other_key, redraw};

} // namespace

void pal_editor(Context& ctx) { pal_editor(ctx, nullptr); }

void pal_editor(Context& ctx, LogicTextPrinter print) {
    clamp_view(ctx);
    draw_screen(ctx);
    map_editor_loop(ctx, PAL_VIEW, print);
}
