// The equations page of the logic editors: F2 shows the map as it stands,
// the page scrolls and prints, and Esc gives the editor back as it was.
#include <random>

#include "editor/equations_page.h"
#include "editor/logic_editors.h"
#include "image/image.h"
#include "logic/equations.h"
#include "logic/logic_fixture.h"
#include "logic/pld_map.h"

using namespace lt;

namespace {

// The text area starts at row 3 and column 3 of the screen, as page_row reads it: 74 columns leave
// three on either side of an 80-column screen.
constexpr int PAGE_ROWS = 20, PAGE_WIDTH = 74;

using Screen = std::vector<std::string>;
// Screen k is taken while the editor waits for key k, so it shows the effect of keys 0 to k - 1.
// An index past the last wait throws instead of reading beyond the list.
const Screen& screen_at_key(size_t k) { return test_screens_at_keys().at(k); }

// The text row r of the page on a screen, without its margins.
std::string page_row(const Screen& s, int r) {
    return s.at(static_cast<size_t>(3 + r)).substr(3, PAGE_WIDTH);
}
// Page rows are compared at full width, so leftovers of an older, longer line count as a
// difference. Text longer than the page would be cut here.
std::string padded(std::string text) {
    text.resize(PAGE_WIDTH, ' ');
    return text;
}
// Looks for a whole row, not a part of one, and sees just the 20 rows on display; a line scrolled
// out of view is not found.
bool page_shows(const Screen& s, const std::string& line) {
    for (int r = 0; r < PAGE_ROWS; ++r)
        if (page_row(s, r) == padded(line)) return true;
    return false;
}

// Sixteen keys fill one row of cells, after which the cursor stands at the start of the next term.
std::vector<int> term(int first, int rest) { return cat({first}, repeat(rest, 15)); }

class EquationsPage : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        use_type(ctx, TYPE_1556HL8);
        pal_clear_table(ctx.design.fuse_map);
        ctx.design.map_ready = true;
    }
};

TEST_F(EquationsPage, PalPageFollowsTheMapAndGivesTheEditorBack) {
    // Keys 0-15 fill term 0 (pin 19's enable), 16 opens the page, 17 leaves
    // it; 18-33 fill term 1, 34 opens the page again, 35 leaves it.
    auto keys = cat(term('H', '-'), {KEY_F2, KEY_ESC});
    keys = cat(keys, cat(term('L', '-'), {KEY_F2, KEY_ESC}));
    run_keys([this] { pal_editor(ctx); }, keys);

    const Screen& first = screen_at_key(17);
    EXPECT_NE(first[1].find(" Equations "), std::string::npos);
    EXPECT_EQ(page_row(first, 0), padded("; 1556hl8 (PAL16L8)"));
    EXPECT_EQ(page_row(first, 1), padded("!pin19 = 0;"));
    EXPECT_EQ(page_row(first, 2), padded("pin19.oe = pin2;"));
    EXPECT_EQ(page_row(first, 3), padded("pin18.oe = 0;"));
    // The ten lines are the title, two for pin19, and one for each of the seven other outputs,
    // whose blank enable terms make them 0.
    EXPECT_NE(first[2].find(" 1-10 / 10 "), std::string::npos);
    EXPECT_NE(first[23].find("Esc - Back"), std::string::npos);

    const Screen& second = screen_at_key(35);
    EXPECT_EQ(page_row(second, 1), padded("!pin19 = !pin2;"));
    EXPECT_EQ(page_row(second, 2), padded("pin19.oe = pin2;"));

    // Every cell of the editor as before the page, colours included.
    EXPECT_EQ(screen_at_key(18), screen_at_key(16));
    EXPECT_EQ(screen_at_key(36), screen_at_key(34));
    EXPECT_EQ(screen_text(60, 21, 14), "F2 - Equations");
}

TEST_F(EquationsPage, LeavesScreenWindowAndCursorAsFound) {
    scr_goto(0, 0);
    scr_puts_attr("left as it was", 0x4E);
    console_set_window(3, 4, 40, 20);
    console_set_attr(0x1F);
    console_goto(5, 6);
    console_set_cursor_shape(0x0607);
    // The cells are copied because the page draws over the live ones.
    Cell before[SCREEN_ROWS][SCREEN_COLS];
    std::copy(&console.cells[0][0], &console.cells[0][0] + SCREEN_ROWS * SCREEN_COLS,
              &before[0][0]);

    // Scrolling once before Esc makes the page redraw, so the way back is tested after more than
    // the first drawing.
    test_keys({KEY_PGDN, KEY_ESC});
    equations_page(ctx, nullptr);
    EXPECT_EQ(console.cursor_shape, 0x0607);
    EXPECT_EQ(console.win_left, 3);
    EXPECT_EQ(console.win_bottom, 20);
    EXPECT_EQ(console.attr, 0x1F);
    EXPECT_EQ(console.cur_x, 5);
    EXPECT_EQ(console.cur_y, 6);
    for (int r = 0; r < SCREEN_ROWS; ++r)
        for (int c = 0; c < SCREEN_COLS; ++c) {
            ASSERT_EQ(console.cells[r][c].ch, before[r][c].ch) << c << "," << r;
            ASSERT_EQ(console.cells[r][c].attr, before[r][c].attr) << c << "," << r;
        }
    // In between it was the page.
    EXPECT_TRUE(shown_at_a_key("; 1556hl8 (PAL16L8)"));
}

