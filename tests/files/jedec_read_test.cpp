// Recognition and reading of JEDEC files, the binary fuse files and the
// device lookup, with the files of other tools as small fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devices/devices.h"
#include "jedec_fixture.h"
#include "logic/fuse_map.h"
#include "logic/logic.h"
#include "logic/pld_map.h"
#include "ui/reporters.h"

namespace {

using namespace jt;

// Base of the tests that load a file and then look at what it left in ctx: fuses, vectors and the
// questions asked on the way. A test selects a type before it loads, because fuse count, pin count
// and the state of unlisted fuses depend on the type.
class JedecRead : public FilesTest {
protected:
    void SetUp() override {
        // The base set-up runs first, so that nothing it puts into ctx can replace the reporter
        // chosen on the next line.
        FilesTest::SetUp();
        ctx.app.reporter = &screen_reporter(); // questions read the scripted keys
    }
    // A PAL file of the given fields after a header.
    static std::string pal(const std::string& fields) { return transmission("x*" + fields); }
};

// ---- Recognition ----------------------------------------------------------

struct DetectCase {
    // Becomes the last part of the gtest name through the lambda of the instantiation, so it must
    // be unique and hold letters, digits and underscores only.
    const char* what;
    // The whole file as bytes, including what stands before the STX and after the ETX; no frame or
    // checksum is added to it.
    std::string text;
    // The three outcomes differ for a caller: jedec is accepted, damaged is a recognised
    // transmission with a wrong end, none is a file without a usable transmission.
    JedecKind kind;
};

// Needs no screen reporter: scanning a stream asks no questions, so it builds on FilesTest
// directly instead of on JedecRead.
class JedecDetect : public FilesTest, public ::testing::WithParamInterface<DetectCase> {};

// Scans the same open stream twice, once for the three-way kind and once through the yes/no form,
// which must agree with it.
TEST_P(JedecDetect, TellsJedecDamagedAndOtherFilesApartAndRewinds) {
    const DetectCase& c = GetParam();
    // The empty case comes as a temporary file, the others as a memory stream over the characters
    // of c.text without a copy. The parameter outlives the stream, so c is held by reference and f
    // is closed before the test ends.
    FILE* f = open_text(c.text);
    ASSERT_NE(f, nullptr);
    const JedecScan scan = jedec_scan(f);
    EXPECT_EQ(scan.kind, c.kind);
    // The rewind matters here as well: jedec_detect below reads from the current position, and
    // nothing in the test seeks back for it.
    EXPECT_EQ(std::ftell(f), 0);
    // A damaged file counts as not JEDEC in the yes/no form; only the scan tells it apart from a
    // file of another kind.
    EXPECT_EQ(jedec_detect(f), c.kind == JedecKind::jedec);
    std::fclose(f);
}

// Drops the CR of a CR LF pair and searches again from the start until no pair is left; a CR
// without an LF behind it stays. The checksum digits are not touched, so they remain the sum of
// the CR LF text and no longer match the bytes of the copy.
std::string lf_copy(std::string text) {
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    return text;
}

// Its transmission sums to 04C9 hex. The copy without CRs has lost three of them inside the frame,
// 3 * 13 = 39, so its bytes sum to 04A2 while the file still says 04C9. The reader has to accept
// that difference as well as an exact match.
const std::string GOOD = transmission("hdr*\r\nQF2048*\r\nL0 0101*\r\n");

// A literal is split after \x03 where hex digits follow, because a hex escape takes in all the hex
// digits behind it. In sum_above_16_bits_not_wrapped the bytes 02 2A 03 sum to 2F and the file
// says 002F0000: cut to 16 bits that would be 0000, which zero_sum shows to be accepted, so the
// number must be compared whole. lf_copy_with_one_digit_off replaces the last digit and the LF by
// "0" and LF, turning 04C9 into 04C0, which fits neither the copy nor its CR LF source.
INSTANTIATE_TEST_SUITE_P(
    Cases, JedecDetect,
    ::testing::Values(
        DetectCase{"matching_sum", GOOD, JedecKind::jedec},
        DetectCase{"zero_sum", "junk\x02QF10*\x03 0000", JedecKind::jedec},
        DetectCase{"wrong_sum",
                   "\x02QF10*\x03"
                   "1234",
                   JedecKind::damaged},
        DetectCase{"sum_above_16_bits_not_wrapped", "\x02*\x03" + hex4(0x2F) + "0000",
                   JedecKind::damaged},
        DetectCase{"nothing_after_etx", "\x02QF10*\x03", JedecKind::jedec},
        DetectCase{"blanks_line_ends_ctrl_z_after_etx", "\x02QF10*\x03 \r\n\x1a\x1a",
                   JedecKind::jedec},
        DetectCase{"text_after_etx", "\x02QF10*\x03zz", JedecKind::damaged},
        DetectCase{"lf_copy_of_crlf_file", lf_copy(GOOD), JedecKind::jedec},
        DetectCase{"lf_copy_with_one_digit_off",
                   lf_copy(GOOD).substr(0, lf_copy(GOOD).size() - 2) + "0\n", JedecKind::damaged},
        DetectCase{"text_before_stx", "Fuse Plot\r\nL0 1*\r\n" + GOOD, JedecKind::jedec},
        DetectCase{"damaged_then_good", "\x02x*\x03zz" + GOOD, JedecKind::jedec},
        DetectCase{"no_number_then_good_frame", "\x02x*\x03zz\x02y*\x03 0", JedecKind::jedec},
        // National letters (CP866 here) are text; the sum counts them as bytes.
        DetectCase{"national_letters_in_a_note",
                   transmission("hdr*\r\nN \xa2\xa5\xe0\xe1\xa8\xef*\r\nL0 1*\r\n"),
                   JedecKind::jedec},
        // A binary fuse file's 02 ... 03 "0": control bytes make no transmission.
        DetectCase{"binary_frame", std::string("\x02\x80\x01*\x03") + "0", JedecKind::none},
        DetectCase{"delete_is_no_text", std::string("\x02x\x7f*\x03") + "0", JedecKind::none},
        // Behind binary bytes a failed frame is chance, not a damaged file.
        DetectCase{"failed_frame_behind_binary", std::string("\x01\x02x*\x03zz"), JedecKind::none},
        DetectCase{"binary_before_real_stx", std::string("\x02\x90") + GOOD, JedecKind::jedec},
        DetectCase{"no_field_end", "\x02QF10\x03 0000", JedecKind::none},
        DetectCase{"no_stx", "QF10*\x03 0000", JedecKind::none},
        DetectCase{"no_etx", "\x02QF10*L0 0101*", JedecKind::none},
        DetectCase{"empty", "", JedecKind::none}),
    [](const auto& info) { return std::string(info.param.what); });

// ---- Fields and warnings --------------------------------------------------

struct ReadCase {
    // Used as the test name by the lambda of the instantiation, hence underscores in place of
    // blanks.
    const char* what;
    // The type selected before the load; it decides which fuse count and pin count the QF, QP, P
    // and L fields are compared with.
    int type;
    std::string fields; // after the header
    // The answers to the questions the load asks, in order: a blank goes on, ESC cancels. An empty
    // list states that the load must ask nothing.
    std::vector<int> keys;
    // What load_text returns: 0 for a completed load, including one continued after a warning, and
    // -2 for a load that was cancelled or refused after its question.
    int result;
    int vectors;       // vectors held afterwards
    int pins;          // their pin count afterwards
    const char* shown; // a box that must have been shown, or ""
};

// Combines the scripted keys of JedecRead with one ReadCase for a test.
class JedecFields : public JedecRead, public ::testing::WithParamInterface<ReadCase> {};

// Runs one load and checks its return value, the number of questions and the vectors it leaves.
// The two key checks work together: keys left over mean that an expected warning did not come, a
// read beyond the script means that an unexpected one did.
TEST_P(JedecFields, ResultCountsAndWarnings) {
    const ReadCase& c = GetParam();
    select_type(ctx, c.type);
    // Queued one at a time because the list is a vector, while test_keys is called here with a
    // braced list written in the source.
    for (int k : c.keys) test_keys({k});
    EXPECT_EQ(load_text(ctx, transmission("x*" + c.fields)), c.result);
    EXPECT_EQ(test_keys_left(), 0) << "a question was not asked";
    EXPECT_EQ(test_key_reads(), 0) << "a question too many";
    // Checked after failed loads too: the cancelled cases expect 0, so vectors read before the
    // cancel must not stay counted.
    EXPECT_EQ(ctx.design.vectors.count, c.vectors);
    EXPECT_EQ(ctx.design.vectors.pins, c.pins);
    // An empty string skips this check and does not claim that no box came up; for such cases the
    // key counts above say whether a question was asked.
    if (c.shown[0]) {
        EXPECT_TRUE(shown_at_a_key(c.shown)) << c.shown;
    }
}

// The type most cases use: 2048 fuses, numbered 0 to 2047, and 20 pins.
constexpr int PAL = TYPE_1556HL8;
constexpr int ESC = KEY_ESC;
// One character for each of the 20 pins, so that a vector given this way leaves no position to the
// default of the X field.
const std::string V20 = "01010101010101010101";

// The large numbers are 2^32 plus a plausible value: QF4294969344 is 2^32 + 2048 and QV4294967297
// is 2^32 + 1, so a reader that kept 32 bits would see a fitting count and ask nothing. In
// fuse_beyond_count_continue the ten digits from 2040 reach 2049; the eight zeros end at 2047, so
// the first 1 is fuse 2048, which the message names. In checksum_matches fuse 0 gives 1 in byte 0
// and fuse 9 gives 2 in byte 1, together C0003. A QV of 2500 that is continued is held at 2457
// vectors.
INSTANTIATE_TEST_SUITE_P(
    Cases, JedecFields,
    ::testing::Values(
        ReadCase{"plain", PAL, "QF2048*L0 1*QV1*V1 " + V20 + "*", {}, 0, 1, 20, ""},
        ReadCase{"qf_mismatch_continue",
                 PAL,
                 "QF2000*L0 1*",
                 {' '},
                 0,
                 0,
                 20,
                 "Warning ! Fuse number mismatch"},
        ReadCase{"qf_mismatch_cancel", PAL, "QF2000*L0 1*", {ESC}, -2, 0, 20, ""},
        ReadCase{"qf_above_32_bits_is_no_2048", PAL, "QF4294969344*", {ESC}, -2, 0, 20, ""},
        ReadCase{"qv_above_max_continue",
                 PAL,
                 "QV2500*V1 " + V20 + "*",
                 {' '},
                 0,
                 2457,
                 20,
                 "Warning ! Too many test vectors"},
        ReadCase{"qv_above_max_cancel", PAL, "QV2500*V1 " + V20 + "*", {ESC}, -2, 0, 20, ""},
        ReadCase{"qv_wrapping_to_small_is_refused",
                 PAL,
                 "QV4294967297*V1 0*",
                 {ESC},
                 -2,
                 0,
                 20,
                 "Warning ! Too many test vectors"},
        // PALASM 1.x writes vectors and no QV: they count up to the highest one.
        ReadCase{"v_without_qv_counts", PAL, "V1 " + V20 + "*V3 " + V20 + "*", {}, 0, 3, 20, ""},
        ReadCase{"qv_bounds_counted_vectors", PAL, "QV2*V1 0*V3 1*", {}, 0, 2, 20, ""},
        ReadCase{"qv_0_before_v",
                 PAL,
                 "QV0*V1 " + V20 + "*",
                 {' '},
                 -2,
                 0,
                 20,
                 "Error ! QV field not specified"},
        // Maps that do not fit: a fuse beyond the count, a checksum of other fuses.
        ReadCase{"fuse_beyond_count_continue",
                 PAL,
                 "L2040 0000000011*",
                 {' '},
                 0,
                 0,
                 20,
                 "the file sets fuse 2048, the 1556hl8 has 2048 (0 to 2047)"},
        ReadCase{"fuse_beyond_count_cancel", PAL, "L2559 1*", {ESC}, -2, 0, 20, ""},
        ReadCase{"checksum_mismatch_cancel",
                 PAL,
                 "F0*L0 1*C0002*",
                 {ESC},
                 -2,
                 0,
                 20,
                 "fuse checksum C0002 in the file, 0001 from the fuses read"},
        ReadCase{"checksum_matches", PAL, "F0*L0 1*L9 1*C0003*", {}, 0, 0, 20, ""},
        ReadCase{"no_c_no_qf_fits", PAL, "L2047 1*", {}, 0, 0, 20, ""},
        ReadCase{"qv_without_v_gives_none", PAL, "QV5*", {}, 0, 0, 20, ""},
        ReadCase{"qv_after_first_v_ignored", PAL, "QV2*V1 0*QV40000*V2 1*", {}, 0, 2, 20, ""},
        ReadCase{"failed_load_keeps_no_vectors", PAL, "QV2*V1 0*QF1*", {ESC}, -2, 0, 20, ""},
        ReadCase{"qp_mismatch_continue",
                 PAL,
                 "QP24*QV1*V1 0*",
                 {' '},
                 0,
                 1,
                 24,
                 "Warning ! Pins number mismatch"},
        ReadCase{"qp_mismatch_cancel", PAL, "QP24*", {ESC}, -2, 0, 20, ""},
        ReadCase{"qp_0_keeps_class_pins",
                 PAL,
                 "QP0*QV1*V1 0*",
                 {' '},
                 0,
                 1,
                 20,
                 "Warning ! Pins number mismatch"},
        ReadCase{"qp_41_keeps_class_pins", PAL, "QP41*", {' '}, 0, 0, 20, ""},
        ReadCase{"qp_41_cancel", PAL, "QP41*", {ESC}, -2, 0, 20, ""},
        ReadCase{"qp_after_first_v_ignored", PAL, "QV1*V1 0*QP24*", {}, 0, 1, 20, ""},
        ReadCase{"p_after_first_v_ignored", PAL, "QV1*V1 0*P 0 99*", {}, 0, 1, 20, ""},
        ReadCase{"p_pin_0_ignored",
                 PAL,
                 "P 0 1*QV1*V1 0*",
                 {' '},
                 0,
                 1,
                 20,
                 "Warning ! Pins number mismatch"},
        ReadCase{"p_pin_above_pins_cancel", PAL, "P 21*", {ESC}, -2, 0, 20, ""},
        ReadCase{"vectors_above_max_skipped_once",
                 PAL,
                 "QV3*V1 0*V3000 1*V4000 1*V2 1*",
                 {' '},
                 0,
                 3,
                 20,
                 "Warning ! Some of vectors skiped"},
        ReadCase{"pld_pins", TYPE_85C060, "L0 1*", {}, 0, 0, 24, ""},
        ReadCase{"fpla_pins", TYPE_556RT1, "QP28*QV1*V1 0*", {}, 0, 1, 28, ""}),
    [](const auto& info) { return std::string(info.param.what); });

// Without an F field the unlisted fuses take a state that depends on the type: 1 for the two PAL
// and FPLA types, 0 for the PLD. Both L fields lie well inside the lists, so unlisted fuses
// before, between and after them are covered.
TEST_F(JedecRead, LWithoutFBlowsUnlistedFplaAndPalFusesAndClearsPldOnes) {
    struct Case {
        int type, count;
        char unlisted;
    } cases[] = {{TYPE_556RT2, 1928, '1'}, {TYPE_1556HP4, 2048, '1'}, {TYPE_85C224, 3204, '0'}};
    // The types run one after another in the same ctx, so a later one also starts from whatever
    // the earlier ones left behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        select_type(ctx, c.type);
        if (is_pld(ctx.app.current_type)) pld_setup(ctx);
        // Fills the map with the opposite of the state expected for unlisted fuses. Without this a
        // load that left them untouched could pass by chance.
        jedec_fuse_fill(ctx, c.unlisted == '1' ? 0 : 1);
        // The blank inside "1 0" is no digit and takes no fuse number: the two digits are fuses
        // 100 and 101.
        ASSERT_EQ(load_text(ctx, transmission("x*L8 0110*L100 1 0*")), 0);
        std::string want(static_cast<size_t>(c.count), c.unlisted);
        // The expected list starts with all fuses in the unlisted state and gets the two L fields
        // written over it, at 8 to 11 and at 100 to 101.
        want.replace(8, 4, "0110");
        want.replace(100, 2, "10");
        EXPECT_EQ(saved_fuses(saved_text(ctx)), want);
    }
}

