// The logic of a PAL or FPLA chip in the virtual programmer's socket: its
// programmed fuse planes in, the levels of its pins out, one test vector at a
// time (logic_sim.cpp describes the model).
#pragma once

#include <cstdint>

enum class LogicDevice : uint8_t { pal16l8, pal16r4, pal16r6, pal16r8, fpla82s100, fpla82s101 };

constexpr int LOGIC_TERMS_MAX = 64;
constexpr int LOGIC_PINS_MAX = 28;

// TEST_VECTOR flags.
constexpr uint8_t VECTOR_FIRST = 1; // power the chip up before this vector
constexpr uint8_t VECTOR_LAST = 2;  // power it down after this vector

// The AND array as the programmer holds it, a set bit a blown fuse: bit c of
// true_blown cuts input column c's true line from the term (the even fuse of
// the column pair), complement_blown its complement line (the odd fuse). PAL
// columns are those of the fuse map (pins in logic_sim.cpp), FPLA column i
// is input I_i.
struct LogicPlanes {
    LogicDevice device = LogicDevice::pal16l8;
    uint16_t true_blown[LOGIC_TERMS_MAX] = {};
    uint16_t complement_blown[LOGIC_TERMS_MAX] = {};
    uint8_t or_links[LOGIC_TERMS_MAX] = {}; // FPLA: bit f set, term drives output F_f
    uint8_t polarity = 0xFF;                // FPLA: bit f set, F_f is active high
};

// What the chip keeps from one vector to the next.
struct LogicState {
    bool powered = false;
    uint8_t flags_before = 0; // of the previous vector
    bool clock_high = false;  // pin 1 as the previous vector left it
    uint8_t q = 0;            // the register of output g (pin 19 - g) in bit g
    uint8_t levels = 0xFF;    // the output pins as they last settled, bit g
};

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
