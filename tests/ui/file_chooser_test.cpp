#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "state/file_names.h"
#include "support/test_support.h"
#include "ui/file_chooser.h"
#include "ui/popup.h"

namespace {

struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/tavox_chooser_XXXXXX";
        char* p = mkdtemp(tmpl);
        path = p ? p : "";
        char real[PATH_MAX];
        if (p && realpath(p, real)) path = real;
    }
    ~TempDir() {
        std::string cmd = "rm -rf '" + path + "'";
        if (std::system(cmd.c_str()) != 0) std::perror("rm");
    }
    void file(const std::string& name) const {
        FILE* f = std::fopen((path + "/" + name).c_str(), "wb");
        if (f) std::fclose(f);
    }
    void dir(const std::string& name) const { mkdir((path + "/" + name).c_str(), 0755); }
};

std::vector<std::string> names(const std::vector<FileEntry>& list) {
    std::vector<std::string> r;
    for (const FileEntry& e : list) r.push_back(e.name);
    return r;
}

TEST(ListDirectory, FilesByPatternThenAllDirectoriesSorted) {
    TempDir t;
    t.file("b.bin");
    t.file("a.bin");
    t.file("C.BIN");
    t.file("notes.txt");
    t.dir("zdir");
    t.dir("adir.bin");
    std::vector<FileEntry> list = list_directory((t.path + "/*.bin").c_str());
    EXPECT_EQ(names(list),
              (std::vector<std::string>{"a.bin", "b.bin", "../", "adir.bin/", "zdir/"}));
    EXPECT_EQ(list[0].attribute & ATTR_DIRECTORY, 0);
    EXPECT_NE(list[2].attribute & ATTR_DIRECTORY, 0);
}

TEST(ListDirectory, StarDotStarMatchesNamesWithoutADot) {
    TempDir t;
    t.file("README");
    t.file("x.y");
    EXPECT_EQ(names(list_directory((t.path + "/*.*").c_str())),
              (std::vector<std::string>{"README", "x.y", "../"}));
    EXPECT_EQ(names(list_directory((t.path + "/?.y").c_str())),
              (std::vector<std::string>{"x.y", "../"}));
}

TEST(ListDirectory, MissingDirectoryGivesNothing) {
    EXPECT_TRUE(list_directory("/nonexistent_tavox_dir/*.*").empty());
}

struct MoveCase {
    const char* what;
    int key, top, current, last;
    int new_top, new_current;
    bool redraw;
};

class ChooserMoves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(ChooserMoves, FollowTheMovementTable) {
    const MoveCase& c = GetParam();
    int top = c.top, current = c.current;
    EXPECT_EQ(chooser_move(c.key, top, current, c.last), c.redraw) << c.what;
    EXPECT_EQ(top, c.new_top) << c.what;
    EXPECT_EQ(current, c.new_current) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Page, ChooserMoves,
    ::testing::Values(
        MoveCase{"33 entries: Down from 28 scrolls to 32", KEY_DOWN, 0, 28, 32, 4, 32, true},
        MoveCase{"33 entries: Right from 31 scrolls to 32", KEY_RIGHT, 0, 31, 32, 4, 32, true},
        MoveCase{"Right at the last entry", KEY_RIGHT, 4, 32, 32, 4, 32, false},
        MoveCase{"Down from 5, last 8, stops at 8", KEY_DOWN, 0, 5, 8, 0, 8, false},
        MoveCase{"Down from 9 of 10 entries", KEY_DOWN, 0, 9, 9, 0, 9, false},
        MoveCase{"Down inside the page", KEY_DOWN, 0, 1, 9, 0, 5, false},
        MoveCase{"Up in the first row of a scrolled page", KEY_UP, 4, 5, 32, 0, 1, true},
        MoveCase{"Up inside the page", KEY_UP, 0, 6, 32, 0, 2, false},
        MoveCase{"Up in row 0", KEY_UP, 0, 3, 32, 0, 3, false},
        MoveCase{"Left at top of a scrolled page", KEY_LEFT, 4, 4, 32, 0, 3, true},
        MoveCase{"Left at entry 0", KEY_LEFT, 0, 0, 32, 0, 0, false},
        MoveCase{"Left across a row", KEY_LEFT, 0, 4, 32, 0, 3, false},
        MoveCase{"other keys", KEY_HOME, 0, 4, 32, 0, 4, false}));

