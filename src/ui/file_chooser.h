// The file chooser: a directory listed by a wildcard pattern, a page of
// 32 names in 8 rows of 4, and walking through directories.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr uint8_t ATTR_DIRECTORY = 0x10;

struct FileEntry {
    uint8_t attribute; // ATTR_DIRECTORY for a directory
    std::string name;  // directories end in "/", the parent is "../"
};

// Lists the directory and pattern of path ("dir/pattern", or just a
// pattern for the current directory): matching files, then every
// directory but ".", each group sorted by name. Empty when the directory
// can't be read.
std::vector<FileEntry> list_directory(const char* path);

// Runs the chooser in the current console window on path (capacity
// FILE_NAME_CAPACITY). 0 when a file was chosen (path holds its full name),
// -1 on cancel or a wrong directory (path keeps its old text).
int choose_file(char* path, uint8_t normal_attr, uint8_t select_attr);

// The cursor movement of the page: top (first shown index, a multiple of 4)
// and current are updated; gives true when the page must be redrawn.
bool chooser_move(int key, int& top, int& current, int last);

struct PopupWindow;

// The "Choose file: " box, the console window left on its list area.
PopupWindow* chooser_box_open();

// After a name prompt: a name with wildcards goes through the chooser box,
// then the file is opened for binary reading (a regular file or /dev/null:
// file_open_input). Null when the user cancelled or the file can't be opened
// (its message shown); the chooser box is closed again either way, the
// prompt is the caller's.
FILE* chooser_open_input(char* name);
