// One-line editor for a file name (also the print destination).
#pragma once

// Edits buffer (FILE_NAME_CAPACITY bytes) in place at the console cursor.
// 0 for Enter (after add_default_extension when add_extension), -1 for Esc;
// the buffer keeps the edited text either way.
int edit_file_name(char* buffer, bool add_extension);
