// The PLD editor: one macrocell at a time, its product terms as columns, the
// device inputs as rows, its configuration bits under "Resources".
//
// Open points of the resources page, decided here:
// - resources row Q shows and edits option bit n - 1 - Q, as the rows are
//   listed from the top;
// - Right and Left on the 5ac312 inputs page wrap on the same row;
// - pld_params (type change, JEDEC load and save) puts the view back to its
//   start, so a new image never opens on a macrocell of the previous one.
// Rows that do not exist are never edited: Down reaches the Turbo rows only
// on a type that has Turbo bits, and "0"/"1" act only on option and Turbo
// rows that exist (fuse number `count` would fold into the last block).
#include <cstdio>

#include "devices/devices.h"
#include "editor/editor_frame.h"
#include "editor/equations_page.h"
#include "editor/logic_editors.h"
#include "logic/logic.h"
#include "logic/pld_map.h"
#include "logic/pld_view.h"
#include "state/state.h"
#include "ui/console.h"
#include "ui/popup.h"

// clang-format off
const char* const pld_help_lines[] = {
    "     Control:",
    " ",
    "PgUp,PgDn,Home,End",
    "Ctrl/PgUp,Ctrl/PgDn",
    " ",
    "TAB - McrSel/Serv",
    " ",
    "F7  - Fill to end",
    "F9  - Clear McrSel",
    "F10 - Clear table",
    " ",
    "Esc - Exit editor",
    " ",
    "F2  - Equations",
    "",
};
// clang-format on

namespace {

constexpr uint8_t AREA_ATTR = 0x1E; // yellow on blue
constexpr uint8_t BOX_ATTR = 0x1B;  // light cyan on blue
constexpr int TOP = 2, BOTTOM = 23;
constexpr int GRID_COLUMN = 16; // screen column of term 0
constexpr int FIRST_ROW = 5;    // screen row of the top input
constexpr int LAST_ROW = PLD_INPUT_ROWS - 1;
constexpr int PAGE_BITS_COLUMN = 45; // inputs page: the Letch/Reg and Asyn/Sync bits

// One use of the editor: the run whose map it edits and the view it keeps there.
class PldEditor {
public:
    explicit PldEditor(Context& ctx) : ctx(ctx), v(ctx.editors.pld) {}

    void run(LogicTextPrinter print) {
        if (v.inputs_page) {
            v.inputs_page = false;
            v.macrocell = 0;
        }
        keep_view_inside();
        draw_editor_frame(ctx, info().box_right + 1, TOP, 78, BOTTOM, "PLD Editor", pld_help_lines);
        // Wide types leave no room for the help panel; the one key that opens
        // another page stands beside the title instead.
        if (info().box_right + 1 >= 78) {
            scr_goto(62, 1);
            scr_put_hint("F2 - Equations", static_cast<uint8_t>(colors.panel_key),
                         static_cast<uint8_t>(colors.screen));
        }
        draw_page();
        for (;;) {
            draw_values();
            place_cursor();
            const int key = read_key();
            if (key == KEY_ESC) return;
            if (key == KEY_F2) {
                equations_page(ctx, print);
            } else if (key == KEY_TAB) {
                v.on_resources = !v.on_resources;
            } else if (!macrocell_key(key)) {
                if (!v.on_resources)
                    grid_key(key);
                else if (v.inputs_page)
                    page_resources_key(key);
                else
                    resources_key(key);
            }
            if (v.column > last_column()) v.column = last_column();
        }
    }

private:
    Context& ctx;
    PldEditorState& v;

    const PldTypeInfo& info() { return pld_info(ctx); }
    bool is_22v10() { return ctx.app.current_type == TYPE_85C22V10; }
    bool has_inputs_page() { return ctx.app.current_type == TYPE_5AC312; }
    int last_macrocell() { return info().macrocells - 1; }

    int terms() { return pld_terms_of(ctx, v.macrocell); }
    int last_column() { return 2 * (terms() - 1); }
    // Column of the resources: X + 21 for the names, X + 34 for the values.
    int x_offset() { return v.inputs_page ? 14 : 2 * (info().terms - 1); }

