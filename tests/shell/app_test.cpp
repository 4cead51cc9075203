#include <gtest/gtest.h>

#include <string>

#include "devices/devices.h"
#include "image/image.h"
#include "shell/app.h"
#include "state/state.h"
#include "support/test_support.h"
#include "ui/popup.h"

TEST(MainLoop, ExitQuestionOnlyYLeaves) {
    Context ctx;
    struct Case {
        std::initializer_list<int> keys;
        int menus; // how many times the exit question was asked
        // clang-format off
    } cases[] = {
        {{KEY_ESC, 'y'}, 1},
        {{KEY_ESC, 'Y'}, 1},
        {{KEY_ESC, 'n', KEY_ESC, 'y'}, 2},
        {{KEY_ESC, KEY_ESC, KEY_ESC, KEY_ENTER, KEY_ESC, 'y'}, 3},
    };
    // clang-format on
    for (const Case& c : cases) {
        test_reset(ctx);
        ctx.app.reporter = &batch_reporter(); // as at start-up
        test_keys(c.keys);
        EXPECT_EQ(app_interactive(ctx, InteractiveStart::main_menu), 0);
        EXPECT_EQ(test_keys_left(), 0);
        EXPECT_EQ(test_key_reads(), 0);
        int asked = 0;
        for (const auto& rows : test_screens_at_keys())
            if (rows[19].find("Exit from programmer ? [Y/N]") != std::string::npos) ++asked;
        EXPECT_EQ(asked, c.menus);
        // Shutdown leaves a cleared screen in attribute 15.
        EXPECT_EQ(screen_row(1), std::string(80, ' '));
        EXPECT_EQ(screen_attr(0, 0), 15);
    }
}

TEST(MainLoop, ExitQuestionReturnsToTheSameItem) {
    Context ctx;
    test_reset(ctx);
    test_keys({'5', KEY_ESC, 'n', KEY_ESC, 'y'});
    app_interactive(ctx, InteractiveStart::main_menu);
    const auto& screens = test_screens_at_keys();
    ASSERT_GE(screens.size(), 4u);
    // After "n" the menu is back with item 5 selected.
    EXPECT_EQ(screens[3][10].substr(16, 17), "5  Compare PROM  ");
}

TEST(MainLoop, WriteQuestionStartsProgrammingOnlyOnEnterOrY) {
    Context ctx;
    struct Case {
        int key;
        bool programs;
    } cases[] = {{KEY_ENTER, true}, {'y', true},  {'Y', true},
                 {KEY_ESC, false},  {'n', false}, {' ', false}};
    for (const Case& c : cases) {
        test_reset(ctx);
        // Without a programmer the run ends at once with its "No answer" box.
        test_keys({'4', KEY_ENTER, c.key, ' ', KEY_ESC, 'y'});
        app_interactive(ctx, InteractiveStart::main_menu);
        EXPECT_EQ(shown_at_a_key("No answer from PROM programmer"), c.programs) << c.key;
    }
}

TEST(MainLoop, ReadForgetsTheFileName) {
    Context ctx;
    test_reset(ctx);
    std::snprintf(ctx.app.file_name, sizeof ctx.app.file_name, "%s", "old.re3");
    ctx.design.vectors.count = 2;
    test_keys({'3', KEY_ENTER, ' ', KEY_ESC, 'y'});
    app_interactive(ctx, InteractiveStart::main_menu);
    EXPECT_EQ(ctx.app.file_name[0], 0);
    EXPECT_EQ(ctx.design.vectors.count, 0);
    const auto& screens = test_screens_at_keys();
    EXPECT_NE(screens[0][3].find("File: old.re3"), std::string::npos);
    EXPECT_EQ(screens.back()[3].find("File:"), std::string::npos);
}

TEST(MainLoop, NegativeStartPositionRunsTheItemAtOnce) {
    Context ctx;
    test_reset(ctx);
    ctx.app.menu_position = -3;
    test_keys({' ', KEY_ESC, 'y'});
    app_interactive(ctx, InteractiveStart::main_menu);
    EXPECT_TRUE(shown_at_a_key("No answer from PROM programmer"));
}

// After the editor a command line opened, the menu waits: the item a
// negative position names runs only at a plain start.
TEST(MainLoop, NegativeStartPositionWaitsAfterTheEditorStart) {
    Context ctx;
    test_reset(ctx);
    ASSERT_TRUE(image_allocate(ctx.design.image));
    ctx.app.menu_position = -3;
    test_keys({KEY_ESC, KEY_ESC, 'y'}); // the editor, the menu, the exit question
    app_interactive(ctx, InteractiveStart::editor_after_actions);
    EXPECT_EQ(test_keys_left(), 0);
    EXPECT_FALSE(shown_at_a_key("No answer from PROM programmer"));
}
