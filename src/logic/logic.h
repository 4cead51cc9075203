// Logic devices (FPLA, PAL, PLD): the fuse-map transfers and printouts the
// rest of the program calls. The editors of the maps are in editor/.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "state/reporter.h"
struct Context;
struct LoadedDesign;

enum class MapPass;
class ChipResult;

void pld_setup(Context& ctx);      // prepares the mask plane of the current PLD type
void clear_fuse_map(Context& ctx); // resets the FPLA or PAL fuse map to an unprogrammed chip

// The map as a fresh start has it: all zeros.
void logic_reset(LoadedDesign& design);

// Chip transfers of the fuse-map classes; ok, or a failure they have
// reported; compare and write test find the number of differing items shown.
ChipResult fpla_read_compare(Context& ctx, Progress& box, MapPass mode);
ChipResult fpla_program(Context& ctx, Progress& box);
ChipResult pal_read_compare(Context& ctx, Progress& box, MapPass mode);
ChipResult pal_program(Context& ctx, Progress& box);

// Printouts of the map: 0, or -1 when Esc stopped them (box then closed).
// to_device is false when the output goes to the screen.
int fpla_print(Context& ctx, FILE* out, Progress& box, bool to_device);
int pal_print(Context& ctx, FILE* out, Progress& box, bool to_device);

// Prints a text where the user says (a file, "con" or "PRN"). The print
// targets belong to the shell, which hands this in; without one the
// equations page of the editors offers no printing.
using LogicTextPrinter = void (*)(Context& ctx, const std::string& text);
