// The PLM Editor: the FPLA program table, 48 terms with their AND and OR
// rows, and the polarity row above them.
#include <initializer_list>

#include "editor/editor_frame.h"
#include "editor/logic_editors.h"
#include "editor/map_editor_loop.h"
#include "logic/frame_chars.h"
#include "logic/fuse_map.h"
#include "logic/logic.h"
#include "logic/logic_views.h"
#include "ui/console.h"
#include "ui/popup.h"

namespace {

// The 17 term lines fill screen rows 6 to 22, just above the bottom frame on row 23.
constexpr int LINES = 17;
constexpr int FIRST_ROW = 6;
constexpr int POLARITY_ROW = 3;
// With 48 terms this is 31, where the window shows terms 31 to 47. A larger top would make
// draw_terms read past the last term.
constexpr int LAST_TOP = FPLA_TERMS - LINES;
constexpr int LAST_AND = 30; // cursor offsets: 0-30 AND cells, 34-48 OR or polarity
constexpr int FIRST_OR = 34;
constexpr int LAST_OR = 48;

uint8_t attr_of(uint16_t v) { return static_cast<uint8_t>(v); }

// Cell characters take the colour the cell already has.
void put_keep(int column, int row, char ch) {
    // Only the character changes, so draw_screen has to fill the area with the data colour before
    // any cell is drawn.
    console_cell(column, row).ch = static_cast<uint8_t>(ch);
}

bool on_polarity(const Context& ctx) { return ctx.editors.plm.line == PLM_POLARITY_LINE; }

// Separate from draw_terms because scrolling never moves this row; it is drawn with the screen and
// after F10, while a single edit is drawn by set_cell.
void draw_polarity(Context& ctx) {
    for (int k = 0; k < FPLA_OUTPUTS; ++k) {
        put_keep(40 + 2 * k, POLARITY_ROW,
                 fpla_link(fpla_polarity_cell(ctx.design.fuse_map, k)) ? 'H' : 'L');
        put_keep(41 + 2 * k, POLARITY_ROW, ' ');
    }
}

// Redraws the whole window from the map, so anything that changes top or moves terms only has to
// ask for this call. Line i shows term top + i.
void draw_terms(Context& ctx) {
    const uint8_t frame = attr_of(colors.editor_frame);
    for (int i = 0; i < LINES; ++i) {
        const int row = FIRST_ROW + i, t = ctx.editors.plm.top + i;
        scr_goto(2, row);
        scr_printf_attr(frame, "%02d", t);
        scr_putc_attr(CH_V, frame);
        for (int j = 0; j < FPLA_INPUTS; ++j) {
            put_keep(5 + 2 * j, row, ' ');
            // The mask keeps the index within 0 to 3, the four codes edit_target can store.
            put_keep(6 + 2 * j, row, FPLA_AND_CHARS[fpla_and_cell(ctx.design.fuse_map, t, j) & 3]);
        }
        scr_goto(37, row);
        scr_putc_attr(' ', frame);
        scr_putc_attr(CH_V, frame);
        scr_putc_attr(' ', frame);
        for (int k = 0; k < FPLA_OUTPUTS; ++k) {
            put_keep(40 + 2 * k, row,
                     fpla_link(fpla_or_cell(ctx.design.fuse_map, t, k)) ? 'A' : '.');
            put_keep(41 + 2 * k, row, ' ');
        }
    }
}

// Paints the fixed parts first and the cells last: the blank fill gives each cell its colour, and
// the frame pieces overwrite that fill.
void draw_screen(Context& ctx) {
    draw_editor_frame(ctx, 57, 2, 78, 23, "PLM Editor", editor_help_lines);
    const uint8_t frame = attr_of(colors.editor_frame), data = attr_of(colors.editor_data);
    for (int r = 2; r <= 23; ++r) {
        scr_goto(1, r);
        for (int c = 1; c <= 56; ++c) scr_putc_attr(' ', data);
    }
    draw_frame(1, 2, 56, 23, frame);
    auto put = [frame](int column, int row, uint8_t ch) {
        scr_goto(column, row);
        scr_putc_attr(ch, frame);
    };
    for (int column : {4, 38}) {
        put(column, 2, CH_T_DOWN);
        put(column, 23, CH_T_UP);
    }
    put(1, 5, CH_T_RIGHT);
    for (int c = 2; c <= 55; ++c) put(c, 5, c == 4 || c == 38 ? CH_CROSS : CH_H);
    put(56, 5, CH_T_LEFT);
    put(4, 3, CH_V);
    // Tens digits for inputs 15 to 10, standing above the units that the next row prints. The
    // labels count down, so cell 0 is under 15.
    for (int i = 0; i < 6; ++i) scr_puts_attr(" 1", frame);
    put(38, 3, CH_V);
    scr_goto(2, 4);
    scr_puts_attr("NO", frame);
    scr_putc_attr(CH_V, frame);
    for (int n = 15; n >= 0; --n) scr_printf_attr(frame, " %01d", n % 10);
    scr_putc_attr(' ', frame);
    scr_putc_attr(CH_V, frame);
    for (int n = 7; n >= 0; --n) scr_printf_attr(frame, " %01d", n);
    draw_polarity(ctx);
    draw_terms(ctx);
}

// Each gives whether the term lines must be drawn again.
bool move_up(Context& ctx) {
    PlmView& v = ctx.editors.plm;
    if (v.line > 0) {
        --v.line;
        return false;
    }
    if (v.top > 0) {
        --v.top;
        return true;
    }
    // Only the OR columns lead up to the polarity row, because the AND columns have no polarity
    // cell above them. This needs top to be 0 already.
    if (v.offset > 32 && v.line == 0) v.line = PLM_POLARITY_LINE;
    return false;
}

bool move_down(Context& ctx) {
    PlmView& v = ctx.editors.plm;
    if (on_polarity(ctx)) {
        // Leaving the polarity row enters the first visible line without scrolling, even when a
        // page key has moved top away from 0.
        v.line = 0;
        return false;
    }
    if (v.line < LINES - 1) {
        ++v.line;
        return false;
    }
    if (v.top >= LAST_TOP) return false;
    ++v.top;
    return true;
}

// Cells are two columns apart. From 30 the step gives 32, the separator, and is moved on to 34;
// from 48 it gives 50 and wraps to offset 0 of the next line, or within the polarity row back to
// 34.
bool move_right(Context& ctx) {
    PlmView& v = ctx.editors.plm;
    v.offset += 2;
    if (v.offset == 32) v.offset = FIRST_OR;
    if (v.offset <= LAST_OR) return false;
    if (on_polarity(ctx)) {
        v.offset = FIRST_OR;
        return false;
    }
    v.offset = 0;
    return move_down(ctx);
}

// Mirror of move_right: 34 steps to 32 and lands on 30, and 0 steps to -2 and lands on 48 of the
// line above.
bool move_left(Context& ctx) {
    PlmView& v = ctx.editors.plm;
    v.offset -= 2;
    if (on_polarity(ctx)) {
        if (v.offset < FIRST_OR) v.offset = LAST_OR;
        return false;
    }
    if (v.offset == 32) v.offset = LAST_AND;
    if (v.offset >= 0) return false;
    v.offset = LAST_OR;
    return v.line > 0 ? move_up(ctx) : false;
}

void copy_term(Context& ctx, int to, int from) {
    for (int j = 0; j < FPLA_INPUTS; ++j)
        fpla_and_cell(ctx.design.fuse_map, to, j) = fpla_and_cell(ctx.design.fuse_map, from, j);
    for (int k = 0; k < FPLA_OUTPUTS; ++k)
        fpla_or_cell(ctx.design.fuse_map, to, k) = fpla_or_cell(ctx.design.fuse_map, from, k);
}

// A blank term has '.' in its AND cells and 'A' in its OR cells, so zeroing the whole term would
// not give the same result.
void blank_term(Context& ctx, int t) {
    for (int j = 0; j < FPLA_INPUTS; ++j) fpla_and_cell(ctx.design.fuse_map, t, j) = 0;
    for (int k = 0; k < FPLA_OUTPUTS; ++k) fpla_or_cell(ctx.design.fuse_map, t, k) = 1;
}

void swap_terms(Context& ctx, int a, int b) {
    for (int j = 0; j < FPLA_INPUTS; ++j) {
        uint8_t x = fpla_and_cell(ctx.design.fuse_map, a, j);
        fpla_and_cell(ctx.design.fuse_map, a, j) = fpla_and_cell(ctx.design.fuse_map, b, j);
        fpla_and_cell(ctx.design.fuse_map, b, j) = x;
    }
    for (int k = 0; k < FPLA_OUTPUTS; ++k) {
        uint8_t x = fpla_or_cell(ctx.design.fuse_map, a, k);
        fpla_or_cell(ctx.design.fuse_map, a, k) = fpla_or_cell(ctx.design.fuse_map, b, k);
        fpla_or_cell(ctx.design.fuse_map, b, k) = x;
    }
}

// The cell a key sets under the cursor, or null when the key does not apply there.
uint8_t* edit_target(Context& ctx, int key, uint8_t& value) {
    const PlmView& v = ctx.editors.plm;
    if (on_polarity(ctx)) {
        if (key != 'H' && key != 'L') return nullptr;
        value = key == 'H' ? 1 : 0;
        // Offsets 34 to 48 give outputs 0 to 7, for example (38 - 34) / 2 = 2. An offset below 34
        // would index before the row, which clamp_view and the move functions prevent.
        return &fpla_polarity_cell(ctx.design.fuse_map, (v.offset - FIRST_OR) / 2);
    }
    const int t = v.top + v.line;
    if (v.offset <= LAST_AND) {
        switch (key) {
        case '.': value = 0; break;
        case 'L': value = 1; break;
        case 'H': value = 2; break;
        case '-': value = 3; break;
        default: return nullptr;
        }
        return &fpla_and_cell(ctx.design.fuse_map, t, v.offset / 2);
    }
    if (key != '.' && key != 'A') return nullptr;
    value = key == 'A' ? 1 : 0;
    return &fpla_or_cell(ctx.design.fuse_map, t, (v.offset - FIRST_OR) / 2);
}

// A view from an older run or a test might not be one the keys can reach.
void clamp_view(Context& ctx) {
    PlmView& v = ctx.editors.plm;
    if (v.top < 0 || v.top > LAST_TOP) v.top = 0;
    if (v.line != PLM_POLARITY_LINE && (v.line < 0 || v.line >= LINES)) v.line = 0;
    // Odd offsets and 32 fall between cells. This test comes before the polarity one, so a bad
    // offset reset to 0 on the polarity row is then raised to 34.
    if (v.offset < 0 || v.offset > LAST_OR || v.offset % 2 || v.offset == 32) v.offset = 0;
    if (on_polarity(ctx) && v.offset < FIRST_OR) v.offset = FIRST_OR;
}

// Cursor and page moves; true when the terms are to be drawn again.
bool move_key(Context& ctx, int key) {
    PlmView& v = ctx.editors.plm;
    const bool term_line = !on_polarity(ctx);
    bool again = false;
    switch (key) {
    case KEY_UP: again = move_up(ctx); break;
    case KEY_DOWN: again = move_down(ctx); break;
    case KEY_RIGHT: again = move_right(ctx); break;
    case KEY_LEFT: again = move_left(ctx); break;
    case KEY_HOME:
        if (term_line) v.offset = 0;
        break;
    case KEY_END:
        if (term_line) v.offset = LAST_AND;
        break;
    // Toggles between the two ends of a term line. On the polarity row the offset is never 0, so
    // Enter goes to its first cell.
    case KEY_ENTER: v.offset = v.offset == 0 ? LAST_OR : term_line ? 0 : FIRST_OR; break;
    case KEY_PGUP:
        // Page keys move the window and leave line as it is, so the cursor stays on its screen
        // row, the polarity row included.
        v.top = v.top > 17 ? v.top - 17 : 0;
        again = true;
        break;
    case KEY_PGDN:
        v.top += 17;
        // Pulls the window back so that it stays full: from top 17 the step gives 34, 34 + 17 = 51
        // exceeds 48, and top becomes 31.
        if (v.top + 17 > FPLA_TERMS) v.top = LAST_TOP;
        again = true;
        break;
    case KEY_CTRL_PGUP:
        if (!term_line) break;
        v.line = 0;
        again = v.top != 0;
        v.top = 0;
        break;
    case KEY_CTRL_PGDN:
        if (!term_line) break;
        v.line = LINES - 1;
        again = v.top != LAST_TOP;
        v.top = LAST_TOP;
        break;
    default: break;
    }
    return again;
}

// F4-F10 on whole terms and the whole map; true when the terms are to be
// drawn again.
bool term_key(Context& ctx, int key) {
    PlmView& v = ctx.editors.plm;
    // Meaningless on the polarity row, so each case that uses t tests term_line first.
    const int t = v.top + v.line;
    const bool term_line = !on_polarity(ctx);
    switch (key) {
    case KEY_F4:
        if (!term_line) return false;
        // Opens a gap at t by copying from the bottom up, so no term is overwritten before it has
        // been copied. The last term is lost.
        for (int i = FPLA_TERMS - 2; i >= t; --i) copy_term(ctx, i + 1, i);
        blank_term(ctx, t);
        return true;
    case KEY_F5:
        if (!term_line) return false;
        // Closes the gap from t downwards, the opposite order to F4 for the same reason, and
        // blanks the last term, which would otherwise appear twice.
        for (int i = t; i < FPLA_TERMS - 1; ++i) copy_term(ctx, i, i + 1);
        blank_term(ctx, FPLA_TERMS - 1);
        return true;
    case KEY_F6:
        if (!term_line || t == 0) return false;
        swap_terms(ctx, t, t - 1);
        if (v.line == 0)
            --v.top;
        else
            --v.line;
        return true;
    case KEY_F7:
        if (!term_line || t == FPLA_TERMS - 1) return false;
        // On the last line, t below 47 means top is below 31, so scrolling by one stays within
        // LAST_TOP.
        swap_terms(ctx, t, t + 1);
        if (v.line == LINES - 1)
            ++v.top;
        else
            ++v.line;
        return true;
    case KEY_F8:
        if (!term_line) return false;
        // Copies the term as three map words, 256 apart, into the editor state, where F9 finds
        // them for any other term. The map is unchanged, so nothing is redrawn.
        for (int i = 0; i < 3; ++i)
            ctx.editors.plm_lines[i] = fpla_word_get(ctx.design.fuse_map, 256 * i + t);
        return false;
    case KEY_F9:
        if (!term_line) return false;
        for (int i = 0; i < 3; ++i)
            fpla_word_set(ctx.design.fuse_map, 256 * i + t, ctx.editors.plm_lines[i]);
        return true;
    case KEY_F10:
        fpla_blank(ctx.design.fuse_map);
        // The redraw asked for by returning true covers the term lines only, so the polarity row
        // is drawn here.
        draw_polarity(ctx);
        return true;
    default: return false;
    }
}

// Offset 0 is screen column 6 and offset 34 is column 40, the positions draw_terms and
// draw_polarity use; the three must change together.
void cursor(const Context& ctx, int* column, int* row) {
    *column = ctx.editors.plm.offset + 6;
    *row = on_polarity(ctx) ? POLARITY_ROW : FIRST_ROW + ctx.editors.plm.line;
}

// The accepted key is also the character the cell shows, so it is written at the cursor without
// redrawing the terms. A key that does not fit the cell leaves the map untouched.
bool set_cell(Context& ctx, int key) {
    uint8_t value = 0;
    uint8_t* cell = edit_target(ctx, key, value);
    if (!cell) return false;
    *cell = value;
    int column = 0, row = 0;
    cursor(ctx, &column, &row);
    put_keep(column, row, static_cast<char>(key));
    return true;
}

// A key for which move_key returns false also reaches term_key. This does no harm because the two
// handle different keys.
bool other_key(Context& ctx, int key) { return move_key(ctx, key) || term_key(ctx, key); }

constexpr MapEditorView PLM_VIEW = {cursor, set_cell, move_right, other_key, draw_terms};

} // namespace

void plm_editor(Context& ctx) { plm_editor(ctx, nullptr); }

void plm_editor(Context& ctx, LogicTextPrinter print) {
    // Must come before drawing, since draw_terms takes its term numbers from top unchecked.
    clamp_view(ctx);
    draw_screen(ctx);
    map_editor_loop(ctx, PLM_VIEW, print);
}
