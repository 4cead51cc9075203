// The logic model on its own: the equation text read with its line numbers,
// the placer's limits and where it puts terms, the evaluator's array view
// against its vectors, and the chips' table against the editor's names.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

#include "devices/devices.h"
#include "logic/fuse_map.h"
#include "logic/logic_eval.h"
#include "logic/logic_fixture.h"
#include "logic/logic_place.h"
#include "logic/logic_text.h"

namespace {

// Where each equation and its products were written: "2:2,4" for one on
// line 2 whose products stand on lines 2 and 4.
std::string lines_of(const LogicEquations& equations) {
    std::string out;
    for (const LogicEquation& e : equations) {
        if (!out.empty()) out += ' ';
        out += std::to_string(e.line) + ":";
        for (size_t k = 0; k < e.sum.size(); ++k)
            out += (k ? "," : "") + std::to_string(e.sum[k].line);
    }
    return out;
}

struct TextCase {
    const char* name;
    const char* text;
    const char* equations; // as logic_format writes them
    const char* lines;
};

const TextCase good_texts[] = {
    {"CR LF, tabs and an equation over three lines",
     "; heading\r\n!pin19 =\tpin2 &\r\n\t!pin3\r\n | pin4 ;\r\n", "!pin19 = pin2 & !pin3 | pin4;\n",
     "2:2,4"},
    {"a comment after an equation, blanks around every word, no line end at the end",
     "!pin19 = 1; ; always on\n  pin18 .oe =pin2&pin3 ;pin17.oe=0;! pin16=pin2;",
     "!pin19 = 1;\npin18.oe = pin2 & pin3;\npin17.oe = 0;\n!pin16 = pin2;\n", "1:1 2:2 2: 2:2"},
    {"constants: 1 adds nothing, a product with 0 drops out", "!pin19 = pin2 & 1 | pin3 & 0 | 0;\n",
     "!pin19 = pin2;\n", "1:1"},
    {"a sum of 1 and a pin, a product of a pin and its complement",
     "!pin18 = 1 | pin2;\n!pin17 = pin2 & !pin2;", "!pin18 = 1 | pin2;\n!pin17 = pin2 & !pin2;\n",
     "1:1,1 2:2"},
    {"registers and enables, upper case", "!PIN17 := Pin2 | !pin17;\nPin17.OE = !pin11;\n",
     "!pin17 := pin2 | !pin17;\npin17.oe = !pin11;\n", "1:1,1 2:2"},
    {"nothing but comments and blank lines", "\n; one\n\n   ; two\r\n", "", ""},
};

TEST(LogicText, EquationsAndTheirLines) {
    for (const TextCase& c : good_texts) {
        SCOPED_TRACE(c.name);
        const LogicText parsed = logic_parse(c.text);
        EXPECT_EQ(parsed.error.reason, "") << "line " << parsed.error.line;
        EXPECT_EQ(logic_format(parsed.equations), c.equations);
        EXPECT_EQ(lines_of(parsed.equations), c.lines);
    }
}

TEST(LogicText, CommentsKeepTheirLineAndText) {
    const LogicText parsed =
        logic_parse("; 1556hp4 (PAL16R4) design.jed  \r\n!pin19 = 1; ;\tnote\n;\n");
    ASSERT_EQ(parsed.comments.size(), 3u);
    EXPECT_EQ(parsed.comments[0].line, 1);
    EXPECT_EQ(parsed.comments[0].text, "1556hp4 (PAL16R4) design.jed");
    EXPECT_EQ(parsed.comments[1].line, 2);
    EXPECT_EQ(parsed.comments[1].text, "note");
    EXPECT_EQ(parsed.comments[2].line, 3);
    EXPECT_EQ(parsed.comments[2].text, "");
}

struct BadText {
    const char* text;
    int line;
    const char* reason;
};

const BadText bad_texts[] = {
    {"x = pin2;", 1, "an equation starts with pinN or !pinN, found \"x\""},
    {"; fine\r\n!pin19 = pin2;\r\n!pin18 = pin2 @ pin3;", 3,
     "\"&\", \"|\" or \";\" expected, found \"@\""},
    {"!pin19 = pin2 &\n\n;", 3, "a literal (pinN, !pinN, 0 or 1) expected, found \";\""},
    {"!pin19 = pin2\n\n\n", 1, "the equation of pin19 has no \";\" at its end"},
    {"pin19.oe = pin2 |\n pin3", 2, "the equation of pin19.oe has no \";\" at its end"},
    {"!pin19 = pin2 pin3;", 1, "\"&\", \"|\" or \";\" expected, found \"pin3\""},
    {"pin19 pin2;", 1, "\"=\" or \":=\" expected after pin19, found \"pin2\""},
    {"pin19.oe := 1;", 1, "an enable is written pin19.oe =, not :="},
    {"\n!pin19.oe = 1;", 2, "an enable takes no \"!\": write pin19.oe"},
    {"pin19.en = 1;", 1, "\".oe\" is the one word that follows a pin, found \"en\""},
    {"pin29 = 1;", 1, "no pin 29: pins count from 1 to 28"},
    {"pin0 = 1;", 1, "no pin 0: pins count from 1 to 28"},
    {"pin19 = pin123456789012345678901;", 1,
     "no pin 123456789012345678901: pins count from 1 to 28"},
    {"!pin19 = !1;", 1, "\"!\" goes before a pin, not before the constant 1"},
    {"!pin19 = 2;", 1, "a literal (pinN, !pinN, 0 or 1) expected, found \"2\""},
    {"!pin19 = pinx;", 1, "a literal (pinN, !pinN, 0 or 1) expected, found \"pinx\""},
    {"!pin19 = pin2\x01;", 1, "\"&\", \"|\" or \";\" expected, found character 0x01"},
    {"!pin19 = averyveryverylongname;", 1,
     "a literal (pinN, !pinN, 0 or 1) expected, found \"averyveryverylon...\""},
    {"!pin19 =", 1, "a literal (pinN, !pinN, 0 or 1) expected, found the end of the text"},
};

TEST(LogicText, TheFirstErrorWithItsLine) {
    for (const BadText& c : bad_texts) {
        SCOPED_TRACE(c.text);
        const LogicText parsed = logic_parse(c.text);
        EXPECT_EQ(parsed.error.line, c.line);
        EXPECT_EQ(parsed.error.reason, c.reason);
    }
}

// Any mix of the form's words and stray bytes: an answer every time, the
// error (if any) on a line of the text.
TEST(LogicText, AnyTextGivesEquationsOrAnErrorOnOneOfItsLines) {
    std::mt19937 random(31);
    const std::string words[] = {"pin2", "!",    "pin19", ".oe", "=", ":=", "&",
                                 "|",    ";",    "0",     "1",   " ", "\n", "\r",
                                 "\t",   "pin",  "pin99", "x",   ":", ".",  std::string(1, '\0'),
                                 "\xff", "; c\n"};
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int n = static_cast<int>(random() % 30);
        for (int k = 0; k < n; ++k) text += words[random() % std::size(words)];
        if (random() % 4 == 0) text.push_back(static_cast<char>(random()));
        const LogicText parsed = logic_parse(text);
        int lines = 1;
        for (char c : text) lines += c == '\n';
        if (parsed.error.failed()) {
            EXPECT_GE(parsed.error.line, 1) << text;
            EXPECT_LE(parsed.error.line, lines) << text;
        } else {
            // What parsed writes back and reads again the same.
            const std::string again = logic_format(parsed.equations);
            EXPECT_EQ(logic_format(logic_parse(again).equations), again) << text;
        }
    }
}