// Covers two rules for F: a PLD is filled by a number other than 0 or 1 as well, and an F field
// still leaves the fuses of L fields as they were given.
TEST_F(JedecRead, FFieldSetsEveryFuseAndAnyNumberFillsAPld) {
    select_type(ctx, TYPE_85C060);
    pld_setup(ctx);
    ASSERT_EQ(load_text(ctx, transmission("x*F2*")), 0);
    // Looks at the image block itself instead of a saved list, so all bytes up to the size of the
    // device are covered.
    for (uint32_t a = 0; a < current_device(ctx).size; ++a)
        ASSERT_EQ(ctx.design.image.block()[a], 0xFF) << a;
    select_type(ctx, TYPE_1556HL8);
    // This load and the next run on the same map with opposite defaults and opposite single fuses,
    // the first and the last of the list. A fuse the second load failed to set would keep its 1
    // from the first.
    ASSERT_EQ(load_text(ctx, transmission("x*F1*L0 0*")), 0);
    EXPECT_EQ(saved_fuses(saved_text(ctx)), "0" + std::string(2047, '1'));
    ASSERT_EQ(load_text(ctx, transmission("x*F0*L2047 1*")), 0);
    EXPECT_EQ(saved_fuses(saved_text(ctx)), std::string(2047, '0') + "1");
}