    void put(int column, int row, const char* text) {
        scr_goto(column, row);
        scr_puts_attr(text, AREA_ATTR);
    }
    void put_char(int column, int row, int ch) {
        scr_goto(column, row);
        scr_putc_attr(ch, AREA_ATTR);
    }

    bool option_row(int q) { return q >= 0 && q < info().option_bits; }
    bool turbo_row(int q) { return q >= PLD_TURBO_ROW && q < PLD_TURBO_ROW + info().turbo_bits; }
    int option_of_row(int q) { return info().option_bits - 1 - q; }

    int resource_value(int q) {
        if (option_row(q)) return pld_option_get(ctx, v.macrocell, option_of_row(q));
        return pld_fuse_get(ctx, pld_turbo_fuse(ctx, q - PLD_TURBO_ROW)) ? 1 : 0;
    }

    // ---- screen ----------------------------------------------------------------

    void draw_area() {
        const int right = info().box_right;
        for (int r = TOP; r <= BOTTOM; ++r)
            for (int c = 1; c <= right; ++c) put_char(c, r, ' ');
        draw_frame(1, TOP, right, BOTTOM, BOX_ATTR);
    }

    void draw_labels() {
        const int x = x_offset();
        if (v.inputs_page) {
            put(21, 3, "Inputs");
            put(43, 3, "Resources");
            for (int k = 0; k < PLD_INPUT_TERMS; ++k) {
                char digit[3] = {static_cast<char>('0' + k), ' ', 0};
                put(GRID_COLUMN + 2 * k, 4, digit);
                put(PAGE_BITS_COLUMN + 2 * k, 4, digit);
            }
            put(35, 5, "Letch/Reg");
            put(35, 6, "Asyn/Sync");
            return;
        }
        put(21, 3, "MacroCell");
        put(x + 24, 3, "Resources");
        for (int r = 0; r < info().option_bits; ++r)
            put(x + 21, FIRST_ROW + r, info().option_names[r]);
        if (info().turbo_bits >= 1) put(x + 21, FIRST_ROW + PLD_TURBO_ROW, "Turbo1");
        if (info().turbo_bits >= 2) put(x + 21, FIRST_ROW + PLD_TURBO_ROW + 1, "Turbo2");
    }

    // The term labels; the 85c22v10 shows only those of the current macrocell.
    void draw_term_labels() {
        if (v.inputs_page) return;
        const int shown = terms();
        for (int t = 0; t < info().terms; ++t) {
            put_char(GRID_COLUMN + 2 * t, 4, t < shown ? info().term_labels[t] : ' ');
            put_char(GRID_COLUMN + 2 * t + 1, 4, ' ');
        }
    }

    void draw_values() {
        const int x = x_offset();
        const int shown = terms();
        if (v.inputs_page) {
            for (int row = 0; row < 2; ++row)
                for (int k = 0; k < PLD_INPUT_TERMS; ++k)
                    put_char(PAGE_BITS_COLUMN + 2 * k, FIRST_ROW + row,
                             pld_fuse_get(ctx, pld_page_bit_fuse(ctx, row, k)) ? '1' : '0');
        } else {
            char number[12];
            std::snprintf(number, sizeof number, "%-2d", v.macrocell + 1);
            put(31, 3, number);
            draw_term_labels();
            for (int q = 0; q < info().option_bits; ++q)
                put_char(x + 34, FIRST_ROW + q, resource_value(q) ? '1' : '0');
            for (int k = 0; k < info().turbo_bits; ++k)
                put_char(x + 34, FIRST_ROW + PLD_TURBO_ROW + k,
                         resource_value(PLD_TURBO_ROW + k) ? '1' : '0');
        }
        for (int r = 0; r < PLD_INPUT_ROWS; ++r) {
            const int i = v.first_input + r, row = FIRST_ROW + r;
            if (i >= info().inputs) break;
            char text[24];
            std::snprintf(text, sizeof text, "%s (pin %d) ", pld_input_kind(ctx, i),
                          pld_input_pin(ctx, i));
            put(2, row, text);
            scr_goto(GRID_COLUMN - 1, row);
            for (int t = 0; t < shown; ++t) {
                scr_putc_attr(' ', AREA_ATTR);
                scr_putc_attr(
                    PLD_CELL_CHARS[pld_cell_get(ctx, pld_term_row(ctx, v.macrocell, t), i)],
                    AREA_ATTR);
            }
            // A wider macrocell shown before leaves its cells here otherwise.
            if (!v.inputs_page)
                for (int t = shown; t < info().terms; ++t) {
                    scr_putc_attr(' ', AREA_ATTR);
                    scr_putc_attr(' ', AREA_ATTR);
                }
        }
    }

