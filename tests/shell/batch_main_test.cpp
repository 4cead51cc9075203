// The command-line mode run as a whole against the in-process virtual
// programmer: each command line runs batch_main in the test process, and the
// test checks what it gave, what it printed, the files it left and the chip
// it left in the socket.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "devices/devices.h"
#include "emu/vprog.h"
#include "image/image.h"
#include "link/link.h"
#include "logic/fuse_map.h"
#include "ops/ops.h"
#include "shell/batch.h"
#include "shell/batch_run.h"
#include "state/state.h"
#include "support/test_support.h"
#include "ui/popup.h"

namespace {

// False when the file is not there; else its bytes in out.
bool test_read_file(const std::string& name, std::vector<uint8_t>& out) {
    out = test_file_bytes(name);
    return std::filesystem::exists(name);
}

VirtualProgrammer vp;

// The state a run that goes on hands to the interactive mode.
std::string returned_state(const Context& ctx) {
    char text[160];
    std::snprintf(text, sizeof text, "[type %d port %d block0 %02X file %s]", ctx.app.current_type,
                  ctx.link.port, ctx.design.image.block()[0], ctx.app.file_name);
    return text;
}

enum class Chip { blank, pattern, zeros, file }; // file: what the files hold
enum class After { unchanged, from_file, blank };

struct Case {
    const char* what;
    std::vector<std::string> args;
    int type;                        // the type the chip belongs to (and the files are sized by)
    Chip chip;                       // its contents before the run
    std::vector<std::string> files;  // made with test_pattern_bytes(size of type, 1)
    int exit_code;                   // RETURNED + start for a run that goes on
    std::vector<std::string> output; // each must appear
    After chip_after;
    std::string read_into;      // a file that must then hold the chip (empty: none)
    std::string absent;         // a file that must not exist afterwards
    bool silent = false;        // the programmer does not answer
    std::string returned_state; // a piece of returned_state() after a run that goes on
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

std::string version_lines() {
    return std::string("\nProm Programmer. Version 3.42    ") + CREDITS_LINE + "\n";
}

class BatchMain : public RunTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        RunTest::SetUp();
        work_.emplace("tavox-batch");
        dir_ = work_->str();
        ASSERT_TRUE(image_allocate(ctx.design.image));
        ctx.app.reporter = &batch_reporter();
        vprog_attach(vp, ctx.link);
    }
    void TearDown() override {
        RunTest::TearDown();
        batch_set_stream(stdout);
        link_attach(ctx.link, nullptr);
        image_reset(ctx.design.image);
        work_.reset();
    }
    std::optional<ScopedWorkDir> work_;
    std::string dir_;
};

TEST_P(BatchMain, Run) {
    const Case& c = GetParam();
    const DeviceType& t = device_type(c.type);
    std::vector<uint8_t> file_bytes = test_pattern_bytes(t.size, 1);
    for (const std::string& name : c.files) test_write_file(name, file_bytes);

    VprogChip& chip = vprog_chip_of_type(vp, c.type);
    std::vector<uint8_t> before(chip.data.begin(), chip.data.begin() + t.size);
    if (c.chip == Chip::pattern) before = test_pattern_bytes(t.size, 5);
    if (c.chip == Chip::zeros) before.assign(t.size, 0x00);
    if (c.chip == Chip::file) before = file_bytes;
    std::copy(before.begin(), before.end(), chip.data.begin());
    if (c.silent) vprog_add_fault(vp, FaultKind::dead);

    BatchRun run = run_batch(ctx, c.args);
    EXPECT_EQ(run.code, c.exit_code) << run.out;
    if (!run.out.empty()) {
        EXPECT_EQ(run.out.back(), '\n') << "the output ends inside a line";
    }
    for (const std::string& piece : c.output)
        EXPECT_NE(run.out.find(piece), std::string::npos)
            << "missing: " << piece << "\nin: " << run.out;
    if (!c.returned_state.empty()) {
        EXPECT_NE(returned_state(ctx).find(c.returned_state), std::string::npos)
            << returned_state(ctx);
    }

    std::vector<uint8_t> after(chip.data.begin(), chip.data.begin() + t.size);
    switch (c.chip_after) {
    case After::unchanged: EXPECT_EQ(after, before) << "the chip changed"; break;
    case After::from_file: EXPECT_EQ(after, file_bytes) << "the chip does not hold the file"; break;
    case After::blank: EXPECT_EQ(after, std::vector<uint8_t>(t.size, t.blank)); break;
    }
    if (!c.read_into.empty()) {
        std::vector<uint8_t> saved;
        ASSERT_TRUE(test_read_file(c.read_into, saved)) << c.read_into;
        EXPECT_EQ(saved, before);
    }
    if (!c.absent.empty()) {
        EXPECT_NE(access(c.absent.c_str(), F_OK), 0) << c.absent << " exists";
    }
}

const std::string ILLEGAL =
    version_lines() + "\nTAVOX : fatal error : Illegal option\n\t Type prog /h for help";

