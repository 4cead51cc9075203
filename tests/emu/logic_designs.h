// Hand-made designs for the PAL and FPLA devices, their equations turned into
// JEDEC fuses, with vectors worked out from the equations. The simulator's
// tests run them on the virtual programmer; the equations tests read them back.
#pragma once

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "devices/devices.h"
#include "logic/fuse_map.h"
#include "support/test_support.h"

namespace designs_fixture {

// ---- JEDEC fuse numbers, as the file formats number them ----

// The fuse-map column of each JEDEC column pair of a PAL term.
inline constexpr int PAL_JEDEC_COLUMNS[16] = {0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15};

inline void pal_fuse(Context& ctx, int n, bool blown) {
    uint8_t& cell = pal_cell(ctx.design.fuse_map, n / 32, PAL_JEDEC_COLUMNS[n % 32 / 2]);
    const auto bit = static_cast<uint8_t>(1 << (n & 1));
    cell = static_cast<uint8_t>(blown ? cell | bit : cell & ~bit);
}

inline void fpla_fuse(Context& ctx, int n, bool blown) {
    if (n >= 1920) {
        fpla_polarity_cell(ctx.design.fuse_map, 7 - (n - 1920)) = !blown;
        return;
    }
    const int t = n / 40, k = n % 40;
    if (k >= 32) {
        fpla_or_cell(ctx.design.fuse_map, t, 7 - (k - 32)) = !blown;
        return;
    }
    uint8_t& cell = fpla_and_cell(ctx.design.fuse_map, t, 15 - k / 2);
    const auto bit = static_cast<uint8_t>(1 << (n & 1));
    cell = static_cast<uint8_t>(blown ? cell | bit : cell & ~bit);
}

// ---- Designs ----

// The pin of each JEDEC column pair, after the data sheets' logic diagrams:
// in term t, fuse 32t + 2p joins pair p's true line, 32t + 2p + 1 its
// complement.
inline constexpr int PAL16L8_PAIRS[16] = {2, 1, 3, 18, 4, 17, 5, 16, 6, 15, 7, 14, 8, 13, 9, 11};
inline constexpr int PAL16RX_PAIRS[16] = {2, 19, 3, 18, 4, 17, 5, 16, 6, 15, 7, 14, 8, 13, 9, 12};

// Term k of the output at a pin: for a combinational output k = 0 is the
// output enable. Literals are pins, "/" for the complement; none at all makes
// the term always true. Terms not listed keep every fuse: always false.
struct PalTerm {
    int pin, k;
    const char* literals;
};

// An FPLA term: literals "I0 /I3", the outputs it drives "F0 F2".
struct FplaTerm {
    const char* literals;
    const char* outputs;
};

inline std::vector<std::string> tokens(const char* text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string t; in >> t;) out.push_back(t);
    return out;
}

// The fuse list of a design, true for blown.
inline std::vector<bool> pal_fuses(int type, const std::vector<PalTerm>& terms) {
    const int* pairs = type == TYPE_1556HL8 ? PAL16L8_PAIRS : PAL16RX_PAIRS;
    std::vector<bool> blown(2048, false);
    for (const PalTerm& term : terms) {
        const int t = 8 * (19 - term.pin) + term.k;
        for (int f = 32 * t; f < 32 * t + 32; ++f) blown[f] = true;
        for (const std::string& lit : tokens(term.literals)) {
            const bool complement = lit[0] == '/';
            const int pin = std::stoi(lit.substr(complement));
            int p = 0;
            while (pairs[p] != pin) ++p;
            blown[32 * t + 2 * p + complement] = false;
        }
    }
    return blown;
}

inline std::vector<bool> fpla_fuses(const std::vector<FplaTerm>& terms, const char* active_low) {
    std::vector<bool> blown(1928, false);
    for (size_t t = 0; t < terms.size(); ++t) {
        const int base = 40 * static_cast<int>(t);
        for (int f = base; f < base + 40; ++f) blown[f] = true;
        for (const std::string& lit : tokens(terms[t].literals)) {
            const bool complement = lit[0] == '/';
            blown[base + 2 * std::stoi(lit.substr(complement + 1)) + complement] = false;
        }
        for (const std::string& out : tokens(terms[t].outputs))
            blown[base + 32 + std::stoi(out.substr(1))] = false;
    }
    for (const std::string& out : tokens(active_low)) blown[1920 + std::stoi(out.substr(1))] = true;
    return blown;
}

