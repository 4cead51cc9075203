// JEDEC files on the command line and through the Load item, against the
// in-process virtual programmer: the type from the device field, and nothing
// sent from a file that did not load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "devices/devices.h"
#include "emu/logic_designs.h"
#include "emu/vprog.h"
#include "files/jedec_fixture.h"
#include "link/link.h"
#include "logic/fuse_map.h"
#include "logic/logic.h"
#include "ops/screen_watch.h"
#include "shell/app.h"
#include "shell/batch.h"
#include "shell/batch_run.h"
#include "shell/file_items.h"
#include "shell/reset.h"
#include "support/test_support.h"
#include "ui/reporters.h"

namespace {

using namespace jt;

VirtualProgrammer vp;

const std::string PAL_FUSES = pattern_fuses(2048, 11);

std::string pal_file(const char* device, const std::string& more = "") {
    return transmission(std::string("Device: ") + device + "*\r\nQF2048*\r\nL0 " + PAL_FUSES +
                        "*\r\n" + more);
}

class JedecBatch : public VirtualBatchTest {
protected:
    JedecBatch() : VirtualBatchTest(vp, "tavox-ops") {}
};

TEST_F(JedecBatch, ProgramsFromTheFileAndReadsBackTheSameFuses) {
    put("pal.jed", pal_file("p16l8"));
    BatchRun r = run({"-wv", "pal.jed"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(ctx.app.current_type, TYPE_1556HL8);
    EXPECT_EQ(r.err, "") << "a fuse file has no size to warn about";

    r = run({"-r", "-s:1556hl8", "out.jed"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string text = test_file_text("out.jed");
    EXPECT_EQ(saved_fuses(text), PAL_FUSES);
    EXPECT_EQ(text.substr(0, 49), "\x02TAVOX(tm) Version 3.42 JEDEC file for: 1556hl8\r\n");

    // The file this program wrote names its own type.
    r = run({"-c", "out.jed"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "No difference found")) << r.out;
}

TEST_F(JedecBatch, TypeComesFromTheDeviceFieldUnlessGiven) {
    struct Case {
        const char* device;
        std::vector<std::string> options;
        int type;
    } cases[] = {
        {"p16r4", {"-c"}, TYPE_1556HP4},
        {"P16R6", {"-c"}, TYPE_1556HP6},
        {"f82s100", {"-c"}, TYPE_556RT2},
        {"85c060", {"-c"}, TYPE_85C060},
        {"1556hp8", {"-c"}, TYPE_1556HP8},
        {"p16r4", {"-c", "-s:1556hp8"}, TYPE_1556HP8},
        {"gal16v8", {"-c", "-s:95"}, TYPE_1556HP8},
        {"EP220PC-12", {"-c"}, TYPE_85C220},
        {"EP224", {"-c"}, TYPE_85C224},
        {"1556\xD5\xCF"
         "4",
         {"-c"},
         TYPE_1556HP4}, // CP1251
        {"\xCA\xD0"
         "556\xD0\xD2"
         "2",
         {"-c"},
         TYPE_556RT2},
        {"\x8A\x90"
         "556\x90\x92"
         "1",
         {"-c"},
         TYPE_556RT1}, // CP866
        {"1556ХП6", {"-c"}, TYPE_1556HP6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        test_reset(ctx);
        ctx.app.reporter = &batch_reporter();
        vprog_attach(vp, ctx.link);
        put("f.jed", transmission(std::string("Device: ") + c.device + "*L0 0101*"));
        std::vector<std::string> args = c.options;
        args.push_back("f.jed");
        run(args);
        EXPECT_EQ(ctx.app.current_type, c.type);
        ASSERT_FALSE(vp.log.empty());
        EXPECT_EQ(vp.log[0].payload[0], device_type(c.type).programmer_code);
    }
}

// The blank check comes first, on the type the file names.
TEST_F(JedecBatch, BlankCheckRunsOnTheFilesType) {
    put("pal.jed", pal_file("p16r8"));
    BatchRun r = run({"-zw", "pal.jed"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    ASSERT_FALSE(vp.log.empty());
    EXPECT_EQ(vp.log[0].command, SELECT_TYPE);
    EXPECT_EQ(vp.log[0].payload[0], device_type(TYPE_1556HP8).programmer_code);
}

// Nothing goes to the programmer from a file that did not load.
TEST_F(JedecBatch, FilesThatDoNotLoadEndTheRunBeforeAnythingIsSent) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> options;
        const char* out; // a line of standard output
        const char* err; // a piece of standard error
    } cases[] = {
        {"device_without_a_type",
         pal_file("gal16v8"),
         {"-w"},
         "\nTAVOX : fatal error : the file is for a GAL16V8, which this programmer does not "
         "handle",
         "f.jed names the device \"gal16v8\" in its \"Device:\" line"},
        {"no_device",
         transmission("no device here*L0 1*"),
         {"-e"},
         "\nTAVOX : fatal error : no device named and no fuse count (QF) given: give the type "
         "with -s:type",
         "f.jed names no device"},
        {"shared_count",
         transmission("no device here*QF2048*L0 1*"),
         {"-w"},
         "\nTAVOX : fatal error : 2048 fuses fit 92 1556hl8, 93 1556hp4, 94 1556hp6, 95 "
         "1556hp8: give the type with -s:type",
         "f.jed names no device"},
        {"palasm_fuses_to_2047",
         transmission("*D2224*F0*\r\nL2016 " + std::string(32, '1') + "*\r\n"),
         {"-w"},
         "\nTAVOX : fatal error : no device named and no fuse count (QF) given; its fuses end at "
         "2047, the last of a 2048-fuse type: give -s:1556hl8 for a PAL16L8, -s:1556hp4 for a "
         "PAL16R4, -s:1556hp6 for a PAL16R6, -s:1556hp8 for a PAL16R8\n",
         "f.jed names no device\n"},
        {"unknown_first_line",
         transmission("\r\nMAPL244\r\nEQN2JED*QF9999*L0 1*"),
         {"-w"},
         "\nTAVOX : fatal error : no type has 9999 fuses: give the type with -s:type",
         "f.jed names no device; its first header line reads \"MAPL244\"\n"},
        {"refused_name_of_one_count",
         transmission("hdr*ND EP320PC-12*QF2916*L0 1*"),
         {"-w"},
         "\nTAVOX : fatal error : the file is for an EP320, which this programmer does not "
         "handle; QF2916 fits only the 85c220: give -s:85c220 to load the map as one\n",
         "f.jed names the device \"EP320PC-12\" in its device field\n"},
        {"unknown_cyrillic_name",
         transmission("JeDec file for: 556\xD0\xD2"
                      "9\r\n*QF1928*L0 1*"),
         {"-w"},
         "\nTAVOX : fatal error : the file is for a 556\\xD0\\xD29, which this programmer does "
         "not handle\n",
         "f.jed names the device \"556\\xD0\\xD29\" in its \"JEDEC file for:\" line\n"},
        {"device_without_a_type_before_blank_check",
         pal_file("gal16v8"),
         {"-zw"},
         "the file is for a GAL16V8",
         ""},
        {"fuse_beyond_the_type",
         transmission("\r\n20L8B/B-2/A/A-2/D\r\nFuse map*L02520 0000000000*"),
         {"-zw", "-s:1556hl8"},
         "\nTAVOX : Warning ! Fuse number mismatch\nTAVOX : fatal error : the fuse map does not "
         "fit the 1556hl8",
         "f.jed: the file sets fuse 2520, the 1556hl8 has 2048 (0 to 2047)"},
        {"checksum_of_other_fuses",
         transmission("Device: p16l8*F0*L0 1*C0009*"),
         {"-w"},
         "\nTAVOX : Warning ! Fuse number mismatch\nTAVOX : fatal error : the fuse map does not "
         "fit the 1556hl8",
         "f.jed: fuse checksum C0009 in the file, 0001 from the fuses read"},
        {"standard_22v10_map",
         transmission("x*QF5828*F0*L0 1*"),
         {"-w", "-s:85c22v10"},
         "\nTAVOX : Warning ! Fuse number mismatch\nTAVOX : fatal error : the fuse map does not "
         "fit the 85c22v10",
         "f.jed: QF5828 is a standard 22V10 map; the 85c22v10 takes 5848 fuses, its own "
         "option fuses are not in the file"},
        {"memory_type_given",
         pal_file("p16l8"),
         {"-c", "-s:27256_12.5v"},
         "\nTAVOX : Load file error",
         "f.jed: a JEDEC fuse file does not fit the 27256 12.5v, a memory type"},
        {"fuse_count_mismatch",
         transmission("Device: p16l8*QF2000*L0 1*"),
         {"-w"},
         "\nTAVOX : Warning ! Fuse number mismatch\nTAVOX : fatal error : the fuse map does not "
         "fit the 1556hl8",
         "f.jed: the file gives QF2000, the 1556hl8 has 2048 fuses"},
        {"qv_too_large",
         pal_file("p16l8", "QV9999*V1 0*"),
         {"-t"},
         "\nTAVOX : Warning ! Too many test vectors",
         "cancelled"},
        {"damaged",
         "\x02"
         "Device: p16l8*L0 1*\x03"
         "ABCD",
         {"-wv"},
         "\nTAVOX : Load file error",
         "f.jed: damaged JEDEC file: transmission checksum ABCD in the file, 054B computed"},
        {"damaged_for_a_memory_type",
         "\x02"
         "x*\x03"
         "zz",
         {"-w"},
         "\nTAVOX : Load file error",
         "no transmission checksum after the ETX, 00A7 computed"},
        {"no_transmission",
         std::string(300, 'A'),
         {"-w", "-s:1556hl8"},
         "\nTAVOX : Load file error",
         "f.jed: no JEDEC transmission in it: a .jed file loads only as JEDEC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_reset(ctx);
        ctx.app.reporter = &batch_reporter();
        vprog_attach(vp, ctx.link);
        put("f.jed", c.text);
        std::vector<std::string> args = c.options;
        args.push_back("f.jed");
        BatchRun r = run(args);
        EXPECT_EQ(r.code, 1) << r.out;
        EXPECT_TRUE(has(r.out, c.out)) << r.out;
        EXPECT_TRUE(has(r.err, c.err)) << r.err;
        EXPECT_TRUE(nothing_sent()) << vp.log.size() << " packets";
    }
}

// The file's device decides, whatever the name's extension and the type
// configured before; only s: overrides it.
TEST_F(JedecBatch, TheFilesDeviceBeatsTheConfiguredTypeAndTheExtension) {
    struct Case {
        const char* file;
        std::string text;
        int configured;
        int code;
        int type; // after the run; -1: nothing sent
    } cases[] = {
        {"pal16l8.jed", pal_file("p16l8"), TYPE_1556HP8, 0, TYPE_1556HL8},
        {"d.JED", transmission("\r\n16R4-10\r\nFuse map*L0 " + PAL_FUSES + "*"), TYPE_27256, 0,
         TYPE_1556HP4},
        {"d.JWV", transmission("\r\nGAL16V8\r\nEQN2JED*QF2194*L0 1*"), TYPE_1556HL8, 1, -1},
        {"d.jwv", pal_file("p16r6"), TYPE_1556HL8, 0, TYPE_1556HP6},
        // No name, and the count fits four types: the configured PAL is no answer.
        {"n.jed", transmission("x*QF2048*L0 " + PAL_FUSES + "*"), TYPE_1556HP8, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        test_reset(ctx);
        ctx.app.reporter = &batch_reporter();
        vprog_attach(vp, ctx.link);
        ctx.app.current_type = static_cast<uint16_t>(c.configured);
        put(c.file, c.text);
        BatchRun r = run({"-w", c.file});
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        if (c.type < 0) {
            EXPECT_TRUE(nothing_sent());
            continue;
        }
        ASSERT_FALSE(vp.log.empty());
        EXPECT_EQ(vp.log[0].payload[0], device_type(c.type).programmer_code);
        EXPECT_EQ(ctx.app.current_type, c.type);
    }
}

// s: wins over the device the file names, with a line on standard error
// naming it as the file writes it and the type it maps to.
TEST_F(JedecBatch, TypeGivenOverTheFilesOwnDeviceSaysSo) {
    const std::string fuses = "*QF2048*L0 " + PAL_FUSES + "*";
    struct Case {
        const char* what;
        std::string header;
        const char* type;
        std::string err; // the whole of standard error
    } cases[] = {
        {"another PAL", "Device: PAL16R4", "1556hl8",
         "TAVOX : warning : f.jed names the device \"PAL16R4\" (1556hp4) in its \"Device:\" "
         "line; -s:1556hl8 overrides it\n"},
        {"given by index", "\r\n16R4/B-2/A\r\nFuse map", "92",
         "TAVOX : warning : f.jed names the device \"16R4/B-2/A\" (1556hp4) in its first header "
         "line; -s:1556hl8 overrides it\n"},
        {"a part of no type", "Device: gal16v8", "1556hp8",
         "TAVOX : warning : f.jed names the device \"gal16v8\" (a GAL16V8, no type here) in its "
         "\"Device:\" line; -s:1556hp8 overrides it\n"},
        {"a memory type", "Device: 2764", "1556hp8",
         "TAVOX : warning : f.jed names the device \"2764\" (a memory type) in its \"Device:\" "
         "line; -s:1556hp8 overrides it\n"},
        {"a Cyrillic name",
         "JEDEC file for: 1556\xD5\xCF"
         "4\r\n",
         "1556hl8",
         "TAVOX : warning : f.jed names the device \"1556ХП4\" (CP1251: 1556hp4) in its "
         "\"JEDEC file for:\" line; -s:1556hl8 overrides it\n"},
        {"the same type", "Device: p16r4", "1556hp4", ""},
        {"no device", "x", "1556hl8", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_reset(ctx);
        ctx.app.reporter = &batch_reporter();
        vprog_attach(vp, ctx.link);
        put("f.jed", transmission(c.header + fuses));
        BatchRun r = run({"-w", std::string("-s:") + c.type, "f.jed"});
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(r.err, c.err);
        const TypeNameMatch given = device_match_name(c.type);
        EXPECT_EQ(ctx.app.current_type, given.match == NameMatch::one ? given.type : 92);
        EXPECT_EQ(saved_fuses(saved_text(ctx)), PAL_FUSES);
    }
}

// The file this program saves for a type, with a fuse pattern.
std::string saved_file_of(Context& ctx, int type) {
    select_type(ctx, type);
    if (is_pld(ctx.app.current_type)) pld_setup(ctx);
    for (int n = 0, count = jedec_class(ctx).fuse_count; n < count; ++n)
        jedec_fuse_set(ctx, n, n % 7 == 0 || n % 5 == 1);
    return saved_text(ctx);
}

// A .jed file is a JEDEC file or nothing: never a raw image or a fuse file,
// whatever the type. Files of other names that hold a damaged transmission
// are refused too, by a logic type.
TEST_F(JedecBatch, JedecOrNothing) {
    const std::string pal = saved_file_of(ctx, TYPE_1556HL8);
    const std::string pld = saved_file_of(ctx, TYPE_85C090);
    std::string fuse_file(256, '\0');
    for (size_t i = 0; i < fuse_file.size(); ++i) fuse_file[i] = static_cast<char>(i * 7 + 1);
    const std::string cut = "the JEDEC file ends before its end of transmission";
    const std::string no_jedec = "no JEDEC transmission in it: a .jed file loads only as JEDEC";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> options;
        std::string err;
    } cases[] = {
        {"cut.jed", pal.substr(0, 200), {"-w", "-s:92"}, cut},
        {"cut.jed", pld.substr(0, 3000), {"-w", "-s:98"}, cut},
        {"cut.jed", pal.substr(0, 200), {"-w", "-s:90"}, cut},
        {"cut.jed", pal.substr(0, 1000), {"-w", "-s:27256_12.5v"}, cut},
        {"cut.jed", pal.substr(0, 1000), {"-w"}, cut}, // the configured memory type
        {"CUT.JED", pal.substr(0, 1000), {"-c", "-s:98"}, cut},
        {"fuses.jed", fuse_file, {"-w", "-s:1556hl8"}, no_jedec},
        {"plane.jed", std::string(1024, '\x11'), {"-w", "-s:96"}, no_jedec},
        {"n.bin",
         "\x02x*N \xa2\xa5\xe0\xe1\xa8\xef*L0 1*\x03 1234",
         {"-w", "-s:96"},
         "damaged JEDEC file: transmission checksum 1234 in the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.options.back());
        test_reset(ctx);
        ctx.app.reporter = &batch_reporter();
        vprog_attach(vp, ctx.link);
        put(c.name, c.text);
        std::vector<std::string> args = c.options;
        args.push_back(c.name);
        BatchRun r = run(args);
        EXPECT_EQ(r.code, 1) << r.out;
        EXPECT_TRUE(has(r.out, "\nTAVOX : Load file error")) << r.out;
        EXPECT_TRUE(has(r.err, std::string(c.name) + ": " + c.err)) << r.err;
        EXPECT_FALSE(has(r.err, "warning")) << "no raw image to warn about: " << r.err;
        EXPECT_TRUE(nothing_sent()) << vp.log.size() << " packets";
    }
}

// A memory type programs every file but a .jed one as its image, whatever
// bytes it holds: STX, "*" and ETX are chance in a ROM image. The run warns
// about the size as for any image; under a .jed name nothing is sent.
TEST_F(JedecBatch, MemoryTypeProgramsAnyImageButAJedOneRaw) {
    std::string ff(2048, '\xff');
    ff.replace(0x100, 3, "\x02*\x03");
    const std::string short_note =
        " has 1000 bytes, the 2716 12.5v takes 2048: the rest is left blank";
    struct Case {
        const char* what;
        std::string bytes;
        std::string err; // standard error of the raw run
    } cases[] = {
        {"frame_in_ff", ff, ""},
        {"hello_frame_then_zeros", std::string("\x02Hello*\x03", 8) + std::string(992, '\0'),
         "TAVOX : warning : i.rf2" + short_note + "\n"},
        {"damaged_transmission", "\x02x*L0 1*\x03 1234" + std::string(1000 - 14, '\0'),
         "TAVOX : warning : i.rf2" + short_note + "\n"},
        {"named_jedec_text", transmission("Device: gal16v8*QF2048*L0 1*"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vp.chips.clear();
        std::string text = c.bytes;
        if (c.err.empty()) text.resize(2048, ' ');
        std::vector<uint8_t> bytes(text.begin(), text.end());
        bytes.resize(2048, 0xFF);
        put("i.rf2", text);
        BatchRun r = run({"-wv", "-s:22", "i.rf2"});
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(r.err, c.err);
        std::vector<uint8_t> chip(2048);
        vprog_read(vp, device_type(22).programmer_code, 0, chip.data(), 2048);
        EXPECT_EQ(chip, bytes);

        put("i.jed", text);
        r = run({"-w", "-s:22", "i.jed"});
        EXPECT_EQ(r.code, 1) << r.out;
        EXPECT_TRUE(has(r.out, "\nTAVOX : Load file error")) << r.out;
        EXPECT_TRUE(has(r.err, "TAVOX : i.jed: ")) << r.err;
        EXPECT_TRUE(nothing_sent());
    }
}

// Under another name the binary fuse file loads.
TEST_F(JedecBatch, BinaryFuseFileLoadsUnderItsOwnName) {
    std::string bytes(256, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 1);
    put("fuses.bin", bytes);
    BatchRun r = run({"-w", "-s:1556hl8", "fuses.bin"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(pal_word_get(ctx.design.fuse_map, 0), 0x0801);
}

// A note in CP866 letters with the right checksum: the fuses are programmed,
// not the file's text as a raw plane.
TEST_F(JedecBatch, NationalLettersInANoteProgramTheFuses) {
    for (int type : {TYPE_85C220, TYPE_1556HL8}) {
        SCOPED_TRACE(type);
        const std::string fuses = saved_fuses(saved_file_of(ctx, type));
        put("n.jed",
            transmission("Device: x*\r\nN \xa2\xa5\xe0\xe1\xa8\xef*\r\nL0 " + fuses + "*\r\n"));
        BatchRun r = run({"-wv", "-s:" + std::to_string(type), "n.jed"});
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(saved_fuses(saved_text(ctx)), fuses);
        if (type == TYPE_85C220) {
            std::vector<uint8_t> chip(current_device(ctx).size);
            vprog_read(vp, device_type(type).programmer_code, 0, chip.data(),
                       current_device(ctx).size);
            EXPECT_EQ(chip,
                      std::vector<uint8_t>(ctx.design.image.block(),
                                           ctx.design.image.block() + current_device(ctx).size));
        }
    }
}

// tavox -e file.jed: the editor, then the main menu with the file's vectors.
TEST_F(JedecBatch, EditorStartKeepsTheVectorsLoaded) {
    put("v.jed", pal_file("p16l8", "QV2*V1 " + std::string(20, '1') + "*V2 HL*"));
    BatchRun r = run({"-e", "v.jed"});
    ASSERT_EQ(r.code, RETURNED + 1) << r.out << r.err;
    ASSERT_EQ(ctx.design.vectors.count, 2);
    test_keys({KEY_ESC, KEY_ESC, 'y'}); // the PAL editor, the menu, the exit question
    app_interactive(ctx, InteractiveStart::editor_after_actions);
    EXPECT_EQ(ctx.design.vectors.count, 2);
    EXPECT_TRUE(shown_at_a_key("[ F4 - Check test vectors ]"));
}

// Load file: a JEDEC file into a memory type is refused; into a PAL it brings
// its vectors and the F4 line.
TEST_F(JedecBatch, LoadItem) {
    ctx.app.reporter = &screen_reporter();
    put("pal.jed", pal_file("p16l8", "QV1*V1 0*"));
    select_type(ctx, TYPE_27256);
    std::memset(ctx.design.image.block(), 0x11, 32768);
    std::strcpy(ctx.app.file_name, "pal.jed");
    test_keys({KEY_ENTER, ' '});
    menu_load_file(ctx);
    EXPECT_TRUE(shown_at_a_key("Load file error"));
    EXPECT_EQ(ctx.design.image.block()[0], 0x11);
    EXPECT_EQ(ctx.design.vectors.count, 0);

    // A cut .jed is no raw image either.
    put("cut.jed", pal_file("p16l8").substr(0, 100));
    std::strcpy(ctx.app.file_name, "cut.jed");
    const size_t keys_before = test_screens_at_keys().size();
    test_keys({KEY_ENTER, ' '});
    menu_load_file(ctx);
    ASSERT_EQ(test_screens_at_keys().size(), keys_before + 2);
    EXPECT_TRUE(screen_holds(test_screens_at_keys().back(), "Load file error"));
    EXPECT_EQ(ctx.design.image.block()[0], 0x11);

    // A file for a device without a type here says so, and loads nothing.
    select_type(ctx, TYPE_1556HL8);
    put("gal.jed", transmission("\r\nGAL16V8\r\n*QF2194*F0*L0 1*"));
    std::strcpy(ctx.app.file_name, "gal.jed");
    test_keys({KEY_ENTER, ' '});
    menu_load_file(ctx);
    EXPECT_TRUE(shown_at_a_key("the file is for a GAL16V8, which this programmer does not handle"));
    EXPECT_EQ(test_keys_left(), 0);

    std::strcpy(ctx.app.file_name, "pal.jed");
    test_keys({KEY_ENTER});
    menu_load_file(ctx);
    EXPECT_EQ(test_keys_left(), 0);
    EXPECT_EQ(ctx.design.vectors.count, 1);
    EXPECT_TRUE(screen_holds(screen_rows(), "[ F4 - Check test vectors ]"));
    EXPECT_EQ(saved_fuses(saved_text(ctx)), PAL_FUSES);
}

// Load item, a memory type: any file but a .jed one is the image, whatever it
// holds or names.
TEST_F(JedecBatch, LoadItemTakesAnyFileButAJedOneAsAMemoryImage) {
    ctx.app.reporter = &screen_reporter();
    std::string ff(2048, '\xff');
    ff.replace(0x100, 3, "\x02*\x03");
    std::string named = transmission("Device: gal16v8*QF2048*L0 1*");
    named.resize(2048, ' ');
    struct Case {
        const char* name;
        std::string bytes;
        bool loads;
    } cases[] = {
        {"i.rf2", ff, true},
        {"n.rf2", named, true},
        {"i.jed", ff, false},
        {"n.jed", named, false},
    };
    select_type(ctx, 22);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(ctx.design.image.block(), 0x11, 2048);
        put(c.name, c.bytes);
        std::strcpy(ctx.app.file_name, c.name);
        const size_t keys_before = test_screens_at_keys().size();
        test_keys({KEY_ENTER, ' '});
        menu_load_file(ctx);
        EXPECT_EQ(test_keys_left(), c.loads ? 1 : 0) << "a box too many or too few";
        while (test_keys_left()) read_key();
        EXPECT_EQ(test_screens_at_keys().size(), keys_before + 2);
        if (c.loads) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(ctx.design.image.block()), 2048),
                      c.bytes);
        } else {
            EXPECT_TRUE(screen_holds(test_screens_at_keys().back(), "Load file error"));
            EXPECT_EQ(ctx.design.image.block()[0], 0x11);
        }
    }
}

// Load item, a map of another fuse count: the warning box, Esc cancels, any
// other key loads the file's fuses. A 22V10 map (5828 fuses, 5892 with a
// GAL22V10's signature) for the 85c22v10 leaves the chip's own option fuses,
// 5828 to 5847, intact for the PLD editor to set.
TEST_F(JedecBatch, LoadItemAsksAboutTheFuseCount) {
    ctx.app.reporter = &screen_reporter();
    const std::string v10 = pattern_fuses(5828, 9);
    const std::string ues(64, '1');
    const std::string v10_file = transmission("Device: p22v10*\r\nQF5828*QP24*F0*\r\nL0 " + v10 +
                                              "*\r\nC" + hex4(fuse_checksum(v10)) + "*\r\n");
    struct Case {
        const char* what;
        int type;
        std::string text;
        int key;
        std::string fuses; // afterwards; empty: as before the load
    } cases[] = {
        {"pal_go_on", TYPE_1556HL8,
         transmission("Device: p16l8*QF2000*L0 " + PAL_FUSES.substr(0, 2000) + "*"), ' ',
         PAL_FUSES.substr(0, 2000) + std::string(48, '1')},
        {"pal_cancel", TYPE_1556HL8, transmission("Device: p16l8*QF2000*L0 1*"), KEY_ESC, ""},
        {"22v10_go_on", TYPE_85C22V10, v10_file, 'Y', v10 + std::string(20, '0')},
        {"gal22v10_with_signature_go_on", TYPE_85C22V10,
         transmission("\r\nGAL22V10\r\n*QF5892*F0*L0 " + v10 + ues + "*C" +
                      hex4(fuse_checksum(v10 + ues)) + "*"),
         KEY_ENTER, v10 + std::string(20, '0')},
        {"22v10_cancel", TYPE_85C22V10, v10_file, KEY_ESC, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        select_type(ctx, c.type);
        if (is_pld(ctx.app.current_type)) pld_setup(ctx);
        const int count = jedec_class(ctx).fuse_count;
        const std::string before = pattern_fuses(count, 4);
        for (int n = 0; n < count; ++n) jedec_fuse_set(ctx, n, before[n] == '1');
        put("m.jed", c.text);
        std::strcpy(ctx.app.file_name, "m.jed");
        const size_t keys_before = test_screens_at_keys().size();
        const bool cancel = c.key == KEY_ESC;
        if (cancel)
            test_keys({KEY_ENTER, c.key, ' '}); // the last for "Load file error"
        else
            test_keys({KEY_ENTER, c.key});
        menu_load_file(ctx);
        EXPECT_EQ(test_keys_left(), 0);
        while (test_keys_left()) read_key();
        const auto& screens = test_screens_at_keys();
        ASSERT_EQ(screens.size(), keys_before + (cancel ? 3 : 2)) << "one box for the count";
        // The box of 32 by 2 at 5 rows below the middle: title, then the key.
        const std::vector<std::string>& box = screens[keys_before + 1];
        EXPECT_EQ(box[16].substr(24, 30), "Warning ! Fuse number mismatch");
        EXPECT_EQ(box[17].substr(31, 17), "Esc - Cansel Load");
        if (cancel) {
            EXPECT_TRUE(screen_holds(screens.back(), "Load file error"));
        }
        EXPECT_EQ(saved_fuses(saved_text(ctx)), c.fuses.empty() ? before : c.fuses);
    }
}

// A PAL16L8 design with its vectors, from the file to the simulated chip:
// pin 19 = /(2*3), always enabled; the other outputs stay disabled, so their
// pins answer what is driven. Blowing fuse 36 takes pin 3 out of the term,
// which the second vector catches (19 = /2 is then low).
std::string pal16l8_design(bool fuse_36_blown) {
    std::string term1 = "0111" + std::string(fuse_36_blown ? "1" : "0") + std::string(27, '1');
    return transmission("TAVOX test design, JEDEC file for: p16l8\r\n*QF2048*QP20*F0*\r\n"
                        "L00000 " +
                        std::string(32, '1') + "\r\n" + term1 +
                        "*\r\nQV3*\r\n"
                        "V0001 X11XXXXXXNXXXXXXXXLN*\r\n"
                        "V0002 X10XXXXXXNXXXXXXXXHN*\r\n"
                        "V0003 X01XXXXXXNXXXXXXXXHN*\r\n");
}

TEST_F(JedecBatch, VerifyRunsTheFilesVectorsOnTheProgrammedChip) {
    struct Case {
        const char* what;
        bool fuse_36_blown;
        const char* option;
        int code;
        const char* output; // must appear
        int vectors;        // TEST_VECTOR packets: a failing one goes twice, the
                            // second time to end the programmer's session
    };
    // clang-format off
    const Case cases[] = {
        {"the design passes", false, "-wv", 0, "\nTAVOX :   Ok  \n", 3},
        {"a changed fuse fails vector 2", true, "-wv", 1,
         "TAVOX : V0002 sent     010000000N00000000HN\nTAVOX : V0002 answered 010000000N00000000LN", 3},
        {"without v no vector runs", false, "-w", 0, "", 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vp.chips.clear(); // a new chip: blown fuses stay blown
        put("design.jed", pal16l8_design(c.fuse_36_blown));
        BatchRun r = run({c.option, "design.jed"});
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        EXPECT_EQ(ctx.app.current_type, TYPE_1556HL8);
        EXPECT_TRUE(has(r.out, c.output)) << r.out;
        const std::vector<uint8_t> sent = vprog_commands(vp);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), TEST_VECTOR), c.vectors);
    }
}

// --equations reads the file and its type as a load does, prints the logic
// and asks nothing of the programmer.
TEST_F(JedecBatch, EquationsOfAFile) {
    const designs_fixture::Design& counter = designs_fixture::designs[1]; // a 16R4
    std::string fuses;
    for (bool blown : designs_fixture::pal_fuses(counter.type, counter.pal))
        fuses += blown ? '1' : '0';
    put("counter.jed", transmission("Device: p16r4*\r\nQF2048*\r\nL0 " + fuses + "*\r\n"));
    put("nameless.jed", transmission("QF2048*\r\nL0 " + fuses + "*\r\n"));
    std::string broken = transmission("QF2048*\r\nL0 " + fuses + "*\r\n");
    broken[broken.find('\x03') + 1] ^= 1; // the transmission checksum no longer fits
    put("broken.jed", broken);
    put("image.bin", "\xff\xff");
    const std::string counter_text =
        "; 1556hp4 (PAL16R4) counter.jed\n"
        "!pin19 = pin16 & pin17;\n"
        "pin18.oe = 0;\n"
        "!pin17 := pin3 | pin2 & pin17 | !pin2 & !pin17;\n"
        "pin17.oe = !pin11;\n"
        "!pin16 := pin3 | pin2 & pin16 & pin17 | !pin2 & !pin16 | !pin16 & !pin17;\n"
        "pin16.oe = !pin11;\n"
        "!pin15 := 0;\n"
        "pin15.oe = !pin11;\n"
        "!pin14 := 0;\n"
        "pin14.oe = !pin11;\n"
        "!pin13 = pin5;\n"
        "pin13.oe = pin4;\n"
        "!pin12 = pin13;\n";
    const struct {
        std::vector<std::string> args;
        int code;
        const char* out; // the whole output, or a piece of it
    } cases[] = {
        // A memory type from before: the file must bring its own.
        {{"--equations", "nameless.jed"}, 1, "no device named and no fuse count (QF) given"},
        {{"--equations", "counter.jed"}, 0, counter_text.c_str()},
        {{"--equations", "-s:1556hp4", "nameless.jed"},
         0,
         "; 1556hp4 (PAL16R4) nameless.jed\n!pin19 ="},
        {{"--equations", "-s:1556hp4", "broken.jed"}, 1, "TAVOX : "},
        {{"--equations", "-s:34", "image.bin"}, 1, "equations need a PAL, FPLA or PLD type"},
        {{"--equations", "-s:1556hp4", "missing.jed"}, 1, "Can't open file missing.jed"},
        {{"--equations", "-s:1556hp4"}, 1, "No source file"},
        {{"--equations", "-w", "counter.jed"}, 1, "Illegal set of options"},
    };
    ctx.app.current_type = TYPE_27256;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const BatchRun r = run(c.args);
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        if (c.code == 0 && c.out == counter_text)
            EXPECT_EQ(r.out, counter_text);
        else
            EXPECT_TRUE(has(r.out, c.out)) << r.out << r.err;
        EXPECT_TRUE(nothing_sent());
    }
}

} // namespace
