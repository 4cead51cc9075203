#include <gtest/gtest.h>

#include "devices/devices.h"
#include "ops/ops_fixture.h"

namespace {

struct WriteRuleCase {
    const char* name;
    int type;
    uint8_t chip, image, mask; // mask: PLD only
    int expected;
};

// clang-format off
const WriteRuleCase write_rule_cases[] = {
    {"eprom bit back to 1",        TYPE_2716,   0xF0, 0xF8, 0,    1},
    {"eprom bits further to 0",    TYPE_2716,   0xF0, 0xE0, 0,    0},
    {"eprom blank chip",           TYPE_2716,   0xFF, 0x00, 0,    0},
    {"eprom chip equals image",    TYPE_2716,   0x5A, 0x5A, 0,    0},
    {"fuse prom bit back to 0",    TYPE_556RT6, 0x01, 0x00, 0,    1},
    {"fuse prom blank chip",       TYPE_556RT6, 0x00, 0xAB, 0,    0},
    {"fuse prom chip equals image",TYPE_556RT6, 0x81, 0x81, 0,    0},
    {"pld set bit cleared",        TYPE_85C220, 0x01, 0x00, 0x0F, 1},
    {"pld bit outside the mask",   TYPE_85C220, 0x10, 0x00, 0x0F, 0},
    {"pld set bit kept",           TYPE_85C220, 0x01, 0x01, 0x0F, 0},
};
// clang-format on

TEST_F(ChipOpsTest, WriteTestRules) {
    constexpr uint32_t at = 0x123;
    for (const WriteRuleCase& c : write_rule_cases) {
        SCOPED_TRACE(c.name);
        test_reset(ctx);
        watch::attach(ctx);
        vprog_attach(vp, ctx.link);
        use(c.type);
        std::memset(ctx.design.image.block(), current_device(ctx).blank,
                    2 * current_device(ctx).size);
        ctx.design.image.block()[at] = c.image;
        if (is_pld(ctx.app.current_type))
            ctx.design.image.block()[at + current_device(ctx).size] = c.mask;
        chip_bytes(at, {c.chip});
        test_keys({'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'});
        EXPECT_EQ(chip_write_test(ctx, 0, current_device(ctx).size), ChipResult::found(c.expected));
        ASSERT_FALSE(watch::screens.empty());
        EXPECT_TRUE(watch::shown(watch::screens.size() - 1, c.expected
                                                                ? "Writing PROM is not possible"
                                                                : "Writing PROM is possible"));
        // The failing byte ends the reading: nothing after its block.
        if (c.expected) {
            EXPECT_EQ(trace(vp), (std::vector<std::string>{"SEL", "ADR 0", "RD 256", "RD 256"}));
        }
        expect_clean_end();
    }
}

TEST_F(ChipOpsTest, WriteTestOfALargeImageReadsTheSwapFile) {
    use(TYPE_27010);
    auto bytes = test_pattern_bytes(current_device(ctx).size);
    vprog_write(vp, code(), 0, bytes.data(), current_device(ctx).size);
    test_write_swap_file(bytes);
    test_keys({'x'});
    EXPECT_EQ(chip_write_test(ctx, 0, current_device(ctx).size), ChipResult::found(0));
    // A bit 0 on the chip, late in the image, that the image wants back at 1.
    uint32_t a = 0x1F000;
    while (bytes[a] & 0x01) ++a;
    bytes[a] |= 0x01;
    test_write_swap_file(bytes);
    test_keys({'x'});
    EXPECT_EQ(chip_write_test(ctx, 0, current_device(ctx).size), ChipResult::found(1));
    expect_clean_end();
}

TEST_F(ChipOpsTest, BlankCheckOfAMemoryDeviceAsksTheProgrammer) {
    use(TYPE_2716);
    test_keys({'x'});
    EXPECT_EQ(chip_blank_check(ctx), ChipResult::found(0));
    EXPECT_EQ(trace(vp), (std::vector<std::string>{"SEL", "ADR 0", "BLANK"}));
    EXPECT_TRUE(watch::shown(0, "ROM is clear"));
    chip_bytes(0x7FF, {0xFE});
    test_keys({'x'});
    EXPECT_EQ(chip_blank_check(ctx), ChipResult::found(1));
    EXPECT_TRUE(watch::shown(1, "ROM is not clear"));
    expect_clean_end();
}

TEST_F(ChipOpsTest, PldBlankCheckCountsOnlyBitsUnderTheMask) {
    use(TYPE_85C220);
    std::memset(ctx.design.image.block(), 0x00, 2048);
    ctx.design.image.block()[1024 + 0x3FF] = 0xF0;
    chip_bytes(0x3FF, {0x0F}); // set bits where the mask is clear
    test_keys({'x', 'x', 'x', 'x', 'x'});
    EXPECT_EQ(chip_blank_check_mask(ctx), ChipResult::found(0));
    EXPECT_EQ(trace(vp),
              (std::vector<std::string>{"SEL", "ADR 0", "RD 256", "RD 256", "RD 256", "RD 256"}));
    EXPECT_TRUE(watch::ever_shown("ROM is clear"));
    chip_bytes(0x3FF, {0x10});
    test_keys({'x', 'x', 'x', 'x', 'x'});
    EXPECT_EQ(chip_blank_check_mask(ctx), ChipResult::found(1));
    EXPECT_TRUE(watch::ever_shown("ROM is not clear"));
    expect_clean_end();
}

} // namespace
