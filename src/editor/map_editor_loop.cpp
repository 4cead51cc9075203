#include "editor/map_editor_loop.h"

#include <string>

#include "editor/equations_page.h"
#include "logic/frame_chars.h"
#include "logic/logic_read_chip.h"
#include "state/state.h"
#include "ui/console.h"
#include "ui/popup.h"

namespace {

// F3: the logic of the chip in the socket, read through test vectors, into
// the map; asked first, since the read drives the chip's pins.
void read_logic(Context& ctx) {
    const std::string refusal = logic_read_refusal(ctx);
    if (!refusal.empty()) return;
    static constexpr char QUESTION[] =
        "Read logic? Pins driven low fight high outputs for one vector [Y/N]";
    if (ctx.app.report().confirm(QUESTION, static_cast<int>(sizeof QUESTION) + 4) != Answer::yes)
        return;
    const LogicRead read = chip_read_logic(ctx);
    if (read.status == ReadStatus::done) {
        ctx.app.report().notice(Notice{"  Ok  ", 8, 7, Look::info});
        return;
    }
    if (read.status == ReadStatus::stopped) return;
    // One line of the screen holds the reason.
    std::string text = " " + read.error.substr(0, 70) + " ";
    ctx.app.report().notice(
        Notice{text.c_str(), static_cast<int>(text.size()) + 2, 7, Look::error});
}

} // namespace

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
        else if (key == KEY_F3) {
            read_logic(ctx);
            again = true;
        } else
            again = view.other_key(ctx, key);
        if (again) view.redraw(ctx);
    }
}