// Trailing fields of a row default to "nothing to check".
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
// clang-format off
const Case cases[] = {
    // Interactive starts: nothing runs, the type and port are set.
    {"no_arguments",        {},                        TYPE_155RE3, Chip::blank,   {}, RETURNED + 0, {}, After::unchanged, "", "", false, "[type 0 port 0"},
    {"type_only",           {"-s:28c256"},             TYPE_28C256, Chip::blank,   {}, RETURNED + 0, {}, After::unchanged, "", "", false, "[type 46 port 0"},
    {"port_only",           {"-p:1"},                  TYPE_155RE3, Chip::blank,   {}, RETURNED + 0, {}, After::unchanged, "", "", false, "[type 0 port 1"},
    {"options_lower_cased", {"-S:27256_12.5V"},        TYPE_27256,  Chip::blank,   {}, RETURNED + 0, {}, After::unchanged, "", "", false, "[type 34"},
    {"capital_name",        {"-s:2864A"},              TYPE_2864A,  Chip::blank,   {}, RETURNED + 0, {}, After::unchanged, "", "", false, "[type 88"},
    {"type_by_number",      {"/s:88"},                 TYPE_2864A,  Chip::blank,   {}, RETURNED + 0, {}, After::unchanged, "", "", false, "[type 88"},
    {"type_leading_zeros",  {"-s:0034"},               TYPE_27256,  Chip::blank,   {}, RETURNED + 0, {}, After::unchanged, "", "", false, "[type 34"},
    // Illegal options and forms.
    {"letter_not_listed",   {"-x"},                    TYPE_155RE3, Chip::blank,   {}, 1, {ILLEGAL}, After::unchanged},
    {"number_too_big",      {"-s:102"},                TYPE_155RE3, Chip::blank,   {}, 1, {ILLEGAL}, After::unchanged},
    {"no_colon",            {"-s27256"},               TYPE_155RE3, Chip::blank,   {}, 1, {ILLEGAL}, After::unchanged},
    {"trailing_text",       {"-s:34w"},                TYPE_155RE3, Chip::blank,   {}, 1, {ILLEGAL}, After::unchanged},
    {"bad_port",            {"-p:2"},                  TYPE_155RE3, Chip::blank,   {}, 1, {ILLEGAL}, After::unchanged},
    {"long_port",           {"-p:01"},                 TYPE_155RE3, Chip::blank,   {}, 1, {ILLEGAL}, After::unchanged},
    {"unknown_long_option", {"--verbose"},             TYPE_155RE3, Chip::blank,   {}, 1, {ILLEGAL}, After::unchanged},
    // Nothing may follow the file name: it would go unread.
    {"option_after_file",   {"file.rf2", "-z"},        TYPE_2716,   Chip::blank,   {"file.rf2"}, 1, {ILLEGAL}, After::unchanged},
    {"junk_after_file",     {"file.rf2", "-x"},        TYPE_2716,   Chip::blank,   {"file.rf2"}, 1, {ILLEGAL}, After::unchanged},
    {"second_file",         {"-c", "a.rf2", "b.rf2"},  TYPE_2716,   Chip::blank,   {"a.rf2", "b.rf2"}, 1, {ILLEGAL}, After::unchanged},
    // Sets of options that can't run.
    {"read_no_file",        {"-r"},                    TYPE_155RE3, Chip::blank,   {}, 1, {"\nTAVOX : fatal error : No output file"}, After::unchanged},
    {"read_and_write",      {"-rw", "x.rf2"},          TYPE_2716,   Chip::blank,   {"x.rf2"}, 1, {"\nTAVOX : fatal error : Illegal set of options"}, After::unchanged},
    {"compare_no_file",     {"-c"},                    TYPE_155RE3, Chip::blank,   {}, 1, {"\nTAVOX : fatal error :  No source file."}, After::unchanged},
    {"missing_file",        {"missing.rf2"},           TYPE_2716,   Chip::blank,   {}, 1, {"\nTAVOX : fatal error : Can't open file missing.rf2"}, After::unchanged},
    // File names keep their case.
    {"name_keeps_case",     {"FILE.RF2"},              TYPE_2716,   Chip::blank,   {"file.rf2"}, 1, {"Can't open file FILE.RF2"}, After::unchanged},
    {"capital_extension",   {"IMAGE.RF2"},             TYPE_2716,   Chip::blank,   {"IMAGE.RF2"}, 0, {"Programming PROM 2716 12.5v"}, After::from_file},
    // Programming, comparing, checks.
    {"program_by_extension",{"file.256"},              TYPE_27256,  Chip::blank,   {"file.256"}, 0, {version_lines(), "\nTAVOX :      Programming PROM 27256 12.5v", "100 %"}, After::from_file},
    {"default_extension",   {"-s:22", "data"},         TYPE_2716,   Chip::blank,   {"data.rf2"}, 0, {"Programming PROM"}, After::from_file},
    // The exit code tells whether chip and file agree.
    {"compare_differs",     {"-c", "file.256"},        TYPE_27256,  Chip::blank,   {"file.256"}, 1, {"Comparing with PROM", "differences found"}, After::unchanged},
    {"compare_equal",       {"-c", "file.256"},        TYPE_27256,  Chip::file,    {"file.256"}, 0, {"\nTAVOX : No difference found"}, After::unchanged},
    {"compare_silent",      {"-c", "f.rf2"},           TYPE_2716,   Chip::blank,   {"f.rf2"}, 1, {"No answer from PROM programmer"}, After::unchanged, "", "", true},
    {"compare_then_program",{"-cw", "f.rf2"},          TYPE_2716,   Chip::blank,   {"f.rf2"}, 1, {"differences found", "Programming PROM"}, After::from_file},
    {"blank_check_clear",   {"-z"},                    TYPE_155RE3, Chip::blank,   {}, 0, {"\nTAVOX : ROM is clear"}, After::unchanged},
    {"blank_check_dirty",   {"-z", "-s:22"},           TYPE_2716,   Chip::pattern, {}, 1, {"\nTAVOX : ROM is not clear"}, After::unchanged},
    {"blank_then_program",  {"-zw", "f.rf2"},          TYPE_2716,   Chip::blank,   {"f.rf2"}, 0, {"ROM is clear", "Programming PROM"}, After::from_file},
    {"dirty_no_program",    {"-zw", "f.rf2"},          TYPE_2716,   Chip::pattern, {"f.rf2"}, 1, {"ROM is not clear"}, After::unchanged},
    {"dirty_but_writable",  {"-zt", "f.rf2"},          TYPE_2716,   Chip::file,    {"f.rf2"}, 1, {"ROM is not clear", "Writing PROM is possible"}, After::unchanged},
    {"clear_and_writable",  {"-zt", "f.rf2"},          TYPE_2716,   Chip::blank,   {"f.rf2"}, 0, {"ROM is clear", "Writing PROM is possible"}, After::unchanged},
    {"write_test_fails",    {"-t", "f.rf2"},           TYPE_2716,   Chip::zeros,   {"f.rf2"}, 1, {"Writing PROM is not possible"}, After::unchanged},
    {"write_test_then_prog",{"-tw", "f.rf2"},          TYPE_2716,   Chip::blank,   {"f.rf2"}, 0, {"Writing PROM is possible", "Programming PROM"}, After::from_file},
    {"program_refused",     {"f.rf2"},                 TYPE_2716,   Chip::zeros,   {"f.rf2"}, 1, {"Programming PROM"}, After::unchanged},
    // Verify: the whole chip read back after programming.
    {"verify_after_write",  {"-wv", "f.rf2"},          TYPE_2716,   Chip::blank,   {"f.rf2"}, 0, {"Programming PROM 2716 12.5v\r03 %", "100 %\nTAVOX :     Comparing with PROM 2716 12.5v", "\nTAVOX : No difference found\n"}, After::from_file},
    {"verify_default_write",{"-v", "f.rf2"},           TYPE_2716,   Chip::blank,   {"f.rf2"}, 0, {"Programming PROM", "No difference found"}, After::from_file},
    {"verify_after_check",  {"-zwv", "f.rf2"},         TYPE_2716,   Chip::blank,   {"f.rf2"}, 0, {"ROM is clear", "Programming PROM", "No difference found"}, After::from_file},
    {"verify_large_type",   {"-v", "f.010"},           TYPE_27010,  Chip::blank,   {"f.010"}, 0, {"Programming PROM 27010 12.5v", "No difference found"}, After::from_file},
    {"verify_refused_write",{"-wv", "f.rf2"},          TYPE_2716,   Chip::zeros,   {"f.rf2"}, 1, {"PROM is not clear"}, After::unchanged},
    {"verify_no_write",     {"-cv", "f.rf2"},          TYPE_2716,   Chip::blank,   {"f.rf2"}, 1, {"\nTAVOX : fatal error : Illegal set of options"}, After::unchanged},
    {"verify_blank_check",  {"-zv", "f.rf2"},          TYPE_2716,   Chip::blank,   {"f.rf2"}, 1, {"\nTAVOX : fatal error : Illegal set of options"}, After::unchanged},
    {"verify_read",         {"-rv", "x.bin"},          TYPE_2716,   Chip::blank,   {}, 1, {"\nTAVOX : fatal error : Illegal set of options"}, After::unchanged, "", "x.bin"},
    {"verify_no_file",      {"-v"},                    TYPE_155RE3, Chip::blank,   {}, 1, {"\nTAVOX : fatal error :  No source file."}, After::unchanged},
    // Reading into a file.
    {"read_into_file",      {"-r", "-s:22", "Out.BIN"},TYPE_2716,   Chip::pattern, {}, 0, {"Reading PROM 2716 12.5v"}, After::unchanged, "Out.BIN"},
    {"read_large_type",     {"-rs:39", "big.bin"},     TYPE_27010,  Chip::pattern, {}, 0, {"Reading PROM"}, After::unchanged, "big.bin"},
    {"read_then_editor",    {"-re"},                   TYPE_155RE3, Chip::pattern, {}, RETURNED + 1, {"Reading PROM"}, After::unchanged, "", "", false, "block0 05"},
    {"read_cant_create",    {"-r", "no/such.bin"},     TYPE_155RE3, Chip::pattern, {}, 1, {"\nTAVOX : fatal error :  Can't open file no/such.bin"}, After::unchanged},
    {"read_into_device",    {"-r", "/dev/full"},       TYPE_155RE3, Chip::pattern, {}, 1, {"\nTAVOX : fatal error :  Can't open file /dev/full"}, After::unchanged},
    // The editor: on a blank image, or on the file; no programming.
    {"editor_blank",        {"-e"},                    TYPE_155RE3, Chip::pattern, {}, RETURNED + 2, {}, After::unchanged, "", "", false, "block0 00"},
    {"editor_with_file",    {"-e", "f.rf2"},           TYPE_2716,   Chip::blank,   {"f.rf2"}, RETURNED + 1, {}, After::unchanged, "", "", false, "block0 01"},
    // A silent programmer fails the run instead of passing for a success.
    {"read_silent",         {"-r", "out.bin"},         TYPE_155RE3, Chip::blank,   {}, 1, {"No answer from PROM programmer"}, After::unchanged, "", "out.bin", true},
    {"program_silent",      {"f.rf2"},                 TYPE_2716,   Chip::blank,   {"f.rf2"}, 1, {"No answer from PROM programmer"}, After::unchanged, "", "", true},
    {"blank_check_silent",  {"-z"},                    TYPE_155RE3, Chip::blank,   {}, 1, {"No answer from PROM programmer"}, After::unchanged, "", "", true},
};
// clang-format on
#pragma GCC diagnostic pop

