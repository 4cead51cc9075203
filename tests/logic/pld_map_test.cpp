/*
 * Checks how a fuse number turns into a byte and a bit mask in the image of a PLD, and how cells,
 * options, Turbo bits and term rows are numbered on top of that. The image holds two planes of the
 * device's size, the data at offset 0 and the mask behind it. A test selects a type with use(),
 * calls the pld functions on the shared ctx, then looks at the results, the raw image block or the
 * fuse list from set_fuses().
 */
#include <algorithm>
#include <bit>
#include <map>
#include <numeric>
#include <utility>

#include "devices/devices.h"
#include "logic/pld_fixture.h"

namespace {

// ---- addressing ----------------------------------------------------------

// Every fuse has a bit of its own in the data plane, and the mask plane marks
// exactly those bits, whatever the data plane holds.
TEST_F(PldTest, EveryFuseOwnsADistinctBitAndTheMaskMarksExactlyThose) {
    for (int type : PLD_TYPE_LIST) {
        SCOPED_TRACE(device_type(type).name);
        use(type);
        const int count = pld_info(ctx).fuse_count;
        // Keyed by byte and mask together, so two fuses clash only when both agree. The stored
        // number names the earlier fuse in the failure text.
        std::map<std::pair<uint32_t, uint8_t>, int> owner;
        std::vector<uint8_t> expected_mask(current_device(ctx).size, 0);
        for (int n = 0; n < count; ++n) {
            PldFusePlace p = pld_fuse_place(ctx, n);
            // This has to be a fatal check, because p.byte indexes expected_mask below and could
            // otherwise run past its end.
            ASSERT_LT(p.byte, current_device(ctx).size) << "fuse " << n;
            ASSERT_EQ(std::popcount(p.mask), 1) << "fuse " << n;
            auto [it, fresh] = owner.emplace(std::make_pair(p.byte, p.mask), n);
            ASSERT_TRUE(fresh) << "fuse " << n << " shares its bit with fuse " << it->second;
            expected_mask[p.byte] |= p.mask;
        }
        // The pattern shows that pld_setup builds the mask plane without changing the data bytes
        // and without taking them into the mask.
        for (uint32_t a = 0; a < current_device(ctx).size; ++a)
            ctx.design.image.block()[a] = test_pattern(a);
        ctx.design.image.block()[2 * current_device(ctx).size] = 0x5A; // behind the mask plane
        pld_setup(ctx);
        int bits = 0;
        for (uint32_t a = 0; a < current_device(ctx).size; ++a) {
            bits += std::popcount(ctx.design.image.block()[current_device(ctx).size + a]);
            ASSERT_EQ(ctx.design.image.block()[current_device(ctx).size + a], expected_mask[a])
                << "mask byte " << a;
            ASSERT_EQ(ctx.design.image.block()[a], test_pattern(a)) << "data byte " << a;
        }
        EXPECT_EQ(bits, count);
        EXPECT_EQ(ctx.design.image.block()[2 * current_device(ctx).size], 0x5A);
    }
}

// The search goes on from the previous block: lookups out of order must find
// the same places as the rising ones.
TEST_F(PldTest, LookupsInAnyOrderFindTheSamePlaces) {
    for (int type : PLD_TYPE_LIST) {
        SCOPED_TRACE(device_type(type).name);
        use(type);
        const int count = pld_info(ctx).fuse_count;
        std::vector<PldFusePlace> rising(count);
        for (int n = 0; n < count; ++n) rising[n] = pld_fuse_place(ctx, n);
        std::vector<int> order(count);
        std::iota(order.begin(), order.end(), 0);
        std::reverse(order.begin(), order.end());
        // After the reversal, each seventh index trades places with its mirror, which mixes long
        // jumps both ways into the falling run. With a count of 2916 the walk begins 0, 2914,
        // 2913, 3, 2911.
        for (int i = 0; i < count; i += 7) std::swap(order[i], order[count - 1 - i]);
        for (int n : order) {
            PldFusePlace p = pld_fuse_place(ctx, n);
            ASSERT_EQ(p.byte, rising[n].byte) << n;
            ASSERT_EQ(p.mask, rising[n].mask) << n;
        }
    }
}

// One fuse and the place it must have: byte is an offset into the data plane and mask has a single
// bit set. On the 85C220, fuse 324 shares byte 2 with fuse 0 and differs just in the mask, 0x02
// against 0x01.
struct PlaceCase {
    const char* what;
    int type, fuse;
    uint32_t byte;
    uint8_t mask;
};

// Places worked out by hand from the block tables: row x row width + column.
// clang-format off
constexpr PlaceCase place_cases[] = {
    {"85c220 first AND fuse",            TYPE_85C220,       0,    0 * 64 +   2, 0x01},
    {"85c220 macrocell 1 in bit 1",      TYPE_85C220,     324,    0 * 64 +   2, 0x02},
    {"85c220 second part, row 9",        TYPE_85C220,    2592,    9 * 64 +   2, 0x01},
    {"85c220 first option fuse",         TYPE_85C220,    2880,    8 * 64 +   0, 0x01},
    {"85c220 option fuse in bit 128",    TYPE_85C220,    2912,    0 * 64 +   0, 0x80},
    {"85c220 Turbo2",                    TYPE_85C220,    2915,    0 * 64 +   1, 0x01},
    {"85c060 right half",                TYPE_85C060,    3201,    0 * 128 + 65, 0x01},
    {"85c060 option column",             TYPE_85C060,    6404,   14 * 128 + 40, 0x01},
    {"85c060 Turbo2",                    TYPE_85C060,    6481,   15 * 128 + 104, 0x01},
    {"85c090 S[2] is row 16, bit 2",     TYPE_85C090,    1440,   16 * 256 +   0, 0x02},
    {"85c090 option of S[2]",            TYPE_85C090,   17290,   26 * 256 +  72, 0x02},
    {"85c090 Turbo2 at column 72",       TYPE_85C090,   17401,   15 * 256 +  72, 0x01},
    {"85c224 last AND fuse",             TYPE_85C224,    3167,    8 * 64 +  45, 0x80},
    {"85c22v10 term R, column 0",        TYPE_85C22V10,     0,   15 * 128 +   2, 0x40},
    {"85c22v10 bit 9: odd byte column",  TYPE_85C22V10,    44,   31 * 128 +   3, 0x02},
    {"85c22v10 column 1 to byte 0",      TYPE_85C22V10,    45,   31 * 128 +   1, 0x02},
    {"85c22v10 column 2 to byte 86",     TYPE_85C22V10,    46,   31 * 128 +  87, 0x02},
    {"85c22v10 column 3 to byte 84",     TYPE_85C22V10,    47,   31 * 128 +  85, 0x02},
    {"85c22v10 bit 9, rows from 0",      TYPE_85C22V10,    88,    0 * 128 +   3, 0x02},
    {"85c22v10 term P, bit index 3",     TYPE_85C22V10,  5764,   15 * 128 +   2, 0x08},
    {"85c22v10 column 44",               TYPE_85C22V10,  5808,   27 * 128 +  89, 0x02},
    {"85c22v10 last option fuse",        TYPE_85C22V10,  5847,   24 * 128 +  88, 0x01},
    {"5ac312 block of four rows",        TYPE_5AC312,    1088,   32 * 128 +   0, 0x04},
    {"5ac312 option fuse on row 48",     TYPE_5AC312,   13608,   48 * 128 +  11, 0x02},
    {"5ac312 Turbo1",                    TYPE_5AC312,   13712,   16 * 128 +  17, 0x10},
};
// clang-format on

TEST_F(PldTest, FusesLieWhereTheBlockTablesPutThem) {
    for (const PlaceCase& c : place_cases) {
        SCOPED_TRACE(c.what);
        use(c.type);
        PldFusePlace p = pld_fuse_place(ctx, c.fuse);
        EXPECT_EQ(p.byte, c.byte);
        EXPECT_EQ(p.mask, c.mask);
        // Just the lowest bit of the value counts, so 3 sets the fuse and 2 clears it.
        pld_fuse_set(ctx, 3, c.fuse); // odd: set
        // Comparing the whole byte instead of testing one bit also shows that the seven
        // neighbouring bits stay 0.
        EXPECT_EQ(ctx.design.image.block()[c.byte], c.mask);
        EXPECT_NE(pld_fuse_get(ctx, c.fuse), 0);
        pld_fuse_set(ctx, 2, c.fuse); // even: clear
        EXPECT_EQ(ctx.design.image.block()[c.byte], 0);
    }
}

// Fuse numbers run from 0 to the count minus one, so the count itself is the first number out of
// range.
TEST_F(PldTest, AFuseNumberAtTheCountTouchesNoBit) {
    use(TYPE_85C22V10);
    pld_fuse_set(ctx, 1, pld_info(ctx).fuse_count);
    EXPECT_TRUE(set_fuses().empty());
}

// ---- cells, options, Turbo bits ------------------------------------------

struct TermRowCase {
    // Macrocell m and its term t give a row counted across the whole device. The 85C090 has ten
    // rows to a macrocell, 23 * 10 + 9 = 239, and the 5AC312 sixteen, 11 * 16 + 15 = 191. On the
    // 85C22V10 the macrocells run backwards: term 2 of macrocell 0 is row 122, term 10 of
    // macrocell 9 is row 9.
    int type, m, t, row;
};
// clang-format off
constexpr TermRowCase term_row_cases[] = {
    {TYPE_85C22V10, 0,  0,   0}, // R, shared
    {TYPE_85C22V10, 7,  1, 131}, // P, shared
    {TYPE_85C22V10, 0,  2, 122},
    {TYPE_85C22V10, 4, 18,  82},
    {TYPE_85C22V10, 9, 10,   9},
    {TYPE_85C090,  23,  9, 239},
    {TYPE_5AC312,  11, 15, 191},
    {TYPE_5AC312,  12,  7, 199}, // inputs page
};
// clang-format on

TEST_F(PldTest, TermsMapToTheirGlobalRows) {
    for (const TermRowCase& c : term_row_cases) {
        use(c.type);
        EXPECT_EQ(pld_term_row(ctx, c.m, c.t), c.row) << device_type(c.type).name << " " << c.m;
    }
}

TEST_F(PldTest, CellCodesSplitIntoTheEvenAndTheOddFuse) {
    use(TYPE_85C060);
    // The 85C060 has 20 cells in a row and two fuses in a cell, so row 37, cell 5 starts at fuse 2
    // * (37 * 20 + 5) = 1490.
    const int g = 37, i = 5, even = 2 * (g * 20 + i);
    pld_cell_set(ctx, g, i, 1); // "H"
    EXPECT_EQ(set_fuses(), (std::vector<int>{even}));
    // Bit 0 of the code drives the even fuse and bit 1 the odd one. Going from 1 to 2 must also
    // clear the even fuse: the code is replaced, not merged in.
    pld_cell_set(ctx, g, i, 2); // "L"
    EXPECT_EQ(set_fuses(), (std::vector<int>{even + 1}));
    pld_cell_set(ctx, g, i, 3);
    EXPECT_EQ(pld_cell_get(ctx, g, i), 3);
    EXPECT_EQ(pld_cell_get(ctx, g, i + 1), 0);
    pld_cell_set(ctx, g, i, 0);
    EXPECT_TRUE(set_fuses().empty());
}

// Option bit b of macrocell m and the fuses it must set, in rising order. There are two where the
// type stores a bit as a pair.
struct OptionCase {
    const char* what;
    int type, m, b;
    std::vector<int> fuses;
};

// The 85C220 pairs start at 2880 + 2 * (2 * m + b), so macrocell 7 bit 1 begins at 2880 + 30 =
// 2910. The 85C22V10 counts macrocells down from 9, with bits 0 and 1 from fuse 5808 on and bits 2
// and 3 from 5828 on: macrocell 0 bit 3 is 5828 + 18 + 1 = 5847.
TEST_F(PldTest, OptionBitsUseTheirTypesFuses) {
    const OptionCase cases[] = {
        {"85c220 pairs", TYPE_85C220, 0, 0, {2880, 2881}},
        {"85c220 last pair", TYPE_85C220, 7, 1, {2910, 2911}},
        {"85c224 pairs", TYPE_85C224, 1, 1, {3174, 3175}},
        {"85c060", TYPE_85C060, 15, 4, {6479}},
        {"85c090", TYPE_85C090, 2, 3, {17293}},
        {"85c22v10 macrocell 0 bit 0", TYPE_85C22V10, 0, 0, {5826}},
        {"85c22v10 macrocell 9 bit 1", TYPE_85C22V10, 9, 1, {5809}},
        {"85c22v10 macrocell 9 bit 2", TYPE_85C22V10, 9, 2, {5828}},
        {"85c22v10 macrocell 0 bit 3", TYPE_85C22V10, 0, 3, {5847}},
        {"5ac312", TYPE_5AC312, 11, 7, {13695}},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.what);
        use(c.type);
        pld_option_set(ctx, c.m, c.b, 1);
        // Equality with the full list fails on a missing half of a pair as well as on a stray
        // fuse.
        EXPECT_EQ(set_fuses(), c.fuses);
        EXPECT_EQ(pld_option_get(ctx, c.m, c.b), 1);
        pld_option_set(ctx, c.m, c.b, 0);
        EXPECT_TRUE(set_fuses().empty());
    }
}