// Keys in turn and the first line each leaves at the top, on a text of many
// wrapped lines.
TEST_F(EquationsPage, ScrollKeys) {
    // The fixed seed gives the same map, and so the same line count, on every run.
    std::mt19937 rng(7);
    // About half of the cells get 3, which is "-", and the rest 1 or 2, "L" or "H". No cell stays
    // 0, so the terms come out long enough to wrap.
    for (int t = 0; t < PAL_TERMS; ++t)
        for (int c = 0; c < PAL_COLUMNS; ++c)
            pal_cell(ctx.design.fuse_map, t, c) =
                static_cast<uint8_t>(rng() % 2 ? 3 : 1 + rng() % 2);
    const auto lines = equations_page_lines(logic_equations(ctx, ""), PAGE_WIDTH);
    const int n = static_cast<int>(lines.size()), last = n - PAGE_ROWS;
    // More than 42 lines put the last top above 22. The steps below reach 21 going down, which
    // must not be stopped by the end of the text.
    ASSERT_GT(n, 2 * PAGE_ROWS + 2);

    // The key and the index of the first line shown after it. PgUp from 1 gives 0, not -19, and no
    // key goes past the last top, which keeps the page full.
    struct Step {
        int key, top;
    };
    const Step steps[] = {
        {KEY_DOWN, 1},
        {KEY_DOWN, 2},
        {KEY_UP, 1},
        {KEY_PGDN, 21},
        {KEY_PGUP, 1},
        {KEY_PGUP, 0},
        {KEY_UP, 0},
        {KEY_END, last},
        {KEY_DOWN, last},
        {KEY_PGDN, last},
        {KEY_PGUP, last - PAGE_ROWS},
        {KEY_HOME, 0},
    };
    std::vector<int> keys = {KEY_F2};
    for (const Step& s : steps) keys.push_back(s.key);
    keys.push_back(KEY_ESC);
    run_keys([this] { pal_editor(ctx); }, keys);

    int top = 0;
    for (size_t k = 0; k <= std::size(steps); ++k) {
        const Screen& s = screen_at_key(1 + k);
        SCOPED_TRACE("after key " + std::to_string(k));
        for (int r = 0; r < PAGE_ROWS; ++r)
            ASSERT_EQ(page_row(s, r), padded(lines[static_cast<size_t>(top + r)]));
        // The position counts from 1, so top 21 reads "22-41" before the total.
        const std::string where = " " + std::to_string(top + 1) + "-" +
                                  std::to_string(top + PAGE_ROWS) + " / " + std::to_string(n) + " ";
        EXPECT_NE(s[2].find(where), std::string::npos);
        // The step's top applies to the next screen, since this one was recorded before its key
        // was read.
        if (k < std::size(steps)) top = steps[k].top;
    }
}