// The chooser box's window: rows 3 to 11, columns 5 to 61 of the box.
// Its window column 1 is screen column 11, its row 1 screen row 13.
constexpr int WIN_COL = 11, WIN_ROW = 13;
struct ChooserWindow {
    PopupWindow* box;
    ChooserWindow() {
        box = popup_open("Choose file: ", 58, 9, static_cast<uint8_t>(colors.chooser), 6);
        if (box) console_set_window(box->left + 5, box->top + 3, box->left + 61, box->top + 11);
    }
    ~ChooserWindow() { popup_close(box); }
};

std::string cwd() {
    char b[PATH_MAX];
    return getcwd(b, sizeof b) ? b : "";
}

TEST(ChooseFile, PicksAFileAfterScrollingAndGivesItsFullPath) {
    Context ctx;
    TempDir t;
    for (int i = 0; i < 33; ++i) {
        char n[16];
        std::snprintf(n, sizeof n, "f%02d.bin", i);
        t.file(n);
    }
    test_reset(ctx);
    ChooserWindow window;
    ASSERT_NE(window.box, nullptr);
    ASSERT_EQ(window.box->left + 4, WIN_COL);
    ASSERT_EQ(window.box->top + 2, WIN_ROW);
    char path[FILE_NAME_CAPACITY];
    std::snprintf(path, sizeof path, "%s/*.bin", t.path.c_str());
    std::string before = cwd();
    test_keys({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN,
               KEY_ENTER});
    EXPECT_EQ(choose_file(path, 0x20, 0x1F), 0);
    EXPECT_EQ(std::string(path), t.path + "/f32.bin");
    EXPECT_EQ(cwd(), before);
    // The last page shows f32.bin in the first column of its row 8.
    EXPECT_EQ(screen_text(WIN_COL, WIN_ROW + 8, 7), "f32.bin");
    EXPECT_EQ(screen_attr(WIN_COL, WIN_ROW + 8), 0x1F);
}

TEST(ChooseFile, ParentStepListsTheParentWithTheSamePattern) {
    Context ctx;
    TempDir t;
    t.dir("sub");
    t.file("a.bin");
    t.file("b.txt");
    test_reset(ctx);
    ChooserWindow window;
    ASSERT_NE(window.box, nullptr);
    ASSERT_EQ(window.box->left + 4, WIN_COL);
    ASSERT_EQ(window.box->top + 2, WIN_ROW);
    char path[FILE_NAME_CAPACITY];
    std::snprintf(path, sizeof path, "%s/sub/*.bin", t.path.c_str());
    // In sub/ the only entry is "../"; in the parent a.bin comes first.
    test_keys({KEY_ENTER, KEY_ENTER});
    EXPECT_EQ(choose_file(path, 0x20, 0x1F), 0);
    EXPECT_EQ(std::string(path), t.path + "/a.bin");
}

TEST(ChooseFile, RelativeNameIsResolvedAgainstTheCurrentDirectory) {
    Context ctx;
    TempDir t;
    t.dir("sub");
    t.file("sub/x.rf2");
    std::string before = cwd();
    ASSERT_EQ(chdir(t.path.c_str()), 0);
    test_reset(ctx);
    ChooserWindow window;
    ASSERT_NE(window.box, nullptr);
    ASSERT_EQ(window.box->left + 4, WIN_COL);
    ASSERT_EQ(window.box->top + 2, WIN_ROW);
    char path[FILE_NAME_CAPACITY] = "sub/*.rf2";
    test_keys({KEY_ENTER});
    EXPECT_EQ(choose_file(path, 0x20, 0x1F), 0);
    EXPECT_EQ(std::string(path), t.path + "/sub/x.rf2");
    EXPECT_EQ(cwd(), t.path);
    ASSERT_EQ(chdir(before.c_str()), 0);
}

struct CancelCase {
    const char* what;
    const char* path;
    std::vector<int> keys;
};

