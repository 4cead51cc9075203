// The model, after the logic diagrams and pin-outs of the data sheets:
//
// Pins. The host drives a pin with "0" or "1" (its X, Z and clock characters
// go out as these); at every other character (H, L, N, P) it leaves the pin
// alone, and a pin nobody drives floats high, as TTL inputs do, also one the
// device does not have. Pins sent as H or L are answered with the level
// there, every other pin with its character. Ground reads low, VCC high.
//
// Product terms. Every input column has a true and a complement line, each
// joined to every term by a fuse. A term is the AND of the lines whose fuses
// are intact: an intact true line needs the input high, an intact complement
// line needs it low, so a column with both fuses intact makes the term always
// false and one with both blown takes no part.
//
// PAL16L8, 16R4, 16R6, 16R8 (20 pins, ground 10, VCC 20). Output g sits at
// pin 19 - g and owns terms 8g to 8g + 7. Its pin shows the OR of its sum
// terms inverted (active low).
// - A combinational output (all of the 16L8's; pins 19, 12 on the 16R6, 19,
//   18, 13, 12 on the 16R4) uses term 8g as its output enable and terms
//   8g + 1 to 8g + 7 as sum terms. Enabled, it drives its pin; disabled, its
//   pin reads what the host drives there.
// - A registered output (the others) has a D flip-flop fed by the OR of all
//   eight terms, clocked on the rising edge of pin 1. The pin shows /Q while
//   pin 11 (/OE) is low and reads like a disabled output while it is high.
// - Input columns 0-7 are pins 2-9. Columns 8-15 are, on the 16L8, pins 1,
//   18-13 and 11 (the I/O pins fed back from the pin itself; pins 19 and 12
//   have no feedback), and on the 16Rx pins 19-12: /Q of a register whatever
//   pin 11 says, the pin of a combinational output.
// - Feedback through combinational outputs settles pass by pass from the
//   levels the previous vector left, so a latch made of terms keeps its
//   state; a loop that never settles shows its last pass.
//
// 82S100, 82S101 (28 pins, ground 14, VCC 28). Inputs I0-I7 at pins 9-2,
// I8-I15 at pins 27-20; outputs F0-F3 at pins 18-15, F4-F7 at pins 13-10;
// pin 19 is /CE and pin 1 FE, the fusing enable, which plays no part in
// operation. 48 terms; output F_f is the OR of the terms whose link to it is
// intact, inverted when its polarity link is blown. /CE high turns every
// output off: the 82S100's go to high impedance, the 82S101's open collectors
// stop pulling low, and either pin then floats high.
//
// Clock and power. TEST_VECTOR flag 1 marks the first vector: the chip is
// powered up, its registers reset to Q = 0 (registered pins high, as the
// power-up reset of later PAL families gives it) and pin 1 taken at its level
// without an edge. Flag 2 marks the last: the chip is off after it. The clock
// steps of a vector repeat its flags, so only a vector that starts a run of
// first-flagged ones powers up, and the chip counts as off once a run of
// last-flagged ones has ended. A vector with pin 1 high after one with it low
// is a rising edge: the registers take the sums of that vector's inputs.
#include "emu/logic_sim.h"

namespace {

struct PalLayout {
    uint8_t registered; // outputs with a flip-flop, bit g
    uint8_t pins[16];   // the pin of each input column
};

// clang-format off
constexpr PalLayout pal_layouts[] = {
//    registered  columns 0-7              columns 8-15
    {0x00,       {2, 3, 4, 5, 6, 7, 8, 9, 1,  18, 17, 16, 15, 14, 13, 11}}, // PAL16L8
    {0x3C,       {2, 3, 4, 5, 6, 7, 8, 9, 19, 18, 17, 16, 15, 14, 13, 12}}, // PAL16R4
    {0x7E,       {2, 3, 4, 5, 6, 7, 8, 9, 19, 18, 17, 16, 15, 14, 13, 12}}, // PAL16R6
    {0xFF,       {2, 3, 4, 5, 6, 7, 8, 9, 19, 18, 17, 16, 15, 14, 13, 12}}, // PAL16R8
};
// clang-format on
static_assert(sizeof pal_layouts / sizeof pal_layouts[0] ==
              static_cast<int>(LogicDevice::fpla82s100));

constexpr int PAL_PINS = 20;
constexpr int PAL_CLOCK = 1, PAL_OE = 11, PAL_GROUND = 10, PAL_VCC = 20;
constexpr int FPLA_CE = 19, FPLA_GROUND = 14, FPLA_VCC = 28;
// Enough passes for a change to run through all eight outputs twice.
constexpr int SETTLE_PASSES = 17;

bool is_pal(LogicDevice d) { return d != LogicDevice::fpla82s100 && d != LogicDevice::fpla82s101; }

// The levels the host leaves on pins 1 to 28 (index 0 unused): low only
// where it drives "0".
struct HostPins {
    bool high[LOGIC_PINS_MAX + 1] = {};
    HostPins(const char* pins, int n) {
        for (int p = 1; p <= LOGIC_PINS_MAX; ++p) high[p] = p > n || pins[p - 1] != '0';
    }
};

bool term_true(const LogicPlanes& planes, int t, uint16_t inputs) {
    const auto need_high = static_cast<uint16_t>(~planes.true_blown[t]);
    const auto need_low = static_cast<uint16_t>(~planes.complement_blown[t]);
    return (need_high & ~inputs) == 0 && (need_low & inputs) == 0;
}

bool any_term(const LogicPlanes& planes, int first, int end, uint16_t inputs) {
    for (int t = first; t < end; ++t)
        if (term_true(planes, t, inputs)) return true;
    return false;
}

struct Pal {
    const LogicPlanes& planes;
    const PalLayout& layout;
    const HostPins& host;

