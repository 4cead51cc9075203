// The PAL Editor: its screen, the view that skips the group rules, and the
// editing keys.
#include <random>

#include "editor/logic_editors.h"
#include "logic/logic_fixture.h"

using namespace lt;

namespace {

class PalEditor : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        use_type(ctx, TYPE_1556HL8);
        pal_clear_table(ctx.design.fuse_map);
        ctx.design.map_ready = true;
    }
    // Runs the editor from opening to leaving. The view stays in ctx.editors.pal, so a test can
    // set it beforehand and read it afterwards.
    void keys(const std::vector<int>& k) {
        run_keys([this] { pal_editor(ctx); }, k);
    }
    // The term under the cursor as the screen shows it (-1 on a rule line).
    int shown_term() {
        // Row 6 is the first line of the view, and the term number stands in columns 5 and 6. A
        // rule line has a line character there instead of a digit.
        const std::string number = screen_text(5, 6 + ctx.editors.pal.line, 2);
        if (number[0] < '0' || number[0] > '9') return -1;
        return std::stoi(number);
    }
    int term() const {
        const PalView& v = ctx.editors.pal;
        return v.top + v.line - ((v.top % 8) + v.line) / 9;
    }
};

// Builds a full row as it stands on the screen. The label must have two characters and the cells
// sixteen: 1 + 2 + 3 + 1 + 48 + 2 gives the 57 columns compared below.
std::string term_line(const char* label, int t, const std::string& cells) {
    char number[8];
    std::snprintf(number, sizeof number, " %02d", t);
    std::string s = "\xB3" + std::string(label) + number + "\xB3";
    for (char c : cells) s += std::string("  ") + c;
    return s + " \xB3";
}

TEST_F(PalEditor, BlankMapScreen) {
    keys({});
    EXPECT_EQ(screen_text(23, 1, 12), " PAL Editor ");
    EXPECT_EQ(screen_text(60, 4, 13), "     Control:"); // the shared help panel
    EXPECT_EQ(ch_at(1, 2), 218);
    EXPECT_EQ(ch_at(7, 2), 194);
    EXPECT_EQ(ch_at(57, 23), 217);
    EXPECT_EQ(ch_at(7, 23), 193);
    EXPECT_EQ(screen_text(1, 3, 57),
              "\xB3 Pins\xB3 02 03 04 05 06 07 08 09 01 18 17 16 15 14 13 11 \xB3");
    EXPECT_EQ(screen_text(1, 4, 57),
              "\xB3   NO\xB3 A0 A1 A2 A3 A4 A5 A6 A7 A8 B1 B2 B3 B4 B5 B6 A9 \xB3");
    EXPECT_EQ(screen_text(1, 5, 57),
              "\xC3" + std::string(5, '\xC4') + "\xC5" + std::string(49, '\xC4') + "\xB4");
    const std::string dots(16, '.');
    // Terms 0-7 take rows 6 to 13, the rule row 14 and terms 8-15 rows 15 to 22, which makes 17
    // lines for 16 terms.
    EXPECT_EQ(screen_text(1, 6, 57), term_line("OE", 0, dots));
    EXPECT_EQ(screen_text(1, 9, 57), term_line("B0", 3, dots));
    EXPECT_EQ(screen_text(1, 10, 57), term_line("19", 4, dots));
    EXPECT_EQ(screen_text(1, 13, 57), term_line("  ", 7, dots));
    EXPECT_EQ(screen_text(1, 14, 57),
              "\xC6" + std::string(5, '\xCD') + "\xD8" + std::string(49, '\xCD') + "\xB5");
    EXPECT_EQ(screen_text(1, 15, 57), term_line("OE", 8, dots));
    EXPECT_EQ(screen_text(1, 22, 57), term_line("  ", 15, dots));
    EXPECT_EQ(screen_attr(2, 6), colors.editor_block); // "OE" stands out
    EXPECT_EQ(screen_attr(2, 9), colors.editor_frame);
    EXPECT_EQ(screen_attr(10, 6), colors.editor_data);
    // The hardware cursor counts from 1 and screen_text from 0, so column 10 and row 6 become 11
    // and 7.
    EXPECT_EQ(console.cur_x, 11); // hardware cursor on cell (0, 0)
    EXPECT_EQ(console.cur_y, 7);
}

