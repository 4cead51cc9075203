// The model, after the logic diagrams and pin-outs of the data sheets
// (logic_chip.cpp holds the pins):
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
#include "logic/logic_eval.h"

namespace {

constexpr int PAL_PINS = 20;
constexpr int PAL_CLOCK = 1, PAL_OE = 11, PAL_GROUND = 10, PAL_VCC = 20;
constexpr int FPLA_CE = 19, FPLA_GROUND = 14, FPLA_VCC = 28;
// Enough passes for a change to run through all eight outputs twice.
constexpr int SETTLE_PASSES = 17;
// Pins 1-28 in bits 1-28.
constexpr uint32_t ALL_PINS = ((1u << LOGIC_PINS_MAX) - 1) << 1;

// The levels the host leaves on pins 1 to 28: low only where it drives "0".
struct HostPins {
    uint32_t driven_low;
    bool high(int pin) const { return !(driven_low >> pin & 1); }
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
    const LogicChip& chip;
    const HostPins& host;

    bool registered(int g) const { return logic_registered(chip, g); }

    uint16_t columns(uint8_t levels, uint8_t q) const {
        uint16_t v = 0;
        for (int c = 0; c < LOGIC_COLUMNS; ++c) {
            const int pin = chip.column_pins[c];
            bool high;
            if (pin >= 12 && pin <= 19) {
                const int g = 19 - pin;
                high = registered(g) ? !(q >> g & 1) : (levels >> g & 1);
            } else {
                high = host.high(pin);
            }
            if (high) v = static_cast<uint16_t>(v | 1u << c);
        }
        return v;
    }

    uint8_t outputs(uint16_t inputs, uint8_t q) const {
        uint8_t levels = 0;
        for (int g = 0; g < LOGIC_OUTPUTS; ++g) {
            bool enabled, high;
            if (registered(g)) {
                enabled = !host.high(PAL_OE);
                high = !(q >> g & 1);
            } else {
                enabled = term_true(planes, 8 * g, inputs);
                high = !any_term(planes, 8 * g + 1, 8 * g + 8, inputs);
            }
            if (!enabled) high = host.high(19 - g);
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
        for (int g = 0; g < LOGIC_OUTPUTS; ++g) {
            if (!registered(g)) continue;
            const uint8_t bit = static_cast<uint8_t>(1u << g);
            q = any_term(planes, 8 * g, 8 * g + 8, inputs) ? q | bit : q & ~bit;
        }
        return q;
    }

    // Pins past the package read high.
    uint32_t pin_levels(uint8_t levels) const {
        uint32_t out = (~host.driven_low | ~0u << (PAL_PINS + 1)) & ALL_PINS;
        out &= ~(1u << PAL_GROUND) & ~(0xFFu << 12);
        out |= 1u << PAL_VCC;
        for (int g = 0; g < LOGIC_OUTPUTS; ++g)
            if (levels >> g & 1) out |= 1u << (19 - g);
        return out;
    }
};

uint32_t fpla_levels(const LogicPlanes& planes, const LogicChip& chip, const HostPins& host) {
    uint32_t out = ~host.driven_low & ALL_PINS;
    out &= ~(1u << FPLA_GROUND);
    out |= 1u << FPLA_VCC;
    if (host.high(FPLA_CE)) return out;
    uint16_t inputs = 0;
    for (int i = 0; i < LOGIC_COLUMNS; ++i)
        if (host.high(chip.column_pins[i])) inputs = static_cast<uint16_t>(inputs | 1u << i);
    uint8_t sums = 0;
    for (int t = 0; t < FPLA_TERMS; ++t)
        if (planes.or_links[t] & ~sums && term_true(planes, t, inputs)) sums |= planes.or_links[t];
    const auto high = static_cast<uint8_t>(~(sums ^ planes.polarity));
    for (int f = 0; f < LOGIC_OUTPUTS; ++f) {
        const uint32_t bit = 1u << chip.output_pins[f];
        out = high >> f & 1 ? out | bit : out & ~bit;
    }
    return out;
}

} // namespace

uint32_t logic_step(const LogicPlanes& planes, LogicState& state, uint8_t flags,
                    uint32_t driven_low) {
    const HostPins host{driven_low & ALL_PINS};
    if ((flags & VECTOR_FIRST) && !(state.flags_before & VECTOR_FIRST)) state.powered = false;
    if ((state.flags_before & VECTOR_LAST) && !(flags & VECTOR_LAST)) state.powered = false;
    state.flags_before = flags;
    const bool clock_high = host.high(PAL_CLOCK);
    const bool edge = state.powered && clock_high && !state.clock_high;
    if (!state.powered) {
        state.powered = true;
        state.q = 0;
        state.levels = 0xFF;
    }
    state.clock_high = clock_high;

    const LogicChip& chip = logic_chip(planes.device);
    if (!logic_is_pal(planes.device)) return fpla_levels(planes, chip, host);
    const Pal pal{planes, chip, host};
    state.levels = pal.settle(state.levels, state.q);
    if (edge && chip.registered) {
        state.q = pal.clocked(state.levels, state.q);
        state.levels = pal.settle(state.levels, state.q);
    }
    return pal.pin_levels(state.levels);
}

void logic_apply(const LogicPlanes& planes, LogicState& state, uint8_t flags, const char* pins,
                 int n, char* answer) {
    uint32_t driven_low = 0;
    for (int p = 1; p <= LOGIC_PINS_MAX && p <= n; ++p)
        if (pins[p - 1] == '0') driven_low |= 1u << p;
    const uint32_t levels = logic_step(planes, state, flags, driven_low);
    for (int k = 0; k < n; ++k) {
        const char c = pins[k];
        const bool high = k + 1 > LOGIC_PINS_MAX || (levels >> (k + 1) & 1);
        answer[k] = c == 'H' || c == 'L' ? (high ? 'H' : 'L') : c;
    }
}

LogicDrive logic_drive(const LogicPlanes& planes, uint16_t columns) {
    const LogicChip& chip = logic_chip(planes.device);
    LogicDrive drive;
    if (chip.or_array) {
        uint8_t sums = 0;
        for (int t = 0; t < chip.terms; ++t)
            if (planes.or_links[t] & ~sums && term_true(planes, t, columns))
                sums |= planes.or_links[t];
        drive.levels = static_cast<uint8_t>(~(sums ^ planes.polarity));
        drive.enabled = 0xFF;
        return drive;
    }
    for (int g = 0; g < LOGIC_OUTPUTS; ++g) {
        const LogicTerms terms = logic_output_terms(chip, g);
        const auto bit = static_cast<uint8_t>(1u << g);
        if (terms.enable < 0 || term_true(planes, terms.enable, columns)) drive.enabled |= bit;
        if (!any_term(planes, terms.first, terms.first + terms.count, columns)) drive.levels |= bit;
    }
    return drive;
}
