#include <string>
#include <vector>

#include "devices/devices.h"
#include "editor/editor.h"
#include "editor/logic_editors.h"
#include "logic/pld_fixture.h"
#include "shell/class_table.h"
#include "ui/console.h"

namespace {

class PldEditorTest : public PldTest {
protected:
    // Runs the editor over the keys; Esc ends it.
    void run(const std::vector<int>& keys) {
        for (int k : keys) test_keys({k});
        test_keys({KEY_ESC});
        pld_editor(ctx);
        EXPECT_EQ(test_keys_left(), 0);
    }
    static int cursor_column() { return console.win_left - 1 + console.cur_x - 1; }
    static int cursor_row() { return console.win_top - 1 + console.cur_y - 1; }
    static std::string text(int column, int row, int length) {
        return screen_text(column, row, length);
    }
    static std::vector<int> times(int key, int n) { return std::vector<int>(n, key); }
    static std::vector<int> cat(std::initializer_list<std::vector<int>> parts) {
        std::vector<int> all;
        for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    }
};

// ---- screen ------------------------------------------------------------------

TEST_F(PldEditorTest, ScreenShowsTheMacrocellItsTermsInputsAndResources) {
    use(TYPE_85C220);
    pld_cell_set(ctx, pld_term_row(ctx, 0, 2), 1, 2); // "L" on term 2, input 1
    pld_option_set(ctx, 0, 1, 1);                     // shown on the top resources row
    run({});
    EXPECT_NE(screen_row(1).find(" PLD Editor "), std::string::npos);
    EXPECT_EQ(text(5, 1, 14), " Type: 85c220 ");
    EXPECT_EQ(text(21, 3, 12), "MacroCell 1 ");
    EXPECT_EQ(text(40, 3, 9), "Resources");
    EXPECT_EQ(text(16, 4, 18), "0 1 2 3 4 5 6 7 O ");
    EXPECT_EQ(text(2, 5, 31), "In  (pin 1)   . . . . . . . . .");
    EXPECT_EQ(text(2, 6, 31), "In  (pin 2)   . . L . . . . . .");
    EXPECT_EQ(text(2, 22, 31), "I/O (pin 19)  . . . . . . . . .");
    EXPECT_EQ(text(37, 5, 14), "Comb. / Reg. 1");
    EXPECT_EQ(text(37, 6, 14), "Inv /Dir     0");
    EXPECT_EQ(text(37, 19, 14), "Turbo1       0");
    EXPECT_EQ(text(37, 20, 14), "Turbo2       0");
    EXPECT_EQ(screen_attr(20, 5), 0x1E);
    EXPECT_EQ(screen_attr(1, 10), 0x1B);
    EXPECT_EQ(text(58, 4, 13), "     Control:");
    EXPECT_EQ(text(58, 9, 17), "TAB - McrSel/Serv");
    EXPECT_EQ(cursor_column(), 16);
    EXPECT_EQ(cursor_row(), 5);
}

TEST_F(PldEditorTest, WideTypesHaveNoHelpPanel) {
    use(TYPE_5AC312);
    run({});
    EXPECT_EQ(text(54, 3, 9), "Resources"); // X = 30
    EXPECT_EQ(text(51, 12, 14), "Unknown      0");
    EXPECT_EQ(screen_row(4).find("Control"), std::string::npos);
}

// ---- the term grid -------------------------------------------------------------

struct MoveCase {
    const char* what;
    int type;
    std::vector<int> keys;
    int column, row, first_input; // the view afterwards
};

TEST_F(PldEditorTest, GridKeysMoveTheCursorAndScrollTheInputs) {
    const MoveCase cases[] = {
        {"Enter goes to the last column", TYPE_85C220, {KEY_ENTER}, 16, 0, 0},
        {"Enter again to the first", TYPE_85C220, {KEY_ENTER, KEY_ENTER}, 0, 0, 0},
        {"Right past the last column wraps down", TYPE_85C220, {KEY_ENTER, ' '}, 0, 1, 0},
        {"Left before the first wraps up", TYPE_85C220, {KEY_DOWN, KEY_LEFT}, 16, 0, 0},
        {"85c220 never scrolls", TYPE_85C220, {KEY_END, KEY_END, KEY_DOWN, KEY_DOWN}, 0, 17, 0},
        {"85c090 End twice shows inputs 18-35", TYPE_85C090, {KEY_END, KEY_END}, 0, 17, 18},
        {"85c090 Down at the bottom scrolls", TYPE_85C090, {KEY_END, KEY_DOWN, KEY_DOWN}, 0, 17, 2},
        {"Up at the top scrolls back", TYPE_85C090, {KEY_END, KEY_END, KEY_HOME, KEY_UP}, 0, 0, 17},
        {"Home twice goes to input 0",
         TYPE_85C090,
         {KEY_END, KEY_END, KEY_HOME, KEY_HOME},
         0,
         0,
         0},
        {"22v10 PgDn keeps the column inside", TYPE_85C22V10,
         cat({times(KEY_PGDN, 4), {KEY_ENTER, KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_CTRL_PGDN}}), 20, 0,
         0},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.what);
        use(c.type);
        run(c.keys);
        EXPECT_EQ(ctx.editors.pld.column, c.column);
        EXPECT_EQ(ctx.editors.pld.row, c.row);
        EXPECT_EQ(ctx.editors.pld.first_input, c.first_input);
        EXPECT_EQ(cursor_column(), 16 + c.column);
        EXPECT_EQ(cursor_row(), 5 + c.row);
    }
}

