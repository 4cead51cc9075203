#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "devices/devices.h"
#include "emu/vprog.h"
#include "image/image.h"
#include "link/link.h"
#include "ops/test_vectors.h"
#include "shell/main_screen.h"
#include "state/state.h"
#include "support/test_support.h"
#include "support/vector_echo.h"
#include "ui/popup.h"

namespace {

constexpr MenuKey ENTERED = MenuKey::enter, LEFT = MenuKey::esc;

MenuChoice run_menu(Context& ctx, int start, std::initializer_list<int> keys, bool full = true,
                    MenuStart how = MenuStart::wait) {
    test_keys(keys);
    return main_menu(ctx, main_menu_items, start, MENU_RECT, 0x1F, 0x67, 0x60, MAIN_MENU_ITEMS,
                     full, how);
}

} // namespace

TEST(MainMenu, LayoutOfTheFullDraw) {
    Context ctx;
    test_reset(ctx);
    EXPECT_EQ(run_menu(ctx, 1, {KEY_ENTER}), (MenuChoice{1, ENTERED}));
    EXPECT_EQ(screen_text(16, 6, 17), "1  Type select   ");
    EXPECT_EQ(screen_text(16, 10, 17), "5  Compare PROM  ");
    EXPECT_EQ(screen_text(41, 6, 17), "6  Load file     ");
    EXPECT_EQ(screen_text(41, 10, 17), "A  Print buffer  ");
    EXPECT_EQ(screen_text(29, 5, 16), "  Main menu:    ");
    EXPECT_EQ(screen_text(48, 11, 17), "[ F1 - Set baud ]");
    EXPECT_EQ(screen_text(48, 12, 20), "[ F2 - Change port ]");
    EXPECT_EQ(console_cell(8, 4).ch, 218);
    EXPECT_EQ(console_cell(70, 13).ch, 217);
    EXPECT_EQ(screen_attr(16, 6), 0x1F);                      // selected item
    EXPECT_EQ(screen_attr(41, 6), 0x60);                      // hot letter
    EXPECT_EQ(screen_attr(42, 6), 0x67);                      // item text
    EXPECT_EQ(screen_text(12, 12, 25), std::string(25, ' ')); // type 0 has no F3 function
}

TEST(MainMenu, Navigation) {
    Context ctx;
    struct Case {
        int start;
        std::initializer_list<int> keys;
        MenuChoice result;
        // clang-format off
    } cases[] = {
        {5, {KEY_RIGHT, KEY_ENTER}, {10, ENTERED}},
        {10, {KEY_RIGHT, KEY_ENTER}, {10, ENTERED}},
        {8, {KEY_LEFT, KEY_ENTER}, {3, ENTERED}},
        {2, {KEY_TAB, KEY_ENTER}, {7, ENTERED}},
        {7, {KEY_TAB, KEY_ENTER}, {2, ENTERED}},
        {6, {KEY_UP, KEY_ENTER}, {5, ENTERED}},
        {1, {KEY_UP, KEY_ENTER}, {1, ENTERED}},
        {10, {KEY_DOWN, KEY_ENTER}, {10, ENTERED}},
        {5, {KEY_DOWN, KEY_ENTER}, {6, ENTERED}},
        {4, {KEY_HOME, KEY_ENTER}, {1, ENTERED}},
        {4, {KEY_END, KEY_ENTER}, {10, ENTERED}},
        {3, {KEY_LEFT, KEY_ENTER}, {3, ENTERED}},
        {1, {'7', KEY_ENTER}, {7, ENTERED}},
        {1, {'a', KEY_ENTER}, {10, ENTERED}},
        {1, {'x', KEY_ENTER}, {1, ENTERED}},
        {4, {KEY_ESC}, {4, LEFT}},
        {9, {KEY_F5, KEY_ESC}, {9, LEFT}},
    };
    // clang-format on
    for (const Case& c : cases) {
        test_reset(ctx);
        EXPECT_EQ(run_menu(ctx, c.start, c.keys), c.result) << "start " << c.start;
        EXPECT_EQ(test_keys_left(), 0);
    }
}

TEST(MainMenu, HotKeySelectsWithoutRunning) {
    Context ctx;
    test_reset(ctx);
    EXPECT_EQ(run_menu(ctx, 1, {'7', KEY_ESC}), (MenuChoice{7, LEFT}));
    EXPECT_EQ(screen_attr(41, 7), 0x1F);
    EXPECT_EQ(screen_attr(16, 6), 0x60);
}

TEST(MainMenu, StartAtOnceRunsWithoutAKey) {
    Context ctx;
    test_reset(ctx);
    EXPECT_EQ(run_menu(ctx, 3, {}, true, MenuStart::at_once), (MenuChoice{3, ENTERED}));
    EXPECT_EQ(test_key_reads(), 0);
    EXPECT_EQ(screen_attr(16, 8), 0x1F);
}

