// The PAL and PLM editors' view and line store, kept from one use of an
// editor to the next.
#pragma once

#include <cstdint>

struct PalView {
    int top = 0;    // first term shown, never 1 mod 8
    int line = 0;   // cursor line 0-16
    int column = 0; // cursor column 0-15
};

struct PlmView {
    int top = 0;    // first term shown, 0-31
    int line = 0;   // 0-16, or PLM_POLARITY_LINE
    int offset = 0; // 0-30 AND cells, 34-48 OR or polarity cells, in steps of 2
};
constexpr int PLM_POLARITY_LINE = -3;

extern PalView pal_view;
extern uint16_t pal_line_store[2]; // upper, lower plane word
extern PlmView plm_view;
extern uint16_t plm_line_store[3]; // upper AND, lower AND, OR byte
