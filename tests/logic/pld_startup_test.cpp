// Start-up with a PLD type that comes from the configuration or from the
// command line alone: the mask plane must sit behind the type's own data plane.
#include <bit>
#include <string>
#include <vector>

#include "devices/devices.h"
#include "logic/pld_fixture.h"
#include "shell/app.h"
#include "shell/batch_run.h"
#include "shell/config.h"
#include "ui/popup.h"

namespace {

int mask_bits_behind_data_plane(Context& ctx) {
    int bits = 0;
    for (uint32_t a = 0; a < current_device(ctx).size; ++a)
        bits += std::popcount(ctx.design.image.block()[current_device(ctx).size + a]);
    return bits;
}

TEST_F(PldTest, StartUpBuildsTheMaskOfATypeFromTheConfigurationOrTheCommandLine) {
    struct Case {
        const char* what;
        const char* config;
        std::vector<std::string> args;
    } cases[] = {
        {"tavox.cfg", "type=100\n", {}},
        {"s: alone", "", {"-s:85c22v10"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedWorkDir dir("tavox-pld-start");
        test_write_file("tavox.cfg",
                        std::vector<uint8_t>(c.config, c.config + std::strlen(c.config)));
        test_reset(ctx);
        ctx.app.reporter = &batch_reporter();
        image_clear(image_use(ctx), true);
        read_config(ctx, nullptr);
        BatchRun run = run_batch(ctx, c.args);
        ASSERT_GE(run.code, RETURNED) << run.out;
        test_keys({KEY_ESC, 'y'});
        app_interactive(ctx, static_cast<InteractiveStart>(run.code - RETURNED));
        ASSERT_EQ(ctx.app.current_type, TYPE_85C22V10);
        ASSERT_EQ(current_device(ctx).size, 4096u);
        EXPECT_EQ(mask_bits_behind_data_plane(ctx), 5848);
        PldFusePlace p = pld_fuse_place(ctx, 0);
        EXPECT_EQ(ctx.design.image.block()[current_device(ctx).size + p.byte] & p.mask, p.mask);
    }
}

} // namespace
