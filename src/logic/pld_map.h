// PLD macrocell devices: the fuse addressing of the data plane and the mask
// plane, and the AND cells, option and Turbo bits on top of it.
#pragma once

#include <cstdint>

#include "logic/pld_types.h"

struct Context;

// Loads the current type's parameters, forgets the lookup and resets the
// editor view (pld_view_reset). Gives the fuse count, and the pin count through pins.
int pld_params(Context& ctx, int* pins = nullptr);

// Byte offset in the data plane and bit mask of fuse n (below the fuse count).
struct PldFusePlace {
    uint32_t byte;
    uint8_t mask;
};
PldFusePlace pld_fuse_place(const Context& ctx, int n);
int pld_fuse_get(Context& ctx, int n);             // non-zero when the fuse is "1"
void pld_fuse_set(Context& ctx, int state, int n); // odd state sets, even clears

enum class PldPlane { data, mask };
void pld_fill(Context& ctx, PldPlane plane, uint8_t value);

// AND cells: code 2 x odd fuse + even fuse of input i on global term row g.
constexpr const char PLD_CELL_CHARS[] = ".HL-";
int pld_cell_get(Context& ctx, int g, int i);
void pld_cell_set(Context& ctx, int g, int i, int code);

// Option bit b of macrocell m, and Turbo bit k (0 = Turbo1).
int pld_option_get(Context& ctx, int m, int b);
void pld_option_set(Context& ctx, int m, int b, int value);
int pld_turbo_fuse(const Context& ctx, int k);
// The 5ac312 inputs-page bits: row 0 "Letch/Reg", row 1 "Asyn/Sync".
int pld_page_bit_fuse(const Context& ctx, int row, int k);

// State of a fresh start: no lookup remembered (the editor resets its view).
void pld_reset();