TEST_F(PldEditorTest, Scrolled85c090ShowsItsLastInputs) {
    use(TYPE_85C090);
    run({KEY_END, KEY_END});
    EXPECT_EQ(text(2, 5, 12), "In  (pin 22)");
    EXPECT_EQ(text(2, 22, 12), "In  (pin 39)");
}

TEST_F(PldEditorTest, CellKeysWriteTheFusePairAndMoveRight) {
    use(TYPE_85C060);
    // Macrocell 1, term 2, input 3.
    run({KEY_PGDN, KEY_RIGHT, KEY_RIGHT, KEY_DOWN, KEY_DOWN, KEY_DOWN, 'H'});
    const int even = 2 * ((1 * 10 + 2) * 20 + 3);
    EXPECT_EQ(set_fuses(), (std::vector<int>{even}));
    EXPECT_EQ(text(20, 8, 3), "H .");
    EXPECT_EQ(ctx.editors.pld.column, 6);
    run({KEY_LEFT, 'L', KEY_LEFT, '-'});
    EXPECT_EQ(set_fuses(), (std::vector<int>{even, even + 1}));
    run({KEY_LEFT, '.'});
    EXPECT_TRUE(set_fuses().empty());
}

TEST_F(PldEditorTest, F7FillsTheTermFromTheCursorToTheLastInput) {
    use(TYPE_85C060);
    run({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, 'L', KEY_LEFT, KEY_F7});
    for (int i = 0; i < 20; ++i) EXPECT_EQ(pld_cell_get(ctx, 0, i), i >= 5 ? 2 : 0) << i;
    EXPECT_EQ(pld_cell_get(ctx, 1, 10), 0);
}

// ---- macrocells --------------------------------------------------------------

TEST_F(PldEditorTest, Ctrl22v10MacrocellChangeLowersTheColumnAndBlanksWiderTerms) {
    use(TYPE_85C22V10);
    pld_cell_set(ctx, pld_term_row(ctx, 4, 15), 0, 1); // term 15 of macrocell 4, input 0
    run(cat({times(KEY_PGDN, 4), {KEY_ENTER, KEY_LEFT, KEY_LEFT, KEY_LEFT}}));
    EXPECT_EQ(text(21, 3, 12), "MacroCell 5 ");
    EXPECT_EQ(text(46, 5, 1), "H");
    run({KEY_CTRL_PGDN});
    EXPECT_EQ(text(21, 3, 12), "MacroCell 10");
    EXPECT_EQ(cursor_column(), 16 + 20); // term column 10
    EXPECT_EQ(text(16, 4, 38), "R P O 0 1 2 3 4 5 6 7                 ");
    EXPECT_EQ(text(14, 5, 40), "  . . . . . . . . . . .                 ");
}

