// The editor's window onto the swap file and the range operations on it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "devices/devices.h"
#include "image/image.h"
#include "image/image_window.h"
#include "image/swap_window.h"
#include "shell/reset.h"
#include "state/state.h"
#include "support/test_support.h"

namespace {

constexpr uint32_t SIZE = 131072;

// A swap file of a 27010 image open for the editor, with either buffer size.
class SwapWindow : public RunTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        RunTest::SetUp();
        ASSERT_TRUE(image_allocate(ctx.design.image));
        ctx.app.current_type = TYPE_27010;
        select_current_type(ctx.design, ctx.app.current_type);
        work_.emplace("tavox-window");
        reference_ = test_pattern_bytes(SIZE);
        test_write_swap_file(reference_);
        if (GetParam()) ctx.design.image.heap_alloc = no_heap; // the 1024-byte fallback
        open_file("r+b");
        stream_buffer_acquire(ctx.design.image);
        ASSERT_EQ(ctx.design.image.chunk_size, GetParam() ? 1024u : 4096u);
        ctx.design.image.window.start = 0;
        ctx.design.image.window.end = ctx.design.image.chunk_size;
        ASSERT_EQ(window_load(image_use(ctx)), 0);
    }
    void TearDown() override {
        RunTest::TearDown();
        program_reset(ctx);
        work_.reset();
    }
    void open_file(const char* how) {
        if (ctx.design.image.swap_file) std::fclose(ctx.design.image.swap_file);
        ctx.design.image.swap_file = std::fopen(SWAP_FILE_NAME, how);
        ASSERT_NE(ctx.design.image.swap_file, nullptr);
    }
    std::vector<uint8_t> file() {
        std::fflush(ctx.design.image.swap_file);
        return test_file_bytes(SWAP_FILE_NAME);
    }
    // The block must show the file's bytes of the window.
    void expect_window_matches_file() {
        auto bytes = file();
        ASSERT_LE(ctx.design.image.window.end, bytes.size());
        EXPECT_EQ(ctx.design.image.window.end - ctx.design.image.window.start,
                  ctx.design.image.chunk_size);
        EXPECT_TRUE(std::equal(ctx.design.image.block(),
                               ctx.design.image.block() + ctx.design.image.chunk_size,
                               bytes.begin() + ctx.design.image.window.start));
    }
    uint32_t n() const { return ctx.design.image.chunk_size; }
    std::optional<ScopedWorkDir> work_;
    std::vector<uint8_t> reference_;
};

TEST_P(SwapWindow, MovesPutTheLineAtTheStartOrTheMiddle) {
    struct Step {
        int32_t line;
        // Expected window start as a function of the chunk size.
        uint32_t (*start)(uint32_t n);
    };
    // clang-format off
    const Step steps[] = {
        {0x10, [](uint32_t) { return 0u; }},                          // inside: no move
        {0x3000, [](uint32_t) { return 0x3000u; }},                   // forward: at the start
        {0x1FFF0, [](uint32_t n) { return SIZE - n; }},               // forward: the last chunk
        {0x8000, [](uint32_t n) { return 0x8000 - n / 2; }},          // backward: in the middle
        {0x8000 - 256, [](uint32_t n) { return 0x8000 - n / 2; }},     // inside: no move
        {0x7000, [](uint32_t n) { return 0x7000 - n / 2; }},          // backward again
        {0x100, [](uint32_t n) { return 0x100u < n / 2 ? 0u : 0x100 - n / 2; }}, // backward near 0
    };
    // clang-format on
    for (const Step& s : steps) {
        if (!ctx.design.image.window.holds(s.line)) {
            ASSERT_EQ(window_move(image_use(ctx), s.line), 0);
        }
        EXPECT_EQ(ctx.design.image.window.start, s.start(n())) << std::hex << s.line;
        EXPECT_TRUE(ctx.design.image.window.holds(s.line) &&
                    ctx.design.image.window.holds(s.line + 15))
            << std::hex << s.line;
        EXPECT_EQ(ctx.design.image.window.start % 16, 0u);
        expect_window_matches_file();
    }
}

