// Memory part numbers as printed on chips, the nearest names of a name that
// fits no type, and the types a word matches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/devices.h"
#include "devices/part_numbers.h"

namespace {

constexpr int TYPE_2764 = 26;
constexpr int TYPE_27128 = 30;
constexpr int TYPE_27020 = 40;
constexpr int TYPE_27040 = 41;
constexpr int TYPE_27C1024 = 51;
constexpr int TYPE_28F010 = 56;
constexpr int TYPE_8751BH = 72;
constexpr int TYPE_87C51FA = 69;
constexpr int TYPE_573RF2 = 25;

// What s: makes of a printed number: one type, several (the NMOS parts of
// each voltage), or none.
TEST(PartNumbers, PrintedNumbersFindTheirType) {
    struct Case {
        const char* text;
        int type; // -1: not one type
        std::vector<int> several = {};
    };
    // clang-format off
    const Case cases[] = {
        // CMOS 27C parts and A parts are the 12.5v rows.
        {"27C256",          TYPE_27256},
        {"M27C256B",        TYPE_27256},
        {"AT27C256R",       TYPE_27256},
        {"M27C256B-12F1",   TYPE_27256},
        {"TMS27C256-20JL",  TYPE_27256},
        {"MBM27C256A-20",   TYPE_27256},
        {"HN27C256G-25",    TYPE_27256},
        {"27c256/883",      TYPE_27256},
        {"27C64",           TYPE_2764},
        {"2764A",           TYPE_2764},
        {"D2764A-2",        TYPE_2764},
        {"27128A-20",       TYPE_27128},
        {"27C512",          TYPE_27512},
        {"AM27C512-150DC",  TYPE_27512},
        {"27C010",          TYPE_27010},
        {"M27C1001-12F1",   TYPE_27010},  // ST counts the bits
        {"M27C2001",        TYPE_27020},
        {"M27C4001-10F1",   TYPE_27040},
        {"M27C801",         TYPE_27080},
        {"M27C1024-12F1",   TYPE_27C1024},  // a catalogue name of its own
        // Other memory numbers with a maker's prefix or grade letters.
        {"AT28C256",        TYPE_28C256},
        {"AT28C256-15PC",   TYPE_28C256},
        {"X2864AP-25",      TYPE_2864A},
        {"N28F010-150",     TYPE_28F010},
        {"E28F001BX-T120",  TYPE_28F001BX_T},
        {"P8751BH",         TYPE_8751BH},
        {"87C51FA-24",      TYPE_87C51FA},
        {"KR573RF2",        TYPE_573RF2},
        // A plain NMOS number fits every voltage of its size.
        {"2764",            -1, {26, 27, 28, 29}},
        {"D2764-25",        -1, {26, 27, 28, 29}},
        // Letters after a micro-controller's or bipolar name make another part.
        {"87C51FD",         -1},
        {"556RT4B",         -1},
        {"27C2560",         -1},
        {"27C",             -1},
        {"",                -1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TypeNameMatch m = device_match_part(c.text);
        if (c.type >= 0) {
            ASSERT_EQ(m.match, NameMatch::one);
            EXPECT_EQ(m.type, c.type);
        } else if (!c.several.empty()) {
            ASSERT_EQ(m.match, NameMatch::several);
            EXPECT_EQ(std::vector<int>(m.types, m.types + m.count), c.several);
        } else {
            EXPECT_EQ(m.match, NameMatch::unknown);
        }
    }
}

// The names that s: always took still find what they found: the catalogue
// names and the logic part numbers come first.
TEST(PartNumbers, CatalogueNamesAndLogicPartsComeFirst) {
    for (int i = 0; i < device_count; ++i) {
        const TypeNameMatch m = device_match_part(device_written_name(i).c_str());
        ASSERT_EQ(m.match, NameMatch::one) << device_written_name(i);
        EXPECT_EQ(m.type, i);
    }
    EXPECT_EQ(device_match_part("PAL16R8B-2CN").type, TYPE_1556HP8);
    EXPECT_EQ(device_match_part("GAL16V8").match, NameMatch::known_part);
}

// A name that fits no type lists at most five nearest catalogue names; one
// that is nowhere near any says only that it is none.
TEST(PartNumbers, ProblemsListTheNearestNames) {
    struct Case {
        const char* text;
        const char* problem;
    };
    // clang-format off
    const Case cases[] = {
        {"27c257",   "27c257 is no type name; the nearest are 34 27256_12.5v, 35 27256_21.5v, 36 27256_23v, 37 27256_25v, 46 28c256"},
        {"87c51fd",  "87c51fd is no type name; the nearest are 69 87c51fa, 70 87c51fb, 71 87c51fc, 74 87c51"},
        {"8749",     "8749 is no type name; the nearest are 62 8749h, 58 8741, 59 8748, 64 8049"},
        {"xyz",      "xyz is no type name"},
        {"d2764-25", "d2764-25 fits 26 2764_12.5v, 27 2764_21.5v, 28 2764_23v, 29 2764_25v"},
        {"gal16v8",  "gal16v8 is a GAL16V8, which this programmer does not handle"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(device_part_problem(c.text, device_match_part(c.text)), c.problem);
        EXPECT_LE(device_nearest_types(c.text).size(), static_cast<size_t>(NEAREST_MAX));
    }
}

// -h WORD: a word in a catalogue name, the start of a printed number, or a
// name s: takes.
TEST(PartNumbers, TypesMatchingAWord) {
    struct Case {
        const char* word;
        std::vector<int> types;
        const char* printed_of_first; // the printed numbers shown with the first type
    };
    const Case cases[] = {
        {"27C2", {TYPE_27256, TYPE_27020, 52}, "27C256"},
        {"m27c20", {TYPE_27020, 52}, "27C020, 27C2001"},
        {"2864a", {TYPE_2864A}, ""},
        {"1556HP", {TYPE_1556HP4, TYPE_1556HP6, TYPE_1556HP8}, ""},
        {"PAL16L8ACN", {TYPE_1556HL8}, ""},
        {"27512_12", {TYPE_27512}, "27C512"},
        {"file.rf2", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const std::vector<TypeListing> found = device_types_matching(c.word);
        std::vector<int> types;
        for (const TypeListing& t : found) types.push_back(t.type);
        EXPECT_EQ(types, c.types);
        if (!found.empty()) {
            EXPECT_EQ(found[0].printed, c.printed_of_first);
        }
    }
}

} // namespace