TEST_F(PldTest, TurboAndInputsPageBitsSitAtTheEndOfTheFuseList) {
    use(TYPE_85C220);
    EXPECT_EQ(pld_turbo_fuse(ctx, 0), 2914);
    EXPECT_EQ(pld_turbo_fuse(ctx, 1), 2915);
    use(TYPE_5AC312);
    EXPECT_EQ(pld_turbo_fuse(ctx, 0), 13712);
    // These bits count downwards as 13711 - 8 * first argument - second argument. The lowest,
    // 13696, comes right after the last macrocell option, 13695.
    EXPECT_EQ(pld_page_bit_fuse(ctx, 0, 0), 13711); // Letch/Reg
    EXPECT_EQ(pld_page_bit_fuse(ctx, 0, 7), 13704);
    EXPECT_EQ(pld_page_bit_fuse(ctx, 1, 0), 13703); // Asyn/Sync
    EXPECT_EQ(pld_page_bit_fuse(ctx, 1, 7), 13696);
}

// ---- parameters, planes, inputs -------------------------------------------

TEST_F(PldTest, ParamsGiveTheCountsAndResetTheEditorView) {
    use(TYPE_85C090);
    // The view fields get values other than their start values, since a field already at 0 would
    // pass without being reset.
    ctx.editors.pld.macrocell = 5;
    ctx.editors.pld.first_input = 18;
    ctx.editors.pld.column = 6;
    ctx.editors.pld.row = 4;
    ctx.editors.pld.resources_row = 3;
    ctx.editors.pld.on_resources = true;
    ctx.editors.pld.inputs_page = true;
    int pins = 0;
    // The return value is the fuse count, one more than the last fuse, Turbo2 at 17401.
    EXPECT_EQ(pld_params(ctx, &pins), 17402);
    EXPECT_EQ(pins, 40);
    EXPECT_EQ(ctx.editors.pld.macrocell, 0);
    EXPECT_EQ(ctx.editors.pld.first_input, 0);
    EXPECT_EQ(ctx.editors.pld.column, 0);
    EXPECT_EQ(ctx.editors.pld.row, 0);
    EXPECT_EQ(ctx.editors.pld.resources_row, 0);
    EXPECT_FALSE(ctx.editors.pld.on_resources);
    EXPECT_FALSE(ctx.editors.pld.inputs_page);
}

