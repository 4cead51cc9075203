#include "editor/map_editor_loop.h"

#include "editor/equations_page.h"
#include "logic/frame_chars.h"
#include "ui/console.h"
#include "ui/popup.h"

void map_editor_loop(Context& ctx, const MapEditorView& view, LogicTextPrinter print) {
    for (;;) {
        int column = 0, row = 0;
        view.cursor(ctx, &column, &row);
        logic_place_cursor(column, row);
        const int key = read_key();
        bool again = false;
        if (view.set_cell(ctx, key))
            again = view.move_right(ctx);
        else if (key == KEY_ESC)
            return;
        else if (key == KEY_F2)
            equations_page(ctx, print);
        else
            again = view.other_key(ctx, key);
        if (again) view.redraw(ctx);
    }
}
