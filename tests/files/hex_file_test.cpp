/*
 * Checks that images load from and save to Intel HEX and S-record text, and that the file name
 * decides which format applies. The tests select a device type, then write a text file and load
 * it, or fill the image and save it, and compare the resulting bytes or lines. Expected records
 * are either written out by hand or built by small helpers that compute the checksums here, apart
 * from the code under test. Two parameterized suites run tables of cases: faulty files that must
 * name their line, and images that must survive a save and a load.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devices/devices.h"
#include "files/hex_file.h"
#include "files/image_file.h"
#include "files_fixture.h"

namespace {

// Records made from the format definitions, with their checksums.
std::string hex_bytes(const std::vector<uint8_t>& bytes) {
    // Gives two upper-case digits per byte, so 0x0A becomes "0A". The buffer of three holds both
    // digits and the terminating NUL.
    std::string s;
    char two[3];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02X", b);
        s += two;
    }
    return s;
}

// Builds one Intel record without a line ending, so callers add the CR LF or LF they want. The
// length goes into a single byte, so data may hold at most 255 bytes.
std::string ihex(uint8_t type, uint16_t offset, std::vector<uint8_t> data) {
    std::vector<uint8_t> b = {static_cast<uint8_t>(data.size()), static_cast<uint8_t>(offset >> 8),
                              static_cast<uint8_t>(offset), type};
    b.insert(b.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t x : b) sum += x;
    // The checksum makes all bytes of the record add up to 0 modulo 256. For FILL at offset 0 the
    // sum is 0x10 + 16 * 0x5A = 0x5B0, giving 0x100 - 0xB0 = 0x50. When the low byte of the sum is
    // 0, the cast turns 0x100 into 0.
    b.push_back(static_cast<uint8_t>(0x100 - (sum & 0xFF)));
    return ":" + hex_bytes(b);
}

// Builds one S-record, also without a line ending. The kind fixes the address width: three bytes
// for S2, S6 and S8, four for S3 and S7, two for the rest.
std::string srec(int kind, uint32_t address, std::vector<uint8_t> data) {
    const int address_length = (kind == 2 || kind == 6 || kind == 8) ? 3
                               : (kind == 3 || kind == 7)            ? 4
                                                                     : 2;
    // The count covers the address, the data and the checksum itself, but not its own byte: an S1
    // record with 16 data bytes has 2 + 16 + 1 = 19, written 13. The braces make a vector holding
    // this one byte, not a vector of that length.
    std::vector<uint8_t> b = {static_cast<uint8_t>(address_length + data.size() + 1)};
    // The high byte goes first: address 0x10000 in an S2 record becomes 01 00 00.
    for (int i = address_length - 1; i >= 0; --i)
        b.push_back(static_cast<uint8_t>(address >> (8 * i)));
    b.insert(b.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t x : b) sum += x;
    // Here the checksum is the ones' complement of the sum's low byte, not the two's complement of
    // the Intel format. An S9 record for address 0 sums to 3 and so ends in FC.
    b.push_back(static_cast<uint8_t>(~sum));
    return "S" + std::to_string(kind) + hex_bytes(b);
}

// Copies by the string's length, so NUL characters inside a text reach the file. The nul_in_line
// case depends on this.
std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// Hides where the image lives: small types keep it in the memory block, large ones in the swap
// file. Both accessors go by the current type, so select_type must come before them.
class HexFiles : public FilesTest {
protected:
    // Loads a file in the format its name asks for.
    int load(const char* name, HexFault* fault = nullptr) {
        FILE* f = std::fopen(name, "rb");
        EXPECT_NE(f, nullptr) << name;
        // An ASSERT can't be used in a function that returns a value, so a missing file is
        // recorded by the EXPECT above and the load ends here. The result is not 0, so tests that
        // need a successful load stop as well.
        if (!f) return -99;
        int r = image_load_as(ctx, f, image_format_of(name), fault);
        std::fclose(f);
        return r;
    }
    // The image of the current type, from the block or the swap file.
    std::vector<uint8_t> image() {
        // The vector is as long as the swap file really is, which lets tests notice a file of the
        // wrong size. The memory branch below returns the type's size in every case.
        if (current_device(ctx).large()) return test_file_bytes(SWAP_FILE_NAME);
        return {ctx.design.image.block(), ctx.design.image.block() + current_device(ctx).size};
    }
    // Expects a whole image of the current type; the memory branch copies bytes.size() bytes into
    // the block without comparing it with the type's size.
    void set_image(const std::vector<uint8_t>& bytes) {
        if (current_device(ctx).large())
            test_write_swap_file(bytes);
        else
            std::memcpy(ctx.design.image.block(), bytes.data(), bytes.size());
    }
};

TEST(HexFormat, FollowsTheExtensionWithoutCase) {
    // The extension is what follows the last dot of the last path component. So "a.hex.bin" and
    // "my.hex/image" are raw, and so is a bare "hex", which has no dot at all.
    struct Case {
        const char* name;
        ImageFormat format;
    };
    // clang-format off
    const Case cases[] = {
        {"a.hex",        ImageFormat::intel_hex}, {"A.HEX",   ImageFormat::intel_hex},
        {"a.ihx",        ImageFormat::intel_hex}, {"a.IHex",  ImageFormat::intel_hex},
        {"a.mcs",        ImageFormat::intel_hex}, {"a.s19",   ImageFormat::srecord},
        {"a.S28",        ImageFormat::srecord},   {"a.s37",   ImageFormat::srecord},
        {"a.srec",       ImageFormat::srecord},   {"a.MOT",   ImageFormat::srecord},
        {"dir/b.x.hex",  ImageFormat::intel_hex}, {"a.hex.bin", ImageFormat::raw},
        {"hex",          ImageFormat::raw},       {"a.hexx",  ImageFormat::raw},
        {"my.hex/image", ImageFormat::raw},       {"a.",      ImageFormat::raw},
        {"a.jed",        ImageFormat::raw},       {"a.256",   ImageFormat::raw},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(image_format_of(c.name), c.format) << c.name;
}

// A type with one of these extensions would change what its files mean.
TEST(HexFormat, NoTypeUsesATextFormatExtension) {
    for (int i = 0; i < device_count; ++i) {
        // The "f." in front is needed: a bare extension has no dot and would count as raw whatever
        // it says, so the check could not fail.
        std::string name = std::string("f.") + device_type(i).extension;
        EXPECT_EQ(image_format_of(name.c_str()), ImageFormat::raw) << device_type(i).name;
    }
}

// Written by hand as another tool would: lower-case digits, LF only, an
// extended linear and an extended segment address record (whose record
// wraps round its segment), start-address records, gaps, a blank line at
// the end.
TEST_F(HexFiles, IntelFileOfAnotherToolLoads) {
    select_type(ctx, TYPE_27010); // 128 KB, blank 0xFF, swap file
    test_write_file("tool.hex", bytes_of(":020000040000fa\n"
                                         ":0400000500000100f6\n"
                                         ":0800000002003075816080fef2\n"
                                         ":04010000deadbeefc3\n"
                                         ":020000040001f9\n"
                                         ":040010001122334442\n"
                                         ":020000021000ec\n"
                                         ":08fffc000102030405060708d9\n"
                                         ":0400000300000100f8\n"
                                         ":00000001ff\n"
                                         "\n"));
    // The old contents are 0x00 while the blank value is 0xFF, so a gap between records that kept
    // its old bytes would show in the comparison.
    test_write_swap_file(
        std::vector<uint8_t>(current_device(ctx).size, 0x00)); // replaced as a whole
    ASSERT_EQ(load("tool.hex"), 0);
    std::vector<uint8_t> want(current_device(ctx).size, 0xFF);
    const std::vector<uint8_t> code = {0x02, 0x00, 0x30, 0x75, 0x81, 0x60, 0x80, 0xFE};
    std::copy(code.begin(), code.end(), want.begin());
    want[0x100] = 0xDE, want[0x101] = 0xAD, want[0x102] = 0xBE, want[0x103] = 0xEF;
    // The type 04 record before this data holds 0001, the upper half of the address: 0x0001 *
    // 0x10000 + 0x0010 = 0x10010.
    want[0x10010] = 0x11, want[0x10011] = 0x22, want[0x10012] = 0x33, want[0x10013] = 0x44;
    // The type 02 record holds segment 0x1000, so the base is 0x1000 * 16 = 0x10000. Eight bytes
    // from offset 0xFFFC fill the last four places of the segment with 1 to 4; the offset then
    // wraps to 0, and 5 to 8 land at 0x10000 instead of running on to 0x20000.
    for (int i = 0; i < 4; ++i) want[0x1FFFC + i] = static_cast<uint8_t>(1 + i);
    for (int i = 0; i < 4; ++i) want[0x10000 + i] = static_cast<uint8_t>(5 + i);
    EXPECT_EQ(image(), want);
}

// By hand as well: CR LF, a header, S1 records with a gap, an S2 record in
// the first 64 KB, the S5 count, S9, a blank line and a DOS end-of-file mark.
TEST_F(HexFiles, SRecordFileOfAnotherToolLoads) {
    select_type(ctx, TYPE_27512); // 64 KB, in memory
    // Zeros differ from the blank 0xFF, so the gaps between the records show whether the load
    // blanked the block first.
    std::memset(ctx.design.image.block(), 0x00, IMAGE_BLOCK_SIZE);
    test_write_file("tool.s19", bytes_of("S008000068656C6C6FE3\r\n"
                                         "S107000012345678E4\r\n"
                                         "S1051000AABB85\r\n"
                                         "S21400FFF00102030405060708090A0B0C0D0E0F1074\r\n"
                                         "S5030003F9\r\n"
                                         "S9031000EC\r\n"
                                         "\r\n"
                                         "\x1a"));
    ASSERT_EQ(load("tool.s19"), 0);
    std::vector<uint8_t> want(current_device(ctx).size, 0xFF);
    want[0] = 0x12, want[1] = 0x34, want[2] = 0x56, want[3] = 0x78;
    want[0x1000] = 0xAA, want[0x1001] = 0xBB;
    // The S2 record starts at 0x00FFF0 and its 16 bytes end exactly at 0xFFFF, the last address of
    // this type. The S5 count of 3 covers the two S1 records and this one, but not the S0 header.
    for (int i = 0; i < 16; ++i) want[0xFFF0 + i] = static_cast<uint8_t>(1 + i);
    EXPECT_EQ(image(), want);
}

// One faulty file and what must be true after loading it. In the "overlap" row the second record
// fills 0x100 to 0x10F and the third covers 0x08 to 0x11, of which 0x08 to 0x0F are already taken.
// So 0x100 must keep 0x5A, and 0x10, which was free, must still be blank.
struct ErrorCase {
    const char* what;
    int type;
    const char* name; // its extension picks the format
    // A row with a NUL in its text has to pass the length to std::string, because construction
    // from a plain literal stops at the first NUL.
    std::string text;
    // Counts from 1, blank lines included. A file that ends without its end record names the line
    // after the last one: 3 after two complete lines, 1 for an empty file.
    long line;          // the line named
    // Matched as a substring, so the piece must be long enough to tell cases apart. The space
    // after "0x0 " in the wrapping row keeps a longer address that starts with 0 from matching.
    const char* reason; // a piece of the reason
    uint32_t kept;      // an address an earlier record filled with 0x5A (~0: none)
    // Chosen among the addresses that would have been legal to fill, to show that the whole record
    // is checked before any byte is placed. In "beyond_the_image" 0x07F8 to 0x07FF would fit, yet
    // 0x07F8 must stay blank.
    uint32_t untouched; // an address of the faulty record: still blank
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ErrorCase. Without it a failing case would be printed as a dump of the object's bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.what; }

// FILL, the sample lines and the table are built at run time in the order they are defined in this
// file. FILL has to stay above the lines made from it, and those above the table that joins them.
const std::vector<uint8_t> FILL(16, 0x5A);
constexpr uint32_t NONE = ~0u;

// Every fault names its line; what the records before it placed stays, the
// faulty record places nothing.
class HexLoadErrors : public HexFiles, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(HexLoadErrors, NameTheLineAndKeepWhatCameBefore) {
    const ErrorCase& c = GetParam();
    select_type(ctx, c.type);
    test_write_file(c.name, bytes_of(c.text));
    HexFault fault;
    ASSERT_NE(load(c.name, &fault), 0);
    // The kind "line" means that the fault lies in the text. A type that can't take the format at
    // all gives "refused" instead, as the logic types do further down.
    EXPECT_EQ(fault.kind, HexFaultKind::line);
    EXPECT_EQ(fault.line, c.line) << fault.reason;
    EXPECT_NE(std::string(fault.reason).find(c.reason), std::string::npos) << fault.reason;
    std::vector<uint8_t> now = image();
    // Guards the indexing below. It matters for the large types, where a load that stopped at a
    // fault must still leave a swap file of full length.
    ASSERT_EQ(now.size(), current_device(ctx).size) << "the image is always whole";
    if (c.kept != NONE) {
        EXPECT_EQ(now[c.kept], 0x5A) << "an earlier record was lost";
    }
    if (c.untouched != NONE) {
        EXPECT_EQ(now[c.untouched], current_device(ctx).blank) << "the faulty record placed bytes";
    }
}

const std::string END = ":00000001FF\r\n";
const std::string L0 = ihex(0, 0, FILL) + "\r\n"; // 0x5A at 0..15
const std::string S_L0 = srec(1, 0, FILL) + "\r\n";
// Swaps the last two characters for a chosen checksum, so the line must come without its line
// ending. The callers pass "00"; the right values for FILL at address 16 are 40 in the Intel
// record and 3C in the S1 record.
std::string with_checksum(std::string line, const char* checksum) {
    line.replace(line.size() - 2, 2, checksum);
    return line;
}

// clang-format off
const ErrorCase error_cases[] = {
    {"checksum",          TYPE_2716,  "a.hex",  L0 + with_checksum(ihex(0, 16, FILL), "00") + "\n" + END, 2, "checksum error", 0, 16},
    {"no_colon",          TYPE_2716,  "a.hex",  L0 + ihex(0, 16, FILL).substr(1) + "\n" + END,             2, "starts with ':'", 0, 16},
    {"odd_digits",        TYPE_2716,  "a.hex",  L0 + ihex(0, 16, FILL) + "0\n" + END,                      2, "odd number of digits", 0, 16},
    {"not_hex",           TYPE_2716,  "a.hex",  L0 + ":10001000G" + hex_bytes(FILL).substr(1) + "00\n" + END,                      2, "column 10", 0, 16},
    {"nul_in_line",       TYPE_2716,  "a.hex",  L0 + std::string(":1000\0" "10000", 11) + "\n" + END,       2, "column 6", 0, NONE},
    {"count_mismatch",    TYPE_2716,  "a.hex",  L0 + ":10001000" + hex_bytes({1, 2, 3, 4}) + "C4\n" + END,   2, "byte count says 16", 0, 16},
    {"too_short",         TYPE_2716,  "a.hex",  L0 + ":0000\n" + END,                                      2, "too short", 0, NONE},
    {"too_long",          TYPE_2716,  "a.hex",  L0 + ":" + std::string(1000, '0') + "\n" + END,            2, "too long", 0, NONE},
    {"beyond_the_image",  TYPE_2716,  "a.hex",  L0 + ihex(0, 0x07F8, FILL) + "\n" + END,                   2, "beyond the image", 0, 0x07F8},
    {"extended_beyond",   TYPE_2716,  "a.hex",  L0 + ihex(4, 0, {0, 1}) + "\n" + ihex(0, 0, FILL) + "\n" + END, 3, "reaches 0x1000F", 0, NONE},
    {"segment_beyond",    TYPE_27512, "a.hex",  L0 + ihex(2, 0, {0x0F, 0xFF}) + "\n" + ihex(0, 0x20, FILL) + "\n" + END, 3, "beyond the image", 0, NONE},
    {"overlap",           TYPE_2716,  "a.hex",  L0 + ihex(0, 0x100, FILL) + "\n" + ihex(0, 0x08, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) + "\n" + END, 3, "overlap: 0x8", 0x100, 0x10},
    {"overlap_by_wrapping",TYPE_27512,"a.hex",  L0 + ihex(2, 0, {0, 0}) + "\n" + ihex(0, 0xFFFC, {1, 2, 3, 4, 5, 6, 7, 8}) + "\n" + END, 3, "overlap: 0x0 ", 0, 0xFFFC},
    {"unknown_type",      TYPE_2716,  "a.hex",  L0 + ihex(6, 0, {1}) + "\n" + END,                         2, "unknown record type 06", 0, NONE},
    {"end_with_data",     TYPE_2716,  "a.hex",  L0 + ihex(1, 0, {1}) + "\n",                               2, "end record holds data", 0, NONE},
    {"extended_length",   TYPE_2716,  "a.hex",  L0 + ihex(4, 0, {0, 0, 0}) + "\n" + END,                   2, "holds 2 bytes", 0, NONE},
    {"start_length",      TYPE_2716,  "a.hex",  L0 + ihex(5, 0, {0, 0}) + "\n" + END,                      2, "holds 4 bytes", 0, NONE},
    {"cut_short",         TYPE_2716,  "a.hex",  L0 + ihex(0, 16, FILL) + "\n",                             3, "without an end record", 0, NONE},
    {"empty_file",        TYPE_2716,  "a.hex",  "",                                                        1, "without an end record", NONE, 0},
    {"after_the_end",     TYPE_2716,  "a.hex",  L0 + END + "\n" + ihex(0, 16, FILL) + "\n",                4, "after the end record", 0, 16},
    {"large_type_overlap",TYPE_27010, "a.hex",  L0 + ihex(4, 0, {0, 1}) + "\n" + ihex(0, 0, FILL) + "\n" + ihex(0, 8, FILL) + "\n" + END, 4, "overlap: 0x10008", 0x10000, NONE},
    {"large_type_beyond", TYPE_27010, "a.hex",  L0 + ihex(4, 0, {0, 2}) + "\n" + ihex(0, 0, FILL) + "\n" + END, 3, "beyond the image", 0, NONE},
    {"s_checksum",        TYPE_2716,  "a.s19",  S_L0 + with_checksum(srec(1, 16, FILL), "00") + "\r\nS9030000FC\r\n", 2, "checksum error", 0, 16},
    {"s_no_s",            TYPE_2716,  "a.s19",  S_L0 + srec(1, 16, FILL).substr(1) + "\nS9030000FC\n",    2, "starts with 'S'", 0, 16},
    {"s_no_type",         TYPE_2716,  "a.s19",  S_L0 + "SX03000000\nS9030000FC\n",                         2, "no record type", 0, NONE},
    {"s_reserved_s4",     TYPE_2716,  "a.s19",  S_L0 + srec(4, 0, {}) + "\nS9030000FC\n",                  2, "unknown record type S4", 0, NONE},
    {"s_count_mismatch",  TYPE_2716,  "a.s19",  S_L0 + "S1060010123455\nS9030000FC\n",                     2, "byte count", 0, 16},
    {"s_too_short",       TYPE_2716,  "a.s19",  S_L0 + "S102AA53\nS9030000FC\n", 2, "too short", 0, NONE},
    {"s_count_record",    TYPE_2716,  "a.s19",  S_L0 + srec(1, 16, FILL) + "\n" + srec(5, 3, {}) + "\nS9030000FC\n", 3, "record count 3, but 2", 0, NONE},
    {"s_end_with_data",   TYPE_2716,  "a.s19",  S_L0 + srec(9, 0, {1}) + "\n",                             2, "holds no data", 0, NONE},
    {"s_beyond",          TYPE_2716,  "a.s19",  S_L0 + srec(2, 0x10000, FILL) + "\nS9030000FC\n",          2, "beyond the image", 0, NONE},
    {"s_overlap",         TYPE_2716,  "a.s19",  S_L0 + srec(3, 15, FILL) + "\nS9030000FC\n",               2, "overlap: 0xF", 0, 16},
    {"s_cut_short",       TYPE_2716,  "a.s19",  S_L0 + srec(1, 16, FILL) + "\n",                           3, "without an end record", 0, NONE},
    {"s_intel_line",      TYPE_2716,  "a.srec", S_L0 + ihex(0, 16, FILL) + "\nS9030000FC\n",               2, "starts with 'S'", 0, 16},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, HexLoadErrors, ::testing::ValuesIn(error_cases),
                         [](const auto& info) { return std::string(info.param.what); });

// Every other name keeps the raw format, even when its text looks like records.
TEST_F(HexFiles, OtherNamesStayRaw) {
    select_type(ctx, TYPE_2716);
    test_write_file("a.bin", bytes_of(END));
    ASSERT_EQ(load("a.bin"), 0);
    // The text itself is the image: byte 0 is the colon, and the 13 characters of END, CR LF
    // included, are followed by blank bytes from address 13 on.
    EXPECT_EQ(ctx.design.image.block()[0], ':');
    EXPECT_EQ(ctx.design.image.block()[END.size()], 0xFF);
}

// The text formats hold byte images only: the logic types refuse them before
// anything changes.
TEST_F(HexFiles, LogicTypesRefuseBothFormats) {
    for (int type : {TYPE_556RT1, TYPE_1556HL8, TYPE_85C060}) {
        select_type(ctx, type);
        for (const char* name : {"a.hex", "a.s19"}) {
            // The third character of the name tells the two formats apart. Both texts are valid
            // files, so only the device type can be the reason for the refusal.
            test_write_file(name, bytes_of(name[2] == 'h' ? L0 + END : S_L0 + "S9030000FC\n"));
            // The marker differs from the 0x5A that the record would place at address 0 and is
            // checked after the load, so a load that got as far as the data would be caught.
            std::memset(ctx.design.image.block(), 0x77, IMAGE_BLOCK_SIZE);
            HexFault fault;
            EXPECT_NE(load(name, &fault), 0) << current_device(ctx).name << " " << name;
            EXPECT_EQ(fault.kind, HexFaultKind::refused);
            EXPECT_NE(std::string(fault.reason).find("does not fit the"), std::string::npos);
            EXPECT_EQ(ctx.design.image.block()[0], 0x77) << "the image changed";
            EXPECT_EQ(image_save_file(ctx, name == std::string("a.hex") ? "out.hex" : "out.s19"),
                      SAVE_FAILED);
            EXPECT_FALSE(exists("out.hex") || exists("out.s19"));
        }
    }
}

// The saved text, line by line, as the format definitions give it.
TEST_F(HexFiles, SavedTextOfASmallImage) {
    select_type(ctx, TYPE_155RE3);
    std::vector<uint8_t> ramp(32);
    // The largest value is 31 * 7 + 3 = 220, so no byte wraps and all 32 differ; a swapped or
    // repeated byte would change the text.
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i * 7 + 3);
    set_image(ramp);
    ASSERT_EQ(image_save_file(ctx, "small.hex"), SAVE_OK);
    EXPECT_EQ(test_file_text("small.hex"), ":10000000030A11181F262D343B424950575E656C78\r\n"
                                           ":10001000737A81888F969DA4ABB2B9C0C7CED5DC68\r\n"
                                           ":00000001FF\r\n");
    ASSERT_EQ(image_save_file(ctx, "small.s19"), SAVE_OK);
    // The S0 header carries the type name "155re3" as ASCII codes, with a count of 2 + 6 + 1 = 9.
    // The first data record has the same data as the Intel one but ends in 74 rather than 78,
    // because its count is 13 and its checksum is the ones' complement.
    EXPECT_EQ(test_file_text("small.s19"), "S009000031353572653351\r\n"
                                           "S1130000030A11181F262D343B424950575E656C74\r\n"
                                           "S1130010737A81888F969DA4ABB2B9C0C7CED5DC64\r\n"
                                           "S9030000FC\r\n");
}

// Splits at CR LF only. A rest without that ending gets a visible mark, so a file whose last line
// is not terminated fails the comparison with the expected end. A text that ends in CR LF gives no
// empty line after it.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at) + "<no CR LF>");
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

struct RoundTrip {
    const char* what;
    int type;
    const char* name;
    // Includes the header and end lines. 32 bytes make two data records, so 3 lines in Intel form
    // and 4 as S-records; the 1 MB Intel file has 65536 data records, 15 of type 04 and the end
    // record.
    size_t lines;              // of the saved file
    const char* record;        // prefix of every data record
    const char* end;           // the last line
    std::vector<size_t> upper; // line numbers (0-based) that must be type 04 records
};

void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.what; }

// A saved file loads back to the same image; its records have the kind the
// image size asks for.
class HexRoundTrip : public HexFiles, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(HexRoundTrip, SavedFileLoadsBackToTheSameImage) {
    const RoundTrip& c = GetParam();
    select_type(ctx, c.type);
    std::vector<uint8_t> original = test_pattern_bytes(current_device(ctx).size, 3);
    // The inverse of the blank value can't be mistaken for blank, so a save or load that lost the
    // last byte would not compare equal.
    original[current_device(ctx).size - 1] =
        static_cast<uint8_t>(~current_device(ctx).blank); // the last byte counts too
    set_image(original);
    ASSERT_EQ(image_save_file(ctx, c.name), SAVE_OK);

    std::vector<std::string> lines = lines_of(test_file_text(c.name));
    // Must stop the test on a mismatch, since back() and the fixed line numbers used below need
    // the lines to exist.
    ASSERT_EQ(lines.size(), c.lines);
    EXPECT_EQ(lines.back(), c.end);
    std::vector<size_t> upper;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        EXPECT_EQ(l.find_first_of("abcdef"), std::string::npos) << "line " << i << ": " << l;
        // rfind with position 0 is a "starts with" test. The prefix stands for two data bytes,
        // offset 0000 and type 04, so data records, whose type is 00, don't match.
        if (l.rfind(":02000004", 0) == 0) upper.push_back(i);
    }
    // Compares positions as well as number, so a 04 record that is missing, misplaced or
    // superfluous fails. For the S-record files and the images up to 64 KB the list must be empty.
    EXPECT_EQ(upper, c.upper);
    size_t first_data = c.name[std::strlen(c.name) - 1] == 'x' ? 0 : 1;
    // The prefix contains the address, so it fits the record for address 0: S1130000 for a small
    // image, S214000000 with its three address bytes for 1 MB.
    EXPECT_EQ(lines[first_data].rfind(c.record, 0), 0u) << lines[first_data];
    if (!c.upper.empty()) {
        // 0x10000 is the 4097th data record; the 04 record just before it names 0001.
        EXPECT_EQ(lines[c.upper[0]], ":020000040001F9");
        // After the 04 record the 16-bit offset starts again at 0000.
        EXPECT_EQ(lines[c.upper[0] + 1].substr(0, 9), ":10000000");
    }

    // Blanks the image and then proves it blank, so the equality at the end can only come from the
    // load and not from bytes left by set_image.
    image_clear(image_use(ctx), false);
    ASSERT_EQ(image(), std::vector<uint8_t>(current_device(ctx).size, current_device(ctx).blank));
    HexFault fault;
    ASSERT_EQ(load(c.name, &fault), 0) << "line " << fault.line << ": " << fault.reason;
    EXPECT_EQ(image(), original);
}

std::vector<size_t> every_64k(size_t count) {
    std::vector<size_t> lines;
    for (size_t k = 1; k < count; ++k) lines.push_back(k * 4097 - 1);
    return lines;
}

// clang-format off
const RoundTrip round_trips[] = {
    {"intel_32_bytes",  TYPE_155RE3, "rt.hex", 3,                ":10000000", ":00000001FF",  {}},
    {"srec_32_bytes",   TYPE_155RE3, "rt.s19", 4,                "S1130000",  "S9030000FC",   {}},
    {"intel_4_bit",     TYPE_556RT4, "rt.ihx", 17,               ":10000000", ":00000001FF",  {}},
    {"srec_4_bit",      TYPE_556RT4, "rt.mot", 18,               "S1130000",  "S9030000FC",   {}},
    {"intel_64k",       TYPE_27512,  "rt.hex", 4097,             ":10000000", ":00000001FF",  {}},
    {"srec_64k",        TYPE_27512,  "rt.srec",4098,             "S1130000",  "S9030000FC",   {}},
    {"intel_1m",        TYPE_27080,  "rt.hex", 65536 + 15 + 1,   ":10000000", ":00000001FF",  every_64k(16)},
    {"srec_1m",         TYPE_27080,  "rt.s28", 65536 + 2,        "S214000000","S804000000FB", {}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, HexRoundTrip, ::testing::ValuesIn(round_trips),
                         [](const auto& info) { return std::string(info.param.what); });

// As raw saves do: a large type without its swap file saves blank values.
TEST_F(HexFiles, LargeTypeWithoutSwapFileSavesBlank) {
    select_type(ctx, TYPE_27010);
    ASSERT_EQ(image_save_file(ctx, "blank.s19"), SAVE_OK);
    std::vector<std::string> lines = lines_of(test_file_text("blank.s19"));
    // 131072 bytes at 16 per record make 8192 data lines, plus the header and the end record.
    ASSERT_EQ(lines.size(), 8192u + 2);
    // With the header at index 0, index 8192 is the last data record. It starts at 0x1FFF0, which
    // needs the three address bytes of an S2 record, and its 16 blank bytes end at 0x1FFFF.
    EXPECT_EQ(lines[8192], "S21401FFF0FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF0B");
    // Saving only reads the image, so it must not leave a swap file where there was none.
    EXPECT_FALSE(exists(SWAP_FILE_NAME));
}

} // namespace
