#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devices/devices.h"
#include "state/file_names.h"
#include "state/state.h"
#include "support/test_support.h"
#include "ui/file_entry.h"
#include "ui/popup.h"

namespace {

// The name field of the prompt box: one row of 59 columns at screen column 10.
constexpr int FIELD_LEFT = 10, FIELD_RIGHT = 68, FIELD_ROW = 5;

void open_field() {
    console_set_window(FIELD_LEFT + 1, FIELD_ROW + 1, FIELD_RIGHT + 1, FIELD_ROW + 1);
    console_set_attr(15);
    console_clear();
}

struct EntryCase {
    const char* what;
    const char* start;
    std::vector<int> keys;
    bool add_extension;
    int type;
    int result;
    const char* expected;
};

class FileNameEntry : public RunTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(FileNameEntry, EditsTheBuffer) {
    const EntryCase& c = GetParam();
    ctx.app.current_type = static_cast<uint16_t>(c.type);
    select_current_type(ctx.design, ctx.app.current_type);
    open_field();
    char buffer[FILE_NAME_CAPACITY] = {};
    std::strcpy(buffer, c.start);
    for (int k : c.keys) test_keys({k});
    EXPECT_EQ(edit_file_name(buffer, c.add_extension ? current_device(ctx).extension : nullptr),
              c.result)
        << c.what;
    EXPECT_STREQ(buffer, c.expected) << c.what;
    EXPECT_EQ(test_keys_left(), 0) << c.what;
    if (c.add_extension && c.result == 0) return; // added after the field was left
    // The field shows what the buffer holds.
    std::string shown = screen_text(FIELD_LEFT, FIELD_ROW, 59);
    EXPECT_EQ(shown.substr(0, std::strlen(c.expected)), c.expected) << c.what;
    EXPECT_EQ(shown.find_first_not_of(' ', std::strlen(c.expected)), std::string::npos) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, FileNameEntry,
    ::testing::Values(
        EntryCase{"first key retypes", "old.bin", {'x', KEY_ENTER}, false, 0, 0, "x"},
        EntryCase{"Left first, then insert",
                  "old.bin",
                  {KEY_LEFT, 'x', KEY_ENTER},
                  false,
                  0,
                  0,
                  "old.bixn"},
        EntryCase{"case is kept", "old", {'Q', 'a', KEY_ENTER}, false, 0, 0, "Qa"},
        EntryCase{
            "blank first erases, inserts nothing", "old.bin", {' ', KEY_ENTER}, false, 0, 0, ""},
        EntryCase{"control keys are ignored",
                  "old",
                  {KEY_TAB, KEY_F1, KEY_HOME, KEY_ENTER},
                  false,
                  0,
                  0,
                  "old"},
        EntryCase{"default extension on Enter", "foo", {KEY_ENTER}, true, TYPE_27256, 0, "foo.256"},
        EntryCase{
            "a dot anywhere keeps the name", "../foo", {KEY_ENTER}, true, TYPE_27256, 0, "../foo"},
        EntryCase{"no extension without the flag", "foo", {KEY_ENTER}, false, TYPE_27256, 0, "foo"},
        EntryCase{"Del at the end does nothing", "abc", {KEY_DEL, KEY_ENTER}, false, 0, 0, "abc"},
        EntryCase{"Backspace at the start does nothing",
                  "abc",
                  {KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_BACKSPACE, KEY_ENTER},
                  false,
                  0,
                  0,
                  "abc"},
        EntryCase{"Backspace removes before the cursor",
                  "abc",
                  {KEY_BACKSPACE, KEY_ENTER},
                  false,
                  0,
                  0,
                  "ab"},
        EntryCase{"Del removes under the cursor",
                  "abc",
                  {KEY_LEFT, KEY_LEFT, KEY_DEL, KEY_ENTER},
                  false,
                  0,
                  0,
                  "ac"},
        EntryCase{"Right past the end stays",
                  "ab",
                  {KEY_RIGHT, KEY_RIGHT, 'c', KEY_ENTER},
                  false,
                  0,
                  0,
                  "abc"},
        EntryCase{"Del then typing appends", "old", {KEY_DEL, 'x', KEY_ENTER}, false, 0, 0, "oldx"},
        EntryCase{"Esc keeps the edited text",
                  "abc",
                  {KEY_BACKSPACE, KEY_ESC},
                  true,
                  TYPE_27256,
                  -1,
                  "ab"}));

TEST(FileNameEntryLimits, StopsAtSeventyNineCharacters) {
    Context ctx;
    test_reset(ctx);
    open_field();
    char buffer[FILE_NAME_CAPACITY + 8];
    std::memset(buffer, 0x55, sizeof buffer);
    std::string start(77, 'n');
    std::strcpy(buffer, start.c_str());
    test_keys({KEY_LEFT, KEY_RIGHT});
    test_keys_text("xyzw");
    test_keys({KEY_ENTER});
    EXPECT_EQ(edit_file_name(buffer, current_device(ctx).extension), 0);
    EXPECT_EQ(std::string(buffer), start + "xy"); // no room for the extension either
    EXPECT_EQ(static_cast<uint8_t>(buffer[FILE_NAME_CAPACITY]), 0x55);
}

TEST(FileNameEntryLimits, LongNameScrollsInsideTheField) {
    Context ctx;
    test_reset(ctx);
    console_set_attr(0x07);
    open_field();
    console_cell(FIELD_RIGHT + 1, FIELD_ROW) = Cell{'#', 0x4F};
    console_cell(FIELD_LEFT, FIELD_ROW + 1) = Cell{'#', 0x4F};
    char buffer[FILE_NAME_CAPACITY] = {};
    std::string name;
    for (int i = 0; i < 79; ++i) name += static_cast<char>('a' + i % 26);
    std::strcpy(buffer, name.c_str());
    test_keys({KEY_ENTER});
    EXPECT_EQ(edit_file_name(buffer, nullptr), 0);
    // The field shows the end of the name, where the cursor stands.
    EXPECT_EQ(screen_text(FIELD_LEFT, FIELD_ROW, 58), name.substr(79 - 58));
    EXPECT_EQ(screen_text(FIELD_RIGHT + 1, FIELD_ROW, 1), "#");
    EXPECT_EQ(screen_text(FIELD_LEFT, FIELD_ROW + 1, 1), "#");
    EXPECT_EQ(console_where_y(), 1);
    EXPECT_EQ(console_where_x(), 59);
}

} // namespace
