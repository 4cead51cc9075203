// Where each editor stands, kept from one use of it to the next: the byte
// editor, the PAL and PLM editors (view and line store) and the PLD editor.
// They belong to the run, so a fresh Context starts every editor afresh.
#pragma once

#include <cstdint>

// Kept from one editor run to the next and across type changes.
struct EditorState {
    int32_t top_address = 0; // image address of the first line shown, a multiple of 16
    int cursor_row = 0;
    int cursor_column = 0; // character column within a line's value field
    int32_t block_begin = 0, block_end = 0;
    uint8_t block_flags = 0;
    uint8_t block_colour = 0;
    int data_lines = 16; // fixed at each entry
    int first_data_row = 3;
    bool redraw_pending = false; // all lines are drawn again before the next key
    // One failed window move per redraw is enough: the other lines show blanks
    // instead of asking again for every line.
    bool window_failed = false;
};

struct PalView {
    int top = 0;    // first term shown, never 1 mod 8
    int line = 0;   // cursor line 0-16
    int column = 0; // cursor column 0-15
};

struct PlmView {
    int top = 0;    // first term shown, 0-31
    int line = 0;   // 0-16, or PLM_POLARITY_LINE
    int offset = 0; // 0-30 AND cells, 34-48 OR or polarity cells, in steps of 2
};
constexpr int PLM_POLARITY_LINE = -3;

// The PLD editor's place; pld_params resets it.
struct PldEditorState {
    int macrocell = 0;
    int first_input = 0; // input shown on the top row
    int column = 0;      // 2 x term
    int row = 0;         // input row 0-17
    int resources_row = 0;
    bool on_resources = false;
    bool inputs_page = false;
    int page_column = 0; // inputs page resources: 2 x bit
    int page_row = 0;
};

struct EditorViews {
    EditorState bytes;
    PalView pal;
    uint16_t pal_lines[2] = {}; // the PAL line store: upper, lower plane word
    PlmView plm;
    uint16_t plm_lines[3] = {}; // the PLM line store: upper AND, lower AND, OR byte
    PldEditorState pld;
};
