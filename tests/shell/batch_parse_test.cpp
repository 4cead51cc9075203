// The parts of the command line that decide before anything runs: option
// sets, the file name and the type taken from its extension.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/devices.h"
#include "link/link.h"
#include "shell/batch.h"
#include "state/state.h"
#include "support/test_support.h"

namespace {

struct ParseCase {
    const char* what;
    std::vector<std::string> args;
    int set;          // parse_options result
    const char* file; // batch.file_name afterwards
    int type;         // ctx.app.current_type afterwards
    bool type_given;
    bool jedec; // jedec_expected after type_from_extension
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.what; }

class Parse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parse, OptionsFileAndType) {
    const ParseCase& c = GetParam();
    test_reset();
    std::vector<std::string> args = c.args;
    std::vector<char*> argv{const_cast<char*>("tavox")};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int set = parse_options(static_cast<int>(args.size()) + 1, argv.data());
    EXPECT_EQ(set, c.set);
    if (set < 0) return;
    type_from_extension();
    EXPECT_EQ(batch.file_name, c.file);
    EXPECT_EQ(ctx.app.current_type, c.type);
    EXPECT_EQ(batch.type_given, c.type_given);
    EXPECT_EQ(batch.jedec_expected, c.jedec);
}

// clang-format off
const ParseCase cases[] = {
    {"combined_letters",    {"-rwZ"},                 OPT_R | OPT_W | OPT_Z, "",            0,  false, false},
    {"slash_options",       {"/c", "/E"},             OPT_C | OPT_E,         "",            0,  false, false},
    {"letters_after_s",     {"-s:22rw"},              OPTIONS_ILLEGAL,       "",            0,  false, false},
    {"s_then_more_options", {"-s:22", "-r", "f"},     OPT_S | OPT_R,         "f",           22, true,  false},
    {"p_ends_argument",     {"-p:1", "-c"},           OPT_P | OPT_C,         "",            0,  false, false},
    {"empty_type",          {"-s:"},                  OPTIONS_ILLEGAL,       "",            0,  false, false},
    {"signed_number",       {"-s:+5"},                OPTIONS_ILLEGAL,       "",            0,  false, false},
    {"bare_dash",           {"-", "f.bin"},           0,                     "f.bin",       0,  false, false},
    {"extension_rf2",       {"f.rf2"},                0,                     "f.rf2",       22, false, false},
    {"extension_256",       {"-c", "F.256"},          OPT_C,                 "F.256",       34, false, false},
    {"extension_any_case",  {"x.51a"},                0,                     "x.51a",       69, false, false},
    {"unknown_extension",   {"x.zzz"},                0,                     "x.zzz",       0,  false, false},
    {"given_type_stays",    {"-s:46", "x.rf2"},       OPT_S,                 "x.rf2",       46, true,  false},
    {"jedec_file",          {"chip.JED"},             0,                     "chip.JED",    0,  false, true},
    {"jedec_with_type",     {"-s:97", "chip.jed"},    OPT_S,                 "chip.jed",    97, true,  false},
    {"dot_in_directory",    {"dir.rf2/image"},        0,                     "dir.rf2/image", 0, false, false},
    {"double_dot",          {"x..rf2"},               0,                     "x..rf2",      0,  false, false},
    {"parent_directory",    {"../image"},             0,                     "../image",    0,  false, false},
    {"absolute_path",       {"/tmp/d/x.rf2"},         0,                     "/tmp/d/x.rf2", 22, false, false},
    {"root_slash_option",   {"/rf2"},                 OPTIONS_ILLEGAL,       "",            0,  false, false},
    {"root_directory",      {"/tmp"},                 OPTIONS_ILLEGAL,       "",            0,  false, false},
    {"absolute_output",     {"-r", "/mnt/chips/out.256"}, OPT_R,             "/mnt/chips/out.256", 34, false, false},
    {"leading_zeros",       {"-s:0034"},              OPT_S,                 "",            34, true,  false},
    {"many_leading_zeros",  {"-s:00000000000022"},    OPT_S,                 "",            22, true,  false},
    {"zero",                {"-s:000"},               OPT_S,                 "",            0,  true,  false},
    {"padded_too_big",      {"-s:0102"},              OPTIONS_ILLEGAL,       "",            0,  false, false},
    {"verify_letter",       {"-WV", "f.rf2"},         OPT_W | OPT_V,         "f.rf2",       22, false, false},
    {"long_help",           {"--help"},               OPT_H,                 "",            0,  false, false},
    {"long_option_case",    {"--Help", "-c"},         OPT_H | OPT_C,         "",            0,  false, false},
    {"long_unknown",        {"--helpme"},             OPTIONS_ILLEGAL,       "",            0,  false, false},
    {"double_dash_alone",   {"--", "f.rf2"},          OPTIONS_ILLEGAL,       "",            0,  false, false},
    {"option_after_name",   {"f.rf2", "-c"},          OPTIONS_ILLEGAL,       "",            0,  false, false},
    {"name_after_name",     {"f.rf2", "g.rf2"},       OPTIONS_ILLEGAL,       "",            0,  false, false},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, Parse, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.what); });