INSTANTIATE_TEST_SUITE_P(Cases, BatchMain, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.what); });

// A source that is no regular file is no image to program from, and one that
// would keep the open or the read waiting (a FIFO nobody writes) is refused
// without waiting on it.
TEST_F(BatchMain, UnreadableSourceStopsBeforeTheChip) {
    ASSERT_EQ(mkdir("dir.rf2", 0755), 0);
    ASSERT_EQ(mkfifo("fifo.rf2", 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", "zero.rf2"), 0);
    ASSERT_EQ(symlink("/dev/null", "null.rf2"), 0);
    struct {
        const char* name;
        const char* kind;
    } cases[] = {
        {"dir.rf2", "a directory"}, {"fifo.rf2", "a FIFO"}, {"zero.rf2", "a character device"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vprog_attach(vp, ctx.link);
        BatchRun run = run_batch(ctx, {"-s:22", c.name});
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(has(run.out, std::string("\nTAVOX : fatal error : Can't open file ") + c.name))
            << run.out;
        EXPECT_EQ(run.err, std::string("TAVOX : cannot open ") + c.name + ": " + c.kind +
                               ", not a regular file\n");
        EXPECT_TRUE(vprog_commands(vp).empty());
    }
    // /dev/null is an empty file: the image is all blank.
    vprog_attach(vp, ctx.link);
    BatchRun run = run_batch(ctx, {"-c", "null.rf2"});
    EXPECT_TRUE(has(run.out, "Comparing with PROM")) << run.out;
}

TEST_F(BatchMain, HelpTextAndTypeTable) {
    const std::string head =
        version_lines() +
        "\t\tUsage: prog [-options] file\nOptions: h - this text\t    e - edit PROM    z - test on "
        "PROM on "
        "clearness\n w - write PROM (default)   r - read PROM    t - check PROM on write "
        "posibility\n c - "
        "compare with PROM\t    p - set port     s - set PROM type\nTypes are recognized by s:type "
        "option or "
        "file extention. Type table:"
        "\n   0 - 155re3      [re3]   34 - 27256_12.5v [256]   68 - 8755a       [755]"
        "\n   1 - 556rt4      [rt4]   35 - 27256_21.5v [256]   69 - 87c51fa     [51A]";
    const std::string tail =
        "\n  33 - 27128_25v   [128]   67 - 8744h       [744]   101 - 5ac312      [jed]"
        "\n"
        "\n v         - verify: read the PROM back after writing it"
        "\n --help    - this text"
        "\n --version - the version lines only"
        "\n --equations file - the logic of a PAL, FPLA or PLD map as equations"
        "\n --read-logic file.jed - a secured PAL's or FPLA's logic through test vectors"
        "\n --ports   - the serial ports of this machine, and whether you may open them\n";
    for (const char* option : {"-h", "/H", "--help", "--HELP"}) {
        BatchRun run = run_batch(ctx, {option});
        EXPECT_EQ(run.code, 0) << option;
        EXPECT_EQ(run.out.substr(0, head.size()), head) << option;
        ASSERT_GE(run.out.size(), tail.size());
        EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail) << option;
        size_t rows = 0;
        const std::string table = run.out.substr(0, run.out.find("\n\n v "));
        for (size_t p = head.size() - 160; (p = table.find("\n ", p)) != std::string::npos; ++p)
            ++rows;
        EXPECT_EQ(rows, 34u) << option;
        EXPECT_EQ(run.out.find("Checking"), std::string::npos) << "help runs no action";
        EXPECT_TRUE(vp.log.empty()) << option;
    }
}

// The listings with an action, a type or a file: a script would take the
// listing's success for the action's. Refused with the reason on standard
// error, before anything is sent or made.
TEST_F(BatchMain, ListingsWithAnActionAreRefused) {
    struct Case {
        std::vector<std::string> args;
        const char* reason;
    };
    const Case cases[] = {
        {{"-r", "--ports", "out.bin"}, "--ports takes no action, type or file: give it alone"},
        {{"-r", "--version", "out.bin"}, "--version takes no action, type or file: give it alone"},
        {{"-s:22", "-zh"}, "-h (--help) takes no action, type or file: give it alone"},
        {{"--help", "out.bin"}, "-h (--help) takes no action, type or file: give it alone"},
        {{"--version", "-s:34"}, "--version takes no action, type or file: give it alone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        vprog_attach(vp, ctx.link);
        const BatchRun run = run_batch(ctx, c.args);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.out, "\nTAVOX : fatal error : Illegal set of options\n");
        EXPECT_EQ(run.err, std::string("TAVOX : ") + c.reason + "\n");
        EXPECT_TRUE(vprog_commands(vp).empty()) << "something was sent";
        EXPECT_NE(access("out.bin", F_OK), 0) << "out.bin was made";
    }
}

// Without a file, -e starts every class on its own blank: the fuse-map
// classes on an unprogrammed map that counts as set up, the others on the
// image's blank value.
TEST_F(BatchMain, EditorWithoutAFileBlanksEachClass) {
    struct Case {
        const char* type;
        int start_cells; // what the map or image held before
        bool fuse_map;
    };
    const Case cases[] = {{"1556hp6", 3, true}, {"556rt1", 0, true}, {"85c060", 0x5A, false}};
    for (const Case& c : cases) {
        for (uint8_t& cell : ctx.design.fuse_map) cell = static_cast<uint8_t>(c.start_cells);
        ctx.design.image.block()[0] = static_cast<uint8_t>(c.start_cells);
        ctx.design.map_ready = false;
        BatchRun run = run_batch(ctx, {std::string("-s:") + c.type, "-e"});
        EXPECT_EQ(run.code, RETURNED + 2) << c.type << run.out;
        if (!c.fuse_map) {
            EXPECT_EQ(ctx.design.image.block()[0], current_device(ctx).blank) << c.type;
            continue;
        }
        EXPECT_TRUE(ctx.design.map_ready) << c.type;
        if (is_pal(ctx.app.current_type)) {
            for (int i = 0; i < PAL_CELLS; ++i)
                ASSERT_EQ(ctx.design.fuse_map[i], 0) << c.type << " " << i;
        } else {
            EXPECT_EQ(fpla_word_get(ctx.design.fuse_map, 512), 0xFF) << c.type;
            EXPECT_EQ(fpla_word_get(ctx.design.fuse_map, 1024), 0xFF) << c.type;
            EXPECT_EQ(fpla_word_get(ctx.design.fuse_map, 0), 0) << c.type;
        }
    }
}

// An absolute path is a file name, not a string of options.
TEST_F(BatchMain, AbsolutePathIsAFileName) {
    std::string name = dir_ + "/abs.rf2";
    test_write_file(name, std::vector<uint8_t>(2048, 0xFF));
    BatchRun run = run_batch(ctx, {"-e", name});
    EXPECT_EQ(run.code, RETURNED + 1) << run.out;
    EXPECT_STREQ(ctx.app.file_name, name.c_str());
}

// Whatever follows the file name, the run stops before the chip is touched.
TEST_F(BatchMain, ArgumentsAfterTheFileNameSendNothing) {
    test_write_file("a.rf2", test_pattern_bytes(2048, 1));
    for (std::vector<std::string> args :
         {std::vector<std::string>{"a.rf2", "-z"}, {"-c", "a.rf2", "a.rf2"}, {"a.rf2", "--help"}}) {
        vprog_attach(vp, ctx.link);
        BatchRun run = run_batch(ctx, args);
        EXPECT_EQ(run.code, 1) << args.back();
        EXPECT_EQ(run.out, ILLEGAL + "\n") << args.back();
        EXPECT_TRUE(vp.log.empty()) << args.back();
    }
}

// A type name that fits no single type keeps the lines scripts know and
// says why on standard error, after them; nothing is sent.
TEST_F(BatchMain, TypeNameProblemFollowsTheIllegalOptionLine) {
    BatchRun run = run_batch(ctx, {"-z", "-s:27256"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, ILLEGAL + "\n");
    EXPECT_EQ(run.err, "TAVOX : 27256 fits 34 27256_12.5v, 35 27256_21.5v, 36 27256_23v, "
                       "37 27256_25v\n");
    EXPECT_TRUE(vp.log.empty());
}

// A memory type read into a fuse file's name would leave raw bytes under a
// JEDEC name: refused before the chip is read. A logic type reads into it.
TEST_F(BatchMain, ReadIntoAJedecNameNeedsALogicType) {
    std::filesystem::create_directory("dir");
    for (std::vector<std::string> args : {std::vector<std::string>{"-r", "out.jed"},
                                          {"-r", "OUT.JED"},
                                          {"-re", "dir/x.Jed"},
                                          {"-r", "-s:34", "out.jed"}}) {
        vprog_attach(vp, ctx.link);
        BatchRun run = run_batch(ctx, args);
        EXPECT_EQ(run.code, 1) << args.back();
        EXPECT_TRUE(has(run.out, "\nTAVOX : fatal error : a JEDEC file holds a logic type: give "
                                 "one with s:"))
            << run.out;
        EXPECT_TRUE(vp.log.empty()) << args.back();
        EXPECT_FALSE(std::filesystem::exists(args.back())) << args.back();
    }
    BatchRun run = run_batch(ctx, {"-r", "-s:pal16l8", "out.jed"});
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_TRUE(has(test_file_text("out.jed"), "JEDEC file for: 1556hl8"));
}

TEST_F(BatchMain, VersionPrintsTheVersionLinesOnly) {
    // A port changes nothing and may go with it (an action may not, below).
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--version"}, {"--VERSION"}, {"-p:1", "--version"}}) {
        BatchRun run = run_batch(ctx, args);
        EXPECT_EQ(run.code, 0) << args[0];
        EXPECT_EQ(run.out, version_lines()) << args[0];
        EXPECT_TRUE(vp.log.empty()) << args[0];
    }
}

// The output goes first to a temporary beside it: a name that can't be made
// costs no chip read, and the read of a chip that is not there loses nothing.
TEST_F(BatchMain, OutputFileIsCheckedBeforeTheChipIsRead) {
    ASSERT_EQ(mkdir("outdir", 0755), 0);
    ASSERT_EQ(mkfifo("fifo.bin", 0644), 0);
    struct {
        const char* name;
        const char* reason;
    } cases[] = {{"no/such.bin", "No such file or directory"},
                 {"outdir", "a directory, not a regular file"},
                 {"outdir/", "No such file or directory"},
                 // Neither waited on nor written in place.
                 {"fifo.bin", "a FIFO, not a regular file"},
                 {"/dev/full", "a character device, not a regular file"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vprog_attach(vp, ctx.link);
        BatchRun run = run_batch(ctx, {"-r", "-s:22", c.name});
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.out,
                  version_lines() + "\nTAVOX : fatal error :  Can't open file " + c.name + "\n");
        EXPECT_EQ(run.err, std::string("TAVOX : cannot create ") + c.name + ": " + c.reason + "\n");
        for (uint8_t command : vprog_commands(vp)) EXPECT_NE(command, READ_BLOCK);
    }
}

TEST_F(BatchMain, FailedReadOrSaveKeepsTheOldFile) {
    test_write_file("out.bin", {'o', 'l', 'd'});
    vprog_add_fault(vp, FaultKind::silent, READ_BLOCK);
    BatchRun run = run_batch(ctx, {"-r", "-s:22", "out.bin"});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(has(run.out, "\nTAVOX : fatal error : Communication error\n")) << run.out;
    std::vector<uint8_t> kept;
    ASSERT_TRUE(test_read_file("out.bin", kept));
    EXPECT_EQ(kept, (std::vector<uint8_t>{'o', 'l', 'd'}));
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename().string().find(".out.bin."), std::string::npos)
            << "a temporary file stayed: " << entry.path();

    // A disk that fills up under the save, as a file-size limit makes it.
    vprog_attach(vp, ctx.link);
    {
        ScopedFileSizeLimit limit(1000);
        ASSERT_TRUE(limit.ok());
        run = run_batch(ctx, {"-r", "-s:22", "out.bin"});
    }
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(has(run.out, "\nTAVOX : Save file error\n")) << run.out;
    EXPECT_EQ(run.err, std::string("TAVOX : cannot write out.bin: ") + std::strerror(EFBIG) + "\n");
    ASSERT_TRUE(test_read_file("out.bin", kept));
    EXPECT_EQ(kept, (std::vector<uint8_t>{'o', 'l', 'd'}));
}

// A cell that keeps its blank value: the programmer still answers WRITTEN.
struct WeakCellLine {
    SerialLine line;
    const SerialLine* inner;
    int code;
    uint32_t address;
};
WeakCellLine weak;

int weak_send(void* context, uint8_t byte) {
    auto* w = static_cast<WeakCellLine*>(context);
    size_t before = vp.log.size();
    int r = w->inner->send(w->inner->context, byte);
    if (vp.log.size() != before && vp.log.back().command == WRITE_BLOCK) {
        VprogChip& chip = vprog_chip(vp, w->code);
        chip.data[w->address] = chip.blank;
    }
    return r;
}
int weak_receive(void* context, int64_t deadline_ms) {
    auto* w = static_cast<WeakCellLine*>(context);
    return w->inner->receive(w->inner->context, deadline_ms);
}
int weak_ready(void* context) {
    auto* w = static_cast<WeakCellLine*>(context);
    return w->inner->ready(w->inner->context);
}

TEST_F(BatchMain, VerifyFindsAWeakCell) {
    constexpr uint32_t at = 0x1234;
    const DeviceType& t = device_type(TYPE_27256);
    std::vector<uint8_t> bytes = test_pattern_bytes(t.size, 1);
    test_write_file("f.256", bytes);
    weak = WeakCellLine{
        {&weak, weak_send, weak_receive, weak_ready}, vprog_line(vp), t.programmer_code, at};
    link_attach(ctx.link, &weak.line);
    char line[64];
    std::snprintf(line, sizeof line, "\n  Addr:%05X Buffer:%02X PROM:FF", at, bytes[at]);

    BatchRun run = run_batch(ctx, {"-wv", "f.256"});
    EXPECT_EQ(run.code, 1) << run.out;
    EXPECT_TRUE(has(run.out, "\nTAVOX :     Comparing with PROM 27256 12.5v")) << run.out;
    EXPECT_TRUE(has(run.out, line)) << run.out;
    EXPECT_TRUE(has(run.out, "    Total of 1 differences found\n")) << run.out;

    // Without v the programmer's answers are all there is: the run passes.
    vprog_attach(vp, ctx.link);
    link_attach(ctx.link, &weak.line);
    run = run_batch(ctx, {"-w", "f.256"});
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_FALSE(has(run.out, "Comparing")) << run.out;
}

// Each file that fails is named with the system's reason on standard error;
// the swap file is not passed off as the user's file.
TEST_F(BatchMain, FileFailuresNameTheFileAndTheReason) {
    struct {
        const char* what;
        std::vector<std::string> args;
        const char* make; // "dir:NAME" makes a directory, "file:NAME" a file of the type's size
        int type;
        std::vector<std::string> out;
        std::string err;
        const char* not_out;
    } cases[] = {
        {"source missing",
         {"gone.rf2"},
         "",
         TYPE_2716,
         {"\nTAVOX : fatal error : Can't open file gone.rf2"},
         "TAVOX : cannot open gone.rf2: No such file or directory\n",
         "Programming"},
        {"source a directory",
         {"d.rf2"},
         "dir:d.rf2",
         TYPE_2716,
         {"\nTAVOX : fatal error : Can't open file d.rf2"},
         "TAVOX : cannot open d.rf2: a directory, not a regular file\n",
         "Programming"},
        {"swap file on load",
         {"big.010"},
         "file:big.010",
         TYPE_27010,
         {"\nTAVOX : Can't open TMP file"},
         "TAVOX : swap file tavoxbuf.tmp: Is a directory\n",
         "Load file error"},
        {"swap file on read",
         {"-r", "-s:39", "out.bin"},
         "",
         TYPE_27010,
         {"Reading PROM 27010 12.5v\nTAVOX : Can't open TMP file"},
         "TAVOX : swap file tavoxbuf.tmp: Is a directory\n",
         "Load file error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(SWAP_FILE_NAME);
        ASSERT_EQ(mkdir(SWAP_FILE_NAME, 0755), 0); // no swap file can be made
        std::string make = c.make;
        if (make.rfind("dir:", 0) == 0) {
            ASSERT_EQ(mkdir(make.substr(4).c_str(), 0755), 0);
        }
        if (make.rfind("file:", 0) == 0) {
            test_write_file(make.substr(5), test_pattern_bytes(device_type(c.type).size, 1));
        }
        vprog_attach(vp, ctx.link);
        BatchRun run = run_batch(ctx, c.args);
        EXPECT_EQ(run.code, 1);
        for (const std::string& piece : c.out) EXPECT_TRUE(has(run.out, piece)) << run.out;
        EXPECT_FALSE(has(run.out, c.not_out)) << run.out;
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_NE(access("out.bin", F_OK), 0) << "a failed read made its file";
}

// A shorter file still loads, padded with the blank value, with one warning
// line that gives both sizes.
TEST_F(BatchMain, ShorterFileLoadsWithOneWarning) {
    std::vector<uint8_t> bytes = test_pattern_bytes(1000, 3);
    test_write_file("odd.rf2", bytes);
    BatchRun run = run_batch(ctx, {"odd.rf2"});
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_EQ(run.err, "TAVOX : warning : odd.rf2 has 1000 bytes, the 2716 12.5v takes 2048: the "
                       "rest is left blank\n");
    bytes.resize(2048, 0xFF);
    const VprogChip& chip = vprog_chip_of_type(vp, TYPE_2716);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), chip.data.begin()));
    test_write_file("exact.rf2", test_pattern_bytes(2048, 3));
    vprog_attach(vp, ctx.link);
    EXPECT_EQ(run_batch(ctx, {"-c", "exact.rf2"}).err, "");
}

