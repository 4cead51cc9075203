// The fuse map of the FPLA and PAL classes: one store, two layouts.
#pragma once

#include <cstdint>
#include <string>

#include "state/state.h"

// The cells of the map; the run's one is LoadedDesign::fuse_map.
using FuseMap = uint8_t[FUSE_MAP_CELLS];

// ---- PAL layout: 64 terms of 16 cells, cell (t, c) at t * 16 + c ----
// Bit 0 of a cell is the even fuse of its column pair, bit 1 the odd one; a
// set bit is a blown fuse, so the blank code is 0.
constexpr int PAL_TERMS = 64;
constexpr int PAL_COLUMNS = 16;
constexpr int PAL_CELLS = PAL_TERMS * PAL_COLUMNS;
inline constexpr char PAL_CELL_CHARS[] = ".LH-";

inline uint8_t& pal_cell(FuseMap& map, int term, int column) {
    return map[term * PAL_COLUMNS + column];
}
// Index 0-63: the upper plane word of a term (bit 1 of each cell); 256-319
// the lower plane word (bit 0).
uint16_t pal_word_get(FuseMap& map, int index);
void pal_word_set(FuseMap& map, int index, uint16_t word);
void pal_clear_table(FuseMap& map);

// Per-type strings of the current type, by its place among the PAL types.
const char* pal_output_names(const Context& ctx); // two letters per output 0-7
const char* pal_output_pins();                    // two digits per output
const char* pal_input_names(const Context& ctx);  // columns 8-15, three characters each
const char* pal_pin_numbers(const Context& ctx);  // columns 0-15, three characters each
inline constexpr char PAL_FIXED_INPUTS[] = " A0 A1 A2 A3 A4 A5 A6 A7";
// Two characters in front of a term: "OE", an output name or pin, or blanks.
std::string pal_term_label(const Context& ctx, int term);

// ---- FPLA layout: 48 terms, 16 inputs, 8 outputs ----
constexpr int FPLA_TERMS = 48;
constexpr int FPLA_INPUTS = 16;
constexpr int FPLA_OUTPUTS = 8;
constexpr int FPLA_POLARITY = 768; // + (7 - output)
constexpr int FPLA_OR = 784;       // + term * 8 + (7 - output)
inline constexpr char FPLA_AND_CHARS[] = ".LH-";

// Position 0-15 counts from input 15 on the left, as on screen.
inline uint8_t& fpla_and_cell(FuseMap& map, int term, int position) {
    return map[term * FPLA_INPUTS + position];
}
inline uint8_t& fpla_or_cell(FuseMap& map, int term, int position) {
    return map[FPLA_OR + term * FPLA_OUTPUTS + position];
}
inline uint8_t& fpla_polarity_cell(FuseMap& map, int position) {
    return map[FPLA_POLARITY + position];
}
// OR and polarity cells count as intact when not 0: a map left by another
// layout or a file may hold other codes there.
inline bool fpla_link(uint8_t cell) { return cell != 0; }

// Index t: upper AND word of term t; 256 + t lower AND word; 512 + t OR byte;
// 1024 the polarity byte.
uint16_t fpla_word_get(FuseMap& map, int index);
void fpla_word_set(FuseMap& map, int index, uint16_t word);
void fpla_blank(FuseMap& map);
