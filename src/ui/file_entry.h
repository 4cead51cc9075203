// One-line editor for a file name (also the print destination).
#pragma once

// Edits buffer (FILE_NAME_CAPACITY bytes) in place at the console cursor.
// 0 for Enter (after add_default_extension with extension unless it is null),
// -1 for Esc; the buffer keeps the edited text either way.
int edit_file_name(char* buffer, const char* extension);

struct PopupWindow;

// Makes the console window a part of box, in box-relative 1-based columns
// and rows (the coordinates the box's own text uses).
void box_window(const PopupWindow* box, int left, int top, int right, int bottom);

// The name prompt of Load, Save, Print and the encryption-array file: a box
// with the title and the cancel hint, the console window left on its name
// field (59 columns, white on black, cleared) with the cursor at its start.
PopupWindow* name_prompt_open(const char* title);