// ---- The placer ----

LogicPlacement place_text(const std::string& text, LogicDevice device) {
    const LogicText parsed = logic_parse(text);
    EXPECT_EQ(parsed.error.reason, "") << text;
    return logic_place(parsed.equations, device);
}

// n products on lines of their own: "pin2 & pin3\n| pin2 & !pin3 ...".
std::string products(int n, int first_line_pin = 2) {
    std::string out;
    for (int k = 0; k < n; ++k) {
        if (k) out += "\n| ";
        for (int b = 0; b < 6; ++b)
            out += std::string(b ? " & " : "") + (k >> b & 1 ? "" : "!") + "pin" +
                   std::to_string(first_line_pin + b);
    }
    return out;
}

struct RefusedCase {
    LogicDevice device;
    std::string text;
    int line;
    const char* reason;
};

const RefusedCase refused[] = {
    {LogicDevice::pal16l8, "!pin19 = 1;\npin19 = pin2;", 2,
     "the outputs of the PAL16L8 are active low: write !pin19 = ..."},
    {LogicDevice::pal16r8, "pin18 := pin2;", 1,
     "the outputs of the PAL16R8 are active low: write !pin18 := ..."},
    {LogicDevice::pal16l8, "!pin2 = pin3;", 1,
     "pin2 is no output of the PAL16L8: its outputs are pins 12 to 19"},
    {LogicDevice::fpla82s100, "pin19 = pin2;", 1,
     "pin19 is no output of the 82S100: its outputs are pins 10 to 13 and 15 to 18"},
    {LogicDevice::pal16l8, "!pin21 = 1;", 1, "no pin21 on the PAL16L8: its pins are 1 to 20"},
    {LogicDevice::pal16r4, "!pin17 = pin2;", 1,
     "pin17 is a registered output of the PAL16R4: write !pin17 := ..."},
    {LogicDevice::pal16r4, "!pin19 := pin2;", 1,
     "pin19 has no register on the PAL16R4: write !pin19 = ..."},
    {LogicDevice::fpla82s101, "!pin18 := pin2;", 1,
     "the 82S101 has no registers: write !pin18 = ..."},
    {LogicDevice::pal16r4, "!pin19 = pin2\n| pin1;", 2, "pin1 is no input of the PAL16R4's array"},
    {LogicDevice::pal16r6, "!pin19 = pin11;", 1, "pin11 is no input of the PAL16R6's array"},
    {LogicDevice::pal16l8, "!pin18 = pin19;", 1, "pin19 is no input of the PAL16L8's array"},
    {LogicDevice::pal16l8, "!pin18 = pin25;", 1, "no pin25 on the PAL16L8: its pins are 1 to 20"},
    {LogicDevice::fpla82s100, "pin18 = pin10;", 1, "pin10 is no input of the 82S100's array"},
    {LogicDevice::fpla82s100, "pin18 = !pin19;", 1, "pin19 is no input of the 82S100's array"},
    {LogicDevice::pal16l8, "!pin19 = " + products(8) + ";", 8,
     "pin19 has more than 7 products: a combinational output of the PAL16L8 has 7 terms"},
    {LogicDevice::pal16r8, "!pin19 := " + products(9) + ";", 9,
     "pin19 has more than 8 products: a registered output of the PAL16R8 has 8 terms"},
    {LogicDevice::pal16l8, "\npin19.oe = pin2\n| pin3;", 3,
     "an enable is one product: pin19.oe has 2"},
    {LogicDevice::pal16r4, "pin17.oe = pin2;", 1,
     "a register's output is enabled by /OE: write pin17.oe = !pin11"},
    {LogicDevice::fpla82s100, "pin18.oe = 1;", 1,
     "the outputs of the 82S100 are enabled by /CE: write pin18.oe = !pin19"},
    {LogicDevice::pal16l8, "!pin19 = pin2;\n!pin19 = pin3;", 2,
     "pin19 is defined twice (first on line 1)"},
    {LogicDevice::pal16l8, "pin19.oe = pin2;\n\npin19.oe = 1;", 3,
     "pin19.oe is defined twice (first on line 1)"},
    {LogicDevice::pal16l8, "pin16.oe = 0;\n!pin16 = pin9;", 2,
     "pin16 is an input by its .oe = 0 (line 1): it takes no equation"},
    {LogicDevice::pal16r4, "!pin13 = pin9;\n\npin13.oe = 0;", 3,
     "pin13.oe = 0 makes pin13 an input, but it has an equation (line 1)"},
    {LogicDevice::pal16r6, "pin18.oe = 0;", 1,
     "a register's output is enabled by /OE: write pin18.oe = !pin11"},
    {LogicDevice::fpla82s101, "pin10.oe = !pin19 & pin2;", 1,
     "the outputs of the 82S101 are enabled by /CE: write pin10.oe = !pin19"},
    // 48 products on F0, then one more on F1 after one shared: the 49th.
    {LogicDevice::fpla82s100,
     "pin18 = " + products(48) +
         ";\npin17 = !pin2 & !pin3 & !pin4 & !pin5 & !pin6 & !pin7\n| pin20;",
     50, "a 49th product: the 82S100 has 48 terms"},
};

