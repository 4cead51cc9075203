// PLD map and editor tests: a fresh program state with a PLD type selected
// and its mask plane built.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "devices/devices.h"
#include "image/image.h"
#include "logic/logic.h"
#include "logic/pld_map.h"
#include "logic/pld_view.h"
#include "shell/reset.h"
#include "state/state.h"
#include "support/test_support.h"

class PldTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        ASSERT_TRUE(image_allocate(ctx.design.image));
    }
    void TearDown() override {
        RunTest::TearDown();
        program_reset(ctx);
    }

    // Selects the type as the main menu does and clears the data plane.
    void use(int type) {
        ctx.app.current_type = static_cast<uint16_t>(type);
        select_current_type(ctx.design, ctx.app.current_type);
        pld_setup(ctx);
        pld_fill(ctx, PldPlane::data, 0);
    }
    // The fuses that are "1", in rising order.
    std::vector<int> set_fuses() {
        std::vector<int> v;
        for (int n = 0; n < pld_info(ctx).fuse_count; ++n)
            if (pld_fuse_get(ctx, n)) v.push_back(n);
        return v;
    }
};

inline const int PLD_TYPE_LIST[] = {TYPE_85C220, TYPE_85C060,   TYPE_85C090,
                                    TYPE_85C224, TYPE_85C22V10, TYPE_5AC312};