// s: takes the names users type; a name that is not one type is refused
// with the reason, which the run prints after "Illegal option".
TEST(ParseTypeOption, NamesIndicesAndReasons) {
    struct Case {
        const char* arg;
        int type;           // -1: refused
        const char* reason; // batch.illegal_reason when refused
    };
    // clang-format off
    const Case cases[] = {
        {"-s:2864A",          TYPE_2864A,    ""},
        {"-s:1556HL8",        TYPE_1556HL8,  ""},
        {"-s:27256_12.5v",    TYPE_27256,    ""},
        {"-s:27512",          TYPE_27512,    ""},
        {"-s:PAL16L8",        TYPE_1556HL8,  ""},
        {"-s:16R4",           TYPE_1556HP4,  ""},
        {"-s:16r6",           TYPE_1556HP6,  ""},
        {"-s:PAL16R8B-2",     TYPE_1556HP8,  ""},
        {"-s:82S100",         TYPE_556RT2,   ""},
        {"-s:PLS101",         TYPE_556RT1,   ""},
        {"-s:34",             TYPE_27256,    ""},
        {"-s:0088",           TYPE_2864A,    ""},
        {"-s:27256",          -1, "27256 fits 34 27256_12.5v, 35 27256_21.5v, 36 27256_23v, 37 27256_25v"},
        {"-s:GAL16V8",        -1, "gal16v8 is a GAL16V8, which this programmer does not handle"},
        {"-s:27c256x",        -1, "27c256x is no type name"},
        {"-s:102",            -1, "102: the type indices run from 0 to 101"},
        {"-s:34w",            -1, "34w is no type name"},
        {"-s:",               -1, "s: needs a type name or index"},
        {"-s27256",           -1, "the type is given as s:name or s:index (s:27256_12.5v, s:34)"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        test_reset();
        std::string arg = c.arg;
        char* argv[] = {const_cast<char*>("tavox"), arg.data(), nullptr};
        int set = parse_options(2, argv);
        if (c.type < 0) {
            EXPECT_EQ(set, OPTIONS_ILLEGAL);
            EXPECT_EQ(batch.illegal_reason, c.reason);
            continue;
        }
        EXPECT_EQ(set, OPT_S);
        EXPECT_EQ(ctx.app.current_type, c.type);
        EXPECT_TRUE(batch.type_given);
    }
}

// Help and version are told apart from every other command line before the
// run starts, on a copy: the arguments and the state the parse sets stay as
// they were, for the real parse that follows.
TEST(InfoOnly, HelpAndVersionAreToldWithoutChangingAnything) {
    struct {
        std::vector<std::string> args;
        bool info;
    } cases[] = {
        {{"-h"}, true},
        {{"/H"}, true},
        {{"--HELP"}, true},
        {{"--version"}, true},
        {{"-P:1", "-S:34", "-RH", "Out.BIN"}, true},
        {{"--version", "-p:1", "File.256"}, true},
        {{}, false},
        {{"-z"}, false},
        {{"--equations", "f.jed"}, false},
        {{"-hx"}, false},
        {{"-h", "-s:nosuch"}, false},
        {{"File.256", "-h"}, false}, // options after the name are refused
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        test_reset();
        std::vector<std::string> args = c.args;
        std::vector<char*> argv{const_cast<char*>("tavox")};
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(batch_asks_info_only(static_cast<int>(argv.size()) - 1, argv.data()), c.info);
        EXPECT_EQ(args, c.args);
        EXPECT_EQ(ctx.app.current_type, 0);
        EXPECT_EQ(ctx.link.port, 0);
        EXPECT_STREQ(ctx.app.file_name, "");
        EXPECT_EQ(batch.file_name, "");
        EXPECT_FALSE(batch.type_given);
        EXPECT_FALSE(batch.version_asked);
    }
}

} // namespace
