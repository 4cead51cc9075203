// Designs written as equations (.eqn) on the command line and through the
// Load and Save items, against the in-process virtual programmer: the round
// trip of every design and of random maps, designs written by hand with
// their own vectors, and one row per rule a file can break.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "devices/devices.h"
#include "devices/type_names.h"
#include "emu/logic_designs.h"
#include "emu/vprog.h"
#include "files/eqn_file.h"
#include "files/jedec_fixture.h"
#include "files/logic_files.h"
#include "link/link.h"
#include "logic/fuse_map.h"
#include "logic/logic_eval.h"
#include "ops/screen_watch.h"
#include "shell/batch.h"
#include "shell/batch_run.h"
#include "shell/file_items.h"
#include "shell/reset.h"
#include "support/test_support.h"
#include "ui/reporters.h"

namespace {

using namespace jt;

// Checks that equations and fuse maps turn into each other without loss, with this one virtual
// programmer standing in for the hardware. Maps from fixture designs or a random generator are
// printed as equations, loaded back, programmed into a simulated chip and compared. Test vectors
// travel in JEDEC files, so equation text is compiled into the shared context, given its vectors
// and saved as JEDEC before the chip runs them. The later tests check the messages for files that
// break a rule and drive the Load and Save items with queued keys. Compiling, loading and running
// overwrite the map in the context, so a test that needs the earlier map copies it first.
VirtualProgrammer vp;

// Only the FPLA class is told apart, and any other type counts as 20 pins, so this fits the PAL
// types used here but not memory types.
int pins_of(int type) { return device_class(type) == DeviceClass::fpla ? 28 : 20; }

// The JEDEC file of a fixture design, with its vectors.
std::string design_jedec(const designs_fixture::Design& d) {
    const bool fpla = device_class(d.type) == DeviceClass::fpla;
    const std::vector<bool> blown = fpla ? designs_fixture::fpla_fuses(d.fpla, d.active_low)
                                         : designs_fixture::pal_fuses(d.type, d.pal);
    // A 1 stands for a blown fuse and a 0 for an intact one. The string starts at fuse 0, so its
    // values take the place of the F0 default as far as it reaches.
    std::string fuses;
    for (bool b : blown) fuses += b ? '1' : '0';
    std::string body = std::string("Device: ") + device_family_of_type(d.type) + "*\r\nQF" +
                       std::to_string(jedec_type_fuse_count(d.type)) + "*\r\nQP" +
                       std::to_string(pins_of(d.type)) + "*\r\nF0*\r\nL0 " + fuses + "*\r\nQV" +
                       std::to_string(d.vectors.size()) + "*\r\n";
    for (size_t v = 0; v < d.vectors.size(); ++v)
        body += "V" + std::to_string(v + 1) + " " + d.vectors[v] + "*\r\n";
    return transmission(body);
}

// The type must be selected before this call, since the pin count comes from the current type.
// Vectors are numbered from 1 in the store, and exactly that many characters are copied without an
// end mark, so a shorter string would be read past its end.
void set_vectors(Context& ctx, const std::vector<std::string>& vectors) {
    TestVectors& tv = ctx.design.vectors;
    tv.pins = static_cast<uint8_t>(pins_of(ctx.app.current_type));
    tv.count = static_cast<uint16_t>(vectors.size());
    for (size_t v = 0; v < vectors.size(); ++v)
        std::memcpy(vector_store(tv, static_cast<int>(v) + 1), vectors[v].data(), tv.pins);
}

// The map the equations compile to on the type, with these vectors, as a
// JEDEC file: what the virtual programmer runs the vectors on.
std::string compiled_jedec(Context& ctx, int type, const std::string& text,
                           const std::vector<std::string>& vectors) {
    // The order matters: the type is selected first because set_vectors takes its pin count from
    // it, and the vectors go in after the compile so that the saved file holds the new map
    // together with exactly these vectors.
    select_type(ctx, type);
    const EqnLoad loaded = eqn_compile(ctx, text);
    EXPECT_FALSE(loaded.failed()) << loaded.error.line << ": " << loaded.error.reason;
    set_vectors(ctx, vectors);
    return saved_text(ctx);
}

// Only the first occurrence is replaced, which is the file name in the heading comment: "; 1556hl8
// (PAL16L8) r.jed" becomes "; 1556hl8 (PAL16L8) r.eqn". A text without the name comes back
// unchanged.
std::string renamed(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Ties the batch fixture to the programmer of this file. A chip stays in the socket from one run
// to the next within a test, so a compare or read can follow the write that programmed it. A test
// that needs a blank chip has to call new_chip.
class EqnBatch : public VirtualBatchTest {
protected:
    EqnBatch() : VirtualBatchTest(vp, "tavox-eqn") {}
    // A fresh chip of the type in the socket: blown fuses stay blown.
    void new_chip(int type) {
        vp.chips.clear();
        vp.socket_type = type;
    }

    // The equations of name.jed, loaded back from name.eqn, print the same;
    // the chip programmed from them passes the vectors and holds the map.
    void round_trip(const std::string& jed, int type, const std::vector<std::string>& vectors) {
        // A failed ASSERT in here leaves only this helper. The loop of the caller goes on, and
        // whatever it checks next then works on the map that happens to be in the context.
        put("r.jed", jed);
        BatchRun r = run({"--equations", "r.jed"});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        const std::string text = r.out;
        put("r.eqn", text);
        r = run({"--equations", "r.eqn"});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        // The two printouts may differ in nothing but the file name in the heading, so the order
        // of the equations and of their products has to survive the load as well.
        EXPECT_EQ(r.out, renamed(text, "r.jed", "r.eqn"));

        // The equations themselves carry no vectors, so the chip is programmed from a JEDEC file
        // made of the compiled map and the vectors of the original design.
        put("c.jed", compiled_jedec(ctx, type, text, vectors));
        new_chip(type);
        r = run({"-wv", "c.jed"});
        EXPECT_EQ(r.code, 0) << r.out << r.err << text;
        EXPECT_TRUE(has(r.out, "TAVOX :   Ok  \n")) << r.out;
        // The .eqn programs that very map.
        r = run({"-c", "r.eqn"});
        // No new chip is put in before this compare: the socket still holds the one programmed
        // from c.jed, so a match shows that loading r.eqn gives the same fuses.
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_TRUE(has(r.out, "No difference found")) << r.out;
        EXPECT_EQ(r.err, "");
    }
};

TEST_F(EqnBatch, EveryDesignComesBackFromItsEquations) {
    for (const designs_fixture::Design& d : designs_fixture::designs) {
        SCOPED_TRACE(d.name);
        round_trip(design_jedec(d), d.type, d.vectors);
    }
}

// ---- Random maps, with vectors the evaluator works out on the original ----

// Most cells "-" with some literals, a few terms unused or repeated.
void random_map(Context& ctx, std::mt19937& random) {
    // Of 100 cells about 80 become 3, the "-", 9 become 1, 9 become 2 and 2 become 0. With 16
    // cells that is about three literals in a term, few enough for a random input to make some
    // terms true.
    auto cell = [&] {
        const unsigned r = random() % 100;
        return static_cast<uint8_t>(r < 80 ? 3 : r < 89 ? 1 : r < 98 ? 2 : 0);
    };
    const bool fpla = is_fpla(ctx.app.current_type);
    const int terms = fpla ? FPLA_TERMS : PAL_TERMS;
    for (int t = 0; t < terms; ++t) {
        // Kinds 0, 1 and 2 each come up about once in 16 terms and fill the whole term: with 0
        // (unused), with 3 (no literal at all), or with a copy of the term before. The other 13
        // kinds draw cell by cell.
        const unsigned kind = random() % 16;
        for (int c = 0; c < 16; ++c) {
            uint8_t& at = fpla ? fpla_and_cell(ctx.design.fuse_map, t, c)
                               : pal_cell(ctx.design.fuse_map, t, c);
            // The term before is already complete at this point, so kind 2 gives an exact repeat.
            // Term 0 has none before it and takes 0 instead, which makes it an unused term.
            const uint8_t before = t == 0 ? 0
                                   : fpla ? fpla_and_cell(ctx.design.fuse_map, t - 1, c)
                                          : pal_cell(ctx.design.fuse_map, t - 1, c);
            at = kind == 0 ? 0 : kind == 1 ? 3 : kind == 2 ? before : cell();
        }
        // On an FPLA a term feeds each output with a chance of one in three, so terms shared by
        // several outputs and terms used by none both turn up. A PAL has no such cells to fill.
        if (fpla)
            for (int p = 0; p < FPLA_OUTPUTS; ++p)
                fpla_or_cell(ctx.design.fuse_map, t, p) = random() % 3 == 0;
    }
    if (fpla)
        for (int p = 0; p < FPLA_OUTPUTS; ++p)
            fpla_polarity_cell(ctx.design.fuse_map, p) = random() % 2;
}

// Random levels on the inputs, every output sensed, no clock: each vector
// as the evaluator answers it on the original map.
std::vector<std::string> evaluated_vectors(const LogicPlanes& planes, int type, int n,
                                           std::mt19937& random) {
    const bool fpla = device_class(type) == DeviceClass::fpla;
    const int pins = pins_of(type);
    // Character k stands for pin k + 1. What the loop below does not overwrite stays as it is
    // here: H for an output to be sensed, N for the supply pins, and 0 for the clock and the
    // low-active enable. On the FPLA the enable is pin 19, on the registered PALs pin 11.
    const std::string fixed = fpla                   ? "0HHHHHHHHHHHHNHHHH0HHHHHHHHN"
                              : type == TYPE_1556HL8 ? "HHHHHHHHHNHHHHHHHHHN"
                                                     : "0HHHHHHHHN0HHHHHHHHN";
    const std::vector<int> inputs =
        fpla ? std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 20, 21, 22, 23, 24, 25, 26, 27}
        : type == TYPE_1556HL8 ? std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 11}
                               : std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9};
    std::vector<std::string> out;
    // One state serves the whole sequence, so what a vector leaves behind is there for the next
    // one, as on a chip that runs them in order.
    LogicState state;
    for (int k = 0; k < n; ++k) {
        std::string v = fixed;
        for (int pin : inputs) v[static_cast<size_t>(pin - 1)] = random() % 2 ? '1' : '0';
        // The answer needs its full length before the call, because logic_apply gets a bare
        // pointer and cannot make the string grow.
        std::string answer(v.size(), '?');
        // The first and the last vector are marked. With n = 1 the same vector carries both marks.
        const uint8_t flags =
            static_cast<uint8_t>((k == 0 ? VECTOR_FIRST : 0) | (k + 1 == n ? VECTOR_LAST : 0));
        logic_apply(planes, state, flags, v.data(), pins, answer.data());
        out.push_back(answer);
    }
    return out;
}