TEST_F(PalEditor, LabelsOfARegisteredType) {
    use_type(ctx, TYPE_1556HP8);
    keys({KEY_CTRL_PGDN});
    EXPECT_EQ(screen_text(1, 4, 57),
              "\xB3   NO\xB3 A0 A1 A2 A3 A4 A5 A6 A7 T0 T1 T2 T3 T4 T5 T6 T7 \xB3");
    EXPECT_EQ(screen_text(2, 6, 5), "   48"); // no output enable term
    // Ctrl/PgDn puts term 48 on row 6, so row 9 holds term 51. Its group is 48 / 8 = 6, hence
    // "T6".
    EXPECT_EQ(screen_text(2, 9, 5), "T6 51");
    EXPECT_EQ(screen_text(2, 10, 5), "13 52");
}

TEST_F(PalEditor, ViewSkipsTheRules) {
    struct Case {
        const char* what;
        PalView start;
        std::vector<int> keys;
        int top, line, term;
    };
    // clang-format off
    const Case cases[] = {
        {"Down past the first rule", {0, 7, 0}, {KEY_DOWN},        0, 9, 8},
        {"Down on line 16 from 0",   {0, 16, 0}, {KEY_DOWN},       2, 16, 16},
        {"Up on line 0 from 2",      {2, 0, 0}, {KEY_UP},          0, 1, 1},
        {"Up over a rule",           {0, 9, 0}, {KEY_UP},          0, 7, 7},
        {"Up at the top",            {0, 0, 0}, {KEY_UP},          0, 0, 0},
        {"Down into a group start",  {7, 16, 0}, {KEY_DOWN},       8, 15, 22},
        {"Ctrl/PgDn",                {0, 3, 0}, {KEY_CTRL_PGDN},   48, 16, 63},
        {"Down at the bottom",       {48, 16, 0}, {KEY_DOWN},      48, 16, 63},
        {"Ctrl/PgUp",                {20, 5, 0}, {KEY_CTRL_PGUP},  0, 0, 0},
        {"PgDn to the end",          {32, 0, 0}, {KEY_PGDN, KEY_PGDN}, 48, 0, 48},
        {"PgDn lands off a rule",   {36, 8, 0}, {KEY_PGDN},       48, 9, 56},
        {"PgUp lands off a rule",   {10, 8, 0}, {KEY_PGUP},       0, 7, 7},
        {"PgUp below 0",             {2, 16, 0}, {KEY_PGUP},       0, 16, 15},
        {"Right wraps to the next term", {0, 0, 15}, {KEY_RIGHT}, 0, 1, 1},
        {"Left wraps to the term before", {0, 9, 0}, {KEY_LEFT},  0, 7, 7},
    };
    // clang-format on
    for (const Case& c : cases) {
        // A new setup for each case, so that the view and map left by one do not reach the next.
        SetUp();
        ctx.editors.pal = c.start;
        keys(c.keys);
        EXPECT_EQ(ctx.editors.pal.top, c.top) << c.what;
        EXPECT_EQ(ctx.editors.pal.line, c.line) << c.what;
        // The term is checked twice, by calculation from the view and as drawn, so a screen that
        // disagrees with the stored view fails too.
        EXPECT_EQ(term(), c.term) << c.what;
        EXPECT_EQ(shown_term(), c.term) << c.what;
    }
    // Ctrl/PgDn shows terms 48-63.
    SetUp();
    keys({KEY_CTRL_PGDN});
    EXPECT_EQ(screen_text(4, 6, 3), " 48");
    EXPECT_EQ(screen_text(4, 22, 3), " 63");
}

