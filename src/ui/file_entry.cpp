#include "ui/file_entry.h"

#include <cstring>

#include "state/file_names.h"
#include "ui/console.h"
#include "ui/popup.h"

namespace {

constexpr int NAME_MAX_CHARS = static_cast<int>(FILE_NAME_CAPACITY) - 1;

// Where the field starts (1-based, window-relative) and how many columns it has.
struct Field {
    int x, y, columns;
    int first = 0; // first character shown, so the cursor stays in view
};

// Draws the visible part directly into the cells: a name longer than the
// field scrolls sideways instead of wrapping into the box frame.
void draw(Field& f, const char* text, int cursor) {
    int len = static_cast<int>(std::strlen(text));
    if (cursor < f.first) f.first = cursor;
    if (cursor - f.first > f.columns - 1) f.first = cursor - (f.columns - 1);
    if (f.first > 0 && len - f.first < f.columns - 1) {
        f.first = len - (f.columns - 1);
        if (f.first < 0) f.first = 0;
    }
    int row = console.win_top + f.y - 2;
    for (int i = 0; i < f.columns; ++i) {
        int col = console.win_left + f.x + i - 2;
        int at = f.first + i;
        uint8_t ch = at < len ? static_cast<uint8_t>(text[at]) : ' ';
        console_cell(col, row) = Cell{ch, console.attr};
    }
    console_goto(f.x + cursor - f.first, f.y);
}

} // namespace

void box_window(const PopupWindow* box, int left, int top, int right, int bottom) {
    if (!box) return;
    console_set_window(box->left + left, box->top + top, box->left + right, box->top + bottom);
}

PopupWindow* name_prompt_open(const char* title) {
    PopupWindow* box = popup_open(title, 60, 2, static_cast<uint8_t>(colors.name_entry), -1);
    show_cancel_hint(40, 3);
    box_window(box, 5, 4, 63, 4);
    console_set_attr(15);
    console_clear();
    return box;
}

int edit_file_name(char* buffer, const char* extension) {
    buffer[NAME_MAX_CHARS] = 0;
    Field f{console_where_x(), console_where_y(), 0};
    f.columns = console.win_right - console.win_left + 1 - (f.x - 1);
    if (f.columns < 1) f.columns = 1;
    cursor_show();
    int len = static_cast<int>(std::strlen(buffer));
    int cursor = len;
    bool fresh = true;
    draw(f, buffer, cursor);
    for (;;) {
        // Raw keys: names keep their case on this file system.
        int k = read_raw_key();
        if (k == KEY_ENTER) {
            if (extension) add_default_extension(buffer, extension);
            cursor_hide();
            return 0;
        }
        if (k == KEY_ESC) {
            cursor_hide();
            return -1;
        }
        switch (k) {
        case KEY_LEFT:
            fresh = false;
            if (cursor > 0) --cursor;
            break;
        case KEY_RIGHT:
            fresh = false;
            if (cursor < len) ++cursor;
            break;
        case KEY_DEL:
            fresh = false;
            if (cursor < len) {
                std::memmove(buffer + cursor, buffer + cursor + 1,
                             static_cast<size_t>(len - cursor));
                --len;
            }
            break;
        case KEY_BACKSPACE:
            fresh = false;
            if (cursor > 0) {
                std::memmove(buffer + cursor - 1, buffer + cursor,
                             static_cast<size_t>(len - cursor + 1));
                --cursor;
                --len;
            }
            break;
        default:
            if (k >= KEY_EXT || k < 32) break;
            if (fresh) {
                // The first typed character replaces the offered name.
                buffer[0] = 0;
                len = cursor = 0;
                fresh = false;
            }
            if (k >= 33 && k <= 126 && len < NAME_MAX_CHARS) {
                std::memmove(buffer + cursor + 1, buffer + cursor,
                             static_cast<size_t>(len - cursor + 1));
                buffer[cursor++] = static_cast<char>(k);
                ++len;
            }
            break;
        }
        draw(f, buffer, cursor);
    }
}
