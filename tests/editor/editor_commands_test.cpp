// Editor commands: digit entry, line and whole-image commands, block commands.
#include <algorithm>

#include "editor_fixture.h"

using namespace edtest;

namespace {

class EditorCommands : public EditorTest {
protected:
    std::vector<uint8_t> load_pattern() {
        std::vector<uint8_t> bytes = test_pattern_bytes(IMAGE_BLOCK_SIZE);
        std::copy(bytes.begin(), bytes.end(), ctx.design.image.block());
        return bytes;
    }
    std::vector<uint8_t> block() const {
        return {ctx.design.image.block(), ctx.design.image.block() + IMAGE_BLOCK_SIZE};
    }
};

struct DigitCase {
    const char* what;
    int type;
    bool hex;
    uint8_t before;
    int column; // within byte 0
    int key;
    uint8_t after;
    char shown; // character written at the cursor, 0 when the key is ignored
};

class EditorDigits : public EditorTest, public ::testing::WithParamInterface<DigitCase> {};

TEST_P(EditorDigits, ReplaceOneDigit) {
    const DigitCase& c = GetParam();
    select_type(ctx, c.type);
    ctx.app.hex_display = c.hex;
    ctx.design.image.block()[0] = c.before;
    ctx.editors.bytes.cursor_column = c.column;
    run_editor(ctx, {c.key});
    EXPECT_EQ(ctx.design.image.block()[0], c.after) << c.what;
    const int screen_col = (c.hex ? 11 : 13) + c.column;
    if (c.shown) {
        EXPECT_EQ(screen_text(screen_col, 3, 1)[0], c.shown) << c.what;
        EXPECT_EQ(screen_attr(screen_col, 3), colors.editor_data) << c.what;
        EXPECT_NE(ctx.editors.bytes.cursor_column, c.column) << c.what; // moved on
    } else {
        EXPECT_EQ(ctx.editors.bytes.cursor_column, c.column) << c.what;
    }
}

// clang-format off
const DigitCase digit_cases[] = {
    {"oct 7 on first digit is 3",       TYPE_2716,   false, 0x00, 0, '7', 0300, '3'},
    {"oct 4 on first digit is 0",       TYPE_2716,   false, 0377, 0, '4', 0077, '0'},
    {"oct 9 ignored",                   TYPE_2716,   false, 0x00, 0, '9', 0x00, 0},
    {"oct letter ignored",              TYPE_2716,   false, 0x00, 1, 'A', 0x00, 0},
    {"oct middle digit",                TYPE_2716,   false, 0x00, 1, '6', 0060, '6'},
    {"oct last digit",                  TYPE_2716,   false, 0377, 2, '0', 0370, '0'},
    {"oct 4-bit middle 3 is 1",         TYPE_556RT4, false, 0005, 1, '3', 0015, '1'},
    {"oct 4-bit middle 6 is 0",         TYPE_556RT4, false, 0015, 1, '6', 0005, '0'},
    {"oct 4-bit last digit",            TYPE_556RT4, false, 0005, 2, '7', 0007, '7'},
    {"hex a on second digit of 3F",     TYPE_2716,   true,  0x3F, 1, 'a', 0x3A, 'A'},
    {"hex first digit",                 TYPE_2716,   true,  0x3F, 0, '9', 0x9F, '9'},
    {"hex Z ignored",                   TYPE_2716,   true,  0x3F, 0, 'Z', 0x3F, 0},
    {"hex 4-bit keeps stored upper bits", TYPE_556RT4, true, 0xA5, 1, 'C', 0xAC, 'C'},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Entry, EditorDigits, ::testing::ValuesIn(digit_cases),
                         case_name<EditorDigits::ParamType>);

TEST_F(EditorCommands, TypingRunsOnOverBytesAndLines) {
    select_type(ctx, TYPE_2716);
    run_editor(ctx, cat({go_to("E"), {'1', '2', '3', '4', '5', '6'}}));
    EXPECT_EQ(ctx.design.image.block()[0x0E], 0x12);
    EXPECT_EQ(ctx.design.image.block()[0x0F], 0x34);
    EXPECT_EQ(ctx.design.image.block()[0x10], 0x56); // first byte of the next line
    EXPECT_EQ(ctx.editors.bytes.cursor_row, 1);
}

TEST_F(EditorCommands, WholeImageCommandsTwiceRestore) {
    select_type(ctx, TYPE_2716);
    const auto before = load_pattern();
    run_editor(ctx, {KEY_F4});
    for (uint32_t a = 0; a < 2048; ++a)
        ASSERT_EQ(ctx.design.image.block()[a], static_cast<uint8_t>(~before[a]));
    EXPECT_EQ(ctx.design.image.block()[2048], before[2048]); // above the image: not part of it
    run_editor(ctx, {KEY_F4});
    EXPECT_EQ(block(), before);

    run_editor(ctx, {KEY_F6});
    for (uint32_t a = 0; a < 2048; ++a) ASSERT_EQ(ctx.design.image.block()[a], before[2047 - a]);
    EXPECT_EQ(screen_text(5, 3, 8), "00000 " +
                                        std::string(1, "0123456789ABCDEF"[before[2047] >> 4]) +
                                        "0123456789ABCDEF"[before[2047] & 15]);
    run_editor(ctx, {KEY_F6});
    EXPECT_EQ(block(), before);
}

TEST_F(EditorCommands, FourBitInversionClearsUpperBits) {
    select_type(ctx, TYPE_556RT4);
    const auto before = load_pattern();
    run_editor(ctx, {KEY_F4, KEY_F4});
    for (uint32_t a = 0; a < 256; ++a) ASSERT_EQ(ctx.design.image.block()[a], before[a] & 0x0F);
    run_editor(ctx, {KEY_F5});
    for (uint32_t a = 0; a < 16; ++a) ASSERT_EQ(ctx.design.image.block()[a], ~before[a] & 0x0F);
}

TEST_F(EditorCommands, LineCommandsStayOnTheCursorLine) {
    select_type(ctx, TYPE_2716);
    const auto before = load_pattern();
    run_editor(ctx, cat({go_to("123"), {KEY_F5}}));
    for (uint32_t a = 0; a < 2048; ++a)
        ASSERT_EQ(ctx.design.image.block()[a],
                  a >= 0x120 && a < 0x130 ? static_cast<uint8_t>(~before[a]) : before[a])
            << a;
    EXPECT_EQ(cursor_address(ctx), 0x123);

    load_pattern();
    run_editor(ctx, cat({go_to("125"), {KEY_F7}}));
    for (uint32_t a = 0; a < 2048; ++a)
        ASSERT_EQ(ctx.design.image.block()[a], a >= 0x125 && a < 0x130 ? before[0x125] : before[a])
            << a;

    load_pattern();
    run_editor(ctx, cat({go_to("7F8"), {KEY_F8}}));
    for (uint32_t a = 0; a < IMAGE_BLOCK_SIZE; ++a)
        ASSERT_EQ(ctx.design.image.block()[a], a >= 0x7F8 && a < 0x800 ? before[0x7F8] : before[a])
            << a;
}

TEST_F(EditorCommands, ClearTakesTheBlankValue) {
    select_type(ctx, TYPE_155RE3); // blank 0x00
    load_pattern();
    run_editor(ctx, {KEY_F10});
    for (uint32_t a = 0; a < 32; ++a) ASSERT_EQ(ctx.design.image.block()[a], 0x00);
    EXPECT_EQ(screen_text(5, 6, 9), "00000 00 ");
    select_type(ctx, TYPE_2716); // blank 0xFF
    run_editor(ctx, {KEY_F10});
    for (uint32_t a = 0; a < 2048; ++a) ASSERT_EQ(ctx.design.image.block()[a], 0xFF);
}

TEST_F(EditorCommands, MarkedBlockShowsAndFills) {
    select_type(ctx, TYPE_2716);
    const auto before = load_pattern();
    run_editor(ctx, cat({mark("12", "2F"), go_to("5"), {KEY_F3, 'F'}}));
    EXPECT_EQ(ctx.editors.bytes.block_flags, BLOCK_VALID);
    for (uint32_t a = 0; a < 2048; ++a)
        ASSERT_EQ(ctx.design.image.block()[a], a >= 0x12 && a <= 0x2F ? before[5] : before[a]) << a;
    // Bytes 0x12 to 0x2F in the block colour, the rest in the data colour.
    EXPECT_EQ(screen_attr(10 + 3 * 1, 4), colors.editor_data);
    EXPECT_EQ(screen_attr(10 + 3 * 2, 4), colors.editor_block);
    EXPECT_EQ(screen_attr(11 + 3 * 15, 5), colors.editor_block);
    EXPECT_EQ(screen_attr(11, 6), colors.editor_data);
    // The F3 mark at the top-left corner is gone again.
    EXPECT_EQ(screen_text(0, 0, 1), " ");
    EXPECT_EQ(screen_attr(0, 0), colors.screen);

    run_editor(ctx, {KEY_F3, 'I'});
    for (uint32_t a = 0x12; a <= 0x2F; ++a)
        ASSERT_EQ(ctx.design.image.block()[a], static_cast<uint8_t>(~before[5]));
    EXPECT_EQ(ctx.design.image.block()[0x11], before[0x11]);
    EXPECT_EQ(ctx.design.image.block()[0x30], before[0x30]);
}

TEST_F(EditorCommands, BlockLetterShowsInTheCorner) {
    select_type(ctx, TYPE_2716);
    run_editor(ctx, {KEY_F3, 'X'});
    const auto& screens = test_screens_at_keys();
    ASSERT_GE(screens.size(), 2u);
    EXPECT_EQ(screens[1][0][0], 'B');
    EXPECT_EQ(screen_text(0, 0, 1), " ");
}

TEST_F(EditorCommands, CopyIsClippedAtTheImageEnd) {
    select_type(ctx, TYPE_2716);
    const auto before = load_pattern();
    run_editor(ctx, cat({mark("0", "FF"), go_to("7F0"), {KEY_F3, 'C'}}));
    for (uint32_t a = 0; a < IMAGE_BLOCK_SIZE; ++a)
        ASSERT_EQ(ctx.design.image.block()[a],
                  a >= 0x7F0 && a < 0x800 ? before[a - 0x7F0] : before[a])
            << a;
    EXPECT_EQ(ctx.editors.bytes.block_begin, 0x7F0);
    EXPECT_EQ(ctx.editors.bytes.block_end, 0x7FF);
    EXPECT_EQ(ctx.editors.bytes.block_flags, BLOCK_VALID);
}

TEST_F(EditorCommands, OverlappingCopiesMatchACopyThroughABuffer) {
    struct Case {
        const char *begin, *end, *dest;
        uint32_t b, e, d;
    };
    const Case cases[] = {{"100", "2FF", "180", 0x100, 0x2FF, 0x180}, // up
                          {"100", "2FF", "80", 0x100, 0x2FF, 0x80}};  // down
    for (const Case& c : cases) {
        select_type(ctx, TYPE_2716);
        auto expected = load_pattern();
        std::memmove(&expected[c.d], &expected[c.b], c.e - c.b + 1);
        ctx.editors.bytes.block_flags = 0;
        run_editor(ctx, cat({mark(c.begin, c.end), go_to(c.dest), {KEY_F3, 'C'}}));
        EXPECT_EQ(block(), expected) << c.dest;
    }
}

TEST_F(EditorCommands, ChecksumBoxInBothBases) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes; // at address 0, the block covers them
        bool hex;
        const char* shown;
    };
    // clang-format off
    const Case cases[] = {
        {"blank 2716 hex", std::vector<uint8_t>(2048, 0xFF), true, "Check summ : F800"},
        {"blank 2716 octal", std::vector<uint8_t>(2048, 0xFF), false, "Check summ : 174000"},
        {"three bytes hex", {0x01, 0x02, 0xFF}, true, "Check summ : 0102"},
        {"three bytes octal", {0x01, 0x02, 0xFF}, false, "Check summ : 000402"},
    };
    // clang-format on
    for (const Case& c : cases) {
        test_reset(ctx);
        select_type(ctx, TYPE_2716);
        std::copy(c.bytes.begin(), c.bytes.end(), ctx.design.image.block());
        ctx.editors.bytes.block_begin = 0;
        ctx.editors.bytes.block_end = static_cast<int32_t>(c.bytes.size()) - 1;
        ctx.editors.bytes.block_flags = BLOCK_VALID;
        ctx.app.hex_display = c.hex;
        run_editor(ctx, {KEY_F3, 'S', ' '});
        EXPECT_TRUE(shown_at_a_key(c.shown)) << c.what;
    }
}

