#include "devices/devices.h"
#include "ops/ops.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "ops/ops_fixture.h"
#include "ui/popup.h"

namespace {

// ---- block plans --------------------------------------------------------

struct PlanCase {
    const char* name;
    int type;
    uint8_t image; // program: not blank, so every block is sent; compare: as the chip
    std::function<void(Context&)> run;
    std::vector<std::string> packets;
};

TEST_F(ChipOpsTest, BlockPlansSplitAtBlockBoundaries) {
    // clang-format off
    const PlanCase cases[] = {
        {"read", TYPE_2716, 0x00, [](Context& ctx) { chip_read(ctx, 0x1F0, 0x400); }, {"SEL", "ADR 1f0", "RD 16", "RD 256", "RD 256"}},
        {"read large", TYPE_27010, 0x00, [](Context& ctx) { chip_read(ctx, 0x1F0, 0x400); }, {"SEL", "ADR 1f0", "RD 16", "RD 256", "RD 256"}},
        {"read cut at end", TYPE_2716, 0x00, [](Context& ctx) { chip_read(ctx, 0x10, 0x220); }, {"SEL", "ADR 10", "RD 240", "RD 256", "RD 32"}},
        {"program", TYPE_2716, 0x00, [](Context& ctx) { chip_program(ctx, 0x1F0, 0x400); }, words({"SEL", "ADR 1f0", "WR 16"}, "WR 64", 8)},
        {"compare", TYPE_2716, 0xFF, [](Context& ctx) { chip_compare(ctx, 0x1F0, 0x400); }, {"SEL", "ADR 1f0", "RD 16", "RD 256", "RD 256"}},
        {"write test", TYPE_2716, 0x00, [](Context& ctx) { chip_write_test(ctx, 0x1F0, 0x400); }, {"SEL", "ADR 1f0", "RD 16", "RD 256", "RD 256"}},
    };
    // clang-format on
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        test_reset(ctx);
        watch::attach(ctx);
        vprog_attach(vp, ctx.link);
        use(c.type);
        std::memset(ctx.design.image.block(), c.image, IMAGE_BLOCK_SIZE);
        test_keys({'x', 'x'});
        c.run(ctx);
        EXPECT_EQ(trace(vp), c.packets);
        expect_clean_end();
    }
}

TEST_F(ChipOpsTest, ProgrammingSkipsBlankBlocksAndReaddressesTheNextWrittenOne) {
    use(TYPE_2716);
    ctx.design.image.block()[0x300] = 0x12;
    ctx.design.image.block()[0x3C1] = 0x34;
    chip_program(ctx, 0, 2048);
    EXPECT_EQ(trace(vp),
              (std::vector<std::string>{"SEL", "ADR 0", "ADR 300", "WR 64", "ADR 3c0", "WR 64"}));
    auto chip = chip_contents();
    EXPECT_EQ(chip[0x300], 0x12);
    EXPECT_EQ(chip[0x3C1], 0x34);
    EXPECT_EQ(watch::tones, DONE_TONE);
    expect_clean_end();
}

TEST_F(ChipOpsTest, ProgrammingABlankImageSendsNoBlockAndSoundsDone) {
    use(TYPE_556RT6);
    std::memset(ctx.design.image.block(), 0x00, 2048);
    ctx.design.image.block()[2048] = 0x77; // above the image: not part of it
    chip_program(ctx, 0, 2048);
    EXPECT_EQ(trace(vp), (std::vector<std::string>{"SEL", "ADR 0"}));
    EXPECT_EQ(watch::tones, DONE_TONE);
}

// The tones and their waits (150 ms done, 450 ms error) belong to the
// screen: a command-line run rings nothing, done or failed.
TEST_F(ChipOpsTest, CommandLineRunsRingNoTone) {
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "done");
        test_reset(ctx);
        watch::attach(ctx);
        vprog_attach(vp, ctx.link);
        ctx.app.reporter = &batch_reporter();
        batch_set_stream(std::tmpfile());
        use(TYPE_2716);
        std::memset(ctx.design.image.block(), 0x12, 2048);
        if (refused) vprog_fill(vp, code(), 0x00);
        EXPECT_EQ(chip_program(ctx, 0, 2048), refused ? ChipStatus::stopped : ChipStatus::ok);
        EXPECT_TRUE(watch::tones.empty());
        std::fclose(batch_stream());
        batch_set_stream(stdout);
    }
}

