// The parts of the command line that decide before anything runs: the
// request read from the arguments (option sets, the file name, s: and p:),
// and the plan the rules make of it (the type, the steps in their order).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/devices.h"
#include "link/link.h"
#include "shell/command_line.h"
#include "state/state.h"
#include "support/test_support.h"

namespace {

constexpr OptionSet ILLEGAL = 0xFFFF; // the request is refused

// argv[0] and the arguments, as main gets them.
struct Args {
    std::vector<std::string> text;
    std::vector<char*> argv;
    explicit Args(std::vector<std::string> args) : text(std::move(args)) {
        text.insert(text.begin(), "tavox");
        for (std::string& a : text) argv.push_back(a.data());
        argv.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(text.size()); }
};

CommandRequest parse(const std::vector<std::string>& args) {
    Args a(args);
    return parse_command_line(a.argc(), a.argv.data());
}

struct ParseCase {
    const char* what;
    std::vector<std::string> args;
    OptionSet set;    // the letters, or ILLEGAL
    const char* file; // the file name
    int type;         // the plan's type, 0 configured
    bool type_given;  // by s:
    bool jedec;       // the plan expects the type from the file
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.what; }

class Parse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parse, OptionsFileAndType) {
    const ParseCase& c = GetParam();
    const CommandRequest r = parse(c.args);
    EXPECT_EQ(r.legal, c.set != ILLEGAL);
    if (!r.legal) return;
    EXPECT_EQ(r.letters, c.set);
    EXPECT_EQ(r.file_name, c.file);
    EXPECT_EQ(r.type >= 0, c.type_given);
    const CommandPlan plan = plan_command_line(r, 0);
    EXPECT_EQ(plan.type, c.type);
    EXPECT_EQ(plan.type_given, c.type_given);
    EXPECT_EQ(plan.jedec_expected, c.jedec);
}

// clang-format off
const ParseCase cases[] = {
    {"combined_letters",    {"-rwZ"},                 OPT_R | OPT_W | OPT_Z, "",            0,  false, false},
    {"slash_options",       {"/c", "/E"},             OPT_C | OPT_E,         "",            0,  false, false},
    {"letters_after_s",     {"-s:22rw"},              ILLEGAL,               "",            0,  false, false},
    {"s_then_more_options", {"-s:22", "-r", "f"},     OPT_S | OPT_R,         "f",           22, true,  false},
    {"p_ends_argument",     {"-p:1", "-c"},           OPT_P | OPT_C,         "",            0,  false, false},
    {"empty_type",          {"-s:"},                  ILLEGAL,               "",            0,  false, false},
    {"signed_number",       {"-s:+5"},                ILLEGAL,               "",            0,  false, false},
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
    {"root_slash_option",   {"/rf2"},                 ILLEGAL,               "",            0,  false, false},
    {"root_directory",      {"/tmp"},                 ILLEGAL,               "",            0,  false, false},
    {"absolute_output",     {"-r", "/mnt/chips/out.256"}, OPT_R,             "/mnt/chips/out.256", 34, false, false},
    {"leading_zeros",       {"-s:0034"},              OPT_S,                 "",            34, true,  false},
    {"many_leading_zeros",  {"-s:00000000000022"},    OPT_S,                 "",            22, true,  false},
    {"zero",                {"-s:000"},               OPT_S,                 "",            0,  true,  false},
    {"padded_too_big",      {"-s:0102"},              ILLEGAL,               "",            0,  false, false},
    {"verify_letter",       {"-WV", "f.rf2"},         OPT_W | OPT_V,         "f.rf2",       22, false, false},
    {"long_help",           {"--help"},               OPT_H,                 "",            0,  false, false},
    {"long_option_case",    {"--Help", "-c"},         OPT_H | OPT_C,         "",            0,  false, false},
    {"long_unknown",        {"--helpme"},             ILLEGAL,               "",            0,  false, false},
    {"double_dash_alone",   {"--", "f.rf2"},          ILLEGAL,               "",            0,  false, false},
    {"option_after_name",   {"f.rf2", "-c"},          ILLEGAL,               "",            0,  false, false},
    {"name_after_name",     {"f.rf2", "g.rf2"},       ILLEGAL,               "",            0,  false, false},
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
        {"-s:27c257x",        -1, "27c257x is no type name; the nearest is 34 27256_12.5v"},
        // Memory part numbers as printed on the chip.
        {"-s:M27C256B-12F1",  TYPE_27256,    ""},
        {"-s:AT28C256",       TYPE_28C256,   ""},
        {"-s:102",            -1, "102: the type indices run from 0 to 101"},
        {"-s:34w",            -1, "34w is no type name"},
        {"-s:",               -1, "s: needs a type name or index"},
        {"-s27256",           -1, "the type is given as s:name or s:index (s:27256_12.5v, s:34)"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        const CommandRequest r = parse({c.arg});
        if (c.type < 0) {
            EXPECT_FALSE(r.legal);
            EXPECT_EQ(r.illegal_reason, c.reason);
            continue;
        }
        EXPECT_TRUE(r.legal);
        EXPECT_EQ(r.letters, OPT_S);
        EXPECT_EQ(r.type, c.type);
    }
}

