// Names of chips as users type them and files carry them, to catalogue types.
#include <gtest/gtest.h>

#include <string>

#include "devices/devices.h"
#include "devices/national_names.h"
#include "devices/type_names.h"

namespace {

// Part numbers as data sheets, distributors and JEDEC files write them.
TEST(TypeNames, PartNumbersReduceToTheirFamily) {
    struct Case {
        const char* text;
        const char* family; // "" for no part number
        int type;           // of the family; -1 for none
    };
    // clang-format off
    const Case cases[] = {
        {"PAL16L8",         "PAL16L8",   TYPE_1556HL8},
        {"pal16l8acn",      "PAL16L8",   TYPE_1556HL8},
        {"PAL16L8A-2CN",    "PAL16L8",   TYPE_1556HL8},
        {"PAL16L8/A/A-2/B", "PAL16L8",   TYPE_1556HL8},
        {"AmPAL16R4B",      "PAL16R4",   TYPE_1556HP4},
        {"TIBPAL16R6-25CN", "PAL16R6",   TYPE_1556HP6},
        {"PAL16R8/B-2",     "PAL16R8",   TYPE_1556HP8},
        {"16R8",            "PAL16R8",   TYPE_1556HP8},
        {"p16l8",           "PAL16L8",   TYPE_1556HL8},  // the JEDEC files' name
        // The PLM menu pairs the 556rt1 with the 82S101, the 556rt2 with the 82S100.
        {"82S100",          "82S100",    TYPE_556RT2},
        {"N82S100N",        "82S100",    TYPE_556RT2},
        {"f82s100",         "82S100",    TYPE_556RT2},   // the JEDEC files' name
        {"PLS100",          "82S100",    TYPE_556RT2},
        {"82S100/PLS100",   "82S100",    TYPE_556RT2},
        {"82S101",          "82S101",    TYPE_556RT1},
        {"PLS101",          "82S101",    TYPE_556RT1},
        {"s82s101",         "82S101",    TYPE_556RT1},   // as the PLM menu writes it
        {"g16v8ma",         "GAL16V8",   -1},            // CUPL's names
        {"g22v10",          "GAL22V10",  -1},
        {"P8L14",           "PAL8L14",   -1},            // one-digit PALs with a prefix
        {"PAL8L14A",        "PAL8L14",   -1},
        {"20X10/A",         "PAL20X10",  -1},
        // Second sources of the 85C220 and 85C224.
        {"EP220PC-12",      "EP220",     TYPE_85C220},
        {"EP224",           "EP224",     TYPE_85C224},
        {"EP320",           "EP320",     -1},
        {"85C22V10-15",     "85C22V10",  TYPE_85C22V10},
        {"EP600",           "EP600",     TYPE_85C060},
        // Known families with no type here.
        {"GAL16V8D-15LP",   "GAL16V8",   -1},
        {"GAL16V8B/D",      "GAL16V8",   -1},
        {"PAL20L8",         "PAL20L8",   -1},
        {"PALCE16V8H-25",   "PALCE16V8", -1},
        {"ATF22V10C",       "ATF22V10",  -1},
        {"82S153",          "82S153",    -1},
        // No part numbers of a logic family.
        {"28c64",           "",          -1},  // an EEPROM, not a PAL28C64
        {"27C16",           "",          -1},
        {"27256",           "",          -1},
        {"556rt1",          "",          -1},
        {"PAL",             "",          -1},
        {"16L89",           "",          -1},
        {"8L14",            "",          -1},  // one digit only after a maker's prefix
        {"PAL16L8A-2CN-and-then-a-very-long-tail-of-text", "", -1},
        {"",                "",          -1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PartFamily f = device_part_family(c.text);
        EXPECT_STREQ(f.name, c.family);
        if (c.family[0]) {
            EXPECT_EQ(device_type_of_family(f.name), c.type);
        }
    }
}

TEST(TypeNames, NamesFitOneTypeSeveralOrNone) {
    struct Case {
        const char* text;
        NameMatch match;
        int type;            // one
        const char* problem; // device_match_problem
    };
    // clang-format off
    const Case cases[] = {
        {"2864A",       NameMatch::one,        TYPE_2864A,    ""},
        {"2864a",       NameMatch::one,        TYPE_2864A,    ""},
        {"1556HL8",     NameMatch::one,        TYPE_1556HL8,  ""},
        {"27256_12.5V", NameMatch::one,        TYPE_27256,    ""},
        {"27256 25v",   NameMatch::one,        TYPE_27256_25V, ""},
        {"28F001BX-T",  NameMatch::one,        TYPE_28F001BX_T, ""},
        {"27512",       NameMatch::one,        TYPE_27512,    ""},  // one voltage only
        {"573rf2",      NameMatch::one,        25,            ""},  // "573rf2 25v"
        {"pal16l8",     NameMatch::one,        TYPE_1556HL8,  ""},
        {"27256",       NameMatch::several,    -1, "27256 fits 34 27256_12.5v, 35 27256_21.5v, 36 27256_23v, 37 27256_25v"},
        {"2716",        NameMatch::several,    -1, "2716 fits 22 2716_12.5v, 23 2716_21.5v, 24 2716_23v"},
        {"gal16v8",     NameMatch::known_part, -1, "gal16v8 is a GAL16V8, which this programmer does not handle"},
        {"27256_12",    NameMatch::unknown,    -1, "27256_12 is no type name"},
        {"2716 ",       NameMatch::unknown,    -1, "2716  is no type name"},
        {"xyz",         NameMatch::unknown,    -1, "xyz is no type name"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TypeNameMatch m = device_match_name(c.text);
        EXPECT_EQ(m.match, c.match);
        if (c.match == NameMatch::one) {
            EXPECT_EQ(m.type, c.type);
        }
        EXPECT_EQ(device_match_problem(c.text, m), c.problem);
    }
}

// Every name of the table, in any case, finds its own row, and a name cut
// before its voltage finds every row of that chip.
TEST(TypeNames, EveryCatalogueNameFindsItsRow) {
    for (int i = 0; i < device_count; ++i) {
        std::string written = device_written_name(i), upper;
        for (char c : written)
            upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (const std::string& name : {written, upper}) {
            TypeNameMatch m = device_match_name(name.c_str());
            ASSERT_EQ(m.match, NameMatch::one) << name;
            EXPECT_EQ(m.type, i) << name;
        }
        const size_t blank = written.find('_');
        if (blank == std::string::npos) continue;
        TypeNameMatch m = device_match_name(written.substr(0, blank).c_str());
        bool listed = m.match == NameMatch::one ? m.type == i : false;
        for (int k = 0; k < m.count; ++k) listed = listed || m.types[k] == i;
        EXPECT_TRUE(listed) << written;
    }
}

// The catalogue's series names in Cyrillic letters, as the programmers sold
// where the chips were made write them, in each code page they use.
TEST(TypeNames, CyrillicNamesReadInTheirCodePage) {
    struct Case {
        const char* what;
        const char* bytes;
        const char* latin; // "" for no reading
        const char* page;
        int type; // of latin; -1 for none (a memory name fits rows by its base)
        const char* utf8;
    };
    // clang-format off
    const Case cases[] = {
        {"CP1251 556РТ2",      "556\xD0\xD2" "2",              "556rt2",  "CP1251", TYPE_556RT2,  "556РТ2"},
        {"CP866 556РТ2",       "556\x90\x92" "2",              "556rt2",  "CP866",  TYPE_556RT2,  "556РТ2"},
        {"UTF-8 556РТ2",       "556РТ2",                       "556rt2",  "UTF-8",  TYPE_556RT2,  "556РТ2"},
        {"CP1251 1556ХЛ8",     "1556\xD5\xCB" "8",             "1556hl8", "CP1251", TYPE_1556HL8, "1556ХЛ8"},
        {"CP866 1556ХП4",      "1556\x95\x8F" "4",             "1556hp4", "CP866",  TYPE_1556HP4, "1556ХП4"},
        {"UTF-8 1556ХП6",      "1556ХП6",                      "1556hp6", "UTF-8",  TYPE_1556HP6, "1556ХП6"},
        {"prefix КР, CP1251",  "\xCA\xD0" "556\xD0\xD2" "1",   "556rt1",  "CP1251", TYPE_556RT1,  "КР556РТ1"},
        {"prefix КМ, CP866",   "\x8A\x8C" "1556\x95\x8F" "8",  "1556hp8", "CP866",  TYPE_1556HP8, "КМ1556ХП8"},
        {"prefix К, UTF-8",    "К1556ХЛ8",                     "1556hl8", "UTF-8",  TYPE_1556HL8, "К1556ХЛ8"},
        {"small letters",      "556\xF0\xF2" "2",              "556rt2",  "CP1251", TYPE_556RT2,  "556рт2"},
        // E0 and E2 are р and т in CP866, а and в in CP1251.
        {"CP866 small letters", "556\xE0\xE2" "2",             "556rt2",  "CP866",  TYPE_556RT2,  "556рт2"},
        {"memory name",        "573\xD0\xD4" "2",              "573rf2",  "CP1251", 25,           "573РФ2"},
        {"trailing А",         "556\xD0\xD2" "4\xC0",          "556rt4a", "CP1251", 2,            "556РТ4А"},
        // No reading: no such type, letters of no name, no Cyrillic at all.
        {"no such type",       "556\xD0\xD2" "9",              "",        "",       -1,           ""},
        {"other letters",      "556\xC1\xC2" "2",              "",        "",       -1,           ""},
        {"a word",             "\xCF\xD0\xCE\xD8\xC8\xC2\xCA\xC0", "",    "",       -1,           ""},
        {"Latin only",         "556rt2",                       "",        "",       -1,           ""},
        {"prefix alone",       "\xCA\xD0",                     "",        "",       -1,           ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const NationalName n = device_national_name(c.bytes);
        EXPECT_STREQ(n.latin, c.latin);
        EXPECT_STREQ(n.code_page, c.page);
        EXPECT_STREQ(n.utf8, c.utf8);
        if (c.latin[0]) {
            EXPECT_EQ(n.match.match, NameMatch::one);
            EXPECT_EQ(n.match.type, c.type);
        }
    }
}

} // namespace