struct Design {
    const char* name;
    int type;
    std::vector<PalTerm> pal;
    std::vector<FplaTerm> fpla;
    const char* active_low; // FPLA outputs with the polarity link blown
    std::vector<std::string> vectors;
    // Fuses each of which, changed alone, fails a vector: the fuse, and the
    // vector (from 1) that catches it.
    std::vector<std::pair<int, int>> significant;
};

// Vector characters per pin 1-20 (1-28 for the FPLA), as in a JEDEC file. In
// the 16Rx vectors pin 1 is the clock and pin 11 /OE; registered pins show
// /Q, which is high from power-up until a clock loads them.
inline const Design designs[] = {
    {
        "pal16l8_gates_enable_feedback",
        TYPE_1556HL8,
        {
            {19, 0, ""},        // always enabled
            {19, 1, "2 3"},     // 19 = /(2*3 + /4)
            {19, 2, "/4"},      //
            {18, 0, "5"},       // enabled while 5 is high
            {18, 1, "/6 7"},    // 18 = /(/6*7)
            {17, 0, ""},        //
            {17, 1, "18 1 11"}, // 17 = /(18*1*11): pin 18 read back, driven or not
            {12, 0, ""},        //
            {12, 1, "8"},       // 12 = /(8 + 9)
            {12, 2, "9"},
        },
        {},
        "",
        {
            //  pin 1........10........20
            "111110100N1HXXXXHLLN", // 2*3: 19 low; 18 enabled low, so 17 high
            "110111110N1LXXXXLHHN", // 19 high; 18 high feeds 17 low; 8 pulls 12 low
            "100000001N1LXXXXL1LN", // /4: 19 low; 18 off, driven 1: 17 low
            "111000000N1HXXXXH0LN", // 18 off, driven 0: 17 high; 12 high
            "101100000N0HXXXXH1HN", // 11 low keeps 17 high
            "000111000N1HXXXXHHHN", // 1 low keeps 17 high though 18 is high
            "111000010N1LXXXXLHLN", // 18 off and floating reads high: 17 low
        },
        // 3 in 19's 2*3; 5 in 18's enable; 18 in 17's term
        {{32 + 2 * 2, 2}, {32 * 8 + 2 * 6, 4}, {32 * 17 + 2 * 3, 1}},
    },
    {
        "pal16r4_counter_and_gates",
        TYPE_1556HP4,
        {
            {17, 0, "3"},       // 17 := /3 * (2 XOR 17): 3 resets, 2 counts
            {17, 1, "2 17"},    //
            {17, 2, "/2 /17"},  //
            {16, 0, "3"},       // 16 := /3 * (16 XOR (2*17)): the carry
            {16, 1, "16 2 17"}, //
            {16, 2, "/16 /2"},  //
            {16, 3, "/16 /17"}, //
            {19, 0, ""},        //
            {19, 1, "16 17"},   // 19 = /(16*17), from the registers
            {13, 0, "4"},       // enabled while 4 is high
            {13, 1, "5"},       // 13 = /5
            {12, 0, ""},        //
            {12, 1, "13"},      // 12 = /13, read back from pin 13
        },
        {},
        "",
        {
            //  pin 1........10........20
            "C01100000N0LHHHLLXHN", // reset: 17, 16 low; 13 high, 12 low
            "C10110000N0HLHHLHXHN", // count: 17 high
            "C10000000N0L1HHHLXHN", // count: 17 low, the carry sets 16; 13 off, driven 1
            "C10000000N0H0HHHHXLN", // count: both high, 19 low; 13 driven 0
            "C10110000N1HLZZZZXHN", // /OE high: counts on inside, 19 sees both low
            "000110000N0HLHHLLXHN", // no clock: the registers show the count
            "U10100000N0LHHHLHXHN", // U clocks once
        },
        {{32 * 16 + 2 * 2, 2}, {32 + 2 * 7 + 1, 4}}, // 3 in 17's reset; /16 in 19's term
    },
    {
        "pal16r6_shift_register",
        TYPE_1556HP6,
        {
            {18, 0, "/2"},       // 18 := 2
            {17, 0, "/18"},      // 17 := 18
            {16, 0, "/17"},      // 16 := 17 * /3
            {16, 1, "3"},        //
            {13, 0, "18 17"},    // 13 := 18 XOR 17
            {13, 1, "/18 /17"},  //
            {19, 0, "/4"},       // enabled while 4 is low
            {19, 1, "18 17 16"}, // 19 = /(18*17*16)
            {12, 0, ""},         //
            {12, 1, "19"},       // 12 = /19, read back from pin 19
        },
        {},
        "",
        {
            //  pin 1........10........20
            "C10000000N0HLHHHHHLN", // 1 shifts in everywhere; 13 gets 1 XOR 1
            "C00000000N0LLHHHHLHN", //
            "C00100000N0HHHHHLL0N", // 19 off, driven 0: 12 high
            "C11100000N0LLHHLLH1N", // 3 clears 16; 19 driven 1: 12 low
            "C10000000N0LHHHLHHHN", //
            "C10000000N0HLHHHHHLN", // all three high: 19 low
        },
        {{32 * 16 + 2 * 3 + 1, 1}}, // /18 in 17's term
    },
    {
        "pal16r8_counter_and_pipe",
        TYPE_1556HP8,
        {
            {19, 0, "/2"},      // 19 := 2*3
            {19, 1, "/3"},      //
            {18, 0, "/19"},     // 18 := 19
            {17, 0, "17"},      // 17 := /17: toggles
            {16, 0, "17 16"},   // 16 := 17 XOR 16
            {16, 1, "/17 /16"}, //
        },
        {},
        "",
        {
            //  pin 1........10........20
            "000000000N0HHHHHHHHN", // power-up: every register pin high
            "C11000000N0HHHHLLHHN", //
            "C10000000N0HHHHLHHLN", //
            "C00000000N0HHHHHLLLN", //
            "C11000000N1ZZZZZZZZN", // /OE high: the registers clock all the same
            "011000000N0HHHHHHLHN", // ... and show it once enabled
            "C00000000N0HHHHLLHLN", //
        },
        {{32 * 16 + 2 * 5 + 1, 2}}, // /17 in 17's term: always false then
    },
    {
        "82s100_polarity_and_shared_term",
        TYPE_556RT1,
        {},
        {
            {"I0 I1", "F0 F2"}, // F0 = I0*I1; F2 = I0*I1 + I15
            {"I2", "F1"},       // F1 = /(I2 + /I3): polarity link blown
            {"/I3", "F1"},      //
            {"I15", "F2"},      //
            {"I8 /I9", "F7"},   // F7 = I8*/I9
        },
        "F1",
        {
            //  pin 1........10........20......28
            "000001011LLLLNLHHH000000000N", // F0, F1, F2 high
            "000001101HLLLNLHLL010000001N", // I15 alone drives F2; I8*/I9: F7
            "000000000LLLLNLLLL000000011N", // /I3 pulls F1 low
            "000000000HHHHNHHHH100000011N", // /CE high: every output off, pulled high
        },
        {{1921, 1}, {32 + 2, 1}}, // F1's polarity link; term 0's link to F2
    },
    {
        "pal16l8_latch_from_feedback",
        TYPE_1556HL8,
        {
            {18, 0, ""},       //
            {18, 1, "/2 /18"}, // 18 = 2 + 18*/3: 2 sets, 3 resets, else it holds
            {18, 2, "/2 3"},   //
        },
        {},
        "",
        {
            //  pin 1........10........20
            "010000000N0XXXXXXHXN", // set
            "000000000N0XXXXXXHXN", // holds high
            "001000000N0XXXXXXLXN", // reset
            "000000000N0XXXXXXLXN", // holds low
        },
        {{32 * 9 + 2 * 3 + 1, 2}}, // /18 in the hold term: it no longer holds
    },
};

// The design's fuses put into the run's FuseMap of the current type.
inline void design_to_map(Context& ctx, const Design& d) {
    if (device_class(d.type) == DeviceClass::pal) {
        const std::vector<bool> blown = pal_fuses(d.type, d.pal);
        pal_clear_table(ctx.design.fuse_map);
        for (int n = 0; n < 2048; ++n) pal_fuse(ctx, n, blown[static_cast<size_t>(n)]);
    } else {
        const std::vector<bool> blown = fpla_fuses(d.fpla, d.active_low);
        fpla_blank(ctx.design.fuse_map);
        for (int n = 0; n < 1928; ++n) fpla_fuse(ctx, n, blown[static_cast<size_t>(n)]);
    }
}

} // namespace designs_fixture