// p: takes 0 or 1 and nothing else; the last s: and p: count. The type the
// configuration chose stands until s: or an extension names another.
TEST(ParsePortAndType, LastOneCountsOverTheConfiguredType) {
    struct Case {
        std::vector<std::string> args;
        bool legal;
        int port;       // the request's, -1 none
        int configured; // the type the configuration chose
        int type;       // the plan's
    };
    const Case cases[] = {
        {{"-p:1"}, true, 1, 5, 5},
        {{"-P:0", "-p:1"}, true, 1, 5, 5},
        {{"-p:2"}, false, -1, 5, 5},
        {{"-p1"}, false, -1, 5, 5},
        {{"-p:10"}, false, -1, 5, 5},
        {{"-s:22", "-s:34"}, true, -1, 5, TYPE_27256},
        {{"-c", "f.rf2"}, true, -1, 5, TYPE_2716},
        {{"-c", "f"}, true, -1, 5, 5},
        {{"-c", "f.jed"}, true, -1, TYPE_1556HL8, TYPE_1556HL8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CommandRequest r = parse(c.args);
        EXPECT_EQ(r.legal, c.legal);
        if (!r.legal) continue;
        EXPECT_EQ(r.port, c.port);
        const CommandPlan plan = plan_command_line(r, c.configured);
        EXPECT_EQ(plan.port, c.port);
        EXPECT_EQ(plan.type, c.type);
    }
}

// Help, version and ports (answered, or refused with more) are told apart
// from every other command line before the run starts; the parse that tells
// them changes neither the arguments nor the program state.
TEST(InfoOnly, HelpAndVersionAreToldWithoutChangingAnything) {
    Context ctx;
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
        {{"--PORTS"}, true},
        {{}, false},
        {{"-z"}, false},
        {{"--equations", "f.jed"}, false},
        {{"-hx"}, false},
        {{"-h", "-s:nosuch"}, false},
        {{"File.256", "-h"}, false}, // options after the name are refused
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        test_reset(ctx);
        Args a(c.args);
        EXPECT_EQ(asks_info_only(parse_command_line(a.argc(), a.argv.data())), c.info);
        EXPECT_EQ(std::vector<std::string>(a.text.begin() + 1, a.text.end()), c.args);
        EXPECT_EQ(ctx.app.current_type, 0);
        EXPECT_EQ(ctx.link.port, 0);
        EXPECT_STREQ(ctx.app.file_name, "");
    }
}

using S = RunStep;

