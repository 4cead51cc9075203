#include <gtest/gtest.h>

#include "devices/devices.h"
#include "ops/ops_fixture.h"
#include "ui/popup.h"

namespace {

class CompareTest : public ChipOpsTest {
protected:
    // Image blank, chip with `count` bytes of 0x00 from address 0x40 on.
    void differences(int count) {
        use(TYPE_2716);
        std::memset(ctx.design.image.block(), 0xFF, 2048);
        std::vector<uint8_t> zeros(static_cast<size_t>(count), 0x00);
        if (count) chip_bytes(0x40, zeros);
    }
};

struct PageCase {
    int differences;
    std::vector<int> tones;
    // What each key wait shows: texts that must be there and one that must not.
    std::vector<std::vector<std::string>> pages;
    std::vector<std::string> absent;
};

TEST_F(CompareTest, DifferencePagesOfSixteenEndWithTheTotal) {
    // clang-format off
    const PageCase cases[] = {
        {0, DONE_TONE, {{"No difference found"}}, {}},
        {1, ERROR_TONE, {{"Addr:00040 Buffer:FF PROM:00", " Total of 1 differences found"}}, {"more"}},
        {16, ERROR_TONE,
         {{"16 difference's:", "Addr:00040 Buffer:FF PROM:00", "Addr:0004F Buffer:FF PROM:00",
           "Press key for more; ESC - cansel"},
          {" Total of 16 differences found"}},
         {"Addr:00050"}},
        {17, ERROR_TONE,
         {{"16 difference's:", "Addr:0004F", "Press key for more; ESC - cansel"},
          {"Addr:00050 Buffer:FF PROM:00", " Total of 17 differences found"}},
         {}},
    };
    // clang-format on
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.differences);
        test_reset(ctx);
        watch::attach(ctx);
        vprog_attach(vp, ctx.link);
        differences(c.differences);
        test_keys({'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'});
        chip_compare(ctx, 0, 2048);
        ASSERT_EQ(watch::screens.size(), c.pages.size());
        for (size_t k = 0; k < c.pages.size(); ++k)
            for (const std::string& text : c.pages[k])
                EXPECT_TRUE(watch::shown(k, text)) << k << ": " << text;
        for (const std::string& text : c.absent) EXPECT_FALSE(watch::ever_shown(text)) << text;
        // The second page of 17 holds one entry only.
        if (c.differences == 17) {
            EXPECT_FALSE(watch::shown(1, "Addr:0004F"));
        }
        EXPECT_EQ(watch::tones, c.tones);
        expect_clean_end();
    }
}

TEST_F(CompareTest, FirstPageShowsEntriesBelowTheCountLine) {
    differences(16);
    test_keys({'x', 'x'});
    chip_compare(ctx, 0, 2048);
    ASSERT_GE(watch::screens.size(), 1u);
    const auto& s = watch::screens[0];
    // Page of 16 + more: height 18, one row below the centre, box columns from 20.
    EXPECT_EQ(s[4].find("16 difference's:"), 30u);
    EXPECT_EQ(s[5].find("Addr:00040"), 25u);
    EXPECT_EQ(s[20].find("Addr:0004F"), 25u);
    EXPECT_EQ(s[21].find("Press key for more; ESC - cansel"), 23u);
}

TEST_F(CompareTest, OctalListing) {
    use(TYPE_2716);
    ctx.app.hex_display = false;
    std::memset(ctx.design.image.block(), 0xFF, 2048);
    chip_bytes(0x100, {0xFE});
    test_keys({'x'});
    chip_compare(ctx, 0, 2048);
    ASSERT_EQ(watch::screens.size(), 1u);
    EXPECT_TRUE(watch::shown(0, "Adrr:0000400 Buffer:377 PROM:376"));
    EXPECT_TRUE(watch::shown(0, " Total of 1 differences found"));
}

TEST_F(CompareTest, EscOnADifferencePageEndsWithoutTheTotal) {
    for (int type : {TYPE_2716, TYPE_27010}) {
        SCOPED_TRACE(type);
        test_reset(ctx);
        watch::attach(ctx);
        vprog_attach(vp, ctx.link);
        use(type);
        if (current_device(ctx).large())
            test_write_swap_file(std::vector<uint8_t>(current_device(ctx).size, 0xFF));
        else
            std::memset(ctx.design.image.block(), 0xFF, current_device(ctx).size);
        chip_bytes(0x40, std::vector<uint8_t>(40, 0x00));
        test_keys({'x', KEY_ESC}); // the first for the percentage's poll
        chip_compare(ctx, 0, current_device(ctx).size);
        EXPECT_EQ(watch::screens.size(), 1u);
        EXPECT_FALSE(watch::ever_shown("Total of"));
        EXPECT_EQ(trace(vp).size(), 3u); // no block read after the page
        expect_clean_end();
    }
}

TEST_F(CompareTest, PldComparesOnlyMaskedBitsAndListsMaskedValues) {
    use(TYPE_85C220);
    std::memset(ctx.design.image.block(), 0x00, 2048);
    ctx.design.image.block()[1024 + 0x10] = 0x0F; // mask of offset 0x10
    ctx.design.image.block()[0x10] = 0x05;
    chip_bytes(0x10, {0xF4}); // high nibble outside the mask; bit 0 differs
    chip_bytes(0x20, {0xFF}); // mask 0: never a difference
    test_keys({'x'});
    chip_compare(ctx, 0, 1024);
    ASSERT_EQ(watch::screens.size(), 1u);
    EXPECT_TRUE(watch::shown(0, "Addr:00010 Buffer:05 PROM:04"));
    EXPECT_TRUE(watch::shown(0, " Total of 1 differences found"));
}

TEST_F(CompareTest, LargeImageIsComparedFromTheSwapFile) {
    use(TYPE_27010);
    auto bytes = test_pattern_bytes(current_device(ctx).size);
    vprog_write(vp, code(), 0, bytes.data(), current_device(ctx).size);
    bytes[0x1FFFF] ^= 0x01;
    test_write_swap_file(bytes);
    test_keys({'x'});
    chip_compare(ctx, 0, current_device(ctx).size);
    ASSERT_EQ(watch::screens.size(), 1u);
    EXPECT_TRUE(watch::shown(0, "Addr:1FFFF"));
    EXPECT_TRUE(watch::shown(0, " Total of 1 differences found"));
    expect_clean_end();
}

TEST_F(CompareTest, BatchModeListsDifferencesAsLines) {
    differences(17);
    std::string out = batch_run([&] { chip_compare(ctx, 0, 2048); });
    std::string expected = "\nTAVOX :     Comparing with PROM 2716 12.5v\r12 %";
    for (int i = 0; i < 16; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "\n  Addr:%05X Buffer:FF PROM:00", 0x40 + i);
        expected += line;
    }
    expected += "\n\r25 %"; // the percentage starts a new line after a page
    EXPECT_EQ(out.substr(0, expected.size()), expected);
    EXPECT_NE(out.find("\n  Addr:00050 Buffer:FF PROM:00\n    Total of 17 differences found"),
              std::string::npos);
    EXPECT_EQ(out.find("more"), std::string::npos);
    EXPECT_TRUE(watch::screens.empty());
}

TEST_F(CompareTest, BatchModeWithoutDifferencesDoesNotWait) {
    differences(0);
    std::string out = batch_run([&] { chip_compare(ctx, 0, 2048); });
    EXPECT_NE(out.find("\nTAVOX : No difference found"), std::string::npos);
    EXPECT_TRUE(watch::screens.empty());
}

} // namespace