TEST_F(EditorCommands, InvalidBlocksAreInert) {
    struct Case {
        const char* what;
        std::vector<int> marking;
    };
    // clang-format off
    const Case cases[] = {
        {"never marked", {}},
        {"only begin", cat({go_to("10"), {KEY_F3, 'B'}})},
        {"only end", cat({go_to("10"), {KEY_F3, 'E'}})},
        {"end below begin", mark("40", "10")},
        {"hidden", cat({mark("10", "40"), {KEY_F3, 'H'}})},
    };
    // clang-format on
    for (const Case& c : cases) {
        test_reset(ctx);
        select_type(ctx, TYPE_2716);
        const auto before = load_pattern();
        auto keys = c.marking;
        for (int k : {'F', 'I', 'C', 'S', 'R', 'W', 'V', 'T'}) {
            keys.push_back(KEY_F3);
            keys.push_back(k);
        }
        run_editor(ctx, cat({keys, {KEY_F3, 'S'}}));
        EXPECT_EQ(block(), before) << c.what;
        EXPECT_NE(ctx.editors.bytes.block_flags, BLOCK_VALID) << c.what;
        EXPECT_FALSE(shown_at_a_key("Check summ")) << c.what;
        EXPECT_FALSE(shown_at_a_key("PROM")) << c.what; // no chip operation started
        EXPECT_EQ(screen_attr(11 + 3 * 0, 4), colors.editor_data) << c.what; // invisible
    }
}