// The listings end the run with success, so asked with anything that acts on
// a chip or a file they are refused before anything runs; a port changes
// nothing and may go with them.
TEST(Plan, ListingsStandAlone) {
    struct Case {
        std::vector<std::string> args;
        RunStep step;      // the one step of the plan
        const char* named; // the option the refusal names
    };
    // clang-format off
    const Case cases[] = {
        {{"-h"},                          S::usage,             "-h (--help)"},
        {{"--help", "-p:1"},              S::usage,             "-h (--help)"},
        {{"-h", "--version", "--ports"},  S::usage,             "-h (--help)"},
        {{"--version"},                   S::version,           "--version"},
        {{"--ports", "--version"},        S::version,           "--version"},
        {{"--ports"},                     S::ports,             "--ports"},
        {{"-P:0", "--PORTS"},             S::ports,             "--ports"},
        {{"-r", "--ports", "out.bin"},    S::refuse_info_mixed, "--ports"},
        {{"-r", "--version", "out.bin"},  S::refuse_info_mixed, "--version"},
        {{"-rh", "f.rf2"},                S::refuse_info_mixed, "-h (--help)"},
        {{"--ports", "out.bin"},          S::refuse_info_mixed, "--ports"},
        {{"--version", "-s:22"},          S::refuse_info_mixed, "--version"},
        {{"--help", "-s:pal16l8"},        S::refuse_info_mixed, "-h (--help)"},
        {{"-z", "--version"},             S::refuse_info_mixed, "--version"},
        {{"--ports", "-e"},               S::refuse_info_mixed, "--ports"},
        {{"-ht"},                         S::refuse_info_mixed, "-h (--help)"},
        {{"--version", "-c"},             S::refuse_info_mixed, "--version"},
        {{"/w", "--ports"},               S::refuse_info_mixed, "--ports"},
        {{"--ports", "-v"},               S::refuse_info_mixed, "--ports"},
        {{"--version", "--equations"},    S::refuse_info_mixed, "--version"},
        {{"--help", "-x"},                S::refuse_options,    "-h (--help)"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CommandRequest request = parse(c.args);
        EXPECT_EQ(plan_command_line(request, TYPE_2716).steps, std::vector<RunStep>{c.step});
        EXPECT_STREQ(info_option_name(request), c.named);
    }
}

// The rules of the option sets: which steps a command line takes, in which
// order, and what ends the run on the way. The configured type is the
// 2716 (a memory type) unless the case names another.
TEST(Plan, StepsOfTheOptionSets) {
    struct Case {
        std::vector<std::string> args;
        std::vector<RunStep> steps;
        bool blank_check_ends = true;
        bool image_needed = true;
        bool edit = false;
    };
    const std::vector<RunStep> start = {S::open_link, S::select_type, S::version};
    auto then = [&](std::vector<RunStep> more) {
        std::vector<RunStep> all = start;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const Case cases[] = {
        {{}, {S::open_link, S::interactive}},
        {{"-p:1"}, {S::open_link, S::interactive}},
        {{"-x"}, {S::refuse_options}},
        {{"-z"}, then({S::blank_check})},
        {{"-z", "f.rf2"}, then({S::type_from_file, S::blank_check})},
        {{"f.rf2"}, then({S::type_from_file, S::load, S::program})},
        {{"-wv", "f.rf2"}, then({S::type_from_file, S::load, S::program, S::verify})},
        {{"-ztcw", "f.rf2"},
         then({S::type_from_file, S::blank_check, S::load, S::write_test, S::compare, S::program}),
         false},
        {{"-c"}, then({S::load, S::compare})},
        {{"-ce", "f.rf2"}, then({S::type_from_file, S::load, S::compare}), true, true, true},
        {{"-e", "f.rf2"}, then({S::type_from_file, S::load}), true, false, true},
        {{"-e"}, then({S::blank_image}), true, true, true},
        {{"-ze"}, then({S::blank_check, S::blank_image}), true, true, true},
        // v only with programming, refused before the file is looked at
        {{"-cv", "f.rf2"}, then({S::refuse_set})},
        {{"-rv", "f.rf2"}, then({S::refuse_set})},
        {{"-ev"}, then({S::refuse_set})},
        // r reads into the file, after a blank check that ran
        {{"-r", "f.rf2"}, then({S::read_into_file})},
        {{"-re"}, then({S::read_into_file}), true, true, true},
        {{"-r"}, then({S::refuse_no_output})},
        {{"-zrw", "f.rf2"}, then({S::blank_check, S::refuse_set})},
        {{"-r", "f.jed"}, then({S::refuse_jedec_output})},
        {{"-r", "-s:pal16l8", "f.hex"}, then({S::refuse_format})},
        {{"-r", "-s:pal16l8", "f.jed"}, then({S::read_into_file})},
        // --equations reads the file and asks nothing of the programmer
        {{"--equations", "f.jed"}, {S::select_type, S::load, S::equations}},
        {{"--equations", "-s:pal16l8", "f"}, {S::select_type, S::load, S::equations}},
        {{"--equations", "f.rf2"}, {S::select_type, S::refuse_equations_type}},
        {{"--equations"}, {S::select_type, S::load, S::equations}},
        {{"--equations", "-c", "f.jed"}, {S::refuse_set}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CommandPlan plan = plan_command_line(parse(c.args), TYPE_2716);
        EXPECT_EQ(plan.steps, c.steps);
        if (plan.steps != c.steps) continue;
        EXPECT_EQ(plan.blank_check_ends, c.blank_check_ends);
        EXPECT_EQ(plan.image_needed, c.image_needed);
        EXPECT_EQ(plan.edit, c.edit);
    }
}

} // namespace

namespace {

// Every refused command line says why, naming the argument, with the option
// it most likely meant where one is close. The plan refuses a set of
// letters that cannot go together, naming them.
TEST(Refusals, EachNamesTheArgumentAndTheReason) {
    const std::string letters = "(the letters are h, t, w, r, c, z, e, v, s:type and p:0 or p:1)";
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    };
    // clang-format off
    const Case cases[] = {
        {{"-q", "x.bin"},            "-q: q is no option letter " + letters},
        {{"-zQw", "x.bin"},          "-zQw: q is no option letter " + letters},
        {{"/k"},                     "/k: k is no option letter " + letters},
        {{"--verbose"},              "--verbose is no option (the long options are --help, --version, --equations, --read-logic and --ports)"},
        {{"--helpme"},               "--helpme is no option (did you mean --help?)"},
        {{"--port"},                 "--port is no option (did you mean --ports?)"},
        {{"--"},                     "-- is no option (the long options are --help, --version, --equations, --read-logic and --ports)"},
        {{"-version"},               "-version: long options take two dashes: --version"},
        {{"-ports"},                 "-ports: long options take two dashes: --ports"},
        {{"-prots"},                 "-prots: long options take two dashes: --ports"},
        {{"-r", "x.bin", "-s:22"},   "-s:22 comes after the file name x.bin: give the options before the file"},
        {{"a.rf2", "b.rf2"},         "b.rf2 comes after the file name a.rf2: one file name only, the last"},
        {{"-p:2"},                   "p:2: the port is p:0 (COM1) or p:1 (COM2)"},
        {{"-p"},                     "p: the port is p:0 (COM1) or p:1 (COM2)"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CommandRequest r = parse(c.args);
        EXPECT_FALSE(r.legal);
        EXPECT_EQ(r.illegal_reason, c.reason);
    }
    // A directory where a file was meant.
    const CommandRequest r = parse({"/tmp"});
    EXPECT_FALSE(r.legal);
    EXPECT_EQ(r.illegal_reason, "/tmp is a directory, not a file to load or save");
}

TEST(Refusals, SetsOfLettersNameTheLetters) {
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    };
    const Case cases[] = {
        {{"-rw", "f.rf2"},
         "r reads the chip into the file and goes with no action but e, here with w"},
        {{"-rtc", "f.rf2"},
         "r reads the chip into the file and goes with no action but e, here with t and c"},
        {{"-cv", "f.rf2"}, "v reads back what w programs, and c programs nothing"},
        {{"-zv", "f.rf2"}, "v reads back what w programs, and z programs nothing"},
        {{"-ev"}, "v reads back what w programs, and e programs nothing"},
        {{"--equations", "-c", "f.jed"}, "--equations takes a file and s: only, no c"},
        {{"--equations", "-wv", "f.jed"}, "--equations takes a file and s: only, no w and v"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CommandPlan plan = plan_command_line(parse(c.args), TYPE_2716, true);
        ASSERT_FALSE(plan.steps.empty());
        EXPECT_EQ(plan.steps.back(), RunStep::refuse_set);
        EXPECT_EQ(plan.reason, c.reason);
    }
}

// A run that writes the chip needs a type someone named: s:, the file's
// extension or the configuration (a JEDEC file's device is known only once
// the file is read). -h and a word lists the types; --help takes none.
TEST(Plan, WritingRunsKnowWhetherTheTypeWasNamed) {
    struct Case {
        std::vector<std::string> args;
        bool configured; // type= in tavox.cfg
        bool writes;
        bool named;
    };
    const Case cases[] = {
        {{"-w", "firmware.bin"}, false, true, false},
        {{"firmware.bin"}, false, true, false},
        {{"-zwv", "firmware"}, false, true, false},
        {{"-w", "firmware.bin"}, true, true, true},
        {{"-w", "-s:22", "firmware.bin"}, false, true, true},
        {{"-w", "firmware.rf2"}, false, true, true},
        {{"-c", "firmware.bin"}, false, false, false},
        {{"-zt", "firmware.bin"}, false, false, false},
        {{"-e", "firmware.bin"}, false, false, false},
        {{"-r", "out.bin"}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CommandPlan plan = plan_command_line(parse(c.args), 0, c.configured);
        EXPECT_EQ(plan.writes, c.writes);
        EXPECT_EQ(plan.type_named, c.named);
    }
    EXPECT_EQ(plan_command_line(parse({"-h", "27C2"}), 0).steps,
              std::vector<RunStep>{RunStep::type_list});
    EXPECT_EQ(plan_command_line(parse({"-p:1", "-h", "27C2"}), 0).steps,
              std::vector<RunStep>{RunStep::type_list});
    EXPECT_EQ(plan_command_line(parse({"--help", "27C2"}), 0).steps,
              std::vector<RunStep>{RunStep::refuse_info_mixed});
    EXPECT_EQ(plan_command_line(parse({"-hz", "27C2"}), 0).steps,
              std::vector<RunStep>{RunStep::refuse_info_mixed});
    EXPECT_TRUE(asks_info_only(parse({"-h", "27C2"})));
}

} // namespace
