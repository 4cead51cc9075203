#include "logic/logic_chip.h"

namespace {

// clang-format off
constexpr LogicChip chips[] = {
//   part       pins gnd vcc terms  column pins 0-15                                           output pins 0-7                   registered clock enable OR array
    {"PAL16L8", 20,  10, 20,  64,  {2, 3, 4, 5, 6, 7, 8, 9, 1,  18, 17, 16, 15, 14, 13, 11}, {19, 18, 17, 16, 15, 14, 13, 12}, 0x00,      0,    0,     false},
    {"PAL16R4", 20,  10, 20,  64,  {2, 3, 4, 5, 6, 7, 8, 9, 19, 18, 17, 16, 15, 14, 13, 12}, {19, 18, 17, 16, 15, 14, 13, 12}, 0x3C,      1,    11,    false},
    {"PAL16R6", 20,  10, 20,  64,  {2, 3, 4, 5, 6, 7, 8, 9, 19, 18, 17, 16, 15, 14, 13, 12}, {19, 18, 17, 16, 15, 14, 13, 12}, 0x7E,      1,    11,    false},
    {"PAL16R8", 20,  10, 20,  64,  {2, 3, 4, 5, 6, 7, 8, 9, 19, 18, 17, 16, 15, 14, 13, 12}, {19, 18, 17, 16, 15, 14, 13, 12}, 0xFF,      1,    11,    false},
    {"82S100",  28,  14, 28,  48,  {9, 8, 7, 6, 5, 4, 3, 2, 27, 26, 25, 24, 23, 22, 21, 20}, {18, 17, 16, 15, 13, 12, 11, 10}, 0x00,      0,    19,    true },
    {"82S101",  28,  14, 28,  48,  {9, 8, 7, 6, 5, 4, 3, 2, 27, 26, 25, 24, 23, 22, 21, 20}, {18, 17, 16, 15, 13, 12, 11, 10}, 0x00,      0,    19,    true },
};
// clang-format on
static_assert(sizeof chips / sizeof chips[0] == LOGIC_DEVICES);
static_assert(PAL_TERMS == LOGIC_TERMS_MAX && PAL_COLUMNS == LOGIC_COLUMNS &&
              FPLA_INPUTS == LOGIC_COLUMNS && FPLA_OUTPUTS == LOGIC_OUTPUTS);

} // namespace

const LogicChip& logic_chip(LogicDevice device) { return chips[static_cast<int>(device)]; }

int logic_column_of(const LogicChip& chip, int pin) {
    for (int c = 0; c < LOGIC_COLUMNS; ++c)
        if (chip.column_pins[c] == pin) return c;
    return -1;
}

int logic_output_of(const LogicChip& chip, int pin) {
    for (int g = 0; g < LOGIC_OUTPUTS; ++g)
        if (chip.output_pins[g] == pin) return g;
    return -1;
}

LogicTerms logic_output_terms(const LogicChip& chip, int output) {
    if (chip.or_array) return {-1, 0, chip.terms};
    if (logic_registered(chip, output)) return {-1, 8 * output, 8};
    return {8 * output, 8 * output + 1, 7};
}