TEST(LogicPlace, WhatATypeCannotHoldIsRefusedWithItsLine) {
    for (const RefusedCase& c : refused) {
        SCOPED_TRACE(c.text);
        const LogicPlacement placed = place_text(c.text, c.device);
        EXPECT_EQ(placed.error.line, c.line);
        EXPECT_EQ(placed.error.reason, c.reason);
    }
}

TEST(LogicPlace, AtTheLimitsEverythingFits) {
    const struct {
        LogicDevice device;
        std::string text;
    } fits[] = {
        {LogicDevice::pal16l8, "!pin19 = " + products(7) + ";\npin19.oe = pin2 & !pin11;"},
        // A product written twice takes one term.
        {LogicDevice::pal16l8,
         "!pin19 = " + products(7) + " | !pin2 & !pin3 & !pin4 & !pin5 & !pin6 & !pin7;"},
        {LogicDevice::pal16r8, "!pin19 := " + products(8) + ";\npin19.oe = !pin11;"},
        {LogicDevice::fpla82s100, "pin18 = " + products(48) + ";\n!pin17 = " + products(48) + ";"},
    };
    for (const auto& c : fits) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(place_text(c.text, c.device).error.reason, "");
    }
}

// The rows of terms first to first + n - 1 of a placed PAL map, ".LH-" per
// cell, one line each.
std::string pal_rows(const LogicPlanes& planes, int first, int n) {
    FuseMap map;
    logic_map_of_planes(planes, map);
    std::string out;
    for (int t = first; t < first + n; ++t) {
        for (int c = 0; c < PAL_COLUMNS; ++c) out += PAL_CELL_CHARS[pal_cell(map, t, c) & 3];
        out += '\n';
    }
    return out;
}

