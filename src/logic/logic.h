// Logic devices (FPLA, PAL, PLD): the fuse-map transfers and printouts the
// rest of the program calls. The editors of the maps are in editor/.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "state/reporter.h"
enum class MapPass;

void pld_setup();      // prepares the mask plane of the current PLD type
void clear_fuse_map(); // resets the FPLA or PAL fuse map to an unprogrammed chip
void fpla_blank();

// Editor views and line stores as a fresh start has them; the map all zeros.
void logic_reset();

// Chip transfers of the fuse-map classes; 0 on success, -1 on a failure they
// have reported (the box is then closed); compare and write test give the
// number of differing items shown.
int fpla_read_compare(Progress& box, MapPass mode);
int fpla_program(Progress& box);
int pal_read_compare(Progress& box, MapPass mode);
int pal_program(Progress& box);

// The inner rule of a difference box of the given width.
void draw_difference_rule(int width);

// Printouts of the map: 0, or -1 when Esc stopped them (box then closed).
// to_device is false when the output goes to the screen.
int fpla_print(FILE* out, Progress& box, bool to_device);
int pal_print(FILE* out, Progress& box, bool to_device);

// Prints a text where the user says (a file, "con" or "PRN"). The print
// targets belong to the shell, which hands this in; without one the
// equations page of the editors offers no printing.
using LogicTextPrinter = void (*)(const std::string& text);
