#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/devices.h"
#include "shell/type_menu.h"
#include "support/test_support.h"
#include "ui/popup.h"

namespace {

struct KeyCase {
    const char* what;
    int start_type;
    std::vector<int> keys;
    int expected;
};

class TypeMenuKeys : public RunTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(TypeMenuKeys, ChoosesTheExpectedType) {
    const KeyCase& c = GetParam();
    for (int k : c.keys) test_keys({k});
    EXPECT_EQ(type_menu(c.start_type), c.expected) << c.what;
    EXPECT_EQ(test_keys_left(), 0) << c.what;
    EXPECT_EQ(test_key_reads(), 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Menus, TypeMenuKeys,
    ::testing::Values(
        KeyCase{"ROM opens on type 0", TYPE_155RE3, {KEY_ENTER}, TYPE_155RE3},
        KeyCase{"EPROM opens on 27256 12.5v", TYPE_27256, {KEY_ENTER}, TYPE_27256},
        KeyCase{"type listed nowhere opens ROM entry 1", TYPE_1608RT2, {KEY_ENTER}, TYPE_155RE3},
        KeyCase{"28c128 is listed nowhere either", TYPE_28C128, {KEY_DOWN, KEY_ENTER}, TYPE_556RT4},
        KeyCase{"F in ROM switches to FLASH, entry 1", TYPE_155RE3, {'F', KEY_ENTER}, TYPE_28F256},
        KeyCase{"lower-case e switches to EPROM", TYPE_155RE3, {'e', KEY_ENTER}, TYPE_2716},
        KeyCase{"556rt18 only by cursor", TYPE_556RT17, {KEY_DOWN, KEY_ENTER}, TYPE_556RT18},
        KeyCase{"K chooses 1623rt1", TYPE_155RE3, {'K'}, TYPE_1623RT1},
        KeyCase{"1 in EPROM is the last entry with 1", TYPE_2716, {'1'}, TYPE_27256},
        KeyCase{"2 in EPROM is 27256 25v", TYPE_2716, {'2'}, TYPE_27256_25V},
        KeyCase{"space in EPROM is 537ru17", TYPE_2716, {' '}, TYPE_537RU17},
        KeyCase{"space in MICRO is 8755a", TYPE_8741, {' '}, TYPE_8755A},
        KeyCase{"space in FLASH is 28c1024", TYPE_28F256, {' '}, TYPE_28C1024},
        KeyCase{"P in MICRO opens PLM (lower-case menu text)",
                TYPE_8741,
                {'P', KEY_ENTER},
                TYPE_556RT1},
        KeyCase{"key with no entry does nothing", TYPE_155RE3, {'Z', KEY_ENTER}, TYPE_155RE3},
        KeyCase{
            "switch chain ends on entry 1", TYPE_155RE3, {'M', 'E', 'R', KEY_ENTER}, TYPE_155RE3},
        KeyCase{"Esc leaves", TYPE_27256, {KEY_DOWN, KEY_ESC}, -1},
        KeyCase{"Esc after a switch", TYPE_155RE3, {'P', KEY_ESC}, -1}));

struct MoveCase {
    const char* what;
    int16_t menu;
    int from;
    int key;
    int to;
};

class TypeMenuMoves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(TypeMenuMoves, FollowsTheNavigationRules) {
    const MoveCase& c = GetParam();
    EXPECT_EQ(type_menu_move(type_menu_table(c.menu), c.from, c.key), c.to) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Menus, TypeMenuMoves,
    ::testing::Values(
        MoveCase{"Up from EPROM row 4 stays in its column", MENU_EPROM, 7, KEY_UP, 6},
        MoveCase{"Down from 573rf3 to the nearest switch", MENU_EPROM, 27, KEY_DOWN, 33},
        MoveCase{"Right on the last in reading order is Home", MENU_EPROM, 36, KEY_RIGHT, 1},
        MoveCase{"Left on the first is End", MENU_EPROM, 1, KEY_LEFT, 36},
        MoveCase{"Up from the top row wraps to the lowest row", MENU_ROM, 11, KEY_UP, 23},
        MoveCase{"Down from the lowest row wraps to the top row", MENU_ROM, 21, KEY_DOWN, 1},
        MoveCase{"Right goes along the row", MENU_EPROM, 1, KEY_RIGHT, 6},
        MoveCase{"Right at a row's end goes to the next row", MENU_EPROM, 16, KEY_RIGHT, 2},
        MoveCase{"Home", MENU_FLASH, 14, KEY_HOME, 1}, MoveCase{"End", MENU_FLASH, 3, KEY_END, 21},
        MoveCase{"Left from a second column", MENU_ROM, 11, KEY_LEFT, 1}));

TEST(TypeMenuTables, Offsets) {
    const TypeMenuTable& rom = type_menu_table(MENU_ROM);
    ASSERT_EQ(rom.count, 25);
    EXPECT_EQ(rom.items[10].x, 5);
    EXPECT_EQ(rom.items[10].y, 12);
    EXPECT_EQ(rom.items[24].x, 40);
    EXPECT_EQ(rom.items[24].y, 15);
    const TypeMenuTable& flash = type_menu_table(MENU_FLASH);
    EXPECT_EQ(flash.items[5].x, 3); // 28f001BX/T below the gap in the first column
    EXPECT_EQ(flash.items[5].y, 8);
    EXPECT_EQ(type_menu_table(MENU_EPROM).count, 37);
    EXPECT_EQ(type_menu_table(MENU_MICRO).count, 22);
    EXPECT_EQ(type_menu_table(MENU_PLM).count, 17);
}

// The screen as it stands when the menu first waits for a key.
std::vector<std::string> seen;
std::vector<std::vector<uint8_t>> seen_attr;
int first_key() {
    if (seen.empty()) {
        seen = screen_rows();
        for (int r = 0; r < SCREEN_ROWS; ++r) {
            std::vector<uint8_t> row;
            for (int c = 0; c < SCREEN_COLS; ++c) row.push_back(screen_attr(c, r));
            seen_attr.push_back(row);
        }
    }
    return KEY_ESC;
}
const ConsoleBackend capture = {first_key, nullptr, nullptr, nullptr, nullptr};

TEST(TypeMenuScreen, EpromRowReadsAsOneLineAndHighlightTakesTheDescription) {
    Context ctx;
    test_reset(ctx);
    console_attach(&capture);
    seen.clear();
    seen_attr.clear();
    EXPECT_EQ(type_menu(TYPE_27256_21_5V), -1); // entry 10
    ASSERT_FALSE(seen.empty());
    // The box of width 57 has its top-left cell at column 8, row 0.
    EXPECT_EQ(seen[3].substr(12, 55), " 2716 (573rf2,rf5) - 2k*8  Upr= 12.5v  21.5v  23v  25v ");
    EXPECT_EQ(seen[1].substr(38, 8), " Eprom: ");
    uint8_t select = static_cast<uint8_t>(colors.type_menu_select);
    uint8_t text = static_cast<uint8_t>(colors.type_menu_text);
    EXPECT_EQ(seen_attr[7][12], select); // the description of the highlighted row
    EXPECT_EQ(seen_attr[7][51], select); // "21.5v"
    EXPECT_EQ(seen_attr[7][44], text);   // "12.5v" of the same row
    EXPECT_EQ(seen_attr[6][51], text);
    // Menu switches show their first letter in the key colour; "12.5v" does not.
    EXPECT_EQ(seen_attr[20][13], static_cast<uint8_t>(colors.type_menu_key));
    EXPECT_EQ(seen_attr[3][44], text);
    // Esc closed the box: the screen under it is back.
    EXPECT_EQ(screen_row(3), std::string(80, ' '));
}

} // namespace

namespace {

// Every menu's screen against tests/shell/type_menu_screens.txt: the text
// with the frame in box characters, then one letter per cell for its colour.
struct ScreenCase {
    const char* name;
    int start_type;
    std::vector<int> moves;
};

std::vector<int> moves_left;
std::string dump;

std::string cell_text(uint8_t ch) {
    switch (ch) {
    case 218: return "\u250C";
    case 191: return "\u2510";
    case 192: return "\u2514";
    case 217: return "\u2518";
    case 196: return "\u2500";
    case 179: return "\u2502";
    default: return std::string(1, static_cast<char>(ch));
    }
}

char attr_letter(uint8_t attr) {
    switch (attr) {
    case 0x07: return '.';
    case 0x1F: return 'B';
    case 0x1E: return 't';
    case 0x7F: return 'S';
    default: return '?';
    }
}

int dump_when_moved() {
    if (!moves_left.empty()) {
        int k = moves_left.front();
        moves_left.erase(moves_left.begin());
        return k;
    }
    if (dump.empty()) {
        for (int r = 0; r < SCREEN_ROWS; ++r) {
            for (int c = 0; c < SCREEN_COLS; ++c) dump += cell_text(console.cells[r][c].ch);
            dump += '\n';
        }
        for (int r = 0; r < SCREEN_ROWS; ++r) {
            for (int c = 0; c < SCREEN_COLS; ++c) dump += attr_letter(console.cells[r][c].attr);
            dump += '\n';
        }
    }
    return KEY_ESC;
}
const ConsoleBackend dumping = {dump_when_moved, nullptr, nullptr, nullptr, nullptr};

std::string expected_screen(const std::string& name) {
    std::string all = test_file_text(TAVOX_SOURCE_DIR "/tests/shell/type_menu_screens.txt");
    std::string head = "== " + name + "\n";
    size_t at = all.find(head);
    if (at == std::string::npos) return "";
    at += head.size();
    size_t end = all.find("== ", at);
    return all.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

class TypeMenuScreens : public RunTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(TypeMenuScreens, MatchTheRecordedScreen) {
    const ScreenCase& c = GetParam();
    console_attach(&dumping);
    moves_left = c.moves;
    dump.clear();
    EXPECT_EQ(type_menu(c.start_type), -1);
    ASSERT_FALSE(dump.empty());
    EXPECT_EQ(dump, expected_screen(c.name));
}

INSTANTIATE_TEST_SUITE_P(
    Menus, TypeMenuScreens,
    ::testing::Values(ScreenCase{"ROM on 155re3", TYPE_155RE3, {}},
                      ScreenCase{"PLM on 85c220", TYPE_85C220, {}},
                      ScreenCase{"EPROM on 27256 21.5v", TYPE_27256_21_5V, {}},
                      ScreenCase{"EPROM moved right to 27256 23v", TYPE_27256_21_5V, {KEY_RIGHT}},
                      ScreenCase{"EPROM moved down to 27c512", TYPE_27256, {KEY_DOWN}},
                      ScreenCase{"MICRO on 8751h", TYPE_8751H, {}},
                      ScreenCase{"FLASH on 573rr3", TYPE_573RR3, {}}));

} // namespace
