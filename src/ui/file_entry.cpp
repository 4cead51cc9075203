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

// The name being edited and where the cursor is in it.
struct NameEdit {
    char* text;
    int len, cursor;
    bool fresh = true; // the offered name, untouched yet
};

void name_type(NameEdit& e, int k) {
    if (k >= KEY_EXT || k < 32) return;
    if (e.fresh) {
        // The first typed character replaces the offered name.
        e.text[0] = 0;
        e.len = e.cursor = 0;
        e.fresh = false;
    }
    if (k >= 33 && k <= 126 && e.len < NAME_MAX_CHARS) {
        std::memmove(e.text + e.cursor + 1, e.text + e.cursor,
                     static_cast<size_t>(e.len - e.cursor + 1));
        e.text[e.cursor++] = static_cast<char>(k);
        ++e.len;
    }
}

// A key other than Enter and Esc.
void name_edit_key(NameEdit& e, int k) {
    switch (k) {
    case KEY_LEFT:
        if (e.cursor > 0) --e.cursor;
        break;
    case KEY_RIGHT:
        if (e.cursor < e.len) ++e.cursor;
        break;
    case KEY_DEL:
        if (e.cursor < e.len) {
            std::memmove(e.text + e.cursor, e.text + e.cursor + 1,
                         static_cast<size_t>(e.len - e.cursor));
            --e.len;
        }
        break;
    case KEY_BACKSPACE:
        if (e.cursor > 0) {
            std::memmove(e.text + e.cursor - 1, e.text + e.cursor,
                         static_cast<size_t>(e.len - e.cursor + 1));
            --e.cursor;
            --e.len;
        }
        break;
    default: name_type(e, k); return;
    }
    e.fresh = false;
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
    const int len = static_cast<int>(std::strlen(buffer));
    NameEdit edit{buffer, len, len};
    draw(f, buffer, edit.cursor);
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
        name_edit_key(edit, k);
        draw(f, buffer, edit.cursor);
    }
}