TEST_F(ChipOpsTest, PldProgrammingSendsDataAndMaskPairsAtDoubledAddresses) {
    use(TYPE_85C220);
    for (uint32_t a = 0; a < 1024; ++a) {
        ctx.design.image.block()[a] = test_pattern(a);
        ctx.design.image.block()[a + 1024] = static_cast<uint8_t>(~test_pattern(a));
    }
    chip_program(ctx, 0, 1024);
    EXPECT_EQ(trace(vp), words({"SEL", "ADR 0"}, "WR 64", 32));
    EXPECT_EQ(ctx.link.address_counter, 2048u);
    // Block k carries the pairs of offsets 32k..32k+31: data byte, then mask byte.
    for (uint32_t k = 0; k < 32; ++k) {
        const VprogPacket& p = vp.log[2 + k];
        ASSERT_EQ(p.payload.size(), 65u);
        for (uint32_t i = 0; i < 32; ++i) {
            uint32_t a = 32 * k + i;
            ASSERT_EQ(p.payload[1 + 2 * i], test_pattern(a)) << a;
            ASSERT_EQ(p.payload[2 + 2 * i], static_cast<uint8_t>(~test_pattern(a))) << a;
        }
    }
    const VprogChip& chip = vprog_chip(vp, code());
    for (uint32_t a = 0; a < 1024; ++a)
        ASSERT_EQ(chip.mask[a], static_cast<uint8_t>(~test_pattern(a))) << a;
    EXPECT_EQ(watch::tones, DONE_TONE);
}

TEST_F(ChipOpsTest, PldProgrammingOfAPartRangeStartsAtTheDoubledAddress) {
    use(TYPE_85C220);
    chip_program(ctx, 0x10, 0x40);
    EXPECT_EQ(trace(vp), (std::vector<std::string>{"SEL", "ADR 20", "WR 32", "WR 64"}));
}

// ---- data in both image modes ------------------------------------------

TEST_F(ChipOpsTest, ReadAndProgramMoveTheWholeImageInMemoryAndSwapMode) {
    for (int type : {TYPE_27512, TYPE_27010}) {
        SCOPED_TRACE(type);
        test_reset(ctx);
        watch::attach(ctx);
        vprog_attach(vp, ctx.link);
        use(type);
        auto bytes = test_pattern_bytes(current_device(ctx).size);
        vprog_write(vp, code(), 0, bytes.data(), current_device(ctx).size);
        EXPECT_EQ(chip_read(ctx, 0, current_device(ctx).size), ChipStatus::ok);
        if (current_device(ctx).large())
            EXPECT_EQ(test_file_bytes(SWAP_FILE_NAME), bytes);
        else
            EXPECT_EQ(
                0, std::memcmp(ctx.design.image.block(), bytes.data(), current_device(ctx).size));
        expect_clean_end();

        vprog_fill(vp, code(), 0xFF);
        EXPECT_EQ(chip_program(ctx, 0, current_device(ctx).size), ChipStatus::ok);
        EXPECT_EQ(chip_contents(), bytes);
        EXPECT_EQ(watch::tones, DONE_TONE);
        expect_clean_end();
    }
}

TEST_F(ChipOpsTest, ReadFromTheEditorKeepsTheSwapFileWholeAndOpen) {
    use(TYPE_27010);
    test_write_swap_file(std::vector<uint8_t>(131072, 0x11));
    ctx.design.image.swap_file = std::fopen(SWAP_FILE_NAME, "r+b");
    stream_buffer_acquire(ctx.design.image);
    ctx.design.image.window.held = true;
    chip_bytes(0x2000, {0xA1, 0xA2, 0xA3});
    chip_read(ctx, 0x2000, 0x2100);
    EXPECT_NE(ctx.design.image.swap_file, nullptr);
    std::fflush(ctx.design.image.swap_file);
    auto data = test_file_bytes(SWAP_FILE_NAME);
    ASSERT_EQ(data.size(), 131072u);
    EXPECT_EQ(data[0x1FFF], 0x11);
    EXPECT_EQ(data[0x2000], 0xA1);
    EXPECT_EQ(data[0x2002], 0xA3);
    EXPECT_EQ(data[0x2003], 0xFF);
    EXPECT_EQ(data[0x2100], 0x11);
}

} // namespace

namespace {

// A range the image cannot hold is refused before anything is sent: the
// memory path would otherwise write past the image block.
TEST_F(ChipOpsTest, RangesOutsideTheImageAreRefused) {
    use(TYPE_2716);
    chip_read(ctx, 0, 2049);
    chip_read(ctx, 0x100, 0x100);
    chip_program(ctx, 0x200, 0x100);
    EXPECT_EQ(chip_write_test(ctx, 0, 4096), ChipStatus::stopped);
    EXPECT_TRUE(vp.log.empty());
    EXPECT_TRUE(watch::screen_blank());
}

} // namespace

// A chip of one block shows 100 % at once; the next operation's box must show
// it again, not take it for the figure already on the screen.
TEST_F(ChipOpsTest, EveryOperationShowsItsOwnPercentage) {
    use(TYPE_155RE3);
    for (const char* op : {"read", "compare", "read again"}) {
        SCOPED_TRACE(op);
        ChipResult r;
        const std::string text = batch_run([&] {
            r = op[0] == 'c' ? chip_compare(ctx, 0, current_device(ctx).size)
                             : chip_read(ctx, 0, current_device(ctx).size);
        });
        EXPECT_TRUE(r.clean());
        EXPECT_NE(text.find("\r100 %"), std::string::npos) << text;
    }
}