TEST_P(SwapWindow, DirtyWindowIsWrittenBackOnAMove) {
    ctx.design.image.block()[5] = 0xA5;
    ctx.design.image.window.dirty = true;
    ASSERT_EQ(window_move(image_use(ctx), 0x10000), 0);
    EXPECT_FALSE(ctx.design.image.window.dirty);
    EXPECT_EQ(file()[5], 0xA5);
    EXPECT_EQ(file()[6], reference_[6]);
    // A clean window is not written: a change made behind the editor's back stays.
    ctx.design.image.block()[0] = static_cast<uint8_t>(~ctx.design.image.block()[0]);
    ASSERT_EQ(window_move(image_use(ctx), 0x20), 0);
    EXPECT_EQ(file()[0x10000], reference_[0x10000]);
}

TEST_P(SwapWindow, UnreadableChunkKeepsTheOldWindow) {
    std::filesystem::resize_file(SWAP_FILE_NAME, 0x6000); // short, as after a cancelled read
    std::vector<uint8_t> before(ctx.design.image.block(), ctx.design.image.block() + n());
    EXPECT_EQ(window_move(image_use(ctx), 0x10000), -1);
    EXPECT_EQ(ctx.design.image.window.start, 0u);
    EXPECT_EQ(ctx.design.image.window.end, n());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), ctx.design.image.block()));
    EXPECT_TRUE(shown_at_a_key("Read TMP file error"));
}

TEST_P(SwapWindow, FailedWriteBackDropsTheChangesAfterItsMessage) {
    open_file("rb"); // writes fail
    ctx.design.image.block()[3] = static_cast<uint8_t>(~ctx.design.image.block()[3]);
    ctx.design.image.window.dirty = true;
    window_flush(image_use(ctx));
    EXPECT_FALSE(ctx.design.image.window.dirty);
    EXPECT_TRUE(shown_at_a_key("Write TMP file error"));
    EXPECT_EQ(file()[3], reference_[3]);
}

TEST_P(SwapWindow, RangeOperationsMatchTheReference) {
    struct Op {
        const char* what;
        int (*run)(Context& ctx);
        void (*apply)(std::vector<uint8_t>&);
    };
    // clang-format off
    const Op ops[] = {
        {"fill", [](Context& ctx) { return swap_fill(image_use(ctx), 5, 70001, 0x3C); },
         [](std::vector<uint8_t>& v) { std::fill(v.begin() + 5, v.begin() + 70001, 0x3C); }},
        {"invert", [](Context& ctx) { return swap_invert(image_use(ctx), 3, 9000, 0x0F); },
         [](std::vector<uint8_t>& v) {
             for (int a = 3; a < 9000; ++a) v[a] = static_cast<uint8_t>(~v[a] & 0x0F);
         }},
        {"copy up", [](Context& ctx) { return swap_copy(image_use(ctx), 100, 2100, 2100 + 20000); },
         [](std::vector<uint8_t>& v) { std::memmove(&v[2100], &v[100], 20001); }},
        {"copy down", [](Context& ctx) { return swap_copy(image_use(ctx), 30000, 29990, 29990 + 9999); },
         [](std::vector<uint8_t>& v) { std::memmove(&v[29990], &v[30000], 10000); }},
        {"copy one byte", [](Context& ctx) { return swap_copy(image_use(ctx), 0, SIZE - 1, SIZE - 1); },
         [](std::vector<uint8_t>& v) { v[SIZE - 1] = v[0]; }},
        {"reverse", [](Context& ctx) { return swap_reverse(image_use(ctx)); },
         [](std::vector<uint8_t>& v) { std::reverse(v.begin(), v.end()); }},
    };
    // clang-format on
    auto expected = reference_;
    for (const Op& op : ops) {
        ASSERT_EQ(op.run(ctx), 0) << op.what;
        op.apply(expected);
        EXPECT_TRUE(file() == expected) << op.what;
        expect_window_matches_file(); // reloaded at the same place
    }
    uint16_t sum = 1;
    ASSERT_EQ(swap_sum(image_use(ctx), 7, 100000, sum), 0);
    uint16_t want = 0;
    for (int a = 7; a <= 100000; ++a) want = static_cast<uint16_t>(want + expected[a]);
    EXPECT_EQ(sum, want);
    ASSERT_EQ(swap_sum(image_use(ctx), SIZE - 1, SIZE - 1, sum), 0);
    EXPECT_EQ(sum, expected[SIZE - 1]);
}

