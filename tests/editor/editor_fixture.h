// Byte-editor tests: a fresh editor and image per test, a temporary current
// directory for the swap file, and helpers to run scripted keys.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "devices/devices.h"
#include "editor/editor.h"
#include "image/image.h"
#include "image/swap_window.h"
#include "shell/reset.h"
#include "state/state.h"
#include "support/test_support.h"
#include "ui/console.h"
#include "ui/popup.h"

namespace edtest {

// Keys of the go-to-address command, in the current base.
inline std::vector<int> go_to(const char* digits) {
    std::vector<int> keys{'G'};
    for (const char* p = digits; *p; ++p) keys.push_back(*p);
    keys.push_back(KEY_ENTER);
    return keys;
}

inline std::vector<int> cat(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Marks a block from begin to end (addresses in the current base) with the cursor.
inline std::vector<int> mark(const char* begin, const char* end) {
    return cat({go_to(begin), {KEY_F3, 'B'}, go_to(end), {KEY_F3, 'E'}});
}

// Runs the editor of the run over the keys; Esc ends it.
inline void run_editor(Context& ctx, const std::vector<int>& keys) {
    for (int k : keys) test_keys({k});
    test_keys({KEY_ESC});
    rom_editor(ctx);
}

// Screen column and row of the text cursor.
inline int cursor_screen_column() { return console.win_left - 1 + console.cur_x - 1; }
inline int cursor_screen_row() { return console.win_top - 1 + console.cur_y - 1; }

// Readable names for table cases: their "what" text.
template <class T> std::string case_name(const ::testing::TestParamInfo<T>& info) {
    std::string s;
    for (const char* p = info.param.what; *p; ++p)
        s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return s + "_" + std::to_string(info.index);
}

class EditorTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        ASSERT_TRUE(image_allocate(ctx.design.image));
        work_.emplace("tavox-editor");
        dir_ = work_->path();
    }
    void TearDown() override {
        RunTest::TearDown();
        program_reset(ctx);
        work_.reset();
    }
    std::optional<ScopedWorkDir> work_;
    std::filesystem::path dir_;
};

} // namespace edtest