// Products in the order written after the enable term; an output with an
// equation and no enable always enabled, one without any a blank (input).
TEST(LogicPlace, PalTermsInTheOrderWritten) {
    const LogicPlacement placed =
        place_text("!pin19 = pin2 & !pin3 | pin1;\n!pin17 = !pin18;\npin17.oe = pin11;\n"
                   "pin16.oe = 0;",
                   LogicDevice::pal16l8);
    ASSERT_EQ(placed.error.reason, "");
    //                                  columns: pins 2-9, 1, 18-13, 11
    EXPECT_EQ(pal_rows(placed.planes, 0, 4), "----------------\n" // 19 always enabled
                                             "HL--------------\n"
                                             "--------H-------\n"
                                             "................\n");
    EXPECT_EQ(pal_rows(placed.planes, 8, 2), "................\n" // 18: no equation
                                             "................\n");
    EXPECT_EQ(pal_rows(placed.planes, 16, 3), "---------------H\n" // 17's enable: pin11
                                              "---------L------\n"
                                              "................\n");
    EXPECT_EQ(pal_rows(placed.planes, 24, 2), "................\n" // .oe = 0: an input
                                              "................\n");
}

// A product in several sums takes one term, the terms in the order the
// products first appear; each term links to the sums that use it.
TEST(LogicPlace, FplaSharesATermAndKeepsTheOrderOfFirstAppearance) {
    const LogicPlacement placed =
        place_text("pin18 = pin2 & pin3 | pin4;\n!pin17 = pin4 | !pin27;\npin10 = pin2 & pin3;",
                   LogicDevice::fpla82s100);
    ASSERT_EQ(placed.error.reason, "");
    const LogicPlanes& p = placed.planes;
    // Inputs: I0-I7 at pins 9-2, I8-I15 at pins 27-20.
    const auto only = [](int column) { return static_cast<uint16_t>(~(1u << column)); };
    EXPECT_EQ(p.true_blown[0], static_cast<uint16_t>(only(7) & only(6))); // pin2 & pin3
    EXPECT_EQ(p.complement_blown[0], 0xFFFF);
    EXPECT_EQ(p.or_links[0], 0x81);            // F0 and F7 (pin 10)
    EXPECT_EQ(p.true_blown[1], only(5));       // pin4
    EXPECT_EQ(p.or_links[1], 0x03);            // F0 and F1
    EXPECT_EQ(p.complement_blown[2], only(8)); // !pin27
    EXPECT_EQ(p.true_blown[2], 0xFFFF);
    EXPECT_EQ(p.or_links[2], 0x02);
    EXPECT_EQ(p.polarity, 0xFD); // F1 active low
    // The rest stays blank: every fuse intact, never true.
    for (int t = 3; t < FPLA_TERMS; ++t) {
        EXPECT_EQ(p.true_blown[t], 0) << t;
        EXPECT_EQ(p.complement_blown[t], 0) << t;
        EXPECT_EQ(p.or_links[t], 0xFF) << t;
    }
}