TEST_P(SwapWindow, RangeOperationStopsAtTheFirstFailingPiece) {
    std::filesystem::resize_file(SWAP_FILE_NAME, 0x3000);
    EXPECT_EQ(swap_invert(image_use(ctx), 0, SIZE, 0xFF), -1);
    auto bytes = file();
    ASSERT_EQ(bytes.size(), 0x3000u); // nothing written past the failing piece
    for (uint32_t a = 0; a < (0x3000 / n()) * n(); ++a)
        ASSERT_EQ(bytes[a], static_cast<uint8_t>(~reference_[a])) << a;
    EXPECT_TRUE(shown_at_a_key("Read TMP file error"));
    uint16_t sum = 0;
    EXPECT_EQ(swap_sum(image_use(ctx), 0, SIZE - 1, sum), -1);
}

INSTANTIATE_TEST_SUITE_P(Chunks, SwapWindow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("fallback_1024")
                                               : std::string("heap_4096");
                         });

int hook_calls = 0;
void count_hook(void*) { ++hook_calls; }

class SwapWindowAttach : public RunTest {};

TEST_F(SwapWindowAttach, ErrorBoxThenTheEditorsHook) {
    ctx.design.image.window.after_message = count_hook;
    hook_calls = 0;
    show_editor_swap_error(image_use(ctx), SwapError::write);
    const auto& screens = test_screens_at_keys();
    ASSERT_EQ(screens.size(), 1u);
    // Width 22 at three rows down: the box spans columns 25 to 52, rows 12 to 16.
    EXPECT_EQ(screens[0][14].substr(29, 20), "Write TMP file error");
    EXPECT_EQ(hook_calls, 1);                        // after the box, which read its key first
    EXPECT_EQ(screen_row(14), std::string(80, ' ')); // closed
}

TEST_F(SwapWindowAttach, FailedAttachRunsTheHookOnceAndForgetsIt) {
    ScopedWorkDir work("tavox-window");
    ctx.app.current_type = TYPE_27010;
    select_current_type(ctx.design, ctx.app.current_type);
    ASSERT_EQ(mkdir(SWAP_FILE_NAME, 0700), 0); // a directory cannot be opened as the file
    hook_calls = 0;
    EXPECT_EQ(swap_attach_editor(image_use(ctx), 0, count_hook), -1);
    EXPECT_TRUE(shown_at_a_key("Can't open TMP file"));
    EXPECT_EQ(hook_calls, 1);
    show_editor_swap_error(image_use(ctx),
                           SwapError::read); // the editor has gone: nothing to call back
    EXPECT_EQ(hook_calls, 1);
}

// A window left at a later chunk of a large image must not shift the bytes
// of the memory type edited next.
class ImageWindowClose : public RunTest {};

TEST_F(ImageWindowClose, TheNextImageInMemoryIsSeenWhole) {
    ScopedWorkDir work("tavox-window");
    ctx.app.current_type = TYPE_27010;
    select_current_type(ctx.design, ctx.app.current_type);
    test_write_swap_file(test_pattern_bytes(SIZE));
    ASSERT_EQ(window_open(image_use(ctx), 0x10000, nullptr), 0);
    ASSERT_NE(window_byte(image_use(ctx), 0x10005), nullptr);
    EXPECT_NE(ctx.design.image.window.start, 0u);
    window_close(image_use(ctx));
    EXPECT_EQ(ctx.design.image.swap_file, nullptr);

    ctx.app.current_type = TYPE_27512;
    select_current_type(ctx.design, ctx.app.current_type);
    EXPECT_EQ(window_byte(image_use(ctx), 5), ctx.design.image.block() + 5);
    EXPECT_EQ(window_byte(image_use(ctx), 0xFFFF), ctx.design.image.block() + 0xFFFF);
    EXPECT_EQ(window_byte(image_use(ctx), 0x10000), nullptr); // past the image
}

// A replaced image gives back its swap file and stream buffer; the one moved
// into its place keeps its own.
TEST(ImageStore, MoveGivesBackTheOldFilesAndKeepsTheNew) {
    ScopedWorkDir work("tavox-window");
    Image old;
    old.swap_file = std::fopen("a.tmp", "wb");
    ASSERT_NE(old.swap_file, nullptr);
    old.heap_alloc = no_heap;
    Image fresh;
    fresh.stream_buffer = fresh.fixed_area();
    fresh.block()[3] = 0x42;
    old = std::move(fresh);
    EXPECT_EQ(old.swap_file, nullptr);
    EXPECT_EQ(old.stream_buffer, old.fixed_area()); // its own area, not the moved-from one
    EXPECT_EQ(old.block()[3], 0x42);
    EXPECT_EQ(old.block()[4], 0xFF);
    EXPECT_EQ(old.heap_alloc, &std::malloc);
}

} // namespace