    bool registered(int g) const { return layout.registered >> g & 1; }

    uint16_t columns(uint8_t levels, uint8_t q) const {
        uint16_t v = 0;
        for (int c = 0; c < 16; ++c) {
            const int pin = layout.pins[c];
            bool high;
            if (pin >= 12 && pin <= 19) {
                const int g = 19 - pin;
                high = registered(g) ? !(q >> g & 1) : (levels >> g & 1);
            } else {
                high = host.high[pin];
            }
            if (high) v = static_cast<uint16_t>(v | 1u << c);
        }
        return v;
    }

    uint8_t outputs(uint16_t inputs, uint8_t q) const {
        uint8_t levels = 0;
        for (int g = 0; g < 8; ++g) {
            bool enabled, high;
            if (registered(g)) {
                enabled = !host.high[PAL_OE];
                high = !(q >> g & 1);
            } else {
                enabled = term_true(planes, 8 * g, inputs);
                high = !any_term(planes, 8 * g + 1, 8 * g + 8, inputs);
            }
            if (!enabled) high = host.high[19 - g];
            if (high) levels = static_cast<uint8_t>(levels | 1u << g);
        }
        return levels;
    }

    uint8_t settle(uint8_t levels, uint8_t q) const {
        for (int pass = 0; pass < SETTLE_PASSES; ++pass) {
            const uint8_t next = outputs(columns(levels, q), q);
            if (next == levels) break;
            levels = next;
        }
        return levels;
    }

    uint8_t clocked(uint8_t levels, uint8_t q) const {
        const uint16_t inputs = columns(levels, q);
        for (int g = 0; g < 8; ++g) {
            if (!registered(g)) continue;
            const uint8_t bit = static_cast<uint8_t>(1u << g);
            q = any_term(planes, 8 * g, 8 * g + 8, inputs) ? q | bit : q & ~bit;
        }
        return q;
    }

    bool pin_high(int pin, uint8_t levels) const {
        if (pin == PAL_GROUND) return false;
        if (pin == PAL_VCC) return true;
        if (pin >= 12 && pin <= 19) return levels >> (19 - pin) & 1;
        return pin > PAL_PINS || host.high[pin];
    }
};

int fpla_input_pin(int i) { return i < 8 ? 9 - i : 35 - i; }
int fpla_output(int pin) { // F_f at the pin, or -1
    if (pin >= 15 && pin <= 18) return 18 - pin;
    if (pin >= 10 && pin <= 13) return 17 - pin;
    return -1;
}

bool fpla_pin_high(const LogicPlanes& planes, const HostPins& host, int pin) {
    if (pin == FPLA_GROUND) return false;
    if (pin >= FPLA_VCC) return true;
    const int f = fpla_output(pin);
    if (f < 0 || host.high[FPLA_CE]) return host.high[pin];
    uint16_t inputs = 0;
    for (int i = 0; i < 16; ++i)
        if (host.high[fpla_input_pin(i)]) inputs = static_cast<uint16_t>(inputs | 1u << i);
    bool sum = false;
    for (int t = 0; t < 48 && !sum; ++t)
        sum = (planes.or_links[t] >> f & 1) && term_true(planes, t, inputs);
    return (planes.polarity >> f & 1) ? sum : !sum;
}

} // namespace

void logic_apply(const LogicPlanes& planes, LogicState& state, uint8_t flags, const char* pins,
                 int n, char* answer) {
    const HostPins host(pins, n);
    if ((flags & VECTOR_FIRST) && !(state.flags_before & VECTOR_FIRST)) state.powered = false;
    if ((state.flags_before & VECTOR_LAST) && !(flags & VECTOR_LAST)) state.powered = false;
    state.flags_before = flags;
    const bool clock_high = host.high[PAL_CLOCK];
    const bool edge = state.powered && clock_high && !state.clock_high;
    if (!state.powered) {
        state.powered = true;
        state.q = 0;
        state.levels = 0xFF;
    }
    state.clock_high = clock_high;

    if (is_pal(planes.device)) {
        const Pal pal{planes, pal_layouts[static_cast<int>(planes.device)], host};
        state.levels = pal.settle(state.levels, state.q);
        if (edge && pal.layout.registered) {
            state.q = pal.clocked(state.levels, state.q);
            state.levels = pal.settle(state.levels, state.q);
        }
        for (int k = 0; k < n; ++k) {
            const char c = pins[k];
            answer[k] = c == 'H' || c == 'L' ? (pal.pin_high(k + 1, state.levels) ? 'H' : 'L') : c;
        }
        return;
    }
    for (int k = 0; k < n; ++k) {
        const char c = pins[k];
        answer[k] = c == 'H' || c == 'L' ? (fpla_pin_high(planes, host, k + 1) ? 'H' : 'L') : c;
    }
}
