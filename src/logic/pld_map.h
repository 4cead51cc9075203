// PLD macrocell devices: the fuse addressing of the data plane and the mask
// plane, and the AND cells, option and Turbo bits on top of it.
#pragma once

#include <cstdint>

#include "logic/pld_types.h"

// Loads the current type's parameters, forgets the lookup and resets the
// editor view (pld_view_reset). Gives the fuse count, and the pin count through pins.
int pld_params(int* pins = nullptr);

// Byte offset in the data plane and bit mask of fuse n (below the fuse count).
struct PldFusePlace {
    uint32_t byte;
    uint8_t mask;
};
PldFusePlace pld_fuse_place(int n);
int pld_fuse_get(int n);             // non-zero when the fuse is "1"
void pld_fuse_set(int state, int n); // odd state sets, even clears

enum class PldPlane { data, mask };
void pld_fill(PldPlane plane, uint8_t value);

// AND cells: code 2 x odd fuse + even fuse of input i on global term row g.
constexpr const char PLD_CELL_CHARS[] = ".HL-";
int pld_cell_get(int g, int i);
void pld_cell_set(int g, int i, int code);

// Option bit b of macrocell m, and Turbo bit k (0 = Turbo1).
int pld_option_get(int m, int b);
void pld_option_set(int m, int b, int value);
int pld_turbo_fuse(int k);
// The 5ac312 inputs-page bits: row 0 "Letch/Reg", row 1 "Asyn/Sync".
int pld_page_bit_fuse(int row, int k);

// State of a fresh start: no lookup remembered, the view at its start.
void pld_reset();