// The header and text before the STX are no fields, whatever letters they hold.
TEST_F(JedecRead, OnlyTheTransmissionIsRead) {
    select_type(ctx, TYPE_1556HL8);
    // Both places hold decoys. The header runs to the first "*", so "L0 1" belongs to the text "F4
    // generated, L0 1", and F0 is the one field that counts.
    const std::string text = "F1*L0 1111*V1 1*\r\n" + transmission("F4 generated, L0 1*\r\nF0*");
    ASSERT_EQ(load_text(ctx, text), 0);
    // A 1 in the first four fuses would come from an L field that is none, ones throughout from
    // the F1 before the STX.
    EXPECT_EQ(saved_fuses(saved_text(ctx)), std::string(2048, '0'));
    EXPECT_EQ(ctx.design.vectors.count, 0);
}

// The X field gives the character for positions no vector wrote. That covers the rest of a short
// vector as well as a whole vector that QV counts but no V field supplies, here number 2.
TEST_F(JedecRead, XFieldAndUnwrittenPositions) {
    select_type(ctx, TYPE_1556HL8);
    ASSERT_EQ(load_text(ctx, pal("X1*QV3*V1 0X1*V3 HL*")), 0);
    // Held as the number 1, while the positions filled from it hold the character '1'.
    EXPECT_EQ(ctx.design.vectors.x_default, 1);
    // The X written in the vector stays an X; the default applies to the 17 positions behind the
    // three given ones.
    EXPECT_EQ(stored_vector(ctx, 1), "0X1" + std::string(17, '1'));
    EXPECT_EQ(stored_vector(ctx, 2), std::string(20, '1'));
    EXPECT_EQ(stored_vector(ctx, 3), "HL" + std::string(18, '1'));
    // The next file starts at 0 again.
    ASSERT_EQ(load_text(ctx, pal("QV1*V1 1*")), 0);
    // This file has no X field, so the 1 of the previous load must be gone from both the setting
    // and the filled positions.
    EXPECT_EQ(ctx.design.vectors.x_default, 0);
    EXPECT_EQ(stored_vector(ctx, 1), "1" + std::string(19, '0'));
}

// A P field names, for the characters of a vector in turn, the pin each goes to. The three loads
// compare a full map in natural order, no map at all, and a partial one.
TEST_F(JedecRead, PinMapPlacesCharacters) {
    select_type(ctx, TYPE_1556HL8);
    // Builds "P 1 2 ... 20", the map that changes nothing, so the result must equal that of the
    // file without a P field.
    std::string in_order = "P";
    for (int p = 1; p <= 20; ++p) in_order += " " + std::to_string(p);
    // Twenty characters, including letters beyond the usual 0, 1, H and L; they must be stored as
    // they are, neither checked against a set nor translated.
    const std::string vector = "01HLXZCNFP01HLXZKNDU";
    ASSERT_EQ(load_text(ctx, pal(in_order + "*QV1*V1 " + vector + "*")), 0);
    EXPECT_EQ(stored_vector(ctx, 1), vector);
    ASSERT_EQ(load_text(ctx, pal("QV1*V1 " + vector + "*")), 0);
    EXPECT_EQ(stored_vector(ctx, 1), vector);
    // A shorter P field leaves the rest of the map; blanks and line ends inside
    // the vector are passed over.
    ASSERT_EQ(load_text(ctx, pal("P 3 1 2*QV1*V1 ab c\r\n" + std::string(17, 'H') + "*")), 0);
    // With "P 3 1 2" the a goes to pin 3, b to pin 1 and c to pin 2, which reads "bca" from pin 1
    // on. The 17 H that follow take pins 4 to 20, which the P field did not name.
    EXPECT_EQ(stored_vector(ctx, 1), "bca" + std::string(17, 'H'));
}

// Loads, saves, wipes and loads the saved text, so that what the second load finds can come from
// the file alone. The 85c22v10 has 5848 fuses and 24 pins.
TEST_F(JedecRead, SavedVectorsLoadBack) {
    select_type(ctx, TYPE_85C22V10);
    pld_setup(ctx);
    const std::string fuses = pattern_fuses(5848, 7);
    std::string fields = "QF5848*L0 " + fuses + "*QP24*QV3*X1*";
    const char* vectors[] = {"0101HLHLCNNNXXXX01010101", "1111HLHLKNNN000011110000",
                             "000011110000HLHLZZZZFFFF"};
    // Vectors are numbered from 1 in the file, while the array starts at 0.
    for (int v = 0; v < 3; ++v) fields += "V" + std::to_string(v + 1) + " " + vectors[v] + "*";
    ASSERT_EQ(load_text(ctx, transmission("x*" + fields)), 0);
    const std::string first = saved_text(ctx);
    // Clears fuses and vectors between the two loads; left in place, they would hide a field the
    // writer dropped.
    pld_fill(ctx, PldPlane::data, 0);
    // Three vectors of 24 pins lie one behind the other from vector 1 on, which makes 72 bytes.
    std::memset(vector_store(ctx.design.vectors, 1), 0, 72);
    ctx.design.vectors.count = 0;
    ASSERT_EQ(load_text(ctx, first), 0);
    EXPECT_EQ(saved_fuses(saved_text(ctx)), fuses);
    ASSERT_EQ(ctx.design.vectors.count, 3);
    // Not cleared by hand above, but a load without an X field sets it to 0, so a 1 here shows
    // that the saved text carries the field.
    EXPECT_EQ(ctx.design.vectors.x_default, 1);
    for (int v = 0; v < 3; ++v) EXPECT_EQ(stored_vector(ctx, v + 1), vectors[v]);
    // Saving what was loaded from a saved file gives the same bytes again, so repeated loading and
    // saving does not change a file.
    EXPECT_EQ(saved_text(ctx), first);
}

