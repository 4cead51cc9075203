// Editor screen, number formats, cursor rules and navigation keys.
#include "editor_fixture.h"
#include "shell/class_table.h"

using namespace edtest;

namespace {

// Checks what the byte editor draws and where its cursor ends, for hex and octal, 8-bit and 4-bit
// types, and images from 32 bytes to 128 KB. Tests set up the image and perhaps a starting
// position in ctx, run keys, then read the stored position and the screen that is left after the
// editor ends. Some look instead at the screens saved at each key read, to see a box that is gone
// later or to show that nothing was redrawn. Two tables drive the cursor and position rules, and a
// last test calls the dispatcher that chooses an editor by device class.
std::string hex_header() {
    std::string s = " ADDR";
    char buf[8];
    for (int k = 0; k < 16; ++k) {
        std::snprintf(buf, sizeof buf, " %02X", k);
        s += buf;
    }
    // The header takes 5 + 16 * 3 = 53 characters; 18 blanks bring it to the 71 columns between
    // the frame sides, so leftovers of a wider octal header would be noticed.
    return s + std::string(18, ' ');
}

class EditorScreen : public EditorTest {};

TEST_F(EditorScreen, SixteenLineLayoutInHexAndOctal) {
    select_type(ctx, TYPE_2716);
    // 0xF0 is the last of the sixteen lines on the first page. Values 00, 11 to FF show both hex
    // digits of each byte.
    for (int i = 0; i < 16; ++i)
        ctx.design.image.block()[0xF0 + i] = static_cast<uint8_t>(i * 0x11);
    run_editor(ctx, {});

    EXPECT_EQ(screen_text(7, 0, 17), " Type 2716 12.5v ");
    EXPECT_EQ(screen_text(30, 0, 12), " ROM Editor ");
    EXPECT_EQ(screen_attr(30, 0), colors.editor_title);
    EXPECT_EQ(screen_attr(7, 0), colors.type_label);
    // The cast matters where char is signed: the corner code 218 would otherwise compare as a
    // negative number.
    EXPECT_EQ(static_cast<uint8_t>(screen_text(3, 1, 1)[0]), 218);   // data frame from row 1
    EXPECT_EQ(static_cast<uint8_t>(screen_text(76, 19, 1)[0]), 217); // to row 19
    EXPECT_EQ(screen_text(5, 2, 71), hex_header());
    EXPECT_EQ(screen_text(5, 3, 71),
              "00000 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF" + std::string(18, ' '));
    EXPECT_EQ(screen_text(5, 18, 53), "000F0 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF");
    EXPECT_EQ(screen_attr(5, 18), colors.editor_frame); // addresses in the frame colour
    EXPECT_EQ(screen_attr(11, 18), colors.editor_data);
    // The key-hint panel below, hints split into key and text colours.
    EXPECT_EQ(static_cast<uint8_t>(screen_text(3, 20, 1)[0]), 218);
    EXPECT_EQ(screen_text(5, 21, 44), "PgUp,PgDn,Home,End,Enter,Ctrl/PgUp,Ctrl/PgDn");
    EXPECT_EQ(screen_text(51, 21, 16), "F4 - Invers data");
    // This hint is broken over three rows in the same column: "Esc -", "Exit" and "editor".
    EXPECT_EQ(screen_text(69, 21, 5), "Esc -");
    EXPECT_EQ(screen_text(27, 22, 18), "F10 - Clear buffer");
    EXPECT_EQ(screen_text(69, 22, 4), "Exit");
    EXPECT_EQ(screen_text(5, 23, 19), "F6 - Invers address");
    EXPECT_EQ(screen_text(69, 23, 6), "editor");
    EXPECT_EQ(screen_attr(51, 21), colors.panel_key);
    EXPECT_EQ(screen_attr(54, 21), colors.panel);
    EXPECT_EQ(screen_attr(69, 22), colors.panel);
    EXPECT_EQ(static_cast<uint8_t>(screen_text(76, 24, 1)[0]), 217);

    // The second pass starts from a fresh state, so the test line has to be written again, and Tab
    // switches from hex to octal.
    test_reset(ctx);
    select_type(ctx, TYPE_2716);
    for (int i = 0; i < 16; ++i)
        ctx.design.image.block()[0xF0 + i] = static_cast<uint8_t>(i * 0x11);
    run_editor(ctx, {KEY_TAB});
    EXPECT_EQ(screen_text(5, 2, 15), "  ADDR  000 001");
    EXPECT_EQ(screen_text(72, 2, 4), " 017"); // octal header ends at column 75
    // An octal line fills the full width: 7 address digits plus 16 * 4 is 71. Address 0xF0 reads
    // 0000360 and 0x11 reads 021.
    EXPECT_EQ(screen_text(5, 18, 71),
              "0000360 000 021 042 063 104 125 146 167 210 231 252 273 314 335 356 377");
    EXPECT_FALSE(ctx.app.hex_display); // Tab keeps the base for the rest of the run
}

TEST_F(EditorScreen, ThirtyTwoByteTypeShowsTwoLinesLower) {
    select_type(ctx, TYPE_155RE3);
    for (int i = 0; i < 32; ++i) ctx.design.image.block()[i] = static_cast<uint8_t>(i);
    // Row 9 does not exist in an image of two lines; the editor has to cope with it on entry.
    ctx.editors.bytes.cursor_row = 9; // left from a 16-line run
    run_editor(ctx, {KEY_CTRL_PGDN});

    // With two data lines the title moves from row 0 to row 3, and the frame, header and data move
    // down with it.
    EXPECT_EQ(screen_text(30, 3, 12), " ROM Editor ");
    EXPECT_EQ(static_cast<uint8_t>(screen_text(3, 4, 1)[0]), 218);
    EXPECT_EQ(screen_text(5, 5, 9), " ADDR 00 ");
    EXPECT_EQ(screen_text(5, 6, 53), "00000 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F");
    EXPECT_EQ(screen_text(5, 7, 53), "00010 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F");
    EXPECT_EQ(static_cast<uint8_t>(screen_text(3, 8, 1)[0]), 192);
    EXPECT_EQ(static_cast<uint8_t>(screen_text(3, 9, 1)[0]), 218); // panel rows 9 to 13
    EXPECT_EQ(screen_text(5, 10, 4), "PgUp");
    EXPECT_EQ(static_cast<uint8_t>(screen_text(3, 13, 1)[0]), 192);
    EXPECT_EQ(screen_row(14), std::string(80, ' ')); // the main screen stays below
    EXPECT_EQ(ctx.editors.bytes.top_address, 0);
    EXPECT_EQ(ctx.editors.bytes.cursor_row, 1);
    // The first data line is on screen row 6, so cursor row 1 is row 7.
    EXPECT_EQ(cursor_screen_row(), 7);
}

TEST_F(EditorScreen, FourBitValuesAreMasked) {
    select_type(ctx, TYPE_556RT4);
    ctx.design.image.block()[0] = 0xAB;
    ctx.design.image.block()[1] = 0x0F;
    run_editor(ctx, {});
    // The mask applies to the display: 0xAB shows as 0B in hex and 013 in octal, while the stored
    // byte keeps its upper half.
    EXPECT_EQ(screen_text(5, 3, 11), "00000 0B 0F");
    test_reset(ctx);
    select_type(ctx, TYPE_556RT4);
    ctx.design.image.block()[0] = 0xAB;
    ctx.design.image.block()[1] = 0x0F;
    run_editor(ctx, {KEY_TAB});
    EXPECT_EQ(screen_text(5, 3, 15), "0000000 013 017");
    EXPECT_EQ(ctx.design.image.block()[0], 0xAB); // the stored upper bits stay
}

// Columns count from the first data digit of the line. Byte n starts at 3n in hex and 4n in octal,
// so 46 is the last digit of byte 15 in hex (45 + 1) and 62 in octal (60 + 2).
struct CursorCase {
    const char* what;
    int type;
    bool hex;
    int start_column;
    std::vector<int> keys;
    int column;
    int row;
};

class EditorCursor : public EditorTest, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(EditorCursor, EndsOnColumn) {
    const CursorCase& c = GetParam();
    select_type(ctx, c.type);
    ctx.app.hex_display = c.hex;
    // The start column is put in before entry, so the editor's own correction is tested too: on a
    // 4-bit type, column 3 is the unused first digit of byte 1 and becomes 4.
    ctx.editors.bytes.cursor_column = c.start_column;
    run_editor(ctx, c.keys);
    EXPECT_EQ(ctx.editors.bytes.cursor_column, c.column) << c.what;
    EXPECT_EQ(ctx.editors.bytes.cursor_row, c.row) << c.what;
    // Uses the base after the run, not c.hex, because Tab changes it. Octal column 22, the third
    // digit of byte 5, becomes hex column 16, the second digit of the same byte, at screen column
    // 27.
    EXPECT_EQ(cursor_screen_column(), (ctx.app.hex_display ? 11 : 13) + c.column) << c.what;
}

// clang-format off
const CursorCase cursor_cases[] = {
    {"4-bit Home",                 TYPE_556RT4, true,  7,  {KEY_HOME},             1,  0},
    {"4-bit entry off digit 0",    TYPE_556RT4, true,  3,  {},                     4,  0},
    {"4-bit hex Right",            TYPE_556RT4, true,  1,  {KEY_RIGHT},            4,  0},
    {"4-bit oct Right twice",      TYPE_556RT4, false, 1,  {KEY_RIGHT, KEY_RIGHT}, 5,  0},
    {"4-bit oct Right once",       TYPE_556RT4, false, 1,  {KEY_RIGHT},            2,  0},
    {"4-bit hex Left",             TYPE_556RT4, true,  4,  {KEY_LEFT},             1,  0},
    {"4-bit oct Left",             TYPE_556RT4, false, 5,  {KEY_LEFT},             2,  0},
    {"4-bit oct Left to digit 1",  TYPE_556RT4, false, 5,  {KEY_LEFT, KEY_LEFT},   1,  0},
    {"4-bit oct Left at address 0", TYPE_556RT4, false, 1, {KEY_LEFT},             62, 0},
    {"4-bit hex Left at address 0", TYPE_556RT4, true, 1,  {KEY_LEFT},             46, 0},
    {"4-bit hex Space",            TYPE_556RT4, true,  1,  {' '},                  4,  0},
    {"4-bit oct Space",            TYPE_556RT4, false, 2,  {' '},                  5,  0},
    {"4-bit End then Right",       TYPE_556RT4, true,  1,  {KEY_END, KEY_RIGHT},   1,  1},
    {"hex Right over separator",   TYPE_2716,   true,  1,  {KEY_RIGHT},            3,  0},
    {"oct Right over separator",   TYPE_2716,   false, 2,  {KEY_RIGHT},            4,  0},
    {"hex Left over separator",    TYPE_2716,   true,  3,  {KEY_LEFT},             1,  0},
    {"Left at address 0",          TYPE_2716,   true,  0,  {KEY_LEFT},             46, 0},
    {"Enter off home goes home",   TYPE_2716,   true,  9,  {KEY_ENTER},            0,  0},
    {"Enter at home goes to end",  TYPE_2716,   false, 0,  {KEY_ENTER},            62, 0},
    {"End",                        TYPE_2716,   true,  0,  {KEY_END},              46, 0},
    {"Space on byte 15 wraps",     TYPE_2716,   true,  46, {' '},                  0,  1},
    {"Space to next byte",         TYPE_2716,   false, 5,  {' '},                  8,  0},
    {"Tab oct second digit",       TYPE_2716,   false, 21, {KEY_TAB},              16, 0},
    {"Tab oct first digit",        TYPE_2716,   false, 20, {KEY_TAB},              15, 0},
    {"Tab oct third digit",        TYPE_2716,   false, 22, {KEY_TAB},              16, 0},
    {"Tab hex second digit",       TYPE_2716,   true,  16, {KEY_TAB},              21, 0},
    {"Tab hex first digit",        TYPE_2716,   true,  15, {KEY_TAB},              20, 0},
    {"Tab twice 4-bit",            TYPE_556RT4, true,  4,  {KEY_TAB, KEY_TAB},     4,  0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Rules, EditorCursor, ::testing::ValuesIn(cursor_cases),
                         case_name<EditorCursor::ParamType>);

// top is the address of the first line shown. The cursor address is top + 16 * row + column / 3 in
// hex, or column / 4 in octal: 0x120, row 0, column 9 is 0x123.
struct PositionCase {
    const char* what;
    int type;
    std::vector<int> keys;
    int32_t top;
    int row;
    int column;
};

class EditorPosition : public EditorTest, public ::testing::WithParamInterface<PositionCase> {};

TEST_P(EditorPosition, EndsAt) {
    const PositionCase& c = GetParam();
    select_type(ctx, c.type);
    run_editor(ctx, c.keys);
    // The first line never goes past the last full page: on a 2048-byte type that is 0x700, so
    // going to FFFF ends at 0x700, row 15, column 45, which is 0x7FF. An image of 256 bytes has
    // one page, so top stays 0.
    EXPECT_EQ(ctx.editors.bytes.top_address, c.top) << c.what;
    EXPECT_EQ(ctx.editors.bytes.cursor_row, c.row) << c.what;
    // The column also shows which digits were accepted. Typing 000123 stops after five, giving
    // 0x12 and column 6; octal 187 loses its 8, giving 017, byte 15, column 60.
    EXPECT_EQ(ctx.editors.bytes.cursor_column, c.column) << c.what;
}

// clang-format off
const PositionCase position_cases[] = {
    {"PgDn twice",               TYPE_2716,   {KEY_PGDN, KEY_PGDN},                  0x200, 0,  0},
    {"PgDn stops at the end",    TYPE_2716,   {KEY_PGDN, KEY_PGDN, KEY_PGDN, KEY_PGDN, KEY_PGDN,
                                            KEY_PGDN, KEY_PGDN, KEY_PGDN, KEY_PGDN}, 0x700, 0, 0},
    {"PgUp stops at 0",          TYPE_2716,   {KEY_PGDN, KEY_PGUP, KEY_PGUP},        0,     0,  0},
    {"PgDn on 256 bytes",        TYPE_556RT4, {KEY_PGDN},                            0,     0,  1},
    {"Ctrl+PgDn",                TYPE_2716,   {KEY_CTRL_PGDN},                       0x700, 15, 0},
    {"Ctrl+PgUp",                TYPE_2716,   {KEY_CTRL_PGDN, KEY_CTRL_PGUP},        0,     0,  0},
    {"Down scrolls at row 15",   TYPE_2716,   {KEY_CTRL_PGUP, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN,
                                            KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN,
                                            KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN,
                                            KEY_DOWN, KEY_DOWN},                  0x10,  15, 0},
    {"Up at the top does nothing", TYPE_2716, {KEY_UP},                              0,     0,  0},
    {"Up scrolls back",          TYPE_2716,   {KEY_PGDN, KEY_UP},                    0xF0,  0,  0},
    {"Right at the image end stays on the line",
                                 TYPE_2716,   {KEY_CTRL_PGDN, KEY_END, KEY_RIGHT},   0x700, 15, 0},
    {"Right wraps to next line", TYPE_2716,   {KEY_END, KEY_RIGHT},                  0,     1,  0},
    {"Left wraps to line above", TYPE_2716,   {KEY_DOWN, KEY_LEFT},                  0,     0,  46},
    {"G in hex",                 TYPE_2716,   cat({go_to("123")}),                   0x120, 0,  9},
    {"G beyond the image",       TYPE_2716,   cat({go_to("FFFF")}),                  0x700, 15, 45},
    {"G with Backspace",         TYPE_2716,   {'G', '1', '2', KEY_BACKSPACE, '3', KEY_ENTER}, 0x10, 0, 9},
    {"G ignores non-digits",     TYPE_2716,   {'G', '1', 'X', '7', '9', KEY_ENTER},  0x170, 0,  27},
    {"G Esc keeps the position", TYPE_2716,   cat({{KEY_PGDN}, {'G', '5', KEY_ESC}}), 0x100, 0, 0},
    {"G empty keeps the position", TYPE_2716, cat({{KEY_PGDN}, {'G', KEY_ENTER}}),   0x100, 0,  0},
    {"G takes 5 hex digits at most", TYPE_2716, cat({go_to("000123")}),              0x10,  0,  6},
    {"G in octal",               TYPE_2716,   cat({{KEY_TAB}, go_to("3777")}),       0x700, 15, 60},
    {"G octal ignores 8",        TYPE_2716,   cat({{KEY_TAB}, go_to("187")}),        0x0, 0, 60},
    {"G 4-bit",                  TYPE_556RT4, cat({go_to("21")}),                    0x0,   2,  4},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Keys, EditorPosition, ::testing::ValuesIn(position_cases),
                         case_name<EditorPosition::ParamType>);

TEST_F(EditorScreen, GoToLastAddressOf27010) {
    select_type(ctx, TYPE_27010);
    // This address needs all five hex digits and more than 16 bits, so a position cut to 16 bits
    // would end at 0xFFFF.
    run_editor(ctx, go_to("1FFFF"));
    EXPECT_EQ(ctx.editors.bytes.top_address, 0x1FF00);
    EXPECT_EQ(ctx.editors.bytes.cursor_row, 15);
    EXPECT_EQ(ctx.editors.bytes.cursor_column, 45);
    EXPECT_EQ(cursor_address(ctx), 0x1FFFF);
    // The last line of the page starts at 0x1FF00 + 15 * 16 = 0x1FFF0.
    EXPECT_EQ(screen_text(5, 18, 5), "1FFF0");
}

TEST_F(EditorScreen, EntryKeepsOnlyPositionsInsideTheImage) {
    select_type(ctx, TYPE_27512);
    run_editor(ctx, cat({go_to("FF57")}));
    // The page starts at 0xFF00, not 0xFF50, because a full page must still fit below 0x10000. The
    // cursor is on row 5 of it.
    ASSERT_EQ(ctx.editors.bytes.top_address, 0xFF00);
    select_type(ctx, TYPE_2716);
    run_editor(ctx, {});
    // 0xFF00 lies outside a 2048-byte image, so row and column are dropped with it, not just the
    // page.
    EXPECT_EQ(ctx.editors.bytes.top_address, 0);
    EXPECT_EQ(ctx.editors.bytes.cursor_row, 0);
    EXPECT_EQ(ctx.editors.bytes.cursor_column, 0);

    // A position that still fits survives the type change and the next run.
    run_editor(ctx, go_to("345"));
    select_type(ctx, TYPE_27256);
    run_editor(ctx, {});
    // 0x345 was set on a 2048-byte type and fits in 32 KB, so neither the type change nor a new
    // entry may move it.
    EXPECT_EQ(cursor_address(ctx), 0x345);
}

TEST_F(EditorScreen, HelpBoxClosesWithoutRedraw) {
    select_type(ctx, TYPE_2716);
    // F1 opens the box and X is the key that closes it; X must not reach the editor as a command.
    run_editor(ctx, {KEY_F1, 'X'});
    const auto& screens = test_screens_at_keys();
    ASSERT_GE(screens.size(), 2u);
    // Index 1 because the first screen was saved at the read of F1, before the box was drawn.
    const auto& help = screens[1]; // the key read inside the box
    EXPECT_NE(help[4].find("Help"), std::string::npos);
    EXPECT_EQ(help[6].substr(19, 18), "F3 B - Begin block");
    EXPECT_EQ(help[16].substr(19, 33), "F3 S - Calculate block check summ");
    EXPECT_EQ(help[18].substr(19, 20), "   G - Go to address");
    EXPECT_EQ(help[19].substr(19, 21), " Tab - Toggle Hex/Oct");
    EXPECT_EQ(screen_text(5, 3, 9), "00000 FF "); // the box is gone
    EXPECT_EQ(screen_rows(), screens[2]);
}

TEST_F(EditorScreen, CursorMovesDrawNothing) {
    select_type(ctx, TYPE_2716);
    // The keys stay on the first page, as a scroll would have to redraw. Space goes from byte 15
    // of the second line to the start of the third.
    run_editor(ctx, {KEY_RIGHT, KEY_DOWN, KEY_END, KEY_LEFT, ' ', KEY_HOME});
    const auto& screens = test_screens_at_keys();
    // The screen saved at the first key is the reference for the later ones, including the one at
    // the closing Esc.
    for (size_t i = 1; i < screens.size(); ++i) EXPECT_EQ(screens[i], screens[0]) << i;
}

} // namespace

namespace {

TEST_F(EditorScreen, DispatcherPicksTheEditorByClass) {
    // pld_map_editor is the setting given to the run, byte_editor the expected result. The setting
    // counts for the PLD alone: the memory device has it on and still gets the byte editor.
    struct Case {
        const char* what;
        int type;
        bool pld_map_editor;
        bool byte_editor;
    };
    // clang-format off
    const Case cases[] = {
        {"memory device", TYPE_2716, true, true},
        {"PLD with the map editor", TYPE_85C220, true, false},
        {"PLD without the map editor", TYPE_85C220, false, true},
        {"FPLA", TYPE_556RT1, false, false},
        {"PAL", TYPE_1556HL8, false, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        test_reset(ctx);
        select_type(ctx, c.type);
        ctx.app.pld_map_editor = c.pld_map_editor;
        // One Esc is queued by hand because edit_buffer is called directly, not through
        // run_editor.
        test_keys({KEY_ESC});
        edit_buffer(ctx);
        // The editors are told apart by title: the byte editor writes its title on row 0 from
        // column 30, the PLD editor on row 1 from column 23.
        EXPECT_EQ(screen_text(30, 0, 12) == " ROM Editor ", c.byte_editor) << c.what;
        const bool pld_editor_ran = c.type == TYPE_85C220 && c.pld_map_editor;
        EXPECT_EQ(screen_text(23, 1, 12) == " PLD Editor ", pld_editor_ran) << c.what;
        // A key left over would mean that no editor was entered or that one ended without reading
        // it.
        EXPECT_EQ(test_keys_left(), 0) << c.what; // every editor reads its Esc
        // The fuse map is reset once, before the first FPLA or PAL edit.
        EXPECT_EQ(ctx.design.map_ready, c.type == TYPE_556RT1 || c.type == TYPE_1556HL8) << c.what;
    }
}

} // namespace