class ChooseFileCancels : public RunTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(ChooseFileCancels, KeepThePath) {
    const CancelCase& c = GetParam();
    ChooserWindow window;
    ASSERT_NE(window.box, nullptr);
    ASSERT_EQ(window.box->left + 4, WIN_COL);
    ASSERT_EQ(window.box->top + 2, WIN_ROW);
    char path[FILE_NAME_CAPACITY];
    std::snprintf(path, sizeof path, "%s", c.path);
    for (int k : c.keys) test_keys({k});
    EXPECT_EQ(choose_file(path, 0x20, 0x1F), -1) << c.what;
    EXPECT_STREQ(path, c.path) << c.what;
    EXPECT_EQ(test_keys_left(), 0) << c.what;
    EXPECT_EQ(test_key_reads(), 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ChooseFileCancels,
    ::testing::Values(CancelCase{"drive letter", "a:*.bin", {' '}},
                      CancelCase{"missing directory", "/nonexistent_tavox_dir/*.bin", {' '}},
                      CancelCase{"Esc in the list", "/*.tavox_none", {KEY_DOWN, KEY_ESC}}));

TEST(NameForScreen, EachCharacterThatIsNotAsciiBecomesOneMark) {
    struct {
        const char* name;
        const char* shown;
    } cases[] = {
        {"plain-Name_1.bin", "plain-Name_1.bin"},
        {"caf\xC3\xA9.bin", "caf?.bin"},        // two bytes, one letter
        {"\xE2\x82\xAC\xF0\x9F\x98\x80", "??"}, // three and four bytes
        {"bad\xFF\xC0.bin", "bad??.bin"},       // bytes that start no character
        {"cut\xE2\x82", "cut??"},               // a sequence the name ends inside
        {"tab\there\x7F", "tab?here?"},         // control characters too
    };
    for (const auto& c : cases) EXPECT_EQ(name_for_screen(c.name), c.shown) << c.name;
}

// The chooser shows marks where names are not ASCII, cuts them by what it
// shows, and the chosen entry still opens its own file.
TEST(ChooseFile, NamesThatAreNotAsciiShowMarksAndOpenTheirFile) {
    Context ctx;
    TempDir t;
    const std::string dir = "sub\xC3\xA9";
    const std::string cyrillic = "\xD0\xBF\xD1\x80.bin";
    std::string long_name;
    for (int i = 0; i < 10; ++i) long_name += "\xD0\xB1";
    long_name += ".bin";
    t.dir(dir);
    for (const std::string& name : {std::string("a.bin"), std::string("bad\xFF.bin"), long_name})
        test_write_file(t.path + "/" + dir + "/" + name, {'x'});
    test_write_file(t.path + "/" + dir + "/" + cyrillic, {'p', 'r'});
    test_reset(ctx);
    char path[FILE_NAME_CAPACITY];
    std::snprintf(path, sizeof path, "%s/%s/*.bin", t.path.c_str(), dir.c_str());
    test_keys({KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_ENTER});
    FILE* f = chooser_open_input(path);
    ASSERT_NE(f, nullptr);
    char got[4] = {};
    EXPECT_EQ(std::fread(got, 1, sizeof got, f), 2u);
    std::fclose(f);
    EXPECT_STREQ(got, "pr");
    EXPECT_EQ(std::string(path), t.path + "/" + dir + "/" + cyrillic);

    ASSERT_FALSE(test_screens_at_keys().empty());
    const std::vector<std::string>& page = test_screens_at_keys()[0]; // as first drawn
    const std::string list = page[WIN_ROW + 1].substr(WIN_COL, 4 * 14);
    EXPECT_EQ(list, "a.bin         bad?.bin      ??????????.b~ ??.bin        ");
    EXPECT_NE(page[WIN_ROW].find("/sub?/*.bin"), std::string::npos) << page[WIN_ROW];
}

TEST(ChooseFile, RootHasNoParentToLeave) {
    Context ctx;
    test_reset(ctx);
    ChooserWindow window;
    ASSERT_NE(window.box, nullptr);
    ASSERT_EQ(window.box->left + 4, WIN_COL);
    ASSERT_EQ(window.box->top + 2, WIN_ROW);
    char path[FILE_NAME_CAPACITY] = "/*.tavox_none";
    // The root lists "../" first; choosing it lists the root again.
    test_keys({KEY_ENTER, KEY_ESC});
    EXPECT_EQ(choose_file(path, 0x20, 0x1F), -1);
    EXPECT_EQ(screen_text(WIN_COL + 13, WIN_ROW, 14), "/*.tavox_none ");
}

} // namespace
