// The equations of a map, read back and placed into a map of their own
// (printer, parser, placer): it must give the levels of the map they were
// printed from, on every level of the array's inputs and on clocked runs,
// for the simulator's designs, the text cases, blank and random maps.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "emu/logic_designs.h"
#include "logic/equations.h"
#include "logic/equations_check.h"
#include "logic/logic_fixture.h"
#include "logic/pld_fixture.h"
#include "logic/pld_map.h"

namespace {

using namespace eqcheck;

LogicPlanes parsed(Context& ctx, const std::string& text) {
    std::string why;
    const LogicPlanes planes = placed(ctx, text, &why);
    EXPECT_EQ(why, "") << text;
    return planes;
}

// Pins left alone (sensed) are "H"; the rest from the bits of inputs.
std::string vector_of(int pins, const std::vector<int>& driven, uint32_t inputs,
                      const char* fixed = nullptr) {
    std::string v(static_cast<size_t>(pins), 'H');
    if (fixed)
        for (int p = 0; p < pins; ++p)
            if (fixed[p] != '.') v[static_cast<size_t>(p)] = fixed[p];
    for (size_t k = 0; k < driven.size(); ++k)
        v[static_cast<size_t>(driven[k] - 1)] = (inputs >> k & 1) ? '1' : '0';
    return v;
}

// Every level of the array's 16 input columns: the same enables, and the
// same level wherever enabled (a register's: the level after the clock).
// Nothing else of the planes reaches a pin, so the two chips answer every
// vector alike, registers included.
void expect_same_drive(const LogicPlanes& original, const LogicPlanes& placed) {
    for (uint32_t c = 0; c < 1u << LOGIC_COLUMNS; ++c) {
        const auto columns = static_cast<uint16_t>(c);
        const LogicDrive a = logic_drive(original, columns), b = logic_drive(placed, columns);
        if (a.enabled != b.enabled || ((a.levels ^ b.levels) & a.enabled)) {
            ADD_FAILURE() << "columns " << c << ": enabled " << int{a.enabled} << " levels "
                          << int{a.levels} << ", placed " << int{b.enabled} << " " << int{b.levels};
            return;
        }
    }
}

// The placed map prints as the same text again: a PAL's terms have their
// places, an FPLA's follow the order of every sum.
void expect_same_text(Context& ctx, const LogicPlanes& placed, const std::string& text) {
    FuseMap kept;
    std::memcpy(kept, ctx.design.fuse_map, sizeof kept);
    logic_map_of_planes(placed, ctx.design.fuse_map);
    EXPECT_EQ(logic_equations(ctx, "check"), text);
    std::memcpy(ctx.design.fuse_map, kept, sizeof kept);
}

// The round trip of the current map: the same drive and text, every level of
// the pins that feed only the array (the outputs sensed), then random
// vectors that also drive disabled outputs low and, on the 16Rx, clock the
// registers with /OE now and then high.
void check_current_map(Context& ctx, std::mt19937& random, int random_vectors) {
    const std::string text = logic_equations(ctx, "check");
    const LogicPlanes placed = parsed(ctx, text);
    expect_same_drive(logic_planes_of_map(ctx.design.fuse_map, logic_device(ctx)), placed);
    expect_same_text(ctx, placed, text);
    SimRun run(ctx, placed, is_pal(ctx.app.current_type) ? 20 : 28);
    std::vector<int> inputs;
    const char* fixed;
    if (is_fpla(ctx.app.current_type)) {
        inputs = {2, 3, 4, 5, 6, 7, 8, 9, 20, 21, 22, 23, 24, 25, 26, 27};
        fixed = "0............N....0........N"; // FE low, ground, /CE low, VCC
    } else if (ctx.app.current_type == TYPE_1556HL8) {
        inputs = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11};
        fixed = ".........N.........N";
    } else {
        inputs = {2, 3, 4, 5, 6, 7, 8, 9, 11};
        fixed = "0........N.........N"; // no clock
    }
    for (uint32_t n = 0; n < (1u << inputs.size()) && run.mismatch.empty(); ++n)
        run.vector(vector_of(run.pins, inputs, n, fixed));
    const std::vector<int> outputs = is_fpla(ctx.app.current_type)
                                         ? std::vector<int>{10, 11, 12, 13, 15, 16, 17, 18, 19}
                                         : std::vector<int>{12, 13, 14, 15, 16, 17, 18, 19};
    for (int k = 0; k < random_vectors && run.mismatch.empty(); ++k) {
        std::string v = vector_of(run.pins, inputs, static_cast<uint32_t>(random()), fixed);
        // A pin sensed here, driven low or high there; /CE (pin 19) too.
        for (int p : outputs)
            if (random() % 4 == 0) v[static_cast<size_t>(p - 1)] = random() % 2 ? '1' : '0';
        if (!is_fpla(ctx.app.current_type) && ctx.app.current_type != TYPE_1556HL8) {
            v[10] = random() % 8 ? '0' : '1'; // /OE mostly low
            v[0] = '0';
            run.vector(v);
            v[0] = '1'; // the rising edge
        }
        run.vector(v);
    }
    EXPECT_EQ(run.mismatch, "") << text;
}

