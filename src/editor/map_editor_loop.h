// The key loop the PAL and PLM editors share: a key that sets the cell under
// the cursor, Esc, F2 and the moves. Each editor hands in its view's parts.
#pragma once

#include "logic/logic.h"

struct Context;

struct MapEditorView {
    // Where the cursor stands on the screen, 0-based.
    void (*cursor)(const Context& ctx, int* column, int* row);
    // Sets and shows the cell under the cursor when the key is one of its
    // codes; false when the key sets no cell.
    bool (*set_cell)(Context& ctx, int key);
    // After a cell was set: true when the terms are to be drawn again.
    bool (*move_right)(Context& ctx);
    // The cursor, page and term keys: true when the terms are to be drawn again.
    bool (*other_key)(Context& ctx, int key);
    void (*redraw)(Context& ctx);
};

// Runs the editor's keys on a screen already drawn, until Esc.
void map_editor_loop(Context& ctx, const MapEditorView& view, LogicTextPrinter print);
