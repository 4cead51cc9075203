// The optional start-up file "tavox.cfg": key=value lines, never written by the program.
#pragma once

#include <cstddef>
#include <cstdint>

#include "state/state.h"
#include <cstdio>

constexpr const char* CONFIG_FILE_NAME = "tavox.cfg";
constexpr size_t CONFIG_LINE_MAX = 79;    // characters; a longer line is ignored, but
                                          // for com1=/com2= (a device path may be longer)
constexpr size_t CONFIG_SIZE_MAX = 65536; // bytes; no real file comes near it

// Reads the file from the current directory, else from the program's own
// directory, and applies it. 0 when a file was read, -1 when none was found
// or the one found was refused (not a regular file, longer than
// CONFIG_SIZE_MAX): a warning line then says so.
int read_config(Context& ctx, const char* program_path);

// The port value that runs the built-in virtual programmer.
constexpr const char* VIRTUAL_PORT_NAME = "virtual";

// The pieces, for tests: read lines from an open file, then apply. source
// names the file in the warning line of a com1=/com2= value that names no
// device.
void config_read_stream(FILE* file, Settings& into, const char* source = CONFIG_FILE_NAME);
void config_apply(Context& ctx, const Settings& s);