// The vectors once lived in the image block from 16 KB on, and a memory type
// selected after a load still finds there what the load stored: the
// characters of every vector field it took (also one above the count, and
// also when the load was then cancelled); the bytes no vector reached keep
// the image they held.
struct ImprintCase {
    // May contain blanks for reading; the lambda of the instantiation turns them into underscores.
    const char* what;
    // The fields alone; pal() puts the header before them and the frame around them.
    std::string fields;
    // Answers for the JEDEC load; the raw image loaded before it gets none.
    std::vector<int> keys;
    // The return value of the JEDEC load. The block is compared after a cancelled load too.
    int result;
    std::vector<std::pair<int, std::string>> left; // image offset from 16 KB, what is there
    // gtest calls PrintTo when it prints a parameter. Without it gtest would dump the raw bytes of
    // the struct, pointers included, which makes the output differ from run to run.
    friend void PrintTo(const ImprintCase& c, std::ostream* os) { *os << c.what; }
};

class VectorImprint : public JedecRead, public ::testing::WithParamInterface<ImprintCase> {};

// Loads a full 32 KB image as a 27256, loads a JEDEC file as a PAL, then selects the 27256 again
// and saves. The saved image must equal the first one except for the vector characters listed in
// left.
TEST_P(VectorImprint, AMemoryTypeSeesTheVectorsLeftInTheBlock) {
    const ImprintCase& c = GetParam();
    select_type(ctx, TYPE_27256);
    std::string image(32768, 0);
    // Neighbouring bytes differ by 7, and the added a / 256 shifts the pattern from one 256-byte
    // page to the next: byte 0 is 0, byte 256 is 1. A byte moved to a neighbouring place or page
    // therefore shows up.
    for (size_t a = 0; a < image.size(); ++a) image[a] = static_cast<char>(a * 7 + a / 256);
    ASSERT_EQ(load_text(ctx, image), 0);
    select_type(ctx, TYPE_1556HL8);
    for (int k : c.keys) test_keys({k});
    ASSERT_EQ(load_text(ctx, pal(c.fields)), c.result);
    select_type(ctx, TYPE_27256);
    std::string expected = image;
    // Vector v of a 20-pin type starts at 16384 + 20 * (v - 1), so vector 2 is found at 16404 and
    // vector 5 at 16464.
    for (const auto& [at, text] : c.left) expected.replace(16384 + at, text.size(), text);
    char* bytes = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&bytes, &length);
    ASSERT_EQ(image_save(ctx, out), 0);
    // The stream must be closed before bytes and length are used: a memory stream brings both up
    // to date on a flush or close.
    std::fclose(out);
    const std::string saved(bytes, length);
    // The buffer of a memory stream belongs to the caller and outlives the stream, so it is freed
    // here, after the copy into saved.
    std::free(bytes);
    // Stops on a wrong length first, since the loop below indexes expected by the size of saved.
    ASSERT_EQ(saved.size(), expected.size());
    // Compared byte by byte, so that a failure names the address instead of printing two images of
    // 32 KB.
    for (size_t a = 0; a < saved.size(); ++a)
        ASSERT_EQ(saved[a], expected[a]) << c.what << ": image byte " << a;
}

// In "one above the count" QV2 holds vectors 1 and 2, which are filled up to 20 characters with
// the X default. V5 lies beyond the count, yet its "ab" is stored at 4 * 20 = 80 without any
// filling, and the bytes from 40 to 79 and behind the "ab" keep the image. The cancelled load
// leaves its vector in the block although it no longer counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, VectorImprint,
    ::testing::Values(
        ImprintCase{"two of two",
                    "QV2*V1 " + V20 + "*V2 HLHL*",
                    {},
                    0,
                    {{0, V20}, {20, "HLHL" + std::string(16, '0')}}},
        ImprintCase{"one above the count",
                    "X1*QV2*V2 C*V5 ab*",
                    {},
                    0,
                    {{0, std::string(20, '1')}, {20, "C" + std::string(19, '1')}, {80, "ab"}}},
        ImprintCase{"a cancelled load",
                    "QV1*V1 LLHH*QF2000*",
                    {ESC},
                    -2,
                    {{0, "LLHH" + std::string(16, '0')}}},
        ImprintCase{"no vectors", "QF2048*L0 1*", {}, 0, {}}),
    [](const auto& info) {
        // gtest accepts no blanks in a test name, so they are replaced in a copy.
        std::string name = info.param.what;
        for (char& ch : name)
            if (ch == ' ') ch = '_';
        return name;
    });

// ---- Files of other tools ---------------------------------------------------

// Each of these loads to the fuses given and saves again with them; its C
// field, where it has one, is what the writer computes.
struct ToolFile {
    // Shown in the trace of a failure only; these files run in a loop inside one test and need no
    // valid test name.
    const char* what;
    // The type selected for the load. It is not taken from the file, whose header may name another
    // device or none.
    int type;
    // The complete file, with its frame and checksum or with the deviation the entry is about.
    std::string text;
    std::string fuses; // what the type's list must hold afterwards
    // Answers to the questions of the first load. The load of the saved text gets no keys.
    std::vector<int> keys;
};

// Cuts a fuse list into lines of per_line digits, with the given text before and after each.
// per_line must not be 0, or the loop would not advance.
std::string lines_of(const std::string& fuses, size_t per_line, const char* line_start,
                     const char* line_end) {
    std::string text;
    // substr stops at the end of the list, so a last line may be shorter; 2048 fuses at 16 a line
    // give 128 full lines.
    for (size_t n = 0; n < fuses.size(); n += per_line)
        text += line_start + fuses.substr(n, per_line) + line_end;
    return text;
}

// "L00000 0101...*" fields, one per line, with the number in the given width.
std::string l_fields(const std::string& fuses, size_t per_line, const char* number_format,
                     const char* line_end = "\r\n") {
    // The digits follow the formatted number directly, so number_format has to bring its own
    // separator. "%05u " turns fuse 32 into "L00032 ", and "%-6u" turns fuse 256 into "L256" and
    // three blanks; that second form separates numbers of up to five digits.
    std::string text;
    for (size_t n = 0; n < fuses.size(); n += per_line) {
        char number[32];
        // The cast makes the argument the unsigned that the %u formats expect, as size_t may be
        // wider.
        std::snprintf(number, sizeof number, number_format, static_cast<unsigned>(n));
        text += std::string("L") + number + fuses.substr(n, per_line) + "*" + line_end;
    }
    return text;
}