TEST(MainMenu, F1CyclesSpeedsWithout38400) {
    Context ctx;
    test_reset(ctx);
    ctx.link.speed_code = 8;
    std::vector<std::string> shown;
    for (int i = 0; i < 4; ++i) {
        run_menu(ctx, 1, {KEY_F1, KEY_ESC}, false);
        shown.push_back(screen_text(54, 3, 5));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"57600", " 4800", " 9600", "19200"}));
    EXPECT_EQ(ctx.link.speed_code, 8);
}

TEST(MainMenu, F2SwitchesPorts) {
    Context ctx;
    test_reset(ctx);
    ctx.link.port = 0;
    run_menu(ctx, 1, {KEY_F2, KEY_ESC});
    EXPECT_EQ(ctx.link.port, 1);
    EXPECT_EQ(screen_text(69, 3, 1), "2");
    run_menu(ctx, 1, {KEY_F2, KEY_ESC}, false);
    EXPECT_EQ(ctx.link.port, 0);
    EXPECT_EQ(screen_text(69, 3, 1), "1");
}

TEST(MainMenu, F3AndF4DoNothingWithoutAFunction) {
    Context ctx;
    test_reset(ctx);
    EXPECT_EQ(run_menu(ctx, 1, {KEY_F3, KEY_F4, KEY_ENTER}), (MenuChoice{1, ENTERED}));
    EXPECT_EQ(test_keys_left(), 0);
}

TEST(MainMenu, F4RunsTheHeldTestVectorsAndTheMenuGoesOn) {
    Context ctx;
    test_reset(ctx);
    ASSERT_TRUE(image_allocate(ctx.design.image));
    static VirtualProgrammer vp;
    vector_echo_attach(vp, ctx.link);
    select_type(ctx, TYPE_1556HL8);
    ctx.design.vectors.pins = 4;
    ctx.design.vectors.count = 2;
    std::memcpy(vector_store(ctx.design.vectors, 1), "0101", 4);
    std::memcpy(vector_store(ctx.design.vectors, 2), "1010", 4);
    // A key for each poll for Esc, one for "  Ok  ", then the menu's own.
    EXPECT_EQ(run_menu(ctx, 1, {KEY_F4, 'x', 'x', 'x', '5', KEY_ENTER}), (MenuChoice{5, ENTERED}));
    EXPECT_EQ(test_keys_left(), 0);
    EXPECT_TRUE(shown_at_a_key("  Ok  "));
    int vectors = 0;
    for (const VprogPacket& p : vp.log) vectors += p.command == TEST_VECTOR;
    EXPECT_EQ(vectors, 2);
    link_attach(ctx.link, nullptr);
    image_reset(ctx.design.image);
}

TEST(MainScreen, F3HintsByCapability) {
    Context ctx;
    struct Case {
        int type;
        const char* hint;
        // clang-format off
    } cases[] = {
        {89, "[ F3 - Erase PROM ]      "},  // 28f400bx-bl, capabilities 0x14
        {46, "[ F3 - Erase PROM ]      "},
        {79, "[ F3 - Power OFF ]         "},
        {69, "[ F3 - Secret & Encrypt ]"},
        {66, "[ F3 - Write secret bit ]"},
        {34, "                         "},
    };
    // clang-format on
    for (const Case& c : cases) {
        test_reset(ctx);
        ctx.app.current_type = static_cast<uint16_t>(c.type);
        select_current_type(ctx.design, ctx.app.current_type);
        show_f3_hint(current_device(ctx));
        EXPECT_EQ(screen_text(12, 12, static_cast<int>(std::string(c.hint).size())), c.hint)
            << c.type;
    }
}

TEST(MainScreen, StatusFields) {
    Context ctx;
    test_reset(ctx);
    ctx.app.current_type = TYPE_27256;
    select_current_type(ctx.design, ctx.app.current_type);
    show_type_field(current_device(ctx));
    EXPECT_EQ(screen_text(9, 3, 17), "Type: 27256 12.5v");
    struct FileCase {
        const char* name;
        const char* field;
    } file_cases[] = {
        {"dir/sub/image.256", "File: image.256     "},
        {"exactly14chars", "File: exactly14chars"},
        // A long name shows its end, with the extension, not its start.
        {"/very/long/dir/board-rev-c-bootloader.256", "File: bootloader.256"},
        {"my-board-rev-c.hex.256", "File: -rev-c.hex.256"},
    };
    for (const FileCase& f : file_cases) {
        show_file_field(f.name, true);
        EXPECT_EQ(screen_text(27, 3, 20), f.field) << f.name;
    }
    show_file_field("image.256", false);
    EXPECT_EQ(screen_text(27, 3, 20), std::string(20, ' '));
    ctx.design.vectors.count = 3;
    show_f4_hint(ctx);
    EXPECT_EQ(screen_text(12, 11, 27), "[ F4 - Check test vectors ]");
    ctx.design.vectors.count = 0;
    show_f4_hint(ctx);
    EXPECT_EQ(screen_text(12, 11, 27), std::string(27, ' '));
}