// A random map that uses the array as designs do: most cells "-" with some
// literals, a few unused terms, some terms repeated, now and then an enable
// term always or never true.
void random_map(Context& ctx, std::mt19937& random) {
    auto cell = [&] {
        const unsigned r = random() % 100;
        return static_cast<uint8_t>(r < 80 ? 3 : r < 89 ? 1 : r < 98 ? 2 : 0);
    };
    if (is_pal(ctx.app.current_type)) {
        for (int t = 0; t < PAL_TERMS; ++t) {
            const unsigned kind = random() % 16;
            for (int c = 0; c < PAL_COLUMNS; ++c)
                pal_cell(ctx.design.fuse_map, t, c) = kind == 0   ? 0
                                                      : kind == 1 ? 3
                                                      : kind == 2 && t > 0
                                                          ? pal_cell(ctx.design.fuse_map, t - 1, c)
                                                          : cell();
        }
        return;
    }
    for (int t = 0; t < FPLA_TERMS; ++t) {
        const unsigned kind = random() % 16;
        for (int p = 0; p < FPLA_INPUTS; ++p)
            fpla_and_cell(ctx.design.fuse_map, t, p) =
                kind == 0            ? 0
                : kind == 1          ? 3
                : kind == 2 && t > 0 ? fpla_and_cell(ctx.design.fuse_map, t - 1, p)
                                     : cell();
        for (int p = 0; p < FPLA_OUTPUTS; ++p)
            fpla_or_cell(ctx.design.fuse_map, t, p) = random() % 3 == 0;
    }
    for (int p = 0; p < FPLA_OUTPUTS; ++p)
        fpla_polarity_cell(ctx.design.fuse_map, p) = random() % 2;
}

// The maps no design writes: every cell code and link drawn alike (most
// terms never true), or any byte at all in every cell, as a map left by
// another layout or a file holds them (a PAL cell counts by its two low
// bits, an FPLA link by being other than 0).
void dense_map(Context& ctx, std::mt19937& random, bool any_byte) {
    for (uint8_t& cell : ctx.design.fuse_map)
        cell = static_cast<uint8_t>(any_byte ? random() % 256 : random() % 4);
    if (is_fpla(ctx.app.current_type) && !any_byte)
        for (int t = 0; t < FPLA_TERMS; ++t) {
            fpla_word_set(ctx.design.fuse_map, 512 + t, static_cast<uint16_t>(random() % 256));
            fpla_word_set(ctx.design.fuse_map, 1024, static_cast<uint16_t>(random() % 256));
        }
}

class Equations : public RunTest {};

TEST_F(Equations, EveryDesignOfTheSimulatorGivesItsLevels) {
    std::mt19937 random(23);
    for (const designs_fixture::Design& d : designs_fixture::designs) {
        SCOPED_TRACE(d.name);
        lt::use_type(ctx, d.type);
        designs_fixture::design_to_map(ctx, d);
        check_current_map(ctx, random, 3000);
    }
}

TEST_F(Equations, RandomMapsOfEveryPalAndFplaTypeGiveTheSimulatorsLevels) {
    std::mt19937 random(1556);
    for (int type = first_fpla; type < first_pld; ++type) {
        // The FPLA's 65536 input levels cost the most: one map there.
        const int maps = device_class(type) == DeviceClass::fpla ? 1 : 8;
        for (int m = 0; m < maps; ++m) {
            SCOPED_TRACE(std::string(device_type(type).name) + " map " + std::to_string(m));
            lt::use_type(ctx, type);
            random_map(ctx, random);
            check_current_map(ctx, random, 2000);
        }
    }
}

// A changed fuse changes the text, and the check sees the difference: the
// harness is no mirror that agrees with anything.
TEST_F(Equations, TheCheckFailsOnEquationsThatAreWrong) {
    lt::use_type(ctx, TYPE_1556HL8);
    designs_fixture::design_to_map(ctx, designs_fixture::designs[0]);
    const std::string text = logic_equations(ctx, "");
    std::string wrong = text;
    const size_t at = wrong.find("pin2 & pin3");
    ASSERT_NE(at, std::string::npos) << text;
    wrong.replace(at, 11, "pin2 & !pin3");
    SimRun run(ctx, parsed(ctx, wrong), 20);
    for (uint32_t n = 0; n < 1024 && run.mismatch.empty(); ++n)
        run.vector(vector_of(20, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11}, n, ".........N.........N"));
    EXPECT_NE(run.mismatch, "");
}

