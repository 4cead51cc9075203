// Swap mode: the editor works through the window onto the swap file, and
// every command gives the same bytes and the same screens as in memory mode.
#include <algorithm>
#include <sys/stat.h>

#include "editor_fixture.h"

using namespace edtest;

namespace {

// Memory mode gives the reference run. Both swap modes set force_swap; the small-chunks mode also
// replaces heap_alloc, and the failure messages name its window 1024 bytes instead of 4096.
enum class Mode { memory, swap, swap_small_chunks };

// One run's outcome, copied out of the context so that it survives the reset that starts the next
// run. The screens come from the key waits, so a difference that a later key paints over still
// counts.
struct RunResult {
    std::vector<uint8_t> bytes;
    std::vector<std::vector<std::string>> screens;
    int32_t block_begin, block_end;
    uint8_t block_flags;
    int32_t cursor;
};

// The same 64 KB image, once in memory and once in the swap file (the type
// then counts as large), so that both paths can be compared byte for byte.
RunResult run_in_mode(Context& ctx, Mode mode, const std::vector<int>& keys) {
    // The parameterized test calls this three times with one context, so force_swap and heap_alloc
    // must not carry over from the run before.
    test_reset(ctx);
    select_type(ctx, TYPE_27512);
    const auto start = test_pattern_bytes(IMAGE_BLOCK_SIZE);
    if (mode == Mode::memory) {
        std::copy(start.begin(), start.end(), ctx.design.image.block());
    } else {
        // The image has to be in the file before the editor opens it, since entry fills a missing
        // or short file with FF blanks.
        test_write_swap_file(start);
        std::memset(ctx.design.image.block(), 0x5A, IMAGE_BLOCK_SIZE); // must not show through
        // A 64 KB image fits in the block, so this flag is what sends the type through the swap
        // file.
        ctx.design.image.force_swap = true;
        if (mode == Mode::swap_small_chunks) ctx.design.image.heap_alloc = no_heap;
    }
    run_editor(ctx, keys);
    RunResult r;
    // The result is read from where the edited image lives: the block in memory mode, the file
    // otherwise. The editor has returned by now, so its last writes are in the file.
    r.bytes = mode == Mode::memory
                  ? std::vector<uint8_t>(ctx.design.image.block(),
                                         ctx.design.image.block() + IMAGE_BLOCK_SIZE)
                  : test_file_bytes(SWAP_FILE_NAME);
    r.screens = test_screens_at_keys();
    r.block_begin = ctx.editors.bytes.block_begin;
    r.block_end = ctx.editors.bytes.block_end;
    r.block_flags = ctx.editors.bytes.block_flags;
    r.cursor = cursor_address(ctx);
    return r;
}

// The count must not be negative, because the cast to size_t would turn -1 into a huge length.
// Zero gives an empty list.
std::vector<int> repeat(int key, int times) {
    return std::vector<int>(static_cast<size_t>(times), key);
}

// Several scripts cross window edges: the block FF0 to 3010 touches four 4096-byte stretches, and
// a copy of 0-FFF to FF80 has room for 0x80 of its 0x1000 bytes. In the script that types and
// mirrors, address 10 goes to FFEF (FFFF - 10), so the second typing hits the byte typed first.
struct ScriptCase {
    const char* what;
    std::vector<int> keys;
    // The two checksum scripts read the image without changing it and set this to false.
    bool changes_bytes = true;
};

// clang-format off
const ScriptCase scripts[] = {
    {"digits on far pages",   cat({repeat(KEY_PGDN, 20), {'1', '2'}, repeat(KEY_PGDN, 20), {'3', '4'},
                                   repeat(KEY_PGUP, 30), {'5', '6'}, repeat(KEY_UP, 40), {'7', '8'},
                                   {KEY_CTRL_PGDN, '9', 'A', KEY_CTRL_PGUP, 'B', 'C'}})},
    {"digits after go-to",    cat({go_to("FFF0"), {'1', '2'}, go_to("0"), {'3'}, go_to("8000"), {'4', '5'},
                                   go_to("7FFF"), {'6', '7', '8'}})},
    {"octal digits",          cat({{KEY_TAB}, go_to("100000"), {'7', '7', '7'}, go_to("7"), {'1', '2', '3'}})},
    {"scrolling back line by line", cat({go_to("3000"), repeat(KEY_UP, 300), {'E', 'E'}, repeat(KEY_DOWN, 200),
                                   {'D', 'D'}})},
    {"invert image",          {KEY_F4}},
    {"invert line",           cat({go_to("9123"), {KEY_F5}})},
    {"mirror image",          {KEY_F6}},
    {"fill line",             cat({go_to("ABCD"), {KEY_F7}})},
    {"fill to end",           cat({go_to("1234"), {KEY_F8}})},
    {"clear",                 cat({{'1', '2'}, {KEY_F10}})},
    {"block fill",            cat({mark("1000", "5FFF"), go_to("20"), {KEY_F3, 'F'}})},
    {"block invert",          cat({mark("FF0", "3010"), {KEY_F3, 'I'}})},
    {"copy up, overlapping",  cat({mark("1000", "3FFF"), go_to("1800"), {KEY_F3, 'C'}})},
    {"copy down, overlapping", cat({mark("3000", "6FFF"), go_to("2000"), {KEY_F3, 'C'}})},
    {"copy clipped at end",   cat({mark("0", "FFF"), go_to("FF80"), {KEY_F3, 'C'}})},
    {"checksum all",          cat({mark("0", "FFFF"), {KEY_F3, 'S', ' '}}), false},
    {"checksum odd range",    cat({mark("123", "4567"), {KEY_TAB, KEY_F3, 'S', ' '}}), false},
    {"typed bytes then range", cat({go_to("2000"), {'A', 'B', 'C', 'D'}, mark("1FF0", "2010"), {KEY_F3, 'I'}})},
    {"typed then mirrored",   cat({go_to("10"), {'0', '0'}, {KEY_F6}, go_to("FFEF"), {'1', '1'}, {KEY_F6}})},
    {"hidden block inert",    cat({mark("10", "40"), {KEY_F3, 'H', KEY_F3, 'I', KEY_F3, 'F', '1'}})},
};
// clang-format on

class EditorSwapModes : public EditorTest, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(EditorSwapModes, SameBytesAndScreensAsMemory) {
    const ScriptCase& c = GetParam();
    const RunResult memory = run_in_mode(ctx, Mode::memory, c.keys);
    for (Mode mode : {Mode::swap, Mode::swap_small_chunks}) {
        // The second swap run must not find the file that the first one edited.
        std::filesystem::remove(SWAP_FILE_NAME);
        const RunResult swap = run_in_mode(ctx, mode, c.keys);
        const char* name = mode == Mode::swap ? "4096-byte window" : "1024-byte window";
        ASSERT_EQ(swap.bytes.size(), memory.bytes.size()) << c.what << ", " << name;
        // A mismatch is reported as a false condition with the case and window names, without the
        // byte values.
        EXPECT_TRUE(swap.bytes == memory.bytes) << c.what << ", " << name;
        EXPECT_EQ(swap.screens, memory.screens) << c.what << ", " << name;
        EXPECT_EQ(swap.block_begin, memory.block_begin) << c.what;
        EXPECT_EQ(swap.block_end, memory.block_end) << c.what;
        EXPECT_EQ(swap.block_flags, memory.block_flags) << c.what;
        EXPECT_EQ(swap.cursor, memory.cursor) << c.what;
        EXPECT_FALSE(ctx.design.image.window.held);
        EXPECT_EQ(ctx.design.image.swap_file, nullptr); // closed at Esc
    }
    // A script that should change the image but did not would prove nothing.
    EXPECT_EQ(memory.bytes != test_pattern_bytes(IMAGE_BLOCK_SIZE), c.changes_bytes) << c.what;
}

// Each row of the table becomes a test of its own, so one failing script does not hide the others.
INSTANTIATE_TEST_SUITE_P(Table, EditorSwapModes, ::testing::ValuesIn(scripts),
                         case_name<EditorSwapModes::ParamType>);

// The types used here have images of 128 KB and 1 MB, larger than the block, so they go through
// the swap file without force_swap.
class EditorSwap : public EditorTest {};

TEST_F(EditorSwap, EntryCreatesABlankSwapFile) {
    select_type(ctx, TYPE_27010);
    // A page is 256 bytes, so PgDn leads to address 100. There "1" replaces the high digit of the
    // blank FF and leaves 1F.
    run_editor(ctx, {KEY_PGDN, '1'});
    const auto bytes = test_file_bytes(SWAP_FILE_NAME);
    ASSERT_EQ(bytes.size(), 131072u);
    for (uint32_t a = 0; a < bytes.size(); ++a) ASSERT_EQ(bytes[a], a == 0x100 ? 0x1F : 0xFF) << a;
    EXPECT_EQ(screen_text(5, 3, 9), "00100 1F ");
}

TEST_F(EditorSwap, EntryExtendsAShortFileWithBlanks) {
    select_type(ctx, TYPE_27010);
    // 5000 is 19 pages of 256 bytes plus 136, so the border between old data and new blanks falls
    // inside a page, not on an edge.
    test_write_swap_file(std::vector<uint8_t>(5000, 0x11));
    // With no editing keys, opening and closing the editor must be enough to bring the file to
    // full size.
    run_editor(ctx, {});
    const auto bytes = test_file_bytes(SWAP_FILE_NAME);
    ASSERT_EQ(bytes.size(), 131072u);
    for (uint32_t a = 0; a < bytes.size(); ++a) ASSERT_EQ(bytes[a], a < 5000 ? 0x11 : 0xFF) << a;
}

TEST_F(EditorSwap, UnopenableFileEndsTheEditorAtOnce) {
    select_type(ctx, TYPE_27010);
    ASSERT_EQ(mkdir(SWAP_FILE_NAME, 0700), 0); // a directory cannot be opened as the file
    // The blank answers the message box. PgDn and "X" must stay unread, which the single recorded
    // screen proves below.
    test_keys({' ', KEY_PGDN, 'X'});
    rom_editor(ctx);
    const auto& screens = test_screens_at_keys();
    ASSERT_EQ(screens.size(), 1u); // only the key of the message box was read
    EXPECT_TRUE(screen_holds(screens[0], "Can't open TMP file"));
    // A failed entry must undo its own setup: no window held, no file open, no image owned.
    EXPECT_FALSE(ctx.design.image.window.held);
    EXPECT_EQ(ctx.design.image.swap_file, nullptr);
    EXPECT_FALSE(ctx.design.image.owned);
    // The message box took the text window; the editor's rows have it back.
    EXPECT_EQ(console.win_left, 5);
    // From first_data_row + 1 to first_data_row + data_lines, the window covers exactly data_lines
    // rows.
    EXPECT_EQ(console.win_top, ctx.editors.bytes.first_data_row + 1);
    EXPECT_EQ(console.win_bottom, ctx.editors.bytes.first_data_row + ctx.editors.bytes.data_lines);
}

TEST_F(EditorSwap, MirrorSwapsFirstAndLastAddressOf27010) {
    select_type(ctx, TYPE_27010);
    const auto start = test_pattern_bytes(131072);
    test_write_swap_file(start);
    run_editor(ctx, {KEY_F6});
    auto bytes = test_file_bytes(SWAP_FILE_NAME);
    ASSERT_EQ(bytes.size(), start.size());
    EXPECT_EQ(bytes[0], start[0x1FFFF]);
    EXPECT_EQ(bytes[0x1FFFF], start[0]);
    // Mirroring moves address a to 1FFFF - a, so turning the result round must give the start
    // pattern again. This checks the bytes between the two ends as well.
    std::reverse(bytes.begin(), bytes.end());
    EXPECT_TRUE(bytes == start);
}

TEST_F(EditorSwap, TypingOnEveryPageOfAMegabyte) {
    select_type(ctx, TYPE_27080);
    std::vector<int> keys;
    // 4096 pages of 256 bytes make up the 1 MB image. "A" turns the first FF of a page into AF and
    // moves on one digit; Left goes back, so that PgDn lands on the first digit of the next page.
    for (int page = 0; page < 4096; ++page) {
        keys.push_back('A');
        keys.push_back(KEY_LEFT);
        keys.push_back(KEY_PGDN);
    }
    run_editor(ctx, keys);
    const auto bytes = test_file_bytes(SWAP_FILE_NAME);
    ASSERT_EQ(bytes.size(), 1048576u);
    for (uint32_t a = 0; a < bytes.size(); ++a)
        ASSERT_EQ(bytes[a], a % 256 == 0 ? 0xAF : 0xFF) << a;
    // The last PgDn has no page to go to, so the view stays on the final 256 bytes, 100000 - 100 =
    // FFF00.
    EXPECT_EQ(ctx.editors.bytes.top_address, 0xFFF00);
    EXPECT_EQ(screen_text(5, 3, 9), "FFF00 AF ");
}

// The file shrinks behind the editor's back (another program, a full disk):
// the lines that cannot be read show no values and nothing is written there.
const ConsoleBackend* scripted = nullptr;
// Stands in for the backend's wait_key. The first wait comes after the editor has opened the file
// and brought it to full size; cutting it earlier would let entry extend it again.
int shrink_after_entry() {
    static bool done = false;
    if (!done) {
        std::filesystem::resize_file(SWAP_FILE_NAME, 0x3000);
        done = true;
    }
    // The keys still come from the scripted backend, so the test's key list works as usual.
    return scripted->wait_key();
}

TEST_F(EditorSwap, UnreadablePageShowsOneMessageAndNoValues) {
    select_type(ctx, TYPE_27010);
    test_write_swap_file(test_pattern_bytes(131072));
    scripted = console.backend;
    // Static, because the console is given the address of this object and may hold it after the
    // test body ends.
    static ConsoleBackend shrinking;
    // Copying the whole backend first keeps its other functions; wait_key alone is replaced.
    shrinking = *scripted;
    shrinking.wait_key = shrink_after_entry;
    console_attach(&shrinking);
    // Address 10000 lies beyond the 3000 bytes that are left, so its page cannot be read. F2 gives
    // the editor one more key after the failure.
    run_editor(ctx, cat({go_to("10000"), {KEY_F2}}));
    // Rows with the message are added up over all recorded screens. A box for each unreadable
    // line, or a second one after F2, would push the count above one.
    int boxes = 0;
    for (const auto& screen : test_screens_at_keys())
        for (const auto& row : screen)
            boxes += row.find("Read TMP file error") != std::string::npos;
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(screen_text(5, 3, 9), "10000    ");
    // Writing the unreadable window back would have made the file grow again.
    EXPECT_EQ(std::filesystem::file_size(SWAP_FILE_NAME), 0x3000u);
    EXPECT_FALSE(ctx.design.image.window.held);
}

} // namespace