TEST_F(EqnBatch, RandomMapsComeBackFromTheirEquations) {
    // The fixed seed gives the same maps and vectors on every run, so a failure can be repeated
    // from the type and map number in the trace. One more draw anywhere changes the maps that come
    // after it.
    std::mt19937 random(31);
    // The range covers the FPLA and PAL types and stops before first_pld, as equations do not load
    // into a PLD type.
    for (int type = first_fpla; type < first_pld; ++type) {
        for (int m = 0; m < 2; ++m) {
            SCOPED_TRACE(std::string(device_type(type).name) + " map " + std::to_string(m));
            select_type(ctx, type);
            random_map(ctx, random);
            // The planes are taken now because round_trip later puts the compiled map in place of
            // this one in the context.
            const LogicPlanes original =
                logic_planes_of_map(ctx.design.fuse_map, logic_device(ctx));
            const std::vector<std::string> vectors = evaluated_vectors(original, type, 120, random);
            // The map before left its 120 vectors in the design. With the count at 0 the JEDEC
            // file saved next holds the new map alone.
            ctx.design.vectors.count = 0;
            round_trip(saved_text(ctx), type, vectors);
            // Every level of the array's inputs drives the same (a register:
            // its next level), the enables too.
            const LogicPlanes compiled =
                logic_planes_of_map(ctx.design.fuse_map, logic_device_of_type(type));
            // The vectors try only 120 input patterns, so this loop goes through the remaining
            // ones, using the map that round_trip left in the context. The counter is wider than
            // the 16-bit argument: with 16 columns it has to reach 65536 to end, which a 16-bit
            // counter never does.
            for (uint32_t c = 0; c < 1u << LOGIC_COLUMNS; ++c) {
                const LogicDrive a = logic_drive(original, static_cast<uint16_t>(c));
                const LogicDrive b = logic_drive(compiled, static_cast<uint16_t>(c));
                ASSERT_EQ(a.enabled, b.enabled) << c;
                // Levels are compared only where the output is enabled, since the level of a
                // disabled output does not reach the pin. The enable masks were found equal just
                // before, so either one would do on both sides.
                ASSERT_EQ(a.levels & a.enabled, b.levels & b.enabled) << c;
            }
        }
    }
}

