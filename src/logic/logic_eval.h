// The evaluator of the logic model: a PAL or FPLA chip's fuse planes in, the
// levels of its pins out, one test vector at a time, stepping its registers
// on the clock (logic_eval.cpp describes the model). The virtual programmer
// runs its chips on it; the tests and the placer's checks run maps on it.
#pragma once

#include <cstdint>

#include "logic/fuse_layout.h"
#include "logic/logic_chip.h"

// TEST_VECTOR flags.
constexpr uint8_t VECTOR_FIRST = 1; // power the chip up before this vector
constexpr uint8_t VECTOR_LAST = 2;  // power it down after this vector

// What the chip keeps from one vector to the next.
struct LogicState {
    bool powered = false;
    uint8_t flags_before = 0; // of the previous vector
    bool clock_high = false;  // pin 1 as the previous vector left it
    uint8_t q = 0;            // the register of output g (pin 19 - g) in bit g
    uint8_t levels = 0xFF;    // the output pins as they last settled, bit g
};

// One vector as levels: bit p of driven_low is set where the host drives
// pin p low ("0"); every other pin it leaves high or alone. Gives the level
// at pins 1-28, bit p set for high (pins past 28 read high).
uint32_t logic_step(const LogicPlanes& planes, LogicState& state, uint8_t flags,
                    uint32_t driven_low);

// One vector of n characters, pins[k] for pin k + 1, as the host sends it;
// answer gets n characters: the level sampled at a pin sent as H or L, the
// character itself at every other pin.
void logic_apply(const LogicPlanes& planes, LogicState& state, uint8_t flags, const char* pins,
                 int n, char* answer);

// The programmer left the test (another command came): the next vector
// powers the chip up afresh.
inline void logic_power_down(LogicState& state) {
    state.powered = false;
    state.flags_before = 0;
}

// The AND and OR arrays alone on one set of input column levels (bit c the
// level column c reads): what each output drives when enabled (a registered
// output: what its pin shows after the next clock), and whether its enable
// term holds (always set where the enable is a pin, /OE or /CE). Two maps
// with the same drive on every column level behave alike on every vector.
struct LogicDrive {
    uint8_t levels = 0;  // bit g set: output g high
    uint8_t enabled = 0; // bit g set: output g enabled by its term
};
LogicDrive logic_drive(const LogicPlanes& planes, uint16_t columns);