// Whatever the keys, the view never starts on a term that is 1 mod 8, the
// cursor never rests on a rule, and Up, Down, Left and Right at the ends of a
// row move exactly one term.
TEST_F(PalEditor, RandomWalkKeepsTheViewRules) {
    // Up and Down are listed twice and so come up twice as often as the other keys.
    const int nav[] = {KEY_UP,        KEY_DOWN,  KEY_LEFT, KEY_RIGHT, KEY_HOME,
                       KEY_END,       KEY_ENTER, KEY_PGUP, KEY_PGDN,  KEY_CTRL_PGUP,
                       KEY_CTRL_PGDN, KEY_UP,    KEY_DOWN};
    // With a fixed seed, a failing key number points to the same key on the next run.
    std::mt19937 random(12);
    for (int i = 0; i < 1500; ++i) {
        const int key = nav[random() % (sizeof nav / sizeof nav[0])];
        const int before = term(), column = ctx.editors.pal.column;
        // Every key is a complete use of the editor, so the walk also depends on the view lasting
        // from one use to the next.
        keys({key});
        ASSERT_NE(ctx.editors.pal.top % 8, 1) << i;
        ASSERT_GE(ctx.editors.pal.top, 0);
        // With 64 terms and 16 in view, 48 is the last possible top.
        ASSERT_LE(ctx.editors.pal.top, 48);
        ASSERT_EQ(shown_term(), term()) << "cursor on a rule after key " << i;
        // Stays -1 for keys whose target is not checked here, such as PgDn or Right in the middle
        // of a row. The others move by one term and stop at 0 and 63.
        int want = -1;
        if (key == KEY_DOWN || (key == KEY_RIGHT && column == 15)) want = std::min(before + 1, 63);
        if (key == KEY_UP || (key == KEY_LEFT && column == 0)) want = std::max(before - 1, 0);
        if (want >= 0) {
            ASSERT_EQ(term(), want) << "key " << i;
        }
    }
}

TEST_F(PalEditor, TypingSetsCellsAndMovesOn) {
    // Starting in column 13 leaves three cells in the row, so the fourth key has to go on in the
    // next term.
    ctx.editors.pal = {0, 0, 13};
    for (int k : {'h', 'L', '-', '.', 'H', 'x'}) test_keys({k});
    test_keys({KEY_ESC});
    pal_editor(ctx);
    // The codes are 2 for "H", 1 for "L", 3 for "-" and 0 for ".".
    EXPECT_EQ(pal_cell(ctx.design.fuse_map, 0, 13), 2); // lower case works
    EXPECT_EQ(pal_cell(ctx.design.fuse_map, 0, 14), 1);
    EXPECT_EQ(pal_cell(ctx.design.fuse_map, 0, 15), 3);
    EXPECT_EQ(pal_cell(ctx.design.fuse_map, 1, 0), 0); // typing into column 15 went on at term 1
    EXPECT_EQ(pal_cell(ctx.design.fuse_map, 1, 1), 2);
    EXPECT_EQ(ctx.editors.pal.column, 2); // "x" is ignored
    // A cell is three columns wide and the first stands at column 10, so column 13 is at 10 + 39 =
    // 49.
    EXPECT_EQ(screen_text(49, 6, 7), "H  L  -");
    EXPECT_EQ(screen_text(13, 7, 1), "H");
}

// A map whose term t holds the code (t mod 3) + 1 in every cell.
void mark_terms(Context& ctx) {
    // Neighbouring terms differ and none holds the blank code 0, so a shift by one term or a
    // cleared term shows up in the codes.
    for (int t = 0; t < PAL_TERMS; ++t)
        for (int c = 0; c < PAL_COLUMNS; ++c)
            pal_cell(ctx.design.fuse_map, t, c) = static_cast<uint8_t>(t % 3 + 1);
}
// One column is enough as a sample, since mark_terms gives all cells of a term the same code.
int code_of(Context& ctx, int t) { return pal_cell(ctx.design.fuse_map, t, 7); }