// Builds the files at run time, since their checksums depend on generated fuse lists. Most entries
// wrap one 2048-fuse pattern in another layout and must all give back that same list.
std::vector<ToolFile> tool_files() {
    std::vector<ToolFile> files;
    const std::string pal = pattern_fuses(2048, 3);
    // A complete C field with its line end, appended as it stands by most of the PAL entries.
    const std::string c_pal = "C" + hex4(fuse_checksum(pal)) + "*\r\n";
    // Has no QF field, so the count is the one of the selected type, and no question may come up.
    files.push_back({"implied_count_zero_padded_aligned",
                     TYPE_1556HL8,
                     transmission("PAL16L8 compiled\r\n*\r\n" + l_fields(pal, 32, "%05u ") + c_pal),
                     pal,
                     {}});
    // Leading zeros in QF, QP and L numbers must be read as decimal; taken as octal, 002048 would
    // not even be a valid number.
    files.push_back({"zero_padded_fields",
                     TYPE_1556HL8,
                     transmission("Device: p16l8*\r\nQF002048*QP000020*F0*\r\nL000000 " + pal +
                                  "*\r\n" + c_pal),
                     pal,
                     {}});
    // Here blanks behind the number do the aligning, so the gap before the digits shrinks as the
    // numbers grow from L0 to L1792.
    files.push_back({"blank_aligned_addresses",
                     TYPE_1556HP8,
                     transmission("x*\r\n" + l_fields(pal, 256, "%-6u") + c_pal),
                     pal,
                     {}});
    // Every field opens its line with the "*" that closes the one before.
    std::string star_first = "hdr\r\n*QF2048*QP20*F0  \r\n";
    // Each line leaves its field open, with trailing blanks and a line end, until the "*" at the
    // start of the next line closes it.
    for (size_t n = 0; n < 2048; n += 32)
        star_first += "*L" + std::to_string(n) + " " + pal.substr(n, 32) + "  \r\n";
    // Cutting three characters from c_pal removes its "*" and line end, so that the C field is
    // closed by the "*" on the following line like the others.
    star_first += "*G0  \r\n*" + c_pal.substr(0, c_pal.size() - 3) + "  \r\n*";
    files.push_back({"fields_on_one_line_star_first_trailing_blanks",
                     TYPE_1556HP4,
                     transmission(star_first),
                     pal,
                     {}});
    // Two "*" in a row enclose a field without any text, which must be passed over before, between
    // and after the real fields.
    files.push_back({"empty_fields",
                     TYPE_1556HP4,
                     transmission("x*\r\n*\r\n**QF2048*\r\n*L0 " + pal + "**\r\n" + c_pal),
                     pal,
                     {}});
    // The line ends inside the L field are no digits and do not end it: the fuse number runs on
    // from 0 over 128 lines until the "*".
    files.push_back({"one_l_field_over_many_lines",
                     TYPE_1556HP6,
                     transmission("x*\r\nL0\r\n" + lines_of(pal, 16, "", "\r\n") + "*\r\n" + c_pal),
                     pal,
                     {}});
    // F0 for what the L fields leave out: only term 3 is listed.
    std::string part(2048, '0');
    // A term of this list has 32 fuses, so term 3 starts at 3 * 32 = 96. The checksum is taken
    // over the whole list with its zeros, as F0 leaves it.
    part.replace(96, 32, pal.substr(96, 32));
    files.push_back({"partial_l_with_f0",
                     TYPE_1556HL8,
                     transmission("x*QF2048*F0*L96 " + pal.substr(96, 32) + "*C" +
                                  hex4(fuse_checksum(part)) + "*"),
                     part,
                     {}});
    // Framed by hand because transmission() would put in the real sum. The ETX and the digits are
    // separate literals, or the zeros would become part of the hex escape.
    files.push_back({"checksum_0000",
                     TYPE_1556HL8,
                     "\x02x*L0 " + pal + "*\r\n" + c_pal + "\x03" + "0000\r\n",
                     pal,
                     {}});
    // Ends with the ETX itself, and has no C field either, so neither checksum is there to check
    // the fuses.
    files.push_back({"nothing_after_etx", TYPE_1556HL8, "\x02x*L0 " + pal + "*\r\n\x03", pal, {}});
    // The file stops right behind the fourth checksum digit, so the reader meets the end of the
    // file while reading the number.
    files.push_back({"no_line_end_after_sum",
                     TYPE_1556HL8,
                     transmission("x*L0 " + pal + "*\r\n" + c_pal, ""),
                     pal,
                     {}});
    // The checksum is that of the text with CR LF, which the bytes of the copy no longer add up
    // to.
    files.push_back({"lf_copy",
                     TYPE_1556HL8,
                     lf_copy(transmission("x*\r\n" + l_fields(pal, 32, "%u ") + c_pal)),
                     pal,
                     {}});
    // A field is known by its first letters and runs to its "*", so the "L0 1111" inside the note
    // must not set fuses. The DM and DD fields carry text that has no effect on the load.
    files.push_back({"dd_dm_note_fields",
                     TYPE_1556HL8,
                     transmission("x*\r\nN NOTE made by hand*\r\nDM maker*\r\nDD p16l8*\r\nNOTE "
                                  "L0 1111 is no field*\r\nL0 " +
                                  pal + "*\r\n" + c_pal),
                     pal,
                     {}});
    // A foreign name in the header does not stop a load or raise a question; with the type already
    // selected, the count and the checksum decide.
    files.push_back({"unknown_device",
                     TYPE_1556HL8,
                     transmission("Device: gal16v8*\r\nQF2048*L0 " + pal + "*\r\n" + c_pal),
                     pal,
                     {}});
    // The lines before the STX look like fields and would set fuses if they were read.
    files.push_back({"text_before_stx",
                     TYPE_1556HL8,
                     "Fuse Plot\r\nL0 1111*\r\nF1*\r\n" +
                         transmission("x*\r\nQF2048*L0 " + pal + "*\r\n" + c_pal),
                     pal,
                     {}});
    // 1928 fuses are 48 terms of 40 and 8 more, so with 40 digits to a field the last L field, at
    // 1920, has 8.
    const std::string fpla = pattern_fuses(1928, 5);
    files.push_back(
        {"fpla_compiler_file",
         TYPE_556RT1,
         transmission("Device: f82s100*\r\n*QF1928*QP28*F0*\r\n" + l_fields(fpla, 40, "%05u ") +
                      "C" + hex4(fuse_checksum(fpla)) + "*\r\n"),
         fpla,
         {}});
    // A 22V10 file lists 5828 fuses, the 85c22v10 has 5848: the rest stay 0.
    const std::string v10 = pattern_fuses(5828, 9);
    // The count differs from that of the type, so the load asks once and the blank goes on. The 20
    // appended zeros add nothing to a sum of bytes, which is why the C field over 5828 fuses still
    // equals the one the writer computes over 5848.
    files.push_back(
        {"22v10_fuse_count",
         TYPE_85C22V10,
         transmission("Device: p22v10*\r\nQF5828*QP24*F0*\r\n" + l_fields(v10, 44, "%05u ") + "C" +
                      hex4(fuse_checksum(v10)) + "*\r\n"),
         v10 + std::string(20, '0'),
         {' '}});
    return files;
}

// Runs each file through load, save, load and save. The first save is compared with the known fuse
// list, the second with the first as text.
TEST_F(JedecRead, FilesOfOtherToolsLoadAndSaveTheirFuses) {
    for (const ToolFile& f : tool_files()) {
        SCOPED_TRACE(f.what);
        select_type(ctx, f.type);
        if (is_pld(ctx.app.current_type)) pld_setup(ctx);
        // Sets all fuses beforehand, so that a 0 in the result must have been written by the load.
        jedec_fuse_fill(ctx, 1);
        for (int k : f.keys) test_keys({k});
        ASSERT_EQ(load_text(ctx, f.text), 0);
        EXPECT_EQ(test_keys_left(), 0);
        const std::string text = saved_text(ctx);
        EXPECT_EQ(saved_fuses(text), f.fuses);
        // c_field gives -1 for a file without a C field, which then has no number to compare.
        if (c_field(f.text) >= 0) {
            EXPECT_EQ(c_field(text), c_field(f.text));
        }
        // And the saved file loads back to the same.
        jedec_fuse_fill(ctx, 1);
        ASSERT_EQ(load_text(ctx, text), 0);
        EXPECT_EQ(saved_text(ctx), text);
    }
}

// ---- Binary fuse files and dispatch -----------------------------------------

TEST_F(JedecRead, PalBinaryFileTakesWordsInTermOrder) {
    // A PAL binary file holds 64 terms of two 16-bit words, 256 bytes in all. There are no marks
    // in it, so position alone tells the term.
    select_type(ctx, TYPE_1556HL8);
    std::vector<uint8_t> bytes(256);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = test_pattern(static_cast<uint32_t>(i));
    ASSERT_EQ(load_text(ctx, std::string(bytes.begin(), bytes.end())), 0);
    for (int t = 0; t < 64; ++t) {
        // The low byte comes first. Bytes 4 and 5 form word 1 and bytes 6 and 7 word 257, the
        // other half of term 1.
        EXPECT_EQ(pal_word_get(ctx.design.fuse_map, t), bytes[4 * t] | bytes[4 * t + 1] << 8) << t;
        EXPECT_EQ(pal_word_get(ctx.design.fuse_map, t + 256),
                  bytes[4 * t + 2] | bytes[4 * t + 3] << 8)
            << t;
    }
    // A short file: the missing words (and the half word) are all ones.
    ASSERT_EQ(load_text(ctx, std::string(bytes.begin(), bytes.begin() + 5)), 0);
    // Five bytes fill both words of term 0 and half of word 1. That half word is not kept as a low
    // byte but replaced as a whole.
    EXPECT_EQ(pal_word_get(ctx.design.fuse_map, 1), 0xFFFF);
    EXPECT_EQ(pal_word_get(ctx.design.fuse_map, 63 + 256), 0xFFFF);
    EXPECT_EQ(pal_word_get(ctx.design.fuse_map, 0), bytes[0] | bytes[1] << 8);
}

