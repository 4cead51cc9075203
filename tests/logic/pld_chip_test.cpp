// PLD images on the virtual programmer: the mask plane that pld_setup builds
// goes out with the data, and the checks look only at the bits it marks.
#include <bit>

#include "devices/devices.h"
#include "logic/logic.h"
#include "logic/pld_map.h"
#include "ops/ops_fixture.h"
#include "shell/batch_run.h"

namespace {

constexpr int TYPES[] = {TYPE_85C220, TYPE_85C060,   TYPE_85C090,
                         TYPE_85C224, TYPE_85C22V10, TYPE_5AC312};

class PldChipTest : public ChipOpsTest {
protected:
    void use_pld(int type) {
        use(type);
        pld_setup(ctx);
        for (uint32_t a = 0; a < current_device(ctx).size; ++a)
            ctx.design.image.block()[a] = test_pattern(a);
    }
    uint8_t mask(uint32_t a) const {
        return ctx.design.image.block()[current_device(ctx).size + a];
    }
    // A fuse the pattern sets, and its place.
    PldFusePlace a_set_fuse() const {
        for (int n = 0;; ++n) {
            PldFusePlace p = pld_fuse_place(ctx, n);
            if (ctx.design.image.block()[p.byte] & p.mask) return p;
        }
    }
};

TEST_F(PldChipTest, EachTypeProgramsReadsBackAndComparesThroughItsMask) {
    for (int type : TYPES) {
        SCOPED_TRACE(device_type(type).name);
        test_reset(ctx);
        watch::attach(ctx);
        vprog_attach(vp, ctx.link);
        use_pld(type);
        EXPECT_EQ(chip_blank_check_mask(ctx), ChipResult::found(0));
        EXPECT_EQ(chip_program(ctx, 0, current_device(ctx).size), ChipStatus::ok);
        const VprogChip& chip = vprog_chip(vp, code());
        for (uint32_t a = 0; a < current_device(ctx).size; ++a) {
            ASSERT_EQ(chip.data[a], test_pattern(a) & mask(a)) << a;
            ASSERT_EQ(chip.mask[a], mask(a)) << a;
        }
        EXPECT_EQ(chip_compare(ctx, 0, current_device(ctx).size), ChipResult::found(0));
        EXPECT_EQ(chip_write_test(ctx, 0, current_device(ctx).size),
                  ChipResult::found(0)); // the same image again
        EXPECT_EQ(chip_blank_check_mask(ctx), ChipResult::found(1));

        // Reading fills the data plane only; the bits outside the mask come back clear.
        pld_fill(ctx, PldPlane::data, 0xFF);
        EXPECT_EQ(chip_read(ctx, 0, current_device(ctx).size), ChipStatus::ok);
        int fuses = 0;
        for (uint32_t a = 0; a < current_device(ctx).size; ++a) {
            ASSERT_EQ(ctx.design.image.block()[a], test_pattern(a) & mask(a)) << a;
            fuses += std::popcount(mask(a));
        }
        EXPECT_EQ(fuses, pld_info(ctx).fuse_count);
        expect_clean_end();
    }
}

TEST_F(PldChipTest, AFuseTheImageClearsMakesWritingImpossible) {
    use_pld(TYPE_85C22V10);
    ASSERT_EQ(chip_program(ctx, 0, current_device(ctx).size), ChipStatus::ok);
    PldFusePlace p = a_set_fuse();
    ctx.design.image.block()[p.byte] &= static_cast<uint8_t>(~p.mask);
    EXPECT_EQ(chip_compare(ctx, 0, current_device(ctx).size), ChipResult::found(1));
    EXPECT_EQ(chip_write_test(ctx, 0, current_device(ctx).size), ChipResult::found(1));
    watch::screens.clear();
    EXPECT_EQ(chip_program(ctx, 0, current_device(ctx).size), ChipStatus::stopped);
    EXPECT_TRUE(watch::shown(0, "PROM is not clear"));
}

// A chip bit where the mask plane has no fuse is never held against the chip.
TEST_F(PldChipTest, ChipBitsOutsideTheMaskCountNowhere) {
    use_pld(TYPE_5AC312);
    pld_fill(ctx, PldPlane::data, 0);
    uint32_t at = 0;
    while (mask(at) == 0xFF) ++at;
    const uint8_t stray = static_cast<uint8_t>(1u << std::countr_one(mask(at)));
    chip_bytes(at, {stray});
    EXPECT_EQ(chip_blank_check_mask(ctx), ChipResult::found(0));
    EXPECT_EQ(chip_compare(ctx, 0, current_device(ctx).size), ChipResult::found(0));
    EXPECT_EQ(chip_write_test(ctx, 0, current_device(ctx).size), ChipResult::found(0));
}

// ---- the command line --------------------------------------------------------

// The command line builds the mask of the type it names, so a programming run
// with read-back and a later comparison see the fuses and nothing else.
TEST_F(PldChipTest, CommandLineProgramsVerifiesAndComparesEachType) {
    for (int type : TYPES) {
        const char* name = device_type(type).name;
        SCOPED_TRACE(name);
        ScopedWorkDir work("tavox-pld-batch");
        test_reset(ctx);
        ctx.app.reporter = &batch_reporter();
        vprog_attach(vp, ctx.link);
        const uint32_t size = device_type(type).size;
        std::vector<uint8_t> bytes(size);
        // No STX (0x02) in the file: it must not pass for a JEDEC file.
        for (uint32_t a = 0; a < size; ++a) bytes[a] = test_pattern(a) | 0x01;
        test_write_file("in.bin", bytes);
        const std::string type_option = std::string("s:") + name;
        BatchRun run = run_batch(ctx, {"-wv" + type_option, "in.bin"});
        EXPECT_EQ(run.code, 0) << run.out;
        const VprogChip& chip = vprog_chip_of_type(vp, type);
        for (uint32_t a = 0; a < size; ++a) {
            ASSERT_EQ(chip.data[a], bytes[a] & mask(a)) << a;
            ASSERT_EQ(chip.mask[a], mask(a)) << a;
        }
        // Saving a PLD image takes a JEDEC file, so the chip is judged
        // against the file instead of read into one.
        run = run_batch(ctx, {"-ct" + type_option, "in.bin"});
        EXPECT_EQ(run.code, 0) << run.out;
    }
}

} // namespace
