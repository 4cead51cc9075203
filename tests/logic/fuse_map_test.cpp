// Word access of both layouts, the blank patterns, the PAL name tables and
// when a held map is forgotten.
#include "devices/devices.h"
#include "logic_fixture.h"

using namespace lt;

namespace {

// Each case works on a run of its own.
using PalWords = RunTest;
using FplaWords = RunTest;
using FuseMapBlank = RunTest;
using PalNames = RunTest;
using FuseMapReady = RunTest;

TEST_F(PalWords, EachPlaneOwnsOneBitOfEveryCell) {
    use_type(ctx, TYPE_1556HL8);
    pal_clear_table(ctx.design.fuse_map);
    pal_word_set(ctx.design.fuse_map, 5, 0x8001);       // upper plane: bit 1 of columns 0 and 15
    pal_word_set(ctx.design.fuse_map, 5 + 256, 0x0003); // lower plane: bit 0 of columns 0 and 1
    EXPECT_EQ(pal_cell(ctx.design.fuse_map, 5, 0), 3);
    EXPECT_EQ(pal_cell(ctx.design.fuse_map, 5, 1), 1);
    EXPECT_EQ(pal_cell(ctx.design.fuse_map, 5, 15), 2);
    EXPECT_EQ(pal_cell(ctx.design.fuse_map, 5, 2), 0);
    EXPECT_EQ(pal_cell(ctx.design.fuse_map, 4, 0), 0); // neighbours untouched
    EXPECT_EQ(pal_cell(ctx.design.fuse_map, 6, 0), 0);
    EXPECT_EQ(pal_word_get(ctx.design.fuse_map, 5), 0x8001);
    EXPECT_EQ(pal_word_get(ctx.design.fuse_map, 5 + 256), 0x0003);
    pal_word_set(ctx.design.fuse_map, 5, 0); // the other plane's bits stay
    EXPECT_EQ(pal_cell(ctx.design.fuse_map, 5, 0), 1);
    EXPECT_EQ(pal_cell(ctx.design.fuse_map, 5, 15), 0);
    EXPECT_EQ(pal_word_get(ctx.design.fuse_map, 5 + 256), 0x0003);
}

TEST_F(FplaWords, InputsAndOutputsStandReversedInTheRow) {
    use_type(ctx, TYPE_556RT1);
    fpla_blank(ctx.design.fuse_map);
    fpla_word_set(ctx.design.fuse_map, 7, 0x0001); // upper AND word, input 0: the last position
    fpla_word_set(ctx.design.fuse_map, 256 + 7,
                  0x8000); // lower AND word, input 15: the first position
    fpla_word_set(ctx.design.fuse_map, 512 + 7, 0x80); // only output 7 linked
    fpla_word_set(ctx.design.fuse_map, 1024, 0x01);    // only output 0 active high
    EXPECT_EQ(fpla_and_cell(ctx.design.fuse_map, 7, 15), 2);
    EXPECT_EQ(fpla_and_cell(ctx.design.fuse_map, 7, 0), 1);
    EXPECT_EQ(ctx.design.fuse_map[7 * 16 + 15], 2);
    EXPECT_EQ(fpla_or_cell(ctx.design.fuse_map, 7, 0), 1); // position 0 is output 7
    EXPECT_EQ(ctx.design.fuse_map[784 + 7 * 8 + 7], 0);
    EXPECT_EQ(ctx.design.fuse_map[768 + 7], 1); // output 0's polarity
    EXPECT_EQ(ctx.design.fuse_map[768 + 0], 0);
    EXPECT_EQ(fpla_word_get(ctx.design.fuse_map, 7), 0x0001);
    EXPECT_EQ(fpla_word_get(ctx.design.fuse_map, 256 + 7), 0x8000);
    EXPECT_EQ(fpla_word_get(ctx.design.fuse_map, 512 + 7), 0x80);
    EXPECT_EQ(fpla_word_get(ctx.design.fuse_map, 1024), 0x01);
    EXPECT_EQ(fpla_word_get(ctx.design.fuse_map, 512 + 6), 0xFF);
    // A cell left with another layout's code still reads as an intact link.
    ctx.design.fuse_map[784 + 7 * 8 + 7] = 3;
    EXPECT_EQ(fpla_word_get(ctx.design.fuse_map, 512 + 7), 0x81);
}

TEST_F(FuseMapBlank, EachClassGetsItsOwnUnprogrammedChip) {
    use_type(ctx, TYPE_556RT2);
    for (uint8_t& c : ctx.design.fuse_map) c = 3;
    clear_fuse_map(ctx);
    for (int t = 0; t < FPLA_TERMS; ++t) {
        EXPECT_EQ(fpla_word_get(ctx.design.fuse_map, t), 0);
        EXPECT_EQ(fpla_word_get(ctx.design.fuse_map, 256 + t), 0);
        EXPECT_EQ(fpla_word_get(ctx.design.fuse_map, 512 + t), 0xFF);
    }
    EXPECT_EQ(fpla_word_get(ctx.design.fuse_map, 1024), 0xFF);
    EXPECT_EQ(ctx.design.fuse_map[776], 0); // the unused bytes too

    use_type(ctx, TYPE_1556HP6);
    for (uint8_t& c : ctx.design.fuse_map) c = 3;
    clear_fuse_map(ctx);
    for (int i = 0; i < PAL_CELLS; ++i) ASSERT_EQ(ctx.design.fuse_map[i], 0) << i;
}

TEST_F(PalNames, LabelColumnPerType) {
    struct Case {
        int type;
        std::vector<int> oe_terms;
        const char* names; // of the outputs, terms 3, 11, ...
    };
    const Case cases[] = {
        {TYPE_1556HL8, {0, 8, 16, 24, 32, 40, 48, 56}, "B0B1B2B3B4B5B6B7"},
        {TYPE_1556HP4, {0, 8, 48, 56}, "B0B1T2T3T4T5B6B7"},
        {TYPE_1556HP6, {0, 56}, "B0T1T2T3T4T5T6B7"},
        {TYPE_1556HP8, {}, "T0T1T2T3T4T5T6T7"},
    };
    for (const Case& c : cases) {
        test_reset(ctx);
        use_type(ctx, c.type);
        for (int t = 0; t < PAL_TERMS; ++t) {
            const std::string label = pal_term_label(ctx, t);
            const int g = t / 8;
            std::string want = "  ";
            if (t % 8 == 0 &&
                std::find(c.oe_terms.begin(), c.oe_terms.end(), t) != c.oe_terms.end())
                want = "OE";
            if (t % 8 == 3) want = std::string(c.names + 2 * g, 2);
            if (t % 8 == 4) want = std::string("1918171615141312" + 2 * g, 2);
            EXPECT_EQ(label, want) << current_device(ctx).name << " term " << t;
        }
    }
}

TEST_F(FuseMapReady, ForgottenOnlyWhenTheClassChanges) {
    struct Case {
        const char* what;
        std::vector<int> types; // the first is selected before the map is set up
        bool ready;
    };
    const Case cases[] = {
        {"PAL to PAL", {TYPE_1556HL8, TYPE_1556HP8}, true},
        {"FPLA to FPLA", {TYPE_556RT1, TYPE_556RT2}, true},
        {"PAL to FPLA", {TYPE_1556HL8, TYPE_556RT1}, false},
        {"FPLA to PAL", {TYPE_556RT2, TYPE_1556HP4}, false},
        {"PAL, memory, FPLA", {TYPE_1556HL8, TYPE_2716, TYPE_556RT1}, false},
        {"PAL, memory, PAL", {TYPE_1556HL8, TYPE_2716, TYPE_1556HP6}, true},
    };
    for (const Case& c : cases) {
        test_reset(ctx);
        use_type(ctx, c.types[0]);
        ctx.design.map_ready = true;
        for (size_t i = 1; i < c.types.size(); ++i) use_type(ctx, c.types[i]);
        EXPECT_EQ(ctx.design.map_ready, c.ready) << c.what;
    }
}

} // namespace