// ---- Designs as users write them ----

struct HandDesign {
    int type;
    const char* text;
    // In the counter design pins 14 and 15 are registers without an equation and are expected
    // high. Pin 16 H with pin 17 L reads as a count of 2, and the next clock with pin 2 high gives
    // H and H, the 3 that raises the carry on pin 19.
    std::vector<std::string> vectors; // pins 1-20 (1-28), as in a JEDEC file
};

// clang-format off
const HandDesign hand_designs[] = {
    {TYPE_1556HL8,
     "; PAL16L8 memory decoder\n"
     "; pin2 A15, pin3 A14, pin6 /MREQ, pin7 drives the RAM select\n"
     "\n"
     "!pin19 = !pin2 & !pin3 & !pin6;   ; /ROM: 0000-3FFF\n"
     "!pin18 = pin2 & !pin6;            ; /RAM: 8000-FFFF\n"
     "pin18.oe = pin7;\n"
     "!pin17 = pin2 & pin3\n"
     "       | pin4 & !pin5;\n",
     {
      // 1 2 3 4 5 6 7 8 9 10  11 12 13 14 15 16 17 18 19 20
        "0000001XXN0XXXXXHHLN",  // ROM selected
        "0100001XXN0XXXXXHLHN",  // RAM selected
        "0110101XXN0XXXXXLLHN",  // both 17 terms, RAM
        "0101101XXN0XXXXXHLHN",  // 4 & /5 not with 5 high
        "0001001XXN0XXXXXLHLN",  // 4 & /5
        "0000011XXN0XXXXXHHHN",  // no /MREQ
        "0100000XXN0XXXXXHHHN",  // RAM select off: pin18 floats high
    }},
    {TYPE_1556HP4,
     "; PAL16R4 two-bit counter: pin17 bit 0, pin16 bit 1 (high = 1)\n"
     "; pin1 clock, pin11 /OE, pin2 counts up, pin3 resets, pin4 enables the carry\n"
     "!pin17 := pin3 | !pin2 & !pin17 | pin2 & pin17;\n"
     "!pin16 := pin3 | !pin2 & !pin16 | !pin16 & !pin17\n"
     "        | pin2 & pin16 & pin17;\n"
     "!pin19 = !pin2 | !pin16 | !pin17;  ; carry out at 3\n"
     "pin19.oe = pin4;\n"
     "pin17.oe = !pin11;\n",
     {
      // 1 2 3 4 5 6 7 8 9 10  11 12 13 14 15 16 17 18 19 20
        "C011XXXXXN0XXHHLLXLN",  // reset: 0
        "C101XXXXXN0XXHHLHXLN",  // 1
        "C101XXXXXN0XXHHHLXLN",  // 2
        "C101XXXXXN0XXHHHHXHN",  // 3: carry
        "C001XXXXXN0XXHHHHXLN",  // holds 3
        "C101XXXXXN0XXHHLLXLN",  // wraps to 0
    }},
    {TYPE_1556HP6,
     "; PAL16R6 three-stage shift register, pin2 in\n"
     "!pin18 := !pin2;\n"
     "!pin17 := !pin18;\n"
     "!pin16 := !pin17;\n"
     "!pin19 = pin16 & pin17 & pin18;   ; all ones\n"
     "pin19.oe = !pin3;\n",
     {
      // 1 2 3 4 5 6 7 8 9 10  11 12 13 14 15 16 17 18 19 20
        "C00XXXXXXN0XHHHHHLHN",
        "C10XXXXXXN0XHHHHLHHN",
        "C10XXXXXXN0XHHHLHHHN",
        "C10XXXXXXN0XHHHHHHLN",  // 111: pin19 low
    }},
    {TYPE_1556HP8,
     "; PAL16R8: a toggle on pin19, a registered AND on pin18\n"
     "!pin19 := !pin2 & !pin19 | pin2 & pin19;\n"
     "pin19.oe = !pin11;\n"
     "!pin18 := !pin3 | !pin4;\n",
     {
      // 1 2 3 4 5 6 7 8 9 10  11 12 13 14 15 16 17 18 19 20
        "C111XXXXXN0HHHHHHHLN",
        "C101XXXXXN0HHHHHHLHN",
        "C011XXXXXN0HHHHHHHHN",
    }},
    {TYPE_556RT2,
     "; 82S100: a 2-to-4 decoder, a NAND and an XOR\n"
     "pin18 = !pin2 & !pin3;\n"
     "pin17 = pin2 & !pin3;\n"
     "pin16 = !pin2 & pin3;\n"
     "pin15 = pin2 & pin3;\n"
     "!pin13 = pin4 & pin5;\n"
     "pin12 = pin4 & !pin5 | !pin4 & pin5;\n"
     "pin12.oe = !pin19;\n",
     {
      // 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20-27   28
        "000000000LLLHN LLLH0XXXXXXXXN",
        "010010000LLHHN LLHL0XXXXXXXXN",
        "001110000LLLLN LHLL0XXXXXXXXN",
        "011010000LLHHN HLLL0XXXXXXXXN",
    }},
    {TYPE_556RT1,
     "; 82S101: majority of three, both ways, sharing its terms\n"
     "pin18 = pin2 & pin3 | pin2 & pin4 | pin3 & pin4;\n"
     "!pin17 = pin2 & pin3 | pin2 & pin4 | pin3 & pin4;\n"
     "pin10 = pin20 & !pin21;\n",
     {
      // 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22-27 28
        "0110XXXXXLLLLN LLLH0XXXXXXXXN",
        "0001XXXXXLLLLN LLHL0XXXXXXXXN",
        "0011XXXXXHLLLN LLLH010XXXXXXN",
    }},
};
// clang-format on