    void draw_page() {
        draw_area();
        draw_labels();
    }

    void place_cursor() {
        int column = GRID_COLUMN + v.column, row = FIRST_ROW + v.row;
        if (v.on_resources && v.inputs_page) {
            column = PAGE_BITS_COLUMN + v.page_column;
            row = FIRST_ROW + v.page_row;
        } else if (v.on_resources) {
            column = x_offset() + 34;
            row = FIRST_ROW + v.resources_row;
        }
        console_set_window(1, 1, SCREEN_COLS, SCREEN_ROWS);
        console_goto(column + 1, row + 1);
    }

    // ---- the inputs page -------------------------------------------------------

    void open_inputs_page() {
        v.inputs_page = true;
        v.macrocell = info().macrocells; // one past the last
        draw_page();
    }

    void close_inputs_page() {
        v.inputs_page = false;
        v.macrocell = last_macrocell();
        draw_page();
    }

    // ---- keys ------------------------------------------------------------------

    void move_down() {
        if (v.row < LAST_ROW)
            ++v.row;
        else if (v.first_input + PLD_INPUT_ROWS < info().inputs)
            ++v.first_input;
    }

    void move_up() {
        if (v.row > 0)
            --v.row;
        else if (v.first_input > 0)
            --v.first_input;
    }

    void move_right() {
        v.column += 2;
        if (v.column > last_column()) {
            v.column = 0;
            move_down();
        }
    }

    void move_left() {
        v.column -= 2;
        if (v.column < 0) {
            v.column = last_column();
            move_up();
        }
    }

    void clear_macrocell() {
        const int m = v.macrocell;
        // Terms R and P of the 85c22v10 belong to every macrocell.
        const int first = is_22v10() ? 2 : 0;
        for (int t = first; t < terms(); ++t)
            for (int i = 0; i < info().inputs; ++i)
                pld_cell_set(ctx, pld_term_row(ctx, m, t), i, 0);
        if (!v.inputs_page)
            for (int b = 0; b < info().option_bits; ++b) pld_option_set(ctx, m, b, 0);
    }

    // The keys that change the macrocell or the whole table, in both focuses;
    // false for any other key.
    bool macrocell_key(int key) {
        switch (key) {
        case KEY_PGUP:
            if (v.macrocell == 0) break;
            if (v.inputs_page)
                close_inputs_page();
            else
                --v.macrocell;
            break;
        case KEY_PGDN:
            if (v.inputs_page) break;
            if (v.macrocell < last_macrocell())
                ++v.macrocell;
            else if (has_inputs_page())
                open_inputs_page();
            break;
        case KEY_CTRL_PGUP:
            if (!v.inputs_page) v.macrocell = 0;
            break;
        case KEY_CTRL_PGDN:
            if (!v.inputs_page) v.macrocell = last_macrocell();
            break;
        case KEY_F9: clear_macrocell(); break;
        case KEY_F10: pld_fill(ctx, PldPlane::data, 0); break;
        default: return false;
        }
        return true;
    }