TEST_F(JedecRead, FplaBinaryFileAndItsEnd) {
    // An FPLA file has five bytes for each of 48 terms, two words and a single byte, and one byte
    // behind the terms: 48 * 5 + 1 = 241.
    select_type(ctx, TYPE_556RT1);
    std::vector<uint8_t> bytes(241);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = test_pattern(static_cast<uint32_t>(i), 3);
    ASSERT_EQ(load_text(ctx, std::string(bytes.begin(), bytes.end())), 0);
    for (int t = 0; t < 48; ++t) {
        // The three parts of term t go to words t, 256 + t and 512 + t of the map; term 1 takes
        // bytes 5 and 6, 7 and 8, and 9.
        EXPECT_EQ(fpla_word_get(ctx.design.fuse_map, t), bytes[5 * t] | bytes[5 * t + 1] << 8) << t;
        EXPECT_EQ(fpla_word_get(ctx.design.fuse_map, 256 + t),
                  bytes[5 * t + 2] | bytes[5 * t + 3] << 8)
            << t;
        EXPECT_EQ(fpla_word_get(ctx.design.fuse_map, 512 + t), bytes[5 * t + 4]) << t;
    }
    // The byte behind the last term has a place of its own, apart from the three groups of term
    // words.
    EXPECT_EQ(fpla_word_get(ctx.design.fuse_map, 1024), bytes[240]);
    // Ending at a single byte fails; the terms before it are stored.
    EXPECT_EQ(load_text(ctx, std::string(bytes.begin(), bytes.begin() + 9)), -1);
    EXPECT_EQ(fpla_word_get(ctx.design.fuse_map, 512), bytes[4]);
    // All 48 terms are there and just the final byte is missing, which fails in the same way.
    EXPECT_EQ(load_text(ctx, std::string(bytes.begin(), bytes.begin() + 240)), -1);
}