struct TextCase {
    const char* name;
    int type;
    void (*fill)(Context& ctx);
    const char* expected;
};

const TextCase text_cases[] = {
    {"a blank 16L8: every enable term false, every pin an input", TYPE_1556HL8, [](Context&) {},
     "; 1556hl8 (PAL16L8) blank.jed\n"
     "pin19.oe = 0;\npin18.oe = 0;\npin17.oe = 0;\npin16.oe = 0;\n"
     "pin15.oe = 0;\npin14.oe = 0;\npin13.oe = 0;\npin12.oe = 0;\n"},
    {"a blank 16R8: registers load 0", TYPE_1556HP8, [](Context&) {},
     "; 1556hp8 (PAL16R8) blank.jed\n"
     "!pin19 := 0;\npin19.oe = !pin11;\n!pin18 := 0;\npin18.oe = !pin11;\n"
     "!pin17 := 0;\npin17.oe = !pin11;\n!pin16 := 0;\npin16.oe = !pin11;\n"
     "!pin15 := 0;\npin15.oe = !pin11;\n!pin14 := 0;\npin14.oe = !pin11;\n"
     "!pin13 := 0;\npin13.oe = !pin11;\n!pin12 := 0;\npin12.oe = !pin11;\n"},
    {"16R4: enable always on, a term of no literal, the same product twice, literals by pin",
     TYPE_1556HP4,
     [](Context& ctx) {
         pal_clear_table(ctx.design.fuse_map);
         for (int t = 0; t < 8; ++t)
             for (int c = 0; c < 16; ++c)
                 pal_cell(ctx.design.fuse_map, t, c) = 3; // 19 enabled, every term 1
         for (int c = 0; c < 16; ++c)
             pal_cell(ctx.design.fuse_map, 8, c) = pal_cell(ctx.design.fuse_map, 9, c) =
                 pal_cell(ctx.design.fuse_map, 10, c) = 3;
         pal_cell(ctx.design.fuse_map, 9, 8) = pal_cell(ctx.design.fuse_map, 10, 8) =
             1; // !pin19 twice
         pal_cell(ctx.design.fuse_map, 9, 0) = pal_cell(ctx.design.fuse_map, 10, 0) =
             2; // pin2, column 0 after column 8
         for (int c = 0; c < 16; ++c) pal_cell(ctx.design.fuse_map, 16, c) = 3;
         pal_cell(ctx.design.fuse_map, 16, 15) = 1; // 17 := ... !pin12
     },
     "; 1556hp4 (PAL16R4) blank.jed\n"
     "!pin19 = 1;\n"
     "!pin18 = pin2 & !pin19;\n"
     "!pin17 := !pin12;\npin17.oe = !pin11;\n!pin16 := 0;\npin16.oe = !pin11;\n"
     "!pin15 := 0;\npin15.oe = !pin11;\n!pin14 := 0;\npin14.oe = !pin11;\n"
     "pin13.oe = 0;\npin12.oe = 0;\n"},
    {"the 16L8 design of the simulator, its equations worked out by hand", TYPE_1556HL8,
     [](Context& ctx) { designs_fixture::design_to_map(ctx, designs_fixture::designs[0]); },
     "; 1556hl8 (PAL16L8) blank.jed\n"
     "!pin19 = pin2 & pin3 | !pin4;\n"
     "!pin18 = !pin6 & pin7;\npin18.oe = pin5;\n"
     "!pin17 = pin1 & pin11 & pin18;\n"
     "pin16.oe = 0;\npin15.oe = 0;\npin14.oe = 0;\npin13.oe = 0;\n"
     "!pin12 = pin8 | pin9;\n"},
    {"the FPLA design: a term shared by two sums, one polarity link blown", TYPE_556RT1,
     [](Context& ctx) { designs_fixture::design_to_map(ctx, designs_fixture::designs[4]); },
     "; 556rt1 (82S101) blank.jed\n"
     "pin18 = pin8 & pin9;\npin18.oe = !pin19;\n"
     "!pin17 = pin7 | !pin6;\npin17.oe = !pin19;\n"
     "pin16 = pin8 & pin9 | pin20;\npin16.oe = !pin19;\n"
     "pin15 = 0;\npin15.oe = !pin19;\n"
     "pin13 = 0;\npin13.oe = !pin19;\n"
     "pin12 = 0;\npin12.oe = !pin19;\n"
     "pin11 = 0;\npin11.oe = !pin19;\n"
     "pin10 = !pin26 & pin27;\npin10.oe = !pin19;\n"},
};