TEST_F(PalEditor, LineKeys) {
    struct Case {
        const char* what;
        PalView start;
        std::vector<int> keys;
        // For F4 on term 2, term 1 keeps code 2, term 2 is blank, term 3 gets the 3 of old term 2,
        // and term 63 gets the 3 of old term 62; old term 63 drops out.
        std::vector<std::pair<int, int>> terms; // term, code it must hold
        // F6 and F7 take the cursor along with the moved term, so the same swap of 7 and 8 ends on
        // 7 or on 8.
        int cursor_term;
    };
    // clang-format off
    const Case cases[] = {
        {"F4 inserts a blank term",   {0, 2, 0}, {KEY_F4}, {{1, 2}, {2, 0}, {3, 3}, {63, 3}}, 2},
        {"F4 on term 63",             {48, 16, 0}, {KEY_F4}, {{62, 3}, {63, 0}}, 63},
        {"F5 deletes a term",         {0, 2, 0}, {KEY_F5}, {{1, 2}, {2, 1}, {62, 1}, {63, 0}}, 2},
        {"F5 on term 63",             {48, 16, 0}, {KEY_F5}, {{62, 3}, {63, 0}}, 63},
        {"F6 swaps up",               {0, 9, 0}, {KEY_F6}, {{7, 3}, {8, 2}}, 7},
        {"F6 on term 0",              {0, 0, 0}, {KEY_F6}, {{0, 1}, {1, 2}}, 0},
        {"F7 swaps down",             {0, 7, 0}, {KEY_F7}, {{7, 3}, {8, 2}}, 8},
        {"F7 on term 63",             {48, 16, 0}, {KEY_F7}, {{62, 3}, {63, 1}}, 63},
        {"F8 then F9 copies a term",  {0, 1, 0}, {KEY_F8, KEY_DOWN, KEY_F9}, {{1, 2}, {2, 2}, {3, 1}}, 2},
        {"F9 before F8 clears",       {0, 3, 0}, {KEY_F9}, {{3, 0}, {4, 2}}, 3},
        {"F10 clears the table",      {0, 3, 0}, {KEY_F10}, {{0, 0}, {63, 0}}, 3},
    };
    // clang-format on
    for (const Case& c : cases) {
        // This has to come before mark_terms, because it clears the map. The case of F9 before F8
        // also needs the term stored by the case above it to be gone.
        SetUp();
        mark_terms(ctx);
        ctx.editors.pal = c.start;
        keys(c.keys);
        for (auto [t, code] : c.terms) EXPECT_EQ(code_of(ctx, t), code) << c.what << " term " << t;
        EXPECT_EQ(term(), c.cursor_term) << c.what;
        EXPECT_EQ(shown_term(), c.cursor_term) << c.what;
    }
}

TEST_F(PalEditor, ViewAndStoreLastFromOneUseToTheNext) {
    mark_terms(ctx);
    // PgDn goes to top 16 and Down to term 17, which F8 then stores.
    keys({KEY_PGDN, KEY_DOWN, KEY_F8});
    const PalView seen = ctx.editors.pal;
    // Opening and leaving without other keys must not move the view.
    keys({});
    EXPECT_EQ(ctx.editors.pal.top, seen.top);
    EXPECT_EQ(ctx.editors.pal.line, seen.line);
    EXPECT_EQ(screen_text(4, 6, 3), " 16"); // reopens where it was left
    // Term 0 held code 1 and term 17 holds 3, so the match below can come only from the term
    // stored two uses earlier.
    keys({KEY_CTRL_PGUP, KEY_F9});
    EXPECT_EQ(code_of(ctx, 0), code_of(ctx, 17));
}

} // namespace