// A refused file must leave both the fuse map and the image as they were and give a reason that
// fits. The two raw cases are one byte longer than a full fuse file, 256 bytes for the PAL and 241
// for the FPLA.
TEST_F(JedecRead, WhatIsNeitherJedecNorAFuseFileIsRefused) {
    struct Case {
        const char* what;
        int type;
        std::string text;
        // The beginning or middle of the message; where it ends in ", " the message goes on with
        // what the reader found.
        const char* reason;
        bool jed = false; // under a .jed name: a memory type loads any other name raw
    } cases[] = {
        {"pal_257_bytes", TYPE_1556HL8, std::string(257, 'A'), "longer than a fuse file"},
        {"fpla_242_bytes", TYPE_556RT2, std::string(242, 'A'), "longer than a fuse file"},
        {"damaged_pal", TYPE_1556HL8,
         "\x02x*L0 1*\x03"
         "1234",
         "transmission checksum 1234 in the file, "},
        {"damaged_pld", TYPE_85C090, "\x02x*L0 1*\x03zz", "no transmission checksum after the ETX"},
        {"jedec_into_memory_type", TYPE_27256, GOOD, "does not fit the 27256 12.5v", true},
        {"damaged_into_memory_type", TYPE_27256,
         "\x02x*L0 1*\x03"
         "1234",
         "transmission checksum 1234 in the file, ", true},
        {"damaged_with_national_letters", TYPE_85C220,
         "\x02x*N \xa2\xa5\xe0\xe1\xa8\xef*L0 1*\x03"
         "1234",
         "transmission checksum 1234 in the file, "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        select_type(ctx, c.type);
        if (is_pld(ctx.app.current_type)) pld_setup(ctx);
        // A filling that no case has as its first byte, so that a raw load shows at offset 0.
        std::memset(ctx.design.image.block(), 0x5A, 65536);
        ctx.design.map_ready = true;
        // Gives the cells 0, 1 and 2 in turn, so a map that was cleared, filled evenly or
        // converted and written back would differ from the copy taken below.
        for (int i = 0; i < FUSE_MAP_CELLS; ++i)
            ctx.design.fuse_map[i] = static_cast<uint8_t>(i % 3);
        std::vector<uint8_t> map_before(ctx.design.fuse_map, ctx.design.fuse_map + FUSE_MAP_CELLS);
        HexFault fault;
        // Any failure code will do here; the reason text is what tells the cases apart.
        EXPECT_NE(load_text(ctx, c.text, &fault, c.jed), 0);
        EXPECT_NE(std::string(fault.reason).find(c.reason), std::string::npos) << fault.reason;
        EXPECT_EQ(std::vector<uint8_t>(ctx.design.fuse_map, ctx.design.fuse_map + FUSE_MAP_CELLS),
                  map_before);
        // A raw load would put the first byte of the file here, an 'A' or the STX.
        EXPECT_EQ(ctx.design.image.block()[0], 0x5A) << "read as a raw image";
    }
}

// A frame of 02 ... 2A ... 03 in a binary image is chance: it stays raw when
// a control byte breaks it or binary bytes come before it.
TEST_F(JedecRead, BinaryImagesWithFramesStayRaw) {
    struct Case {
        const char* what;
        int type;
        // Given with an explicit length where it contains zero bytes, because a string made from a
        // plain literal would end at the first of them.
        std::string lead; // the bytes before the frame
        // STX, a "*" and an ETX with something behind it, so that it resembles a transmission up
        // to the detail that the case is about.
        std::string frame;
    } cases[] = {
        {"pld_control_byte_in_frame", TYPE_85C060, std::string(10, 'A'),
         std::string("\x02\x1b*\x03") + "0"},
        {"pld_failed_frame_behind_binary", TYPE_85C060, std::string(10, '\0'), "\x02x*\x03zz"},
        {"memory_failed_frame_behind_binary", TYPE_2716, std::string("\x00\x12\xff", 3),
         "\x02\x99x*\x03 12AB"},
        {"memory_jedec_like_frame_behind_binary", TYPE_2716, std::string("\x00\x12\xff", 3),
         std::string("\x02\x99x*\x03") + "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        select_type(ctx, c.type);
        if (is_pld(ctx.app.current_type)) pld_setup(ctx);
        // The bytes behind the frame show that the load does not stop at the ETX or at the
        // checksum.
        std::string raw = c.lead + c.frame + std::string(100, '\x41');
        HexFault fault;
        ASSERT_EQ(load_text(ctx, raw, &fault), 0) << fault.reason;
        // The STX and ETX are compared as well: a raw load stores the frame like any other bytes.
        for (size_t a = 0; a < raw.size(); ++a)
            ASSERT_EQ(ctx.design.image.block()[a], static_cast<uint8_t>(raw[a])) << a;
        // The first byte behind the file must hold the blank value of the device, so the rest of
        // the image is not left from the case before.
        EXPECT_EQ(ctx.design.image.block()[raw.size()], current_device(ctx).blank);
    }
}

// Notes in national letters (CP866, as files from where these chips were sold
// carry them) are part of the text: the file loads as JEDEC.
TEST_F(JedecRead, NationalLettersInANoteLoad) {
    // One PAL and one PLD, since the two kinds keep their fuses in different places and might
    // recognise files differently.
    for (int type : {TYPE_1556HL8, TYPE_85C220}) {
        SCOPED_TRACE(type);
        select_type(ctx, type);
        if (is_pld(ctx.app.current_type)) pld_setup(ctx);
        // Taken from the class of the selected type, so QF fits and the load has no reason to ask
        // about the count.
        const int count = jedec_class(ctx).fuse_count;
        const std::string fuses = pattern_fuses(count, 5);
        const std::string text =
            transmission("Device: x*\r\nN \xa2\xa5\xe0\xe1\xa8\xef \x8f\x80\x8b*\r\nQF" +
                         std::to_string(count) + "*\r\nL0 " + fuses + "*\r\n");
        HexFault fault;
        ASSERT_EQ(load_text(ctx, text, &fault), 0) << fault.reason;
        EXPECT_EQ(saved_fuses(saved_text(ctx)), fuses);
    }
}

// ---- Device lookup ------------------------------------------------------------

// Headers as other tools write them, each reduced to its oddity.
TEST_F(JedecRead, DeviceNameFromWhereToolsWriteIt) {
    // A body is given to the search twice: as text in memory, and as a file with a misleading line
    // before the STX.
    struct Case {
        const char* what;
        std::string body; // after the STX
        // The name as the file spells it, in its own bytes and code page and without a closing
        // full stop; empty where the file names no device.
        const char* name;
        // Where the name was found. A device field wins over the header, as the case with 16L8 in
        // the header and DD 85C220 shows.
        JedecNameSource source;
        // The type the name stands for, or -1; that is also the value for a name that was found
        // but that no type here answers to.
        int type;
    } cases[] = {
        {"programmer's device field",
         "\r\nJEDEC file generated by X*\r\nDM MAKER(OTHER)*\r\n"
         "DD PLS100*\r\nQF1928*",
         "PLS100", JedecNameSource::device_field, TYPE_556RT2},
        {"note device field", "hdr*ND EP600PC-12*", "EP600PC-12", JedecNameSource::device_field,
         TYPE_85C060},
        {"CUPL Device line",
         "\r\nCUPL(WM) 5.0a Serial# 1\r\nDevice          p16r4  Library "
         "DLIB-h-40-1\r\nCreated Mon Feb 08 07:50:06 2021\r\nName X \r\n*QP20 \r\n*QF2048 ",
         "p16r4", JedecNameSource::device_line, TYPE_1556HP4},
        {"converter's Device line", "\r\nDevice G16V8 converted from PAL16L8 JEDEC map.\r\n*",
         "G16V8", JedecNameSource::device_line, -1},
        {"ABEL",
         "EZ-ABEL 4.32 Data I/O Corp. JEDEC file for: P16R8 V9.0\r\nCreated on: Sat "
         "Nov 27 04:30:17 19<1\r\n\r\nTITLE\r\n*\r\nQP20* QF2048*",
         "P16R8", JedecNameSource::jedec_file_for, TYPE_1556HP8},
        {"fitter", "JEDEC file for: ATF1502AS\r\nCreated on: Wed Dec 18 13:04:47 2019\r\n*",
         "ATF1502AS", JedecNameSource::jedec_file_for, -1},
        {"own header", "TAVOX(tm) Version 3.42 JEDEC file for: 1556hl8\r\n*\r\nQF2048*", "1556hl8",
         JedecNameSource::jedec_file_for, TYPE_1556HL8},
        {"dump's grade list",
         "\r\n16R4/B-2/B-4/A/A-2/A-4\r\nFuse map universal device "
         "programmer*",
         "16R4/B-2/B-4/A/A-2/A-4", JedecNameSource::part_line, TYPE_1556HP4},
        {"speed grade", "\r\n16R4-10\r\nFuse map*", "16R4-10", JedecNameSource::part_line,
         TYPE_1556HP4},
        {"EQN2JED",
         "\r\nGAL16V8\r\nEQN2JED - Boolean Equations (Version V059)\r\nAssembled "
         "from \"3bitcom.eqn\". Date: 3-20-92\r\n*\r\nQF2194*",
         "GAL16V8", JedecNameSource::part_line, -1},
        {"Device: form", "Device: P16L8*", "P16L8", JedecNameSource::device_label, TYPE_1556HL8},
        {"SPRINT",
         " Written to disk by SPRINT A/98\r\nfor the device AMD/MMI PAL8L14A*\r\n"
         "F0*\r\nQF224*",
         "PAL8L14A", JedecNameSource::for_the_device, -1},
        {"the field wins over the header", "\r\n16L8\r\n*DD 85C220*", "85C220",
         JedecNameSource::device_field, TYPE_85C220},
        {"second source", "hdr*ND EP220PC-12*QF2916*", "EP220PC-12", JedecNameSource::device_field,
         TYPE_85C220},
        // Cyrillic names, in the code pages the programmers sold there write.
        {"CP1251 after JEDEC file for:",
         "JeDec file for: 556\xD0\xD2"
         "2\r\n*QF1928*",
         "556\xD0\xD2"
         "2",
         JedecNameSource::jedec_file_for, TYPE_556RT2},
        {"CP866 first header line",
         "\r\n\x8A\x90"
         "556\x90\x92"
         "1\r\nFuse map*",
         "\x8A\x90"
         "556\x90\x92"
         "1",
         JedecNameSource::part_line, TYPE_556RT1},
        {"UTF-8 device field", "x*DD 1556ХП4*", "1556ХП4", JedecNameSource::device_field,
         TYPE_1556HP4},
        {"CP1251 Device: form",
         "Device: 1556\xD5\xCB"
         "8.\r\n*",
         "1556\xD5\xCB"
         "8",
         JedecNameSource::device_label, TYPE_1556HL8},
        // Whole, never cut at its first letter outside ASCII, though no type has it.
        {"unknown Cyrillic name",
         "JEDEC file for: 556\xD0\xD2"
         "9\r\n*",
         "556\xD0\xD2"
         "9",
         JedecNameSource::jedec_file_for, -1},
        // Never a device: dates, times, file names, titles, design names.
        {"date", "Date: 8-29-112\r\nTitle: turbo\r\n*QF2048*", "", JedecNameSource::none, -1},
        {"LOC-like", "LOC turbo board\r\nDesign: turbo\r\nFile: pal16l8.pds*", "",
         JedecNameSource::none, -1},
        {"title naming a part", "\r\nA PAL16L8 replacement\r\n*", "", JedecNameSource::none, -1},
        {"PALASM 1.x", "*D2224*F0*\r\nL0000 1111*", "", JedecNameSource::none, -1},
        {"part number after the first line", "\r\nMy design\r\n16R4\r\n*", "",
         JedecNameSource::none, -1},
        {"a note in Cyrillic first", "\r\n\xCF\xF0\xEE\xF8\xE8\xE2\xEA\xE0\r\n*", "",
         JedecNameSource::none, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = transmission(c.body);
        // Skips the STX, as the search expects the text behind it. The ETX and the checksum digits
        // stay in the range and must not disturb it.
        const JedecDevice d = jedec_find_device_text(text.data() + 1, text.size() - 1);
        EXPECT_STREQ(d.name, c.name);
        EXPECT_EQ(d.source, c.source);
        // The line before the STX names a device that would be found if the search began at the
        // start of the file.
        FILE* f = open_text("NOTE before the STX: Device: p16r8\r\n" + text);
        // Starts as "?" so that the comparison below proves the buffer is written even when there
        // is no name, and then with an empty string.
        char name[JEDEC_DEVICE_NAME_MAX] = "?";
        EXPECT_EQ(jedec_device_lookup(f, name, sizeof name), c.name[0] ? c.type : -1);
        EXPECT_STREQ(name, c.name);
        // The lookup leaves the stream at the start, so that a load can follow on the same open
        // file.
        EXPECT_EQ(std::ftell(f), 0);
        std::fclose(f);
    }
}

// Without a name the fuse count decides where one type has it; the
// messages name what was found and how to go on.
TEST_F(JedecRead, TypeFromTheNameOrTheFuseCount) {
    // 32 digits from 2016 on make 2047 the highest fuse, which is the last one of a 2048-fuse
    // type.
    const std::string pal_fuses_to_2047 = "L2016 " + std::string(32, '1');
    struct Case {
        // The text between STX and ETX; unlike with pal(), the header belongs to it, because the
        // header may name the device.
        std::string body;
        // The chosen type, or -1 where the user has to give one. In the table a chosen type goes
        // with an empty problem, and -1 with a message.
        int type;
        // What the file says about its device. Bytes that cannot be shown as text appear as \x and
        // two hex digits, and a long first line is cut after 80 characters.
        std::string found;
        // Why no type was chosen. It lists the types of a shared fuse count, or names the device
        // that cannot be used.
        const char* problem;
        // Filled where a named device is refused but the fuse count, or the last fuse, belongs to
        // a single type. QF2048 fits four types, so the gal16v8 case gets none.
        const char* advice = "";
    } cases[] = {
        {"x*QF2916*", TYPE_85C220, "names no device, QF2916 fits the 85c220", ""},
        {"x*QF5848*", TYPE_85C22V10, "names no device, QF5848 fits the 85c22v10", ""},
        {"x*QF2048*", -1, "names no device; its first header line reads \"x\"",
         "2048 fuses fit 92 1556hl8, 93 1556hp4, 94 1556hp6, 95 1556hp8: give the type with "
         "-s:type"},
        {"x*QF1928*", -1, "names no device; its first header line reads \"x\"",
         "1928 fuses fit 90 556rt1, 91 556rt2: give the type with -s:type"},
        {"x*QF224*", -1, "names no device; its first header line reads \"x\"",
         "no type has 224 fuses: give the type with -s:type"},
        {"*F0*", -1, "names no device",
         "no device named and no fuse count (QF) given: give the type with -s:type"},
        // What the first line held, when it names nothing known (OPALjr).
        {"\r\n  MAPL244\t \r\nEQN2JED*QF9999*", -1,
         "names no device; its first header line reads \"MAPL244\"",
         "no type has 9999 fuses: give the type with -s:type"},
        {"\r\n" + std::string(100, 'T') + "\r\n*F0*", -1,
         "names no device; its first header line reads \"" + std::string(80, 'T') + "...\"",
         "no device named and no fuse count (QF) given: give the type with -s:type"},
        {"Title:\tcounter \xC1\xE5\xE7\r\n*F0*", -1,
         "names no device; its first header line reads \"Title:\\x09counter "
         "\\xC1\\xE5\\xE7\"",
         "no device named and no fuse count (QF) given: give the type with -s:type"},
        // PALASM 1.x: no name, no QF. Where the fuses end at a type's last
        // fuse, the types of that count and the s: of each.
        {"*D2224*F0*\r\nL0000 " + std::string(32, '1') + "*\r\n" + pal_fuses_to_2047 + "*", -1,
         "names no device",
         "no device named and no fuse count (QF) given; its fuses end at 2047, the last of a "
         "2048-fuse type: give -s:1556hl8 for a PAL16L8, -s:1556hp4 for a PAL16R4, -s:1556hp6 "
         "for a PAL16R6, -s:1556hp8 for a PAL16R8"},
        {"*F0*L1920 0\r\n000 0000*", -1, "names no device",
         "no device named and no fuse count (QF) given; its fuses end at 1927, the last of a "
         "1928-fuse type: give -s:556rt1 for an 82S101, -s:556rt2 for an 82S100"},
        {"*L2915 0*", -1, "names no device",
         "no device named and no fuse count (QF) given; its fuses end at 2915, the last of the "
         "85c220: give -s:85c220 for an 85C220"},
        // Elsewhere only where they end; a later L field may end lower.
        {"x*L1600 " + std::string(32, '1') + "*L0 1*", -1,
         "names no device; its first header line reads \"x\"; its fuses end at 1631",
         "no device named and no fuse count (QF) given: give the type with -s:type"},
        {"\r\nGAL16V8\r\n*QF2194*", -1, "names the device \"GAL16V8\" in its first header line",
         "the file is for a GAL16V8, which this programmer does not handle"},
        {"Device g16v8ma Library x\r\n*QF2194*", -1,
         "names the device \"g16v8ma\" in its Device line",
         "the file is for a GAL16V8, which this programmer does not handle"},
        {"JEDEC file for: ATF1502AS*QF16808*", -1,
         "names the device \"ATF1502AS\" in its \"JEDEC file for:\" line",
         "the file is for an ATF1502AS, which this programmer does not handle"},
        // A named device wins over a count that would fit another type.
        {"\r\n20L8B/B-2/A/A-2/D\r\n*QF2048*", -1,
         "names the device \"20L8B/B-2/A/A-2/D\" in its first header line",
         "the file is for a PAL20L8, which this programmer does not handle"},
        {"Device: 2764*", -1, "names the device \"2764\" in its \"Device:\" line",
         "the file is for a 2764, a memory type: a JEDEC file needs a logic type"},
        // Second sources.
        {"hdr*ND EP220PC-12*QF2916*", TYPE_85C220,
         "names the device \"EP220PC-12\" in its device field", ""},
        {"\r\nEP224\r\n*", TYPE_85C224, "names the device \"EP224\" in its first header line", ""},
        // A name refused although the count is one type's: its s:.
        {"hdr*ND EP320PC-12*QF2916*", -1, "names the device \"EP320PC-12\" in its device field",
         "the file is for an EP320, which this programmer does not handle",
         "; QF2916 fits only the 85c220: give -s:85c220 to load the map as one"},
        {"Device: 2764*L5847 1*", -1, "names the device \"2764\" in its \"Device:\" line",
         "the file is for a 2764, a memory type: a JEDEC file needs a logic type",
         "; its fuses end at 5847, the last of the 85c22v10 alone: give -s:85c22v10 to load the "
         "map as one"},
        {"Device: gal16v8*QF2048*", -1, "names the device \"gal16v8\" in its \"Device:\" line",
         "the file is for a GAL16V8, which this programmer does not handle"},
        // Cyrillic: read and named in their code page; unknown, whole.
        {"JeDec file for: 556\xD0\xD2"
         "2\r\n*",
         TYPE_556RT2, "names the device \"556РТ2\" (CP1251) in its \"JEDEC file for:\" line", ""},
        {"JeDec file for: \x8A\x90"
         "556\x90\x92"
         "1\r\n*",
         TYPE_556RT1, "names the device \"КР556РТ1\" (CP866) in its \"JEDEC file for:\" line", ""},
        {"JeDec file for: 556\xD0\xD2"
         "9\r\n*",
         -1, "names the device \"556\\xD0\\xD29\" in its \"JEDEC file for:\" line",
         "the file is for a 556\\xD0\\xD29, which this programmer does not handle"},
        {"JeDec file for: 556РТ9\r\n*", -1,
         "names the device \"556РТ9\" in its \"JEDEC file for:\" line",
         "the file is for a 556РТ9, which this programmer does not handle"},
        // A terminal's C1 control (CSI) is no letter to show as it stands.
        {"JEDEC file for: x\xC2\x9B"
         "2J\r\n*",
         -1, "names the device \"x\\xC2\\x9B2J\" in its \"JEDEC file for:\" line",
         "the file is for an x\\xC2\\x9B2J, which this programmer does not handle"},
        {"JeDec file for: 573\xD0\xD4"
         "2\r\n*",
         -1, "names the device \"573РФ2\" (CP1251) in its \"JEDEC file for:\" line",
         "the file is for a 573РФ2, a memory type: a JEDEC file needs a logic type"},
    };
    for (const Case& c : cases) {
        // The cases have no name of their own, so the body itself identifies a failing one.
        SCOPED_TRACE(c.body);
        const std::string text = transmission(c.body);
        // Two steps: the search collects name, source, fuse count and last fuse from the text, and
        // the choice is made from that result without the text.
        const JedecTypeChoice choice =
            jedec_choose_type(jedec_find_device_text(text.data() + 1, text.size() - 1));
        EXPECT_EQ(choice.type, c.type);
        EXPECT_EQ(choice.found, c.found);
        EXPECT_EQ(choice.problem, c.problem);
        EXPECT_EQ(choice.advice, c.advice);
    }
}

} // namespace