TEST_F(Equations, TheTextForm) {
    for (const TextCase& c : text_cases) {
        SCOPED_TRACE(c.name);
        lt::use_type(ctx, c.type);
        clear_fuse_map(ctx);
        c.fill(ctx);
        EXPECT_EQ(logic_equations(ctx, "blank.jed"), c.expected);
    }
}

// The round trip on the maps of the text cases, and per type on a blank map,
// one with every cell "-" and every link intact, and dense ones.
TEST_F(Equations, TextCaseBlankAndDenseMapsComeBackTheSame) {
    std::mt19937 random(82);
    for (const TextCase& c : text_cases) {
        SCOPED_TRACE(c.name);
        lt::use_type(ctx, c.type);
        clear_fuse_map(ctx);
        c.fill(ctx);
        check_current_map(ctx, random, 500);
    }
    for (int type = first_fpla; type < first_pld; ++type) {
        lt::use_type(ctx, type);
        const struct {
            const char* name;
            void (*fill)(Context& ctx, std::mt19937& random);
        } maps[] = {
            {"blank", [](Context& ctx, std::mt19937&) { clear_fuse_map(ctx); }},
            {"every cell -",
             [](Context& ctx, std::mt19937&) {
                 for (uint8_t& cell : ctx.design.fuse_map) cell = 3;
             }},
            {"every code", [](Context& ctx, std::mt19937& r) { dense_map(ctx, r, false); }},
            {"any byte", [](Context& ctx, std::mt19937& r) { dense_map(ctx, r, true); }},
        };
        for (const auto& m : maps) {
            SCOPED_TRACE(std::string(device_type(type).name) + " " + m.name);
            m.fill(ctx, random);
            check_current_map(ctx, random, 500);
        }
    }
}

// A PLD macrocell: its sum terms in one line whose form the options give,
// its enable term, the option values in a comment; the 85c22v10's shared
// terms once.
class PldEquations : public PldTest {};

TEST_F(PldEquations, MacrocellFormsFromTheirOptions) {
    use(TYPE_85C220);
    const int g = pld_term_row(ctx, 0, 0); // macrocell 1, term "0"
    for (int i = 0; i < pld_info(ctx).inputs; ++i) {
        pld_cell_set(ctx, g, i, 3);
        pld_cell_set(ctx, pld_term_row(ctx, 0, 8), i, 3); // "O": always enabled
        pld_cell_set(ctx, pld_term_row(ctx, 1, 3), i, 3);
    }
    pld_cell_set(ctx, g, 0, 1);                       // pin 1 high
    pld_cell_set(ctx, g, 17, 2);                      // pin 19 low
    pld_cell_set(ctx, pld_term_row(ctx, 1, 3), 9, 2); // macrocell 2: !pin11
    pld_option_set(ctx, 0, 1, 1);                     // "Comb. / Reg." 1
    pld_option_set(ctx, 0, 0, 1);                     // "Inv /Dir" 1
    const std::string text = logic_equations(ctx, "x.jed");
    EXPECT_EQ(text.substr(0, text.find("; mc3")), "; 85c220 x.jed\n"
                                                  "; Turbo1 0, Turbo2 0\n"
                                                  "; mc1: Comb. / Reg. 1, Inv /Dir 1\n"
                                                  "mc1 := pin1 & !pin19;\n"
                                                  "mc1.oe = 1;\n"
                                                  "; mc2: Comb. / Reg. 0, Inv /Dir 0\n"
                                                  "!mc2 = !pin11;\n"
                                                  "mc2.oe = 0;\n");

    use(TYPE_85C22V10);
    for (int i = 0; i < pld_info(ctx).inputs; ++i) pld_cell_set(ctx, pld_term_row(ctx, 0, 1), i, 3);
    const std::string v10 = logic_equations(ctx, "");
    EXPECT_NE(v10.find("; terms shared by all macrocells\nr = 0;\np = 1;\n; mc1:"),
              std::string::npos)
        << v10;
    EXPECT_EQ(v10.find("mc1.r"), std::string::npos) << v10;

    use(TYPE_5AC312);
    const std::string ac = logic_equations(ctx, "");
    for (const char* line : {"mc1.oe1 = 0;", "mc1.oe2 = 0;", "mc12.r2 = 0;", "in7 = 0;"})
        EXPECT_NE(ac.find(line), std::string::npos) << line << "\n" << ac;
}

} // namespace