TEST(EquationsPageLines, LongEquationsBreakBetweenLiterals) {
    struct Case {
        std::string text;
        int width;
        std::vector<std::string> lines;
    };
    // The indent of four counts towards the width: at width 10 a long word is cut to six
    // characters a line. At width 4 the indent would leave no room, and the pieces have none. A
    // line of exactly the width, such as the 21 characters of the third case, stays whole.
    const Case cases[] = {
        {"a;\nb;\n", 10, {"a;", "b;"}},
        {"", 10, {}},
        {"!pin19 = pin2 & pin3;\n", 21, {"!pin19 = pin2 & pin3;"}},
        // Before a "|" where one is near the end, else at the last blank.
        {"x = a & b | c & d;\n", 14, {"x = a & b", "    | c & d;"}},
        {"x = a & b & c & d;\n", 12, {"x = a & b &", "    c & d;"}},
        {"x = aa | b & c & d & e;\n", 16, {"x = aa | b & c &", "    d & e;"}},
        // Nothing to break at: cut, nothing lost.
        {"abcdefghij\n", 4, {"abcd", "efgh", "ij"}},
        {"x = abcdefghij;\n", 10, {"x =", "    abcdef", "    ghij;"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(equations_page_lines(c.text, c.width), c.lines);
    }
}

// Text is appended, so printing twice would show as doubled text. It has to be cleared before each
// use.
std::string printed;
void keep_text(Context&, const std::string& text) { printed += text; }

TEST_F(EquationsPage, PrintHandsTheTextAsTheCommandLineGivesIt) {
    std::snprintf(ctx.app.file_name, sizeof ctx.app.file_name, "designs/counter.jed");
    printed.clear();
    // PgDn before "P" shows that the whole text is printed, not the part from the current top. The
    // first Esc leaves the page, the second the editor.
    test_keys({KEY_F2, KEY_PGDN, 'P', KEY_ESC, KEY_ESC});
    pal_editor(ctx, keep_text);
    // The directory is dropped from the title: "designs/counter.jed" appears as "counter.jed".
    EXPECT_EQ(printed, logic_equations(ctx, "counter.jed"));
    EXPECT_EQ(printed.substr(0, 32), "; 1556hl8 (PAL16L8) counter.jed\n");
    EXPECT_TRUE(shown_at_a_key("P - Print"));

    // A pattern names no file; without a printer "P" does nothing.
    std::snprintf(ctx.app.file_name, sizeof ctx.app.file_name, "*.jed");
    printed.clear();
    test_keys({KEY_F2, 'P', KEY_ESC, KEY_ESC});
    pal_editor(ctx, keep_text);
    EXPECT_EQ(printed.substr(0, 20), "; 1556hl8 (PAL16L8)\n");
    test_reset(ctx);
    use_type(ctx, TYPE_1556HL8);
    test_keys({KEY_F2, 'P', KEY_ESC, KEY_ESC});
    pal_editor(ctx);
    // Both Esc keys were read, so the ignored "P" neither left the page nor swallowed a key.
    EXPECT_EQ(test_keys_left(), 0);
    EXPECT_FALSE(shown_at_a_key("P - Print"));
}

class EquationsPagePlm : public RunTest {};

TEST_F(EquationsPagePlm, FollowsThePolarity) {
    use_type(ctx, TYPE_556RT1);
    fpla_blank(ctx.design.fuse_map);
    ctx.design.map_ready = true;
    // Term 0 needs input 15 (pin 20) high; then output 7 (pin 10, the first
    // OR column, from which Up reaches the polarity row) turns low-active.
    auto keys = cat(term('H', '-'), {KEY_F2, KEY_ESC});
    // Up is key 18, "L" 19, F2 20 and Esc 21, so screen 21 shows the second page and screen 22 the
    // editor after it.
    keys = cat(keys, {KEY_UP, 'L', KEY_F2, KEY_ESC});
    run_keys([this] { plm_editor(ctx); }, keys);
    EXPECT_TRUE(page_shows(screen_at_key(17), "pin10 = pin20;"));
    EXPECT_TRUE(page_shows(screen_at_key(17), "pin18.oe = !pin19;"));
    EXPECT_TRUE(page_shows(screen_at_key(21), "!pin10 = pin20;"));
    // Polarity belongs to one output: pin18 keeps its high-active form while pin10 turns.
    EXPECT_TRUE(page_shows(screen_at_key(21), "pin18 = pin20;"));
    EXPECT_EQ(screen_at_key(18), screen_at_key(16));
    EXPECT_EQ(screen_at_key(22), screen_at_key(20));
}

class EquationsPagePld : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running without an image.
        ASSERT_TRUE(image_allocate(ctx.design.image));
    }
    // The type comes first, then its setup, then the fill of the data plane with 0, which makes a
    // macrocell's equation read as 0.
    void use(int type) {
        use_type(ctx, type);
        pld_setup(ctx);
        pld_fill(ctx, PldPlane::data, 0);
    }
};

TEST_F(EquationsPagePld, OpensFromTheGridAndTheResources) {
    use(TYPE_85C220);
    // 0: F2 from the grid, 1: Esc; 2: Tab, 3: "1" (Comb. / Reg.), 4: F2, 5: Esc.
    run_keys([this] { pld_editor(ctx); }, {KEY_F2, KEY_ESC, KEY_TAB, '1', KEY_F2, KEY_ESC});
    EXPECT_TRUE(page_shows(screen_at_key(1), "!mc1 = 0;"));
    // Setting the bit makes the macrocell registered, which the page shows by ":=" in place of
    // "=".
    EXPECT_TRUE(page_shows(screen_at_key(5), "!mc1 := 0;"));
    EXPECT_TRUE(page_shows(screen_at_key(5), "; mc1: Comb. / Reg. 1, Inv /Dir 0"));
    EXPECT_EQ(screen_at_key(2), screen_at_key(0));
    EXPECT_EQ(screen_at_key(6), screen_at_key(4));
    EXPECT_EQ(screen_text(58, 17, 15), "F2  - Equations");
}

TEST_F(EquationsPagePld, WideTypesNameTheKeyBesideTheTitle) {
    for (int type : {TYPE_85C22V10, TYPE_5AC312}) {
        SCOPED_TRACE(type);
        use(type);
        run_keys([this] { pld_editor(ctx); }, {KEY_F2, KEY_ESC});
        // Screens are counted from the end, so those of an earlier type do not matter: the last is
        // the editor after Esc, and two before it is the editor before F2.
        EXPECT_EQ(screen_at_key(test_screens_at_keys().size() - 1)[1].substr(62, 14),
                  "F2 - Equations");
        EXPECT_EQ(screen_at_key(test_screens_at_keys().size() - 1),
                  screen_at_key(test_screens_at_keys().size() - 3));
    }
}

} // namespace
