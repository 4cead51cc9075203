#include "editor/editor_frame.h"

#include "devices/devices.h"
#include "state/state.h"
#include "ui/popup.h"

// clang-format off
const char* const editor_help_lines[] = {
    "     Control:",
    " ",
    "PgUp,PgDn,Home,End",
    "Ctrl/PgUp - Top",
    "Ctrl/PgDn - Bottom",
    " ",
    "F4 - Ins line",
    "F5 - Del line",
    "F6 - Swap line upp",
    "F7 - Swap line down",
    "F8 - Store line",
    "F9 - Restore line",
    " ",
    "F10 - Clear table",
    " ",
    "Esc - Exit editor",
    " ",
    "F2 - Equations",
    "",
};
// clang-format on

void draw_editor_frame(const Context& ctx, int left, int top, int right, int bottom,
                       const char* title, const char* const* help) {
    const auto attr = [](uint16_t v) { return static_cast<uint8_t>(v); };
    // The blanks wipe what a longer title of the byte editor left behind.
    scr_goto(22, 1);
    scr_putc_attr(' ', attr(colors.screen));
    scr_printf_attr(attr(colors.editor_title), " %s ", title);
    for (int i = 0; i < 20; ++i) scr_putc_attr(' ', attr(colors.screen));
    scr_goto(5, 1);
    scr_printf_attr(attr(colors.type_label), " Type: %s ", current_device(ctx).name);

    if (left >= right) return;
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) {
            scr_goto(c, r);
            scr_putc_attr(' ', attr(colors.panel));
        }
    draw_frame(left, top, right, bottom, attr(colors.panel));
    for (int i = 0; help && help[i] && help[i][0]; ++i) {
        scr_goto(left + 2, top + 2 + i);
        scr_put_hint(help[i], attr(colors.panel_key), attr(colors.panel));
    }
}