// A file larger than the chip would lose its end unseen: every run that sends
// the image, or judges the chip against it, ends before anything is sent,
// naming both sizes. Going on into the editor only warns, as the Load item
// does: a person sees the image there.
TEST_F(BatchMain, LargerFileIsRefusedBeforeAnythingIsSent) {
    test_write_file("big.rf2", test_pattern_bytes(3000, 3));
    const std::string fatal = "\nTAVOX : fatal error : big.rf2 is larger than the 2716 12.5v: "
                              "3000 bytes, the chip takes 2048\n";
    const std::string reason = "TAVOX : big.rf2: its last 952 bytes would be left out, so nothing "
                               "is sent (give the type the file is for with -s:type)\n";
    for (std::vector<std::string> args : {std::vector<std::string>{"big.rf2"},
                                          {"-wv", "big.rf2"},
                                          {"-zw", "big.rf2"},
                                          {"-c", "big.rf2"},
                                          {"-t", "big.rf2"},
                                          {"-ce", "big.rf2"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        vprog_attach(vp, ctx.link);
        BatchRun run = run_batch(ctx, args);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.out, version_lines() + fatal);
        EXPECT_EQ(run.err, reason);
        EXPECT_TRUE(vp.log.empty()) << "something was sent";
    }
    vprog_attach(vp, ctx.link);
    BatchRun run = run_batch(ctx, {"-e", "big.rf2"});
    EXPECT_EQ(run.code, RETURNED + 1) << run.out;
    EXPECT_EQ(run.err, "TAVOX : warning : big.rf2 has 3000 bytes, the 2716 12.5v takes 2048: the "
                       "rest is left out\n");
}

// Command-line names may be as long as the system allows; the interactive
// field, which has a limit, is left empty rather than holding a cut name.
TEST_F(BatchMain, LongFileNames) {
    std::string dirs;
    for (int i = 0; i < 6; ++i) {
        dirs += std::string(30, static_cast<char>('a' + i)) + "/";
        ASSERT_EQ(mkdir(dirs.c_str(), 0755), 0);
    }
    const std::string name = dirs + "image.rf2";
    ASSERT_GT(name.size(), static_cast<size_t>(FILE_NAME_MAX));
    test_write_file(name, test_pattern_bytes(2048, 1));

    BatchRun run = run_batch(ctx, {"-c", name});
    EXPECT_EQ(run.code, 1) << run.out; // the blank chip differs
    EXPECT_TRUE(has(run.out, "differences found")) << run.out;

    vprog_attach(vp, ctx.link);
    std::string out_name = dirs + "read.bin";
    run = run_batch(ctx, {"-r", "-s:22", out_name});
    EXPECT_EQ(run.code, 0) << run.out;
    std::vector<uint8_t> saved;
    EXPECT_TRUE(test_read_file(out_name, saved));
    EXPECT_EQ(saved.size(), 2048u);

    run = run_batch(ctx, {dirs + "gone.rf2"});
    EXPECT_TRUE(has(run.out, "Can't open file " + dirs + "gone.rf2\n")) << run.out;

    run = run_batch(ctx, {"-e", name});
    EXPECT_EQ(run.code, RETURNED + 1);
    EXPECT_STREQ(ctx.app.file_name, "");
}

} // namespace

