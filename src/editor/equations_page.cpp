#include "editor/equations_page.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "editor/editor_frame.h"
#include "logic/equations.h"
#include "state/file_names.h"
#include "state/state.h"
#include "ui/console.h"
#include "ui/popup.h"

namespace {

constexpr int LEFT = 1, TOP = 2, RIGHT = 78, BOTTOM = 23;
constexpr int TEXT_COLUMN = LEFT + 2, FIRST_ROW = TOP + 1;
constexpr int ROWS = BOTTOM - TOP - 1;
constexpr int WIDTH = RIGHT - LEFT - 3; // a blank margin on either side
constexpr int INDENT = 4;

uint8_t attr_of(uint16_t v) { return static_cast<uint8_t>(v); }

// The heading names the loaded file, as the main screen shows it; a pattern
// left by the chooser names nothing.
std::string source_name(const Context& ctx) {
    if (ctx.app.file_name[0] == 0 || has_wildcards(ctx.app.file_name)) return "";
    return strip_path(ctx.app.file_name);
}

void draw_frame_and_hint(const Context& ctx, bool can_print) {
    draw_editor_frame(ctx, 0, 0, 0, 0, "Equations", nullptr);
    const uint8_t frame = attr_of(colors.editor_frame), data = attr_of(colors.editor_data);
    for (int r = TOP; r <= BOTTOM; ++r) {
        scr_goto(LEFT, r);
        for (int c = LEFT; c <= RIGHT; ++c) scr_putc_attr(' ', data);
    }
    draw_frame(LEFT, TOP, RIGHT, BOTTOM, frame);
    const char* hint = can_print ? " Up,Down,PgUp,PgDn,Home,End   P - Print   Esc - Back "
                                 : " Up,Down,PgUp,PgDn,Home,End   Esc - Back ";
    scr_goto((LEFT + RIGHT + 1 - static_cast<int>(std::strlen(hint))) / 2, BOTTOM);
    scr_puts_attr(hint, frame);
}

void draw_lines(const std::vector<std::string>& lines, int top) {
    const uint8_t frame = attr_of(colors.editor_frame), data = attr_of(colors.editor_data);
    for (int i = 0; i < ROWS; ++i) {
        const size_t n = static_cast<size_t>(top + i);
        std::string text = n < lines.size() ? lines[n] : "";
        text.resize(WIDTH, ' ');
        scr_goto(TEXT_COLUMN, FIRST_ROW + i);
        scr_puts_attr(text.c_str(), data);
    }
    // Where the view stands, on the top rule.
    char where[40];
    const int count = static_cast<int>(lines.size());
    std::snprintf(where, sizeof where, " %d-%d / %d ", top + 1, std::min(top + ROWS, count), count);
    scr_goto(LEFT + 1, TOP);
    for (int c = LEFT + 1; c < RIGHT; ++c) scr_putc_attr(0xC4, frame);
    scr_goto(RIGHT - 1 - static_cast<int>(std::strlen(where)), TOP);
    scr_puts_attr(where, frame);
}

} // namespace

std::vector<std::string> equations_page_lines(const std::string& text, int width) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        std::string lead;
        while (static_cast<int>(lead.size() + line.size()) > width) {
            const size_t room =
                static_cast<size_t>(std::max(1, width - static_cast<int>(lead.size())));
            // A sum reads best broken before one of its "|".
            size_t cut = line.rfind(" |", room - 1);
            if (cut == std::string::npos || cut < room / 2) cut = line.rfind(' ', room);
            // A word longer than the line is cut where the line ends.
            if (cut == std::string::npos || cut == 0) cut = room;
            lines.push_back(lead + line.substr(0, cut));
            line.erase(0, cut);
            while (!line.empty() && line[0] == ' ') line.erase(0, 1);
            // Only where an indent leaves most of the line for the text.
            if (width > 2 * INDENT) lead.assign(INDENT, ' ');
        }
        lines.push_back(lead + line);
    }
    return lines;
}

void equations_page(Context& ctx, LogicTextPrinter print) {
    const Console before = console;
    PopupWindow* screen = save_rect(0, 0, SCREEN_COLS - 1, SCREEN_ROWS - 1);
    console_set_cursor_shape(CURSOR_INVISIBLE);
    const std::string text = logic_equations(ctx, source_name(ctx));
    const std::vector<std::string> lines = equations_page_lines(text, WIDTH);
    const int last_top = std::max(0, static_cast<int>(lines.size()) - ROWS);
    int top = 0;
    draw_frame_and_hint(ctx, print != nullptr);
    for (bool done = false; !done;) {
        draw_lines(lines, top);
        switch (read_key()) {
        case KEY_ESC: done = true; break;
        case KEY_UP: top = std::max(0, top - 1); break;
        case KEY_DOWN: top = std::min(last_top, top + 1); break;
        case KEY_PGUP: top = std::max(0, top - ROWS); break;
        case KEY_PGDN: top = std::min(last_top, top + ROWS); break;
        case KEY_HOME: top = 0; break;
        case KEY_END: top = last_top; break;
        case 'P':
            // The printer's boxes restore the page under them.
            if (print) print(ctx, text);
            console_set_cursor_shape(CURSOR_INVISIBLE);
            break;
        default: break;
        }
    }
    popup_close(screen);
    console_set_window(before.win_left, before.win_top, before.win_right, before.win_bottom);
    console_set_attr(before.attr);
    console_goto(before.cur_x, before.cur_y);
    console_set_cursor_shape(before.cursor_shape);
}
