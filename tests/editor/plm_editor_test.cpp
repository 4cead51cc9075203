// The PLM Editor: the program table screen, the cursor between the AND and
// OR columns and the polarity row, and the editing keys.
#include "editor/logic_editors.h"
#include "logic/logic_fixture.h"

using namespace lt;

namespace {

class PlmEditor : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        use_type(ctx, TYPE_556RT1);
        fpla_blank(ctx.design.fuse_map);
        ctx.design.map_ready = true;
    }
    void keys(const std::vector<int>& k) {
        run_keys([this] { plm_editor(ctx); }, k);
    }
};

std::string term_line(int t, const std::string& and_cells, const std::string& or_cells) {
    char number[8];
    std::snprintf(number, sizeof number, "%02d", t);
    std::string s = "\xB3" + std::string(number) + "\xB3";
    for (char c : and_cells) s += std::string(" ") + c;
    s += " \xB3 ";
    for (char c : or_cells) s += std::string(1, c) + " ";
    return s + "\xB3";
}

TEST_F(PlmEditor, BlankMapScreen) {
    keys({});
    EXPECT_EQ(screen_text(23, 1, 12), " PLM Editor ");
    EXPECT_EQ(ch_at(57, 2), 218); // the help panel from column 57
    EXPECT_EQ(screen_text(59, 4, 13), "     Control:");
    EXPECT_EQ(ch_at(4, 2), 194);
    EXPECT_EQ(ch_at(38, 23), 193);
    EXPECT_EQ(screen_text(1, 3, 56),
              "\xB3  \xB3 1 1 1 1 1 1" + std::string(21, ' ') + "\xB3 H H H H H H H H \xB3");
    EXPECT_EQ(screen_text(1, 4, 56),
              "\xB3NO\xB3 5 4 3 2 1 0 9 8 7 6 5 4 3 2 1 0 \xB3 7 6 5 4 3 2 1 0 \xB3");
    EXPECT_EQ(screen_text(1, 5, 56), "\xC3\xC4\xC4\xC5" + std::string(33, '\xC4') + "\xC5" +
                                         std::string(17, '\xC4') + "\xB4");
    EXPECT_EQ(screen_text(1, 6, 56), term_line(0, std::string(16, '.'), std::string(8, 'A')));
    EXPECT_EQ(screen_text(1, 22, 56), term_line(16, std::string(16, '.'), std::string(8, 'A')));
    EXPECT_EQ(screen_attr(6, 6), colors.editor_data);
    EXPECT_EQ(screen_attr(2, 6), colors.editor_frame);
    EXPECT_EQ(console.cur_x, 7); // on input 15 of term 0
    EXPECT_EQ(console.cur_y, 7);
}