TEST_F(PldEditorTest, PgDnOnTheLastMacrocellOpensOnlyThe5ac312InputsPage) {
    use(TYPE_85C220);
    run({KEY_CTRL_PGDN, KEY_PGDN});
    EXPECT_EQ(text(21, 3, 12), "MacroCell 8 ");
    EXPECT_FALSE(ctx.editors.pld.inputs_page);

    use(TYPE_5AC312);
    run({KEY_CTRL_PGDN, KEY_PGDN});
    EXPECT_TRUE(ctx.editors.pld.inputs_page);
    EXPECT_EQ(text(21, 3, 6), "Inputs");
    EXPECT_EQ(text(43, 3, 9), "Resources");
    EXPECT_EQ(text(16, 4, 16), "0 1 2 3 4 5 6 7 ");
    EXPECT_EQ(text(45, 4, 16), "0 1 2 3 4 5 6 7 ");
    EXPECT_EQ(text(35, 5, 25), "Letch/Reg 0 0 0 0 0 0 0 0");
    EXPECT_EQ(text(35, 6, 25), "Asyn/Sync 0 0 0 0 0 0 0 0");
    EXPECT_EQ(text(2, 5, 29), "In  (pin 1)   . . . . . . . .");
    EXPECT_EQ(screen_row(3).find("MacroCell"), std::string::npos);

    // The page's cells are the input terms, rows 192-199.
    // (Each run enters anew, and entering closes the page.)
    run({KEY_CTRL_PGDN, KEY_PGDN, KEY_RIGHT, 'H'});
    EXPECT_EQ(set_fuses(), (std::vector<int>{2 * (193 * 34)}));
    // Ctrl keys do nothing on the page; PgUp goes back to the last macrocell.
    run({KEY_CTRL_PGDN, KEY_PGDN, KEY_CTRL_PGUP});
    EXPECT_TRUE(ctx.editors.pld.inputs_page);
    run({KEY_CTRL_PGDN, KEY_PGDN, KEY_PGUP});
    EXPECT_FALSE(ctx.editors.pld.inputs_page);
    EXPECT_EQ(text(21, 3, 12), "MacroCell 12");
    EXPECT_EQ(screen_row(3).find("Inputs"), std::string::npos);
}

TEST_F(PldEditorTest, InputsPageResourcesSetTheLatchAndSyncBits) {
    use(TYPE_5AC312);
    // Bit 0 of Letch/Reg, then over to Asyn/Sync bit 1 and round to bit 0.
    run({KEY_CTRL_PGDN, KEY_PGDN, KEY_TAB, '1', KEY_DOWN, '1', KEY_LEFT, KEY_LEFT, KEY_LEFT});
    EXPECT_EQ(set_fuses(), (std::vector<int>{13702, 13711}));
    EXPECT_EQ(text(45, 5, 4), "1 0 ");
    EXPECT_EQ(text(45, 6, 4), "0 1 ");
    EXPECT_EQ(ctx.editors.pld.page_column, 14); // Left wrapped on the same row
    EXPECT_EQ(ctx.editors.pld.page_row, 1);
    EXPECT_EQ(cursor_column(), 45 + 14);
    EXPECT_EQ(cursor_row(), 6);
    // The focus and the page cursor are where they were left.
    run({KEY_CTRL_PGDN, KEY_PGDN, KEY_RIGHT, KEY_RIGHT, '0'});
    EXPECT_EQ(set_fuses(), (std::vector<int>{13711}));
}

TEST_F(PldEditorTest, AnOpenInputsPageIsClosedOnEntry) {
    use(TYPE_5AC312);
    run({KEY_CTRL_PGDN, KEY_PGDN});
    ASSERT_TRUE(ctx.editors.pld.inputs_page);
    run({});
    EXPECT_FALSE(ctx.editors.pld.inputs_page);
    EXPECT_EQ(text(21, 3, 12), "MacroCell 1 ");
}

// ---- resources -----------------------------------------------------------------