    void grid_key(int key) {
        const int t = v.column / 2, i = v.first_input + v.row;
        switch (key) {
        case KEY_ENTER: v.column = v.column != 0 ? 0 : last_column(); break;
        case ' ':
        case KEY_RIGHT: move_right(); break;
        case KEY_LEFT: move_left(); break;
        case KEY_UP: move_up(); break;
        case KEY_DOWN: move_down(); break;
        case KEY_HOME:
            if (v.row != 0)
                v.row = 0;
            else
                v.first_input = 0;
            break;
        case KEY_END:
            if (v.row != LAST_ROW) {
                v.row = LAST_ROW;
            } else {
                v.first_input += PLD_INPUT_ROWS;
                if (v.first_input > info().inputs - PLD_INPUT_ROWS)
                    v.first_input = info().inputs - PLD_INPUT_ROWS;
            }
            break;
        case '.':
        case 'H':
        case 'L':
        case '-': {
            const int code = key == '.' ? 0 : key == 'H' ? 1 : key == 'L' ? 2 : 3;
            pld_cell_set(ctx, pld_term_row(ctx, v.macrocell, t), i, code);
            put_char(GRID_COLUMN + v.column, FIRST_ROW + v.row, key);
            move_right();
            break;
        }
        case KEY_F7: {
            const int g = pld_term_row(ctx, v.macrocell, t), code = pld_cell_get(ctx, g, i);
            for (int j = i; j < info().inputs; ++j) pld_cell_set(ctx, g, j, code);
            break;
        }
        default: break;
        }
    }

    void resources_key(int key) {
        const int n = info().option_bits, turbo = info().turbo_bits;
        int& q = v.resources_row;
        switch (key) {
        case '0':
        case '1':
            if (option_row(q))
                pld_option_set(ctx, v.macrocell, option_of_row(q), key - '0');
            else if (turbo_row(q))
                pld_fuse_set(ctx, key - '0', pld_turbo_fuse(ctx, q - PLD_TURBO_ROW));
            else
                break;
            put_char(x_offset() + 34, FIRST_ROW + q, key);
            [[fallthrough]];
        case KEY_DOWN:
            if (q < n - 1)
                ++q;
            else if (q == n - 1)
                q = turbo ? PLD_TURBO_ROW : 0;
            else if (q < PLD_TURBO_ROW + turbo - 1)
                ++q;
            else
                q = 0;
            break;
        case KEY_UP:
            if (q == 0)
                q = turbo ? PLD_TURBO_ROW + turbo - 1 : n - 1;
            else if (q == PLD_TURBO_ROW)
                q = n - 1;
            else
                --q;
            break;
        default: break;
        }
    }

    void page_resources_key(int key) {
        switch (key) {
        case '0':
        case '1':
            pld_fuse_set(ctx, key - '0', pld_page_bit_fuse(ctx, v.page_row, v.page_column / 2));
            put_char(PAGE_BITS_COLUMN + v.page_column, FIRST_ROW + v.page_row, key);
            [[fallthrough]];
        case KEY_RIGHT: v.page_column = (v.page_column + 2) % (2 * PLD_INPUT_TERMS); break;
        case KEY_LEFT:
            v.page_column = (v.page_column + 2 * PLD_INPUT_TERMS - 2) % (2 * PLD_INPUT_TERMS);
            break;
        case KEY_UP:
        case KEY_DOWN: v.page_row = 1 - v.page_row; break;
        default: break;
        }
    }

    // A view left by another type, or by a wider macrocell, is brought inside.
    void keep_view_inside() {
        if (v.macrocell > last_macrocell()) v.macrocell = last_macrocell();
        if (v.macrocell < 0) v.macrocell = 0;
        if (v.first_input > info().inputs - PLD_INPUT_ROWS)
            v.first_input = info().inputs - PLD_INPUT_ROWS;
        if (v.first_input < 0) v.first_input = 0;
        if (v.column > last_column()) v.column = last_column();
        if (!option_row(v.resources_row) && !turbo_row(v.resources_row)) v.resources_row = 0;
    }
};

} // namespace

void pld_editor(Context& ctx) { pld_editor(ctx, nullptr); }

void pld_editor(Context& ctx, LogicTextPrinter print) { PldEditor(ctx).run(print); }
