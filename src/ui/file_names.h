// File-name helpers. The path separator is "/"; there are no drive letters.
#pragma once

#include <cstddef>
#include <string>

constexpr size_t FILE_NAME_CAPACITY = 80; // bytes with the terminator

// Appends "." and the current type's default extension when the name has no "."
// anywhere (and it still fits in FILE_NAME_CAPACITY).
void add_default_extension(char* name);
bool has_wildcards(const char* name);
// The text after the last "/" (all of it when there is none).
const char* strip_path(const char* path);
// Offset just after the last "/" (0 when there is none).
size_t name_part(const char* path);
// "dir/sub/../" becomes "dir/": the step and the directory before it go.
void leave_parent_step(char* path);

constexpr char NAME_REPLACEMENT = '?';
// A file name as the screen can show it: each character that is not
// printable ASCII (a UTF-8 sequence, or a byte that starts none) becomes one
// NAME_REPLACEMENT. Only for showing: the name itself keeps its bytes.
std::string name_for_screen(const std::string& name);