TEST_F(EditorCommands, HiddenBlockComesBackWithANewMark) {
    select_type(ctx, TYPE_2716);
    const auto before = load_pattern();
    run_editor(ctx,
               cat({mark("10", "1F"), {KEY_F3, 'H'}, go_to("1F"), {KEY_F3, 'E'}, {KEY_F3, 'I'}}));
    EXPECT_EQ(ctx.editors.bytes.block_flags, BLOCK_VALID);
    for (uint32_t a = 0x10; a <= 0x1F; ++a)
        ASSERT_EQ(ctx.design.image.block()[a], static_cast<uint8_t>(~before[a]));
}

TEST_F(EditorCommands, MarksBeyondANewSmallerImageAreClipped) {
    select_type(ctx, TYPE_27512);
    auto before = load_pattern();
    run_editor(ctx, mark("7F00", "80FF"));
    select_type(ctx, TYPE_27256); // 32 KB: the block now reaches 256 bytes past the image
    run_editor(ctx, {KEY_F3, 'I'});
    for (uint32_t a = 0; a < IMAGE_BLOCK_SIZE; ++a)
        ASSERT_EQ(ctx.design.image.block()[a],
                  a >= 0x7F00 && a < 0x8000 ? static_cast<uint8_t>(~before[a]) : before[a])
            << a;

    // Checksum and fill see only the part inside the image as well.
    before = load_pattern();
    uint16_t sum = 0;
    for (uint32_t a = 0x7F00; a < 0x8000; ++a) sum = static_cast<uint16_t>(sum + before[a]);
    char text[32];
    std::snprintf(text, sizeof text, "Check summ : %04X", sum);
    run_editor(ctx, {KEY_F3, 'S', ' ', KEY_F3, 'F'});
    EXPECT_TRUE(shown_at_a_key(text));
    for (uint32_t a = 0x7F00; a < IMAGE_BLOCK_SIZE; ++a)
        ASSERT_EQ(ctx.design.image.block()[a], a < 0x8000 ? before[0] : before[a]) << a;

    // A block wholly beyond the image does nothing.
    test_reset(ctx);
    select_type(ctx, TYPE_27512);
    run_editor(ctx, mark("9000", "90FF"));
    select_type(ctx, TYPE_27256);
    before = load_pattern();
    run_editor(ctx, {KEY_F3, 'I', KEY_F3, 'F', KEY_F3, 'C', KEY_F3, 'S'});
    EXPECT_EQ(block(), before);
    EXPECT_FALSE(shown_at_a_key("Check summ"));
}

} // namespace