// The vectors' columns are spaced for reading; the file has none.
std::vector<std::string> unspaced(const std::vector<std::string>& vectors) {
    std::vector<std::string> out;
    for (std::string v : vectors) {
        std::erase(v, ' ');
        out.push_back(v);
    }
    return out;
}

TEST_F(EqnBatch, HandWrittenDesignsProgramAndPassTheirVectors) {
    for (const HandDesign& d : hand_designs) {
        SCOPED_TRACE(d.text);
        const std::vector<std::string> vectors = unspaced(d.vectors);
        // set_vectors copies 20 or 28 characters whatever the length of the string, so a
        // miscounted row has to stop here.
        for (const std::string& v : vectors) ASSERT_EQ(v.size(), size_t(pins_of(d.type))) << v;
        put("design.eqn", d.text);
        ctx.app.current_type = TYPE_27256; // the file names its type
        new_chip(d.type);
        BatchRun r = run({"-wv", "design.eqn"});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(ctx.app.current_type, d.type);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(has(r.out, "No difference found")) << r.out;
        r = run({"-t", "design.eqn"});
        EXPECT_EQ(r.code, 0) << r.out << r.err;

        // The vectors written for it pass on the chip it programmed.
        put("vectors.jed", compiled_jedec(ctx, d.type, d.text, vectors));
        // The chip from the first write already holds this design. A blank one makes the second
        // write program the fuses from vectors.jed before the vectors run on it.
        new_chip(d.type);
        r = run({"-wv", "vectors.jed"});
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_TRUE(has(r.out, "TAVOX :   Ok  \n")) << r.out;

        // The editor starts on the map the file compiles to, nothing sent.
        FuseMap compiled;
        // The map in the context now comes from vectors.jed, which was saved from the compiled
        // equations, so it serves as the expected result for the editor start.
        std::memcpy(compiled, ctx.design.fuse_map, sizeof compiled);
        // The filler wipes out the expected map, so the match below can only come from the -e run
        // loading the equations again.
        std::memset(ctx.design.fuse_map, 0x55, sizeof ctx.design.fuse_map);
        r = run({"-e", "design.eqn"});
        EXPECT_EQ(r.code, RETURNED + static_cast<int>(InteractiveStart::editor_after_actions));
        EXPECT_EQ(std::memcmp(compiled, ctx.design.fuse_map, sizeof compiled), 0);
    }
}