TEST_F(PldEditorTest, ResourceRowsAndTheirBits) {
    struct Case {
        const char* what;
        int type;
        std::vector<int> keys;
        int resources_row;
        std::vector<int> fuses;
    } cases[] = {
        {"85c220 top row is option bit 1, a fuse pair",
         TYPE_85C220,
         {KEY_TAB, '1'},
         1,
         {2882, 2883}},
        {"85c220 Down reaches the Turbo rows", TYPE_85C220, {KEY_TAB, KEY_DOWN, KEY_DOWN}, 14, {}},
        {"85c220 Turbo2, then round to row 0", TYPE_85C220, {KEY_TAB, KEY_UP, '1'}, 0, {2915}},
        {"85c220 Up from Turbo1 to the last option",
         TYPE_85C220,
         {KEY_TAB, KEY_DOWN, KEY_DOWN, KEY_UP},
         1,
         {}},
        {"85c22v10 Down never reaches a Turbo row",
         TYPE_85C22V10,
         {KEY_TAB, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN},
         0,
         {}},
        {"85c22v10 Up from row 0 to the last option", TYPE_85C22V10, {KEY_TAB, KEY_UP}, 3, {}},
        {"85c22v10 every row once: only the four option bits",
         TYPE_85C22V10,
         {KEY_TAB, '1', '1', '1', '1', '1'},
         1,
         {5826, 5827, 5837, 5847}},
        {"5ac312 Turbo1 follows the last option",
         TYPE_5AC312,
         cat({{KEY_TAB}, times(KEY_DOWN, 8), {'1'}}),
         0,
         {13712}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        use(c.type);
        run(c.keys);
        EXPECT_EQ(ctx.editors.pld.resources_row, c.resources_row);
        EXPECT_EQ(set_fuses(), c.fuses);
        EXPECT_EQ(cursor_row(), 5 + c.resources_row);
        EXPECT_EQ(cursor_column(), 2 * (pld_info(ctx).terms - 1) + 34);
    }
}

TEST_F(PldEditorTest, ResourceValuesShowTheMacrocellsBits) {
    use(TYPE_85C060);
    pld_option_set(ctx, 1, 4, 1); // top row of macrocell 1
    pld_option_set(ctx, 1, 0, 1); // bottom row
    run({KEY_PGDN});
    EXPECT_EQ(text(39, 5, 14), "Comb. / Reg. 1");
    EXPECT_EQ(text(39, 6, 14), "BackFeed     0");
    EXPECT_EQ(text(39, 9, 14), "Inv /Dir     1");
    run({KEY_PGUP});
    EXPECT_EQ(text(39, 5, 14), "Comb. / Reg. 0");
}

// ---- clearing ------------------------------------------------------------------

TEST_F(PldEditorTest, F9ClearsTheMacrocellButNotTheTurboBits) {
    use(TYPE_85C220);
    pld_cell_set(ctx, pld_term_row(ctx, 1, 0), 0, 3);
    pld_cell_set(ctx, pld_term_row(ctx, 1, 8), 17, 1);
    pld_cell_set(ctx, pld_term_row(ctx, 2, 0), 0, 1); // the next macrocell
    pld_option_set(ctx, 1, 0, 1);
    pld_option_set(ctx, 1, 1, 1);
    pld_fuse_set(ctx, 1, pld_turbo_fuse(ctx, 0));
    pld_fuse_set(ctx, 1, pld_turbo_fuse(ctx, 1));
    run({KEY_PGDN, KEY_F9});
    EXPECT_EQ(set_fuses(), (std::vector<int>{2 * (18 * 18), 2914, 2915}));
}

TEST_F(PldEditorTest, F9On22v10KeepsTheSharedTermsRAndP) {
    use(TYPE_85C22V10);
    pld_cell_set(ctx, 0, 3, 1);   // R
    pld_cell_set(ctx, 131, 4, 1); // P
    pld_cell_set(ctx, pld_term_row(ctx, 3, 2), 5, 3);
    pld_cell_set(ctx, pld_term_row(ctx, 3, 16), 21, 2);
    pld_option_set(ctx, 3, 2, 1);
    pld_option_set(ctx, 4, 2, 1); // macrocell 4 keeps its own
    run({KEY_PGDN, KEY_PGDN, KEY_PGDN, KEY_TAB, KEY_F9});
    EXPECT_EQ(set_fuses(), (std::vector<int>{2 * 3, 2 * (131 * 22 + 4), 5828 + 10 - 4 - 1}));
}

TEST_F(PldEditorTest, F10ClearsTheDataPlaneOnly) {
    use(TYPE_85C224);
    pld_fill(ctx, PldPlane::data, 0xFF);
    run({KEY_F10});
    for (uint32_t a = 0; a < current_device(ctx).size; ++a)
        ASSERT_EQ(ctx.design.image.block()[a], 0) << a;
    int fuses = 0;
    for (uint32_t a = 0; a < current_device(ctx).size; ++a)
        fuses += __builtin_popcount(ctx.design.image.block()[current_device(ctx).size + a]);
    EXPECT_EQ(fuses, 3204);
}

// ---- lifecycle -----------------------------------------------------------------

TEST_F(PldEditorTest, TheViewStaysBetweenUsesUntilParamsResetsIt) {
    use(TYPE_85C060);
    run({KEY_PGDN, KEY_PGDN, KEY_DOWN, KEY_TAB});
    run({});
    EXPECT_EQ(text(21, 3, 12), "MacroCell 3 ");
    EXPECT_TRUE(ctx.editors.pld.on_resources);
    pld_params(ctx);
    run({});
    EXPECT_EQ(text(21, 3, 12), "MacroCell 1 ");
    EXPECT_EQ(cursor_column(), 16);
    EXPECT_EQ(cursor_row(), 5);
}

TEST_F(PldEditorTest, TheEditSwitchChoosesBetweenTheMacrocellAndTheByteEditor) {
    use(TYPE_85C220);
    test_keys({KEY_ESC});
    edit_buffer(ctx);
    EXPECT_NE(screen_row(1).find("PLD Editor"), std::string::npos);
    console_reset();
    ctx.app.pld_map_editor = false;
    test_keys({KEY_ESC});
    edit_buffer(ctx);
    EXPECT_EQ(screen_row(1).find("PLD Editor"), std::string::npos);
    EXPECT_EQ(screen_row(3).find("MacroCell"), std::string::npos);
}

} // namespace