TEST_F(PlmEditor, CursorMoves) {
    struct Case {
        const char* what;
        PlmView start;
        std::vector<int> keys;
        int top, line, offset;
    };
    constexpr int P = PLM_POLARITY_LINE;
    // clang-format off
    const Case cases[] = {
        {"Right from input 0 to output 7", {0, 4, 30}, {KEY_RIGHT},        0, 4, 34},
        {"Left from output 7 to input 0",  {0, 4, 34}, {KEY_LEFT},         0, 4, 30},
        {"Right from output 0",            {0, 4, 48}, {KEY_RIGHT},        0, 5, 0},
        {"Right from output 0, last line", {0, 16, 48}, {KEY_RIGHT},       1, 16, 0},
        {"Left from input 15",             {0, 4, 0}, {KEY_LEFT},          0, 3, 48},
        {"Left from input 15 on line 0",   {5, 0, 0}, {KEY_LEFT},          5, 0, 48},
        {"Up into the polarity row",       {0, 0, 40}, {KEY_UP},           0, P, 40},
        {"Up from an AND column stays",    {0, 0, 30}, {KEY_UP},           0, 0, 30},
        {"Up scrolls before the polarity", {3, 0, 40}, {KEY_UP},           2, 0, 40},
        {"Down from the polarity row",     {0, P, 40}, {KEY_DOWN},         0, 0, 40},
        {"Polarity row wraps right",       {0, P, 48}, {KEY_RIGHT},        0, P, 34},
        {"Polarity row wraps left",        {0, P, 34}, {KEY_LEFT},         0, P, 48},
        {"Home and End not on polarity",   {0, P, 40}, {KEY_HOME, KEY_END}, 0, P, 40},
        {"End on a term line",             {0, 2, 40}, {KEY_END},          0, 2, 30},
        {"Enter from the first column",    {0, 2, 0}, {KEY_ENTER},         0, 2, 48},
        {"Enter elsewhere",                {0, 2, 12}, {KEY_ENTER},        0, 2, 0},
        {"Enter on the polarity row",      {0, P, 44}, {KEY_ENTER},        0, P, 34},
        {"PgDn from 20",                   {20, 3, 0}, {KEY_PGDN},         31, 3, 0},
        {"PgDn from 0",                    {0, 3, 0}, {KEY_PGDN},          17, 3, 0},
        {"PgUp below 0",                   {10, 3, 0}, {KEY_PGUP},         0, 3, 0},
        {"PgDn keeps the polarity row",    {0, P, 36}, {KEY_PGDN},         17, P, 36},
        {"Ctrl/PgDn",                      {4, 3, 0}, {KEY_CTRL_PGDN},     31, 16, 0},
        {"Ctrl/PgDn not on polarity",      {0, P, 36}, {KEY_CTRL_PGDN},    0, P, 36},
        {"Down at the bottom",             {31, 16, 0}, {KEY_DOWN},        31, 16, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SetUp();
        ctx.editors.plm = c.start;
        keys(c.keys);
        EXPECT_EQ(ctx.editors.plm.top, c.top) << c.what;
        EXPECT_EQ(ctx.editors.plm.line, c.line) << c.what;
        EXPECT_EQ(ctx.editors.plm.offset, c.offset) << c.what;
        EXPECT_EQ(console.cur_x, c.offset + 7) << c.what;
        EXPECT_EQ(console.cur_y, (c.line == P ? 3 : c.line + 6) + 1) << c.what;
        EXPECT_EQ(screen_text(2, 6, 2), (c.top < 10 ? "0" : "") + std::to_string(c.top)) << c.what;
    }
}

TEST_F(PlmEditor, KeysSetOnlyTheCellsTheyFit) {
    // AND cell of input 15, then input 14: H, L; "A" ignored on an AND cell.
    ctx.editors.plm = {0, 0, 0};
    keys({'h', 'A', 'L', '-', '.'});
    EXPECT_EQ(fpla_and_cell(ctx.design.fuse_map, 0, 0), 2);
    EXPECT_EQ(fpla_and_cell(ctx.design.fuse_map, 0, 1), 1);
    EXPECT_EQ(fpla_and_cell(ctx.design.fuse_map, 0, 2), 3);
    EXPECT_EQ(fpla_and_cell(ctx.design.fuse_map, 0, 3), 0);
    EXPECT_EQ(ctx.editors.plm.offset, 8);
    EXPECT_EQ(screen_text(5, 6, 8), " H L - .");
    // OR cells: "." and "A"; "H" ignored.
    ctx.editors.plm = {0, 0, 34};
    keys({'.', 'H', '.', 'A'});
    EXPECT_EQ(fpla_word_get(ctx.design.fuse_map, 512), 0x3F); // outputs 7 and 6 unlinked
    EXPECT_EQ(fpla_or_cell(ctx.design.fuse_map, 0, 0), 0);
    EXPECT_EQ(fpla_or_cell(ctx.design.fuse_map, 0, 1), 0);
    EXPECT_EQ(fpla_or_cell(ctx.design.fuse_map, 0, 2), 1);
    EXPECT_EQ(screen_text(40, 6, 6), ". . A ");
    // Polarity: "L" and "H"; "." and "-" ignored.
    ctx.editors.plm = {0, PLM_POLARITY_LINE, 34};
    keys({'.', '-', 'L', 'l'});
    EXPECT_EQ(fpla_word_get(ctx.design.fuse_map, 1024), 0x3F);
    EXPECT_EQ(ctx.editors.plm.offset, 38);
    EXPECT_EQ(screen_text(40, 3, 6), "L L H ");
}

// A map whose term t has upper AND word t + 1 and OR byte t.
void mark_terms(Context& ctx) {
    for (int t = 0; t < FPLA_TERMS; ++t) {
        fpla_word_set(ctx.design.fuse_map, t, static_cast<uint16_t>(t + 1));
        fpla_word_set(ctx.design.fuse_map, 256 + t, 0);
        fpla_word_set(ctx.design.fuse_map, 512 + t, static_cast<uint16_t>(t));
    }
}
bool holds(Context& ctx, int t, int mark) {
    return fpla_word_get(ctx.design.fuse_map, t) == (mark < 0 ? 0 : mark + 1) &&
           fpla_word_get(ctx.design.fuse_map, 256 + t) == 0 &&
           fpla_word_get(ctx.design.fuse_map, 512 + t) == (mark < 0 ? 0xFF : mark);
}

TEST_F(PlmEditor, LineKeys) {
    struct Case {
        const char* what;
        PlmView start;
        std::vector<int> keys;
        std::vector<std::pair<int, int>> terms; // term, the mark it holds (-1 blank)
        int cursor_term;
    };
    // clang-format off
    const Case cases[] = {
        {"F4 inserts a blank term",  {0, 2, 0}, {KEY_F4}, {{1, 1}, {2, -1}, {3, 2}, {47, 46}}, 2},
        {"F4 on term 47",            {31, 16, 0}, {KEY_F4}, {{46, 46}, {47, -1}}, 47},
        {"F5 deletes a term",        {0, 2, 0}, {KEY_F5}, {{1, 1}, {2, 3}, {46, 47}, {47, -1}}, 2},
        {"F6 swaps up",              {0, 5, 0}, {KEY_F6}, {{4, 5}, {5, 4}}, 4},
        {"F6 on line 0 scrolls",     {10, 0, 0}, {KEY_F6}, {{9, 10}, {10, 9}}, 9},
        {"F6 on term 0",             {0, 0, 0}, {KEY_F6}, {{0, 0}, {1, 1}}, 0},
        {"F7 swaps down",            {0, 5, 0}, {KEY_F7}, {{5, 6}, {6, 5}}, 6},
        {"F7 on line 16 scrolls",    {3, 16, 0}, {KEY_F7}, {{19, 20}, {20, 19}}, 20},
        {"F7 on term 47",            {31, 16, 0}, {KEY_F7}, {{46, 46}, {47, 47}}, 47},
        {"F8 then F9 copies",        {0, 1, 0}, {KEY_F8, KEY_DOWN, KEY_F9}, {{1, 1}, {2, 1}, {3, 3}}, 2},
        {"F4 on the polarity row",   {0, PLM_POLARITY_LINE, 34}, {KEY_F4, KEY_F5, KEY_F6, KEY_F9}, {{0, 0}, {1, 1}}, -3},
    };
    // clang-format on
    for (const Case& c : cases) {
        SetUp();
        mark_terms(ctx);
        ctx.editors.plm = c.start;
        keys(c.keys);
        for (auto [t, mark] : c.terms) EXPECT_TRUE(holds(ctx, t, mark)) << c.what << " term " << t;
        EXPECT_EQ(ctx.editors.plm.line == PLM_POLARITY_LINE
                      ? -3
                      : ctx.editors.plm.top + ctx.editors.plm.line,
                  c.cursor_term)
            << c.what;
    }
}

TEST_F(PlmEditor, RestoreBeforeAnyStoreGivesAnEmptyTerm) {
    ctx.editors.plm = {0, 4, 0};
    keys({KEY_F9});
    EXPECT_EQ(fpla_word_get(ctx.design.fuse_map, 4), 0);
    EXPECT_EQ(fpla_word_get(ctx.design.fuse_map, 256 + 4), 0);
    EXPECT_EQ(fpla_word_get(ctx.design.fuse_map, 512 + 4), 0); // every OR link "."
    EXPECT_EQ(screen_text(1, 10, 56), term_line(4, std::string(16, '.'), std::string(8, '.')));
}

TEST_F(PlmEditor, ClearTableRedrawsThePolarityRow) {
    fpla_word_set(ctx.design.fuse_map, 1024, 0);
    fpla_word_set(ctx.design.fuse_map, 3, 0xFFFF);
    keys({KEY_F10});
    EXPECT_EQ(screen_text(40, 3, 16), "H H H H H H H H ");
    EXPECT_EQ(screen_text(1, 9, 56), term_line(3, std::string(16, '.'), std::string(8, 'A')));
}

} // namespace
