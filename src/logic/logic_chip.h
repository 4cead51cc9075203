// The PAL and FPLA chips of the logic model, after their data sheets: the
// pins, which of them feed the AND array, which are outputs, which outputs
// hold a register and how many terms each has. The evaluator, the placer and
// the decoder all read this one table.
#pragma once

#include <cstdint>

#include "logic/fuse_layout.h"

constexpr int LOGIC_PINS_MAX = 28;
constexpr int LOGIC_COLUMNS = 16; // array inputs, for both classes
constexpr int LOGIC_OUTPUTS = 8;

struct LogicChip {
    const char* part;                   // "PAL16R4", "82S100"
    uint8_t pins;                       // 20 or 28
    uint8_t ground, vcc;                // pins
    uint8_t terms;                      // product terms of the AND array
    uint8_t column_pins[LOGIC_COLUMNS]; // the pin each input column reads
    uint8_t output_pins[LOGIC_OUTPUTS]; // PAL output g, FPLA output F_f
    uint8_t registered;                 // bit g: output g has a D flip-flop
    uint8_t clock_pin;                  // rising edge loads the registers; 0: none
    uint8_t enable_pin;                 // low enables: the registers' /OE, the FPLA's /CE; 0: none
    bool or_array;                      // FPLA: any term feeds any output through OR links
};

const LogicChip& logic_chip(LogicDevice device);

// The input column a pin feeds, or -1 when the pin is no array input.
int logic_column_of(const LogicChip& chip, int pin);
// The output at a pin, or -1.
int logic_output_of(const LogicChip& chip, int pin);

// The terms of PAL output g: a combinational output has its enable term
// first and 7 sum terms, a registered one 8 sum terms and /OE for enable.
// On an FPLA every term may feed every output: the whole array, no enable.
struct LogicTerms {
    int enable; // the enable term, -1 when the enable is a pin
    int first;  // the first sum term
    int count;  // sum terms
};
LogicTerms logic_output_terms(const LogicChip& chip, int output);

inline bool logic_registered(const LogicChip& chip, int output) {
    return chip.registered >> output & 1;
}