TEST_F(PldTest, FillWritesOnlyTheChosenPlane) {
    use(TYPE_85C224);
    // The 85C224 planes are 1024 bytes each, so this covers data, mask and the stretch behind
    // them. The bytes on both sides of a border then show where a fill stops.
    std::memset(ctx.design.image.block(), 0x11, 3 * 1024);
    pld_fill(ctx, PldPlane::mask, 0xA5);
    EXPECT_EQ(ctx.design.image.block()[1023], 0x11);
    EXPECT_EQ(ctx.design.image.block()[1024], 0xA5);
    EXPECT_EQ(ctx.design.image.block()[2047], 0xA5);
    EXPECT_EQ(ctx.design.image.block()[2048], 0x11);
    pld_fill(ctx, PldPlane::data, 0);
    EXPECT_EQ(ctx.design.image.block()[0], 0);
    EXPECT_EQ(ctx.design.image.block()[1023], 0);
    EXPECT_EQ(ctx.design.image.block()[1024], 0xA5);
}

// kind is three characters wide, padded with a blank where needed, and the string compare below
// counts that blank.
struct InputCase {
    int type, input;
    const char* kind;
    int pin;
};
// clang-format off
constexpr InputCase input_cases[] = {
    {TYPE_85C220,    9, "In ", 11},
    {TYPE_85C220,   17, "I/O", 19},
    {TYPE_85C060,   10, "In ", 14},
    {TYPE_85C090,   35, "In ", 39},
    {TYPE_85C224,   19, "I/O", 22},
    {TYPE_85C224,   20, "I/O", 21},
    {TYPE_85C22V10,  1, "I/O", 23},
    {TYPE_85C22V10, 21, "In ", 13},
    {TYPE_5AC312,    7, "In ", 13},
    {TYPE_5AC312,   29, "PF ", 10},
    {TYPE_5AC312,   33, "PF ", 23},
};
// clang-format on

TEST_F(PldTest, InputsCarryTheirKindAndPin) {
    for (const InputCase& c : input_cases) {
        use(c.type);
        EXPECT_STREQ(pld_input_kind(ctx, c.input), c.kind) << device_type(c.type).name << c.input;
        EXPECT_EQ(pld_input_pin(ctx, c.input), c.pin) << device_type(c.type).name << c.input;
    }
}

} // namespace
