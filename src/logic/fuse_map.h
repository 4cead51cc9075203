// The fuse map of the FPLA and PAL classes as the run holds it: the layout
// (fuse_layout.h) and the names of the current type's pins and terms.
#pragma once

#include <string>

#include "logic/fuse_layout.h"
#include "state/state.h"

static_assert(FUSE_CELLS == FUSE_MAP_CELLS, "LoadedDesign::fuse_map is a FuseMap");

// The logic device of a PAL or FPLA type (of the current one).
LogicDevice logic_device_of_type(int type);
LogicDevice logic_device(const Context& ctx);

// Per-type strings of the current type, by its place among the PAL types.
const char* pal_output_names(const Context& ctx); // two letters per output 0-7
const char* pal_output_pins();                    // two digits per output
const char* pal_input_names(const Context& ctx);  // columns 8-15, three characters each
const char* pal_pin_numbers(const Context& ctx);  // columns 0-15, three characters each
inline constexpr char PAL_FIXED_INPUTS[] = " A0 A1 A2 A3 A4 A5 A6 A7";
// Two characters in front of a term: "OE", an output name or pin, or blanks.
std::string pal_term_label(const Context& ctx, int term);