namespace {

// The start-up type (155re3, 32 bytes) is nobody's choice: a run that would
// write the chip with it ends before anything is sent, saying to give the
// type. A type that something named writes; reads, compares and checks go on
// with the start-up type as before.
TEST_F(BatchMain, NoChipIsWrittenOnAGuess) {
    test_write_file("firmware.bin", test_pattern_bytes(32, 1));
    const std::string fatal = "\nTAVOX : fatal error : the chip type is not given: give it with "
                              "-s:type (tavox -h lists the types)\n";
    const std::string reason =
        "TAVOX : firmware.bin: no type is named (s:, a type's extension, a JEDEC file's device "
        "or type= in tavox.cfg), and the chip is not written on a guess\n";
    for (std::vector<std::string> args : {std::vector<std::string>{"-w", "firmware.bin"},
                                          {"firmware.bin"},
                                          {"-v", "firmware.bin"},
                                          {"-zwv", "firmware.bin"},
                                          {"-tcw", "firmware.bin"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        test_reset(ctx);
        ctx.app.reporter = &batch_reporter();
        vprog_attach(vp, ctx.link);
        BatchRun run = run_batch(ctx, args);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.out, version_lines() + fatal);
        EXPECT_EQ(run.err, reason);
        EXPECT_TRUE(vp.log.empty()) << "something was sent";
    }
    // type=27C256 in tavox.cfg is taken as 27 by its leading digits, a 2764
    // at 21.5 V: shown, but nobody named that type for a write.
    test_reset(ctx);
    ctx.app.reporter = &batch_reporter();
    ctx.settings.type = 27;
    ctx.settings.type_by_digits = true;
    vprog_attach(vp, ctx.link);
    BatchRun digits = run_batch(ctx, {"-w", "firmware.bin"});
    EXPECT_EQ(digits.code, 1);
    EXPECT_EQ(digits.err, reason);
    EXPECT_TRUE(vp.log.empty()) << "something was sent";
    struct Named {
        std::vector<std::string> args;
        int configured; // type= of tavox.cfg, -1: none
        int exit_code;
    } named[] = {
        {{"-w", "-s:0", "firmware.bin"}, -1, 0}, {{"-w", "firmware.bin"}, TYPE_155RE3, 0},
        {{"-c", "firmware.bin"}, -1, 1}, // the blank chip differs
        {{"-z", "firmware.bin"}, -1, 0},         {{"-t", "firmware.bin"}, -1, 0},
    };
    for (const Named& c : named) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        test_reset(ctx);
        ctx.app.reporter = &batch_reporter();
        ctx.settings.type = c.configured;
        vprog_attach(vp, ctx.link);
        BatchRun run = run_batch(ctx, c.args);
        EXPECT_EQ(run.code, c.exit_code) << run.out << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_FALSE(vp.log.empty());
    }
}

// After "No answer from PROM programmer" one line on standard error says
// where the run looked and where to find the ports; the lines on standard
// output stay as they were.
TEST_F(BatchMain, NoAnswerSaysWhereTheRunLooked) {
    vprog_add_fault(vp, FaultKind::dead);
    BatchRun run = run_batch(ctx, {"-z"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, version_lines() +
                           "\nTAVOX :  Checking ROM on clearness 155re3\nTAVOX : No answer from "
                           "PROM programmer\n");
    EXPECT_EQ(run.err, std::string("TAVOX : no answer on COM1 (") + link_port_path(ctx.link, 0) +
                           "): is the programmer on and its cable in? tavox --ports lists the "
                           "serial ports of this machine\n");
}

// -h WORD lists the types the word matches, as the type table writes them,
// with the numbers chips carry; a word that matches none is refused as -h
// with a file always was, and the reason says what -h WORD does.
TEST_F(BatchMain, HelpWithAWordListsTheMatchingTypes) {
    BatchRun run = run_batch(ctx, {"-h", "27C2"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, "\nTypes that match 27C2:"
                       "\n   34 - 27256_12.5v [256]  27C256"
                       "\n   40 - 27020_12.5v [020]  27C020, 27C2001"
                       "\n   52 - 27c2048     [048]\n");
    EXPECT_EQ(run.err, "");
    run = run_batch(ctx, {"-h", "27x9"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "\nTAVOX : fatal error : Illegal set of options\n");
    EXPECT_EQ(run.err, "TAVOX : no type name or part number matches 27x9 (-h WORD lists the "
                       "types a word matches, and takes no action or file)\n");
    EXPECT_TRUE(vp.log.empty());
}

} // namespace
