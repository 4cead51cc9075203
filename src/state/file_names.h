// File-name helpers. The path separator is "/"; there are no drive letters.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include <sys/stat.h>

constexpr size_t FILE_NAME_CAPACITY = 80; // bytes with the terminator

// Appends "." and ext (the current type's default extension) when the name has no "."
// anywhere (and it still fits in FILE_NAME_CAPACITY).
void add_default_extension(char* name, const char* ext);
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

// Image files, listings and outputs are regular files, or /dev/null. Anything
// else could stall the run for good (a FIFO nobody writes, a device) or is no
// file at all, and is refused. What a refused file is, for its message ("a
// FIFO, not a regular file"); null when st is a file that is taken.
const char* file_kind_refused(const struct stat& st);
bool is_dev_null(const struct stat& st);

// Opens name with the open flags given (O_RDONLY, O_WRONLY) without waiting on
// it, and keeps it only when it is a file that is taken. The descriptor
// (blocking again, closed on exec), or -1: errno tells why, or, for a file
// refused by its kind, *refused (may be null) names it. st (may be null)
// receives what the descriptor is.
int file_open_checked(const char* name, int flags, const char** refused, struct stat* st = nullptr);
// file_open_checked for binary reading.
FILE* file_open_input(const char* name, const char** refused);