// ---- One row per rule: the line named, exit 1, nothing sent ----

// n products on lines of their own.
std::string products(int n) {
    std::string out;
    for (int k = 0; k < n; ++k) {
        if (k) out += "\n| ";
        for (int b = 0; b < 6; ++b)
            out += std::string(b ? " & " : "") + (k >> b & 1 ? "" : "!") + "pin" +
                   std::to_string(2 + b);
    }
    return out;
}

struct BadFile {
    const char* rule;
    std::string text;
    std::vector<std::string> options; // before the file name
    int line;                         // 0: the whole file
    // The check adds a line end after this text, so it has to hold the message up to its very end
    // and not just its beginning.
    std::string reason;
};

// Two rows end with this text. It has to stand above the table, because objects of one file are
// initialized in the order they are defined and the table copies it.
const std::string ASK =
    ": write the type first on the first comment line (; 1556hp4 or ; PAL16R4) or give it with s:";

// clang-format off
const BadFile bad_files[] = {
    {"syntax", "; PAL16L8\r\n!pin19 = pin2 &\r\n  ;\r\n", {}, 3,
     "a literal (pinN, !pinN, 0 or 1) expected, found \";\""},
    {"syntax at the end", "; 1556hl8\n!pin19 = pin2\n", {}, 2,
     "the equation of pin19 has no \";\" at its end"},
    {"unknown pin", "; 1556hl8\n!pin19 = pin29;", {}, 2, "no pin 29: pins count from 1 to 28"},
    {"no pin of the type", "; 1556hl8\n!pin19 = pin2\n | pin21;", {}, 3,
     "no pin21 on the PAL16L8: its pins are 1 to 20"},
    {"no input of the array", "; 1556hp8\n!pin19 := pin1;", {}, 2,
     "pin1 is no input of the PAL16R8's array"},
    {"left side no output", "; 556rt2\npin2 = pin3;", {}, 2,
     "pin2 is no output of the 82S100: its outputs are pins 10 to 13 and 15 to 18"},
    {"= on a register", "; 1556hp6\n\n!pin18 = pin2;", {}, 3,
     "pin18 is a registered output of the PAL16R6: write !pin18 := ..."},
    {":= without one", "; 1556hp6\n!pin19 := pin2;", {}, 2,
     "pin19 has no register on the PAL16R6: write !pin19 = ..."},
    {"active high on a PAL", "; 1556hl8\npin19 = pin2;", {}, 2,
     "the outputs of the PAL16L8 are active low: write !pin19 = ..."},
    {"8 products on a combinational output", "; 1556hl8\n!pin19 = " + products(8) + ";", {}, 9,
     "pin19 has more than 7 products: a combinational output of the PAL16L8 has 7 terms"},
    {"9 products on a register", "; 1556hp8\n!pin12 := " + products(9) + ";", {}, 10,
     "pin12 has more than 8 products: a registered output of the PAL16R8 has 8 terms"},
    {"49 products on an FPLA", "; 556rt1\npin18 = " + products(48) +
         ";\npin17 = !pin2 & !pin3 & !pin4 & !pin5 & !pin6 & !pin7\n| pin20;", {}, 51,
     "a 49th product: the 82S101 has 48 terms"},
    {"an enable of two products", "; 1556hp4\npin19.oe = pin2 | pin3;", {}, 2,
     "an enable is one product: pin19.oe has 2"},
    {"a register's enable", "; 1556hp4\n!pin17 := pin2;\npin17.oe = pin11;", {}, 3,
     "a register's output is enabled by /OE: write pin17.oe = !pin11"},
    {"an FPLA's enable", "; 556rt2\npin18 = pin2;\npin18.oe = pin3;", {}, 3,
     "the outputs of the 82S100 are enabled by /CE: write pin18.oe = !pin19"},
    {"defined twice", "; 1556hl8\n!pin19 = pin2;\n!pin19 = pin3;", {}, 3,
     "pin19 is defined twice (first on line 2)"},
    {".oe = 0 and an equation", "; 1556hl8\npin18.oe = 0;\n!pin18 = pin2;", {}, 3,
     "pin18 is an input by its .oe = 0 (line 2): it takes no equation"},
    {"no comment line", "!pin19 = pin2;\n", {}, 1, "no comment line names the type" + ASK},
    {"a comment that names no type", "\n; my decoder\n; 1556hl8\n!pin19 = pin2;", {}, 2,
     "\"my\" names no PAL or FPLA type" + ASK},
    {"a PLD type", "; 85c220 decoder\n", {}, 1,
     "\"85c220\" is the 85c220, a PLD type: equations load only into a PAL or FPLA type; give "
     "one with s:"},
    {"a memory type given", "; 1556hl8\n!pin19 = pin2;", {"-s:34"}, 0,
     "equations load only into a PAL or FPLA type, and the 27256 12.5v is a memory type"},
    {"s: for another type", "; 1556hl8\n!pin19 = pin2;", {"-s:556rt2"}, 2,
     "pin19 is no output of the 82S100: its outputs are pins 10 to 13 and 15 to 18"},
};
// clang-format on