// A product goes before one that some sum lists after it, so that every sum
// decodes as it was written; where the sums disagree, the first written wins.
TEST(LogicPlace, FplaTermsKeepTheOrderOfEverySum) {
    const struct {
        const char* text;
        std::vector<const char*> decoded; // lines the decoder writes
    } cases[] = {
        {"pin18 = pin3;\npin17 = pin2 | pin3;", {"pin18 = pin3;\n", "pin17 = pin2 | pin3;\n"}},
        {"pin18 = pin4 | pin5;\npin17 = pin3 | pin4;\npin16 = pin2 | pin3;",
         {"pin18 = pin4 | pin5;\n", "pin17 = pin3 | pin4;\n", "pin16 = pin2 | pin3;\n"}},
        {"pin18 = pin2 | pin3;\n!pin17 = pin3 | pin2;",
         {"pin18 = pin2 | pin3;\n", "!pin17 = pin2 | pin3;\n"}},
        {"pin18 = pin2 | pin2 | pin3;\npin17 = pin3 | pin2;", {"pin17 = pin2 | pin3;\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const LogicPlacement placed = place_text(c.text, LogicDevice::fpla82s100);
        ASSERT_EQ(placed.error.reason, "");
        const std::string text = logic_format(logic_decode(placed.planes));
        for (const char* line : c.decoded)
            EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    }
}

// A pin and its complement in one product: placed as written, a term that is
// never true, with a warning on the product's line.
TEST(LogicPlace, APinAndItsComplementWarnAndNeverHold) {
    const struct {
        LogicDevice device;
        const char* text;
        int line;
        const char* decoded; // a line the decoder writes
    } cases[] = {
        {LogicDevice::pal16l8, "!pin19 = pin3\n| pin2 & pin4 & !pin2;", 2, "!pin19 = pin3;\n"},
        {LogicDevice::pal16r4, "\npin19.oe = pin5 & !pin5;\n!pin19 = pin2;", 2, "pin19.oe = 0;\n"},
        {LogicDevice::fpla82s101, "pin18 = !pin20 & pin20 | pin3;", 1, "pin18 = pin3;\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const LogicPlacement placed = place_text(c.text, c.device);
        ASSERT_EQ(placed.error.reason, "");
        ASSERT_EQ(placed.warnings.size(), 1u);
        EXPECT_EQ(placed.warnings[0].line, c.line);
        EXPECT_NE(placed.warnings[0].reason.find("is never true: its term is written never true"),
                  std::string::npos)
            << placed.warnings[0].reason;
        const std::string text = logic_format(logic_decode(placed.planes));
        EXPECT_NE(text.find(c.decoded), std::string::npos) << text;
    }
    EXPECT_TRUE(place_text("!pin19 = pin2 & !pin3;", LogicDevice::pal16l8).warnings.empty());
}

// ---- The evaluator's view of the arrays ----

// On the FPLA every output is a function of the inputs alone: the drive of
// each input level is what the pins show with /CE low.
TEST(LogicDriveView, FplaOutputsFollowTheDriveOnEveryInput) {
    std::mt19937 random(100);
    LogicPlanes planes;
    planes.device = LogicDevice::fpla82s100;
    for (int t = 0; t < FPLA_TERMS; ++t) {
        planes.true_blown[t] = static_cast<uint16_t>(random() | random() | random());
        planes.complement_blown[t] = static_cast<uint16_t>(random() | random() | random());
        planes.or_links[t] = static_cast<uint8_t>(random());
    }
    planes.polarity = 0x5A;
    const LogicChip& chip = logic_chip(planes.device);
    LogicState state;
    for (uint32_t inputs = 0; inputs < 1u << LOGIC_COLUMNS; ++inputs) {
        uint32_t low = 1u << chip.enable_pin; // /CE low
        for (int c = 0; c < LOGIC_COLUMNS; ++c)
            if (!(inputs >> c & 1)) low |= 1u << chip.column_pins[c];
        const uint32_t pins = logic_step(planes, state, VECTOR_FIRST, low);
        const uint8_t levels = logic_drive(planes, static_cast<uint16_t>(inputs)).levels;
        for (int f = 0; f < LOGIC_OUTPUTS; ++f)
            ASSERT_EQ(pins >> chip.output_pins[f] & 1, levels >> f & 1u) << inputs << " F" << f;
    }
}

// A 16L8 whose outputs 19 and 12 (no feedback) are the only ones used: with
// the I/O pins driven, every column is a pin, and each output shows its drive
// while its term enables it and floats high otherwise. On a 16R8 one clock
// from power-up (every /Q high) loads what the drive said.
TEST(LogicDriveView, PalPinsFollowTheDrive) {
    std::mt19937 random(101);
    LogicPlanes l8;
    l8.device = LogicDevice::pal16l8;
    for (int t : {0, 1, 2, 3, 56, 57, 58}) {
        l8.true_blown[t] = static_cast<uint16_t>(random() | random());
        l8.complement_blown[t] = static_cast<uint16_t>(random() | random());
    }
    const LogicChip& chip = logic_chip(l8.device);
    LogicState state;
    for (uint32_t columns = 0; columns < 1u << LOGIC_COLUMNS; ++columns) {
        uint32_t low = 0;
        for (int c = 0; c < LOGIC_COLUMNS; ++c)
            if (!(columns >> c & 1)) low |= 1u << chip.column_pins[c];
        const uint32_t pins = logic_step(l8, state, VECTOR_FIRST, low);
        const LogicDrive drive = logic_drive(l8, static_cast<uint16_t>(columns));
        for (int g : {0, 7}) {
            const bool want = !(drive.enabled >> g & 1) || (drive.levels >> g & 1);
            ASSERT_EQ(pins >> chip.output_pins[g] & 1, want ? 1u : 0u)
                << columns << " output " << g;
        }
    }

    LogicPlanes r8;
    r8.device = LogicDevice::pal16r8;
    for (int t = 0; t < PAL_TERMS; ++t) {
        r8.true_blown[t] = static_cast<uint16_t>(random() | random() | 0xFF00);
        r8.complement_blown[t] = static_cast<uint16_t>(random() | random() | 0xFF00);
    }
    state = LogicState{};
    for (uint32_t inputs = 0; inputs < 256; ++inputs) {
        uint32_t low = 1u << 11 | 1u << 1; // /OE low, the clock low
        for (int c = 0; c < 8; ++c)
            if (!(inputs >> c & 1)) low |= 1u << chip.column_pins[c];
        logic_step(r8, state, VECTOR_FIRST, low);
        const uint32_t pins = logic_step(r8, state, VECTOR_FIRST, low & ~(1u << 1));
        const LogicDrive drive = logic_drive(r8, static_cast<uint16_t>(inputs | 0xFF00));
        for (int g = 0; g < LOGIC_OUTPUTS; ++g)
            ASSERT_EQ(pins >> (19 - g) & 1, drive.levels >> g & 1u) << inputs << " output " << g;
    }
}

// ---- The chips' table ----

// The same pins as the editor's and printout's name strings give them.
class LogicChips : public RunTest {};

TEST_F(LogicChips, PalPinsAgreeWithTheEditorsNames) {
    for (int type = first_pal; type < first_pld; ++type) {
        SCOPED_TRACE(device_type(type).name);
        lt::use_type(ctx, type);
        const LogicChip& chip = logic_chip(logic_device(ctx));
        const char* columns = pal_pin_numbers(ctx);
        for (int c = 0; c < PAL_COLUMNS; ++c)
            EXPECT_EQ(chip.column_pins[c], std::stoi(std::string(columns + 3 * c + 1, 2))) << c;
        for (int g = 0; g < LOGIC_OUTPUTS; ++g) {
            EXPECT_EQ(chip.output_pins[g], std::stoi(std::string(pal_output_pins() + 2 * g, 2)));
            EXPECT_EQ(logic_registered(chip, g), pal_output_names(ctx)[2 * g] == 'T') << g;
        }
    }
    EXPECT_EQ(logic_device_of_type(TYPE_556RT1), LogicDevice::fpla82s101);
    EXPECT_EQ(logic_device_of_type(TYPE_556RT2), LogicDevice::fpla82s100);
}

} // namespace
