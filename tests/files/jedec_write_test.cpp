// The JEDEC writer: byte-exact files of blank maps, the fuse numbering of
// each class against the cells it stands for, and the vector fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "jedec_fixture.h"
#include "logic/fuse_map.h"
#include "logic/logic.h"
#include "logic/pld_map.h"

namespace {

using namespace jt;

// Checks the JEDEC text that a save produces, both as whole files and field by field. Each test
// selects a device type on ctx first, because the fuse count, line length and cell layout depend
// on it. It then clears the cells or sets them by fuse number, saves to a string, and compares
// fuses, checksums or vectors found in that string. The class adds nothing to FilesTest except a
// suite name of its own.
class JedecWrite : public FilesTest {};

// Builds the expected file independently of the writer. The caller supplies sum, the four hex
// digits after ETX, so a wrong byte anywhere shows up in the comparison.
std::string blank_file(const char* name, int count, int per_line, const char* sum) {
    std::string text = std::string("\x02TAVOX(tm) Version 3.42 JEDEC file for: ") + name +
                       "\r\n*\r\nQF" + std::to_string(count) + "*\r\nF0*\r\nL0";
    // The min cuts the last row short when per_line does not divide count: 1928 at 40 gives 48
    // full rows and one of 8, while 2048 at 32 gives 64 full rows.
    for (int n = 0; n < count; n += per_line)
        text += "\r\n" + std::string(static_cast<size_t>(std::min(per_line, count - n)), '0');
    // The fuse checksum is 0000 because every fuse in a blank map is 0.
    return text + "*\r\nC0000*\x03" + sum + "\r\n";
}

// The sums were worked out apart from the program, over STX to ETX.
TEST_F(JedecWrite, BlankPalAndFplaByteForByte) {
    select_type(ctx, TYPE_1556HL8);
    pal_clear_table(ctx.design.fuse_map);
    EXPECT_EQ(saved_text(ctx), blank_file("1556hl8", 2048, 32, "97EE"));

    select_type(ctx, TYPE_556RT1);
    fpla_blank(ctx.design.fuse_map);
    const std::string text = saved_text(ctx);
    EXPECT_EQ(text, blank_file("556rt1", 1928, 40, "7FF5"));
    // 48 term lines of 40, then the 8 polarity links on a line of their own.
    EXPECT_NE(text.find("\r\n" + std::string(40, '0') + "\r\n00000000*\r\nC0000*"),
              std::string::npos);
}

TEST_F(JedecWrite, ChecksumsCountEveryByte) {
    select_type(ctx, TYPE_1556HP6);
    const std::string fuses = pattern_fuses(2048);
    for (int n = 0; n < 2048; ++n) jedec_fuse_set(ctx, n, fuses[static_cast<size_t>(n)] == '1');
    const std::string text = saved_text(ctx);
    EXPECT_EQ(saved_fuses(text), fuses);
    // Two different sums are checked: the C field covers the fuse values only, the digits after
    // ETX cover the bytes of the file, with STX and ETX included.
    EXPECT_EQ(c_field(text), fuse_checksum(fuses));
    const size_t etx = text.find('\x03');
    ASSERT_NE(etx, std::string::npos);
    EXPECT_EQ(text.substr(etx + 1), hex4(byte_sum(text.substr(0, etx + 1))) + "\r\n");
}

// Fuse n of each class lands on the cell the fuse numbering names, and
// nowhere else.
TEST_F(JedecWrite, FuseNumberingOfPalAndFpla) {
    struct Case {
        int type, fuse;
        int cell; // fuse_map index
        // The whole cell after the fuse is set. For input links it is 1 for an even fuse and 2 for
        // an odd one; for OR and polarity cells it is 0. Fuse 40 * 2 + 4 is term 2, pair 2, even:
        // cell 2 * 16 + 15 - 2 = 45, value 1.
        uint8_t value;
    } cases[] = {
        {TYPE_1556HL8, 0, 0, 1},   // term 0, pair 0 -> column 0, bit 0
        {TYPE_1556HL8, 1, 0, 2},   // odd fuse: bit 1
        {TYPE_1556HL8, 2, 8, 1},   // pair 1 -> column 8
        {TYPE_1556HL8, 5, 1, 2},   // pair 2 -> column 1
        {TYPE_1556HL8, 31, 15, 2}, // pair 15 -> column 15
        {TYPE_1556HL8, 32 * 63 + 3, 63 * 16 + 8, 2},
        {TYPE_556RT1, 0, 15, 1},                   // term 0, input 0 at position 15
        {TYPE_556RT1, 31, 0, 2},                   // input 15, odd
        {TYPE_556RT1, 40 * 2 + 4, 2 * 16 + 13, 1}, // term 2, input 2
        {TYPE_556RT1, 32, FPLA_OR + 7, 0},         // OR of output 0 blown
        {TYPE_556RT1, 40 * 47 + 39, FPLA_OR + 47 * 8 + 0, 0},
        {TYPE_556RT1, 1920, FPLA_POLARITY + 7, 0}, // polarity of output 0 blown
        {TYPE_556RT1, 1927, FPLA_POLARITY + 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fuse);
        select_type(ctx, c.type);
        // Cases share one ctx, so a fuse left from the previous case would break the search for a
        // single '1' below.
        clear_fuse_map(ctx);
        uint8_t before[FUSE_MAP_CELLS];
        std::memcpy(before, ctx.design.fuse_map, sizeof before);
        jedec_fuse_set(ctx, c.fuse, 1);
        EXPECT_EQ(ctx.design.fuse_map[c.cell], c.value);
        // Patching the expected change into the snapshot lets one memcmp cover all the other
        // cells.
        before[c.cell] = c.value;
        EXPECT_EQ(std::memcmp(before, ctx.design.fuse_map, sizeof before), 0)
            << "another cell changed";
        EXPECT_EQ(jedec_fuse_get(ctx, c.fuse), 1);
        const std::string fuses = saved_fuses(saved_text(ctx));
        EXPECT_EQ(fuses.find('1'), static_cast<size_t>(c.fuse));
        // First and last '1' at the same position means exactly one fuse is set in the file.
        EXPECT_EQ(fuses.rfind('1'), static_cast<size_t>(c.fuse));
    }
}

TEST_F(JedecWrite, EachPldTypeListsItsFusesInItsLines) {
    struct Case {
        int type, count, per_line;
    } cases[] = {{TYPE_85C220, 2916, 36}, {TYPE_85C060, 6482, 40},   {TYPE_85C090, 17402, 72},
                 {TYPE_85C224, 3204, 44}, {TYPE_85C22V10, 5848, 44}, {TYPE_5AC312, 13713, 68}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        select_type(ctx, c.type);
        pld_setup(ctx);
        pld_fill(ctx, PldPlane::data, 0);
        // Seeding with the type gives each device its own pattern request.
        const std::string fuses = pattern_fuses(c.count, static_cast<unsigned>(c.type));
        for (int n = 0; n < c.count; ++n)
            pld_fuse_set(ctx, fuses[static_cast<size_t>(n)] == '1', n);
        const std::string text = saved_text(ctx);
        EXPECT_NE(text.find(std::string("for: ") + device_type(c.type).name + "\r\n*\r\nQF" +
                            std::to_string(c.count) + "*\r\nF0*\r\nL0\r\n"),
                  std::string::npos);
        EXPECT_EQ(saved_fuses(text), fuses);
        EXPECT_EQ(c_field(text), fuse_checksum(fuses));
        // Every line of the list is full but the last.
        const size_t first = text.find("L0\r\n") + 4;
        EXPECT_EQ(text.find("\r\n", first), first + static_cast<size_t>(c.per_line));
        const size_t star = text.find('*', first);
        const size_t last = text.rfind("\r\n", star) + 2;
        // A remainder of 0 means a full last line: 2916 at 36 leaves 36, 6482 at 40 leaves 2.
        const int rest = c.count % c.per_line ? c.count % c.per_line : c.per_line;
        EXPECT_EQ(star - last, static_cast<size_t>(rest));
    }
}

TEST_F(JedecWrite, LoadedVectorsFollowTheFuseList) {
    select_type(ctx, TYPE_1556HL8);
    pal_clear_table(ctx.design.fuse_map);
    ctx.design.vectors.pins = 4;
    ctx.design.vectors.count = 2;
    // Vectors are numbered from 1, and exactly pins characters are copied, with no terminating
    // zero.
    std::memcpy(vector_store(ctx.design.vectors, 1), "01HL", 4);
    // The '*' would end the field early and \x01 is a control byte, so both are expected as '?' in
    // V0002.
    std::memcpy(vector_store(ctx.design.vectors, 2), "C*\x01X", 4);
    ctx.design.vectors.x_default = 1;
    const std::string text = saved_text(ctx);
    // Anchoring on the last fuse row proves that the vector fields come straight after the list
    // and before the C field.
    const std::string fuse_list_end = std::string(32, '0') + "*\r\n";
    EXPECT_NE(text.find(fuse_list_end + "QP4*\r\nQV2*\r\nX1*\r\nV0001 01HL*\r\nV0002 C??X*\r\n"
                                        "C0000*\x03"),
              std::string::npos)
        << text.substr(text.size() - 120);
    const size_t etx = text.find('\x03');
    EXPECT_EQ(text.substr(etx + 1), hex4(byte_sum(text.substr(0, etx + 1))) + "\r\n");
}

} // namespace
