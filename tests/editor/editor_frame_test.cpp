// The frame the logic editors share: title, type and the help panel.
#include <gtest/gtest.h>

#include "devices/devices.h"
#include "editor/editor_frame.h"
#include "state/state.h"
#include "support/test_support.h"
#include "ui/popup.h"

namespace {

uint8_t ch_at(int column, int row) { return static_cast<uint8_t>(screen_text(column, row, 1)[0]); }

class EditorFrame : public RunTest {};

TEST_F(EditorFrame, TitleTypeAndHelpPanel) {
    ctx.app.current_type = TYPE_1556HL8;
    select_current_type(ctx.design, ctx.app.current_type);
    // Leftovers of a wider title must go.
    scr_goto(0, 1);
    scr_puts("#################################################################");

    draw_editor_frame(ctx, 58, 2, 78, 23, "PAL Editor", editor_help_lines);

    EXPECT_EQ(screen_text(5, 1, 15), " Type: 1556hl8 ");
    EXPECT_EQ(screen_attr(5, 1), colors.type_label);
    EXPECT_EQ(screen_text(22, 1, 33), "  PAL Editor " + std::string(20, ' '));
    EXPECT_EQ(screen_attr(22, 1), colors.screen);
    EXPECT_EQ(screen_attr(23, 1), colors.editor_title);
    EXPECT_EQ(screen_attr(35, 1), colors.screen);
    EXPECT_EQ(screen_text(55, 1, 2), "##"); // 20 blanks after the title, no more

    EXPECT_EQ(ch_at(58, 2), 218);
    EXPECT_EQ(ch_at(78, 23), 217);
    EXPECT_EQ(screen_attr(58, 2), colors.panel);
    EXPECT_EQ(screen_text(59, 3, 19), std::string(19, ' ')); // cleared inside
    // Sixteen help lines from row 4, the key part up to the first "-".
    EXPECT_EQ(screen_text(60, 4, 13), "     Control:");
    EXPECT_EQ(screen_text(60, 6, 18), "PgUp,PgDn,Home,End");
    EXPECT_EQ(screen_text(60, 7, 15), "Ctrl/PgUp - Top");
    EXPECT_EQ(screen_attr(60, 7), colors.panel_key);
    EXPECT_EQ(screen_attr(69, 7), colors.panel_key);
    EXPECT_EQ(screen_attr(70, 7), colors.panel);
    EXPECT_EQ(screen_text(60, 12, 18), "F6 - Swap line upp");
    EXPECT_EQ(screen_text(60, 17, 17), "F10 - Clear table");
    EXPECT_EQ(screen_text(60, 19, 17), "Esc - Exit editor");
    EXPECT_EQ(screen_text(60, 20, 17), std::string(17, ' ')); // the list ended there
}

TEST_F(EditorFrame, NoPanelWhenLeftIsNotBeforeRight) {
    ctx.app.current_type = TYPE_556RT1;
    select_current_type(ctx.design, ctx.app.current_type);
    draw_editor_frame(ctx, 0, 2, 0, 23, "PLM Editor", editor_help_lines);
    EXPECT_EQ(screen_text(23, 1, 12), " PLM Editor ");
    EXPECT_EQ(screen_text(0, 2, 80), std::string(80, ' '));
}

} // namespace
