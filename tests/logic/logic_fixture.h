// Helpers of the logic-device tests: a fresh program on a chosen type and the
// editors run on scripted keys.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "devices/devices.h"
#include "logic/fuse_map.h"
#include "logic/logic.h"
#include "logic/logic_views.h"
#include "state/state.h"
#include "support/test_support.h"
#include "ui/console.h"
#include "ui/popup.h"

namespace lt {

inline void use_type(Context& ctx, int index) {
    ctx.app.current_type = static_cast<uint16_t>(index);
    select_current_type(ctx.design, ctx.app.current_type);
}

// The key list, then Esc, through an editor.
inline void run_keys(const std::function<void()>& editor, std::vector<int> keys) {
    keys.push_back(KEY_ESC);
    for (int k : keys) test_keys({k});
    editor();
    EXPECT_EQ(test_keys_left(), 0);
}

inline uint8_t ch_at(int column, int row) {
    return static_cast<uint8_t>(screen_text(column, row, 1)[0]);
}

inline std::vector<int> repeat(int key, int n) {
    return std::vector<int>(static_cast<size_t>(n), key);
}
inline std::vector<int> cat(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace lt