TEST_F(EqnBatch, EveryRuleIsALoadErrorOnItsLine) {
    for (const BadFile& b : bad_files) {
        SCOPED_TRACE(b.rule);
        put("bad.eqn", b.text);
        // Programming and printing both have to load the file first, so the same error is expected
        // from either action.
        for (const char* action : {"-w", "--equations"}) {
            std::vector<std::string> args = {action};
            args.insert(args.end(), b.options.begin(), b.options.end());
            args.push_back("bad.eqn");
            const BatchRun r = run(args);
            EXPECT_EQ(r.code, 1) << r.out << r.err;
            EXPECT_TRUE(nothing_sent());
            // --equations refuses a memory type before it reads the file.
            if (b.options == std::vector<std::string>{"-s:34"} && args[0] == "--equations")
                continue;
            const std::string where = b.line ? "bad.eqn:" + std::to_string(b.line) : "bad.eqn";
            EXPECT_TRUE(has(r.err, "TAVOX : " + where + ": " + b.reason + "\n")) << r.err;
        }
    }
}

// A pin and its complement in one product load with a warning on its line.
TEST_F(EqnBatch, APinAndItsComplementLoadWithAWarning) {
    put("w.eqn", "; 1556hl8\n!pin19 = pin3\n  | pin2 & !pin2;\n");
    const BatchRun r = run({"--equations", "w.eqn"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "TAVOX : warning : w.eqn:3: a product with pin2 and !pin2 is never true: its "
                     "term is written never true\n");
    // The printout leaves out the product that is never true, so only pin3 remains of the two.
    EXPECT_TRUE(has(r.out, "!pin19 = pin3;\n"));
}

// s: wins over the comment line, with a word.
TEST_F(EqnBatch, TypeGivenOverTheCommentSaysSo) {
    // Pin 19 is a combinational output on both types, so the equation is valid either way and the
    // override gives a warning but no error.
    put("d.eqn", "; PAL16R4\n!pin19 = pin2;\n");
    const BatchRun r = run({"--equations", "-s:1556hl8", "d.eqn"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "TAVOX : warning : d.eqn names the 1556hp4 on its first comment line; "
                     "-s:1556hl8 overrides it\n");
    // The heading names the type that was used, not the PAL16R4 of the input file.
    EXPECT_TRUE(has(r.out, "; 1556hl8 (PAL16L8) d.eqn\n!pin19 = pin2;\n"));
}

// r into a .eqn name writes the chip's equations.
TEST_F(EqnBatch, ReadIntoAnEqnFileWritesTheEquations) {
    const designs_fixture::Design& counter = designs_fixture::designs[1];
    put("d.jed", design_jedec(counter));
    new_chip(counter.type);
    ASSERT_EQ(run({"-w", "d.jed"}).code, 0);
    // The chip just programmed is still in the socket, so this reads back the fuses of d.jed.
    BatchRun r = run({"-r", std::string("-s:") + device_type(counter.type).name, "chip.eqn"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    r = run({"--equations", "d.jed"});
    // The expected text is printed from the JEDEC file the chip was programmed with, so a fuse
    // that was read wrongly and changes an equation shows up as a difference.
    EXPECT_EQ(test_file_text("chip.eqn"), renamed(r.out, "d.jed", "chip.eqn"));

    // A type whose map has no equations to load back is refused before the read.
    for (const char* type : {"-s:85c220", "-s:34"}) {
        r = run({"-r", type, "none.eqn"});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(has(r.err, "none.eqn: equations hold the map of a PAL or FPLA type, not of"))
            << r.err;
        EXPECT_EQ(test_file_text("none.eqn"), "");
        for (uint8_t command : vprog_commands(vp)) EXPECT_NE(command, READ_BLOCK) << type;
    }
}

// ---- The Load and Save items ----

TEST_F(EqnBatch, LoadAndSaveItems) {
    ctx.app.reporter = &screen_reporter();
    const HandDesign& d = hand_designs[1]; // the counter
    put("design.eqn", d.text);
    select_type(ctx, d.type);
    std::strcpy(ctx.app.file_name, "design.eqn");
    // The keys are queued before the item runs, and Enter accepts the name already filled in. A
    // count of 0 left over afterwards shows that the item asked for no fewer keys than expected.
    test_keys({KEY_ENTER});
    menu_load_file(ctx);
    EXPECT_EQ(test_keys_left(), 0);
    FuseMap loaded;
    // The copy has to come before eqn_compile, which writes its result into the same map.
    // Otherwise the map would be compared with itself.
    std::memcpy(loaded, ctx.design.fuse_map, sizeof loaded);
    const EqnLoad compiled = eqn_compile(ctx, d.text);
    ASSERT_FALSE(compiled.failed());
    EXPECT_EQ(std::memcmp(loaded, ctx.design.fuse_map, sizeof loaded), 0);

    // Save as .eqn writes what --equations prints; another name JEDEC.
    ctx.app.file_name[0] = 0;
    // The name field was emptied just before, so the typed text is the whole name.
    test_keys_text("out.eqn");
    test_keys({KEY_ENTER});
    menu_save_file(ctx);
    EXPECT_EQ(test_keys_left(), 0);
    const std::string saved = test_file_text("out.eqn");
    // The heading takes 27 characters, the line end one and "!pin1" five, 33 in all. Stopping
    // there leaves open which of the outputs 12 to 19 is printed first.
    EXPECT_EQ(saved.substr(0, 33), "; 1556hp4 (PAL16R4) out.eqn\n!pin1");
    put("again.eqn", saved);
    std::strcpy(ctx.app.file_name, "again.eqn");
    test_keys({KEY_ENTER});
    menu_load_file(ctx);
    EXPECT_EQ(std::memcmp(loaded, ctx.design.fuse_map, sizeof loaded), 0);
    ctx.app.file_name[0] = 0;
    test_keys_text("out.jed");
    test_keys({KEY_ENTER});
    menu_save_file(ctx);
    // A JEDEC transmission starts with the STX character, 02 hex, while equations start with a
    // comment sign.
    EXPECT_EQ(test_file_text("out.jed").substr(0, 1), "\x02");

    // An error shows its line and reason in the load error box; the map stays.
    put("bad.eqn", "; 1556hp4\n!pin17 = pin2;\n");
    std::strcpy(ctx.app.file_name, "bad.eqn");
    // Enter accepts the file name and the blank closes the error box, so the text is looked up in
    // what the screen showed while a key was awaited.
    test_keys({KEY_ENTER, ' '});
    menu_load_file(ctx);
    EXPECT_TRUE(shown_at_a_key("Load file error"));
    EXPECT_TRUE(shown_at_a_key("line 2: pin17 is a registered output of the PAL16R4:"));
    EXPECT_TRUE(shown_at_a_key("write !pin17 := ...")); // on a row of its own
    EXPECT_EQ(std::memcmp(loaded, ctx.design.fuse_map, sizeof loaded), 0);
    EXPECT_EQ(test_keys_left(), 0);

    // A warning shows once the file loaded.
    put("warn.eqn", "!pin19 = pin2 & !pin2;\n");
    // This file names no type and loads on the one already selected, the PAL16R4. On the command
    // line the same omission without s: is an error.
    std::strcpy(ctx.app.file_name, "warn.eqn");
    test_keys({KEY_ENTER, ' '});
    menu_load_file(ctx);
    EXPECT_TRUE(shown_at_a_key("Warning ! line 1: a product with pin2 and !pin2 is never true"));
    EXPECT_EQ(test_keys_left(), 0);

    // A type that holds no equations saves none.
    select_type(ctx, TYPE_27256);
    ctx.app.file_name[0] = 0;
    test_keys_text("mem.eqn");
    // The blank is for the error box, as the save is refused once the name has been entered.
    test_keys({KEY_ENTER, ' '});
    menu_save_file(ctx);
    EXPECT_TRUE(shown_at_a_key("Save file error"));
    EXPECT_EQ(test_file_text("mem.eqn"), "");
}

} // namespace
