// program_reset against fresh values: every piece it names is changed first,
// so a piece it forgets shows up as a leftover.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "devices/devices.h"
#include "editor/editor.h"
#include "image/image.h"
#include "link/link.h"
#include "ops/ops.h"
#include "ops/special.h"
#include "shell/config.h"
#include "shell/print_spooler.h"
#include "shell/reset.h"
#include "shell/special_menu.h"
#include "state/state.h"
#include "support/test_support.h"
#include "ui/popup.h"
#include "ui/reporters.h"

namespace {

void dirty_everything() {
    app.current_type = TYPE_27010;
    select_current_type();
    app.reporter = &screen_reporter();
    std::strcpy(app.file_name, "left.bin");
    app.hex_display = false;
    app.menu_position = 7;
    settings.type = 5;
    std::strcpy(settings.com_path[0], "/dev/left");
    console_set_window(3, 3, 10, 10);
    console_set_attr(0x4F);
    console_write("left");
    colors = monochrome_scheme;
    batch_stream = stderr;
    scr_goto(40, 12);
    cursor_hide();
    img.swap_file = std::tmpfile();
    stream_buffer_acquire();
    img.editor_holds_swap = true;
    img.window_start = 0x1000;
    img.force_swap = true;
    stream_heap_alloc = no_heap;
    image_block[0] = 0x00;
    link_attach(nullptr);
    link_set_port_path(0, "/nonexistent/tavox-reset-test");
    prog_link.port = 0;
    prog_link.speed_code = 10;
    prog_link.programming_run = true;
    EXPECT_NE(link_open(), 0);
    editor.top_address = 0x300;
    editor.block_flags = BLOCK_VALID;
    std::strcpy(encryption_file_name, "key.enc");
    print_spooler = "left-spooler";
}

} // namespace

TEST(ProgramReset, EveryPieceIsBackAtItsStart) {
    test_reset();
    ASSERT_TRUE(image_allocate());
    dirty_everything();
    ASSERT_NE(link_open_error(), nullptr);

    program_reset();

    EXPECT_EQ(app.current_type, 0);
    EXPECT_TRUE(app.batch_mode());
    EXPECT_STREQ(app.file_name, "");
    EXPECT_TRUE(app.hex_display);
    EXPECT_EQ(app.menu_position, 1);
    EXPECT_EQ(&current_device(), &device_type(0));
    EXPECT_EQ(settings.type, -1);
    EXPECT_STREQ(settings.com_path[0], "");
    EXPECT_EQ(console.win_left, 1);
    EXPECT_EQ(console.win_bottom, SCREEN_ROWS);
    EXPECT_EQ(console.attr, 0x07);
    EXPECT_EQ(screen_row(2), std::string(SCREEN_COLS, ' '));
    EXPECT_EQ(colors.screen, colour_scheme.screen);
    EXPECT_EQ(batch_stream, stdout);
    EXPECT_EQ(scr_column, 0);
    EXPECT_EQ(scr_row, 0);
    EXPECT_EQ(img.swap_file, nullptr);
    EXPECT_FALSE(img.owned);
    EXPECT_EQ(img.stream_buffer, nullptr);
    EXPECT_FALSE(img.editor_holds_swap);
    EXPECT_EQ(img.window_start, 0u);
    EXPECT_EQ(img.window_end, IMAGE_BLOCK_SIZE);
    EXPECT_FALSE(img.force_swap);
    EXPECT_EQ(stream_heap_alloc, &std::malloc);
    EXPECT_EQ(image_block[0], 0xFF); // still allocated, blank again
    EXPECT_EQ(prog_link.speed_code, ProgrammerLink{}.speed_code);
    EXPECT_FALSE(prog_link.programming_run);
    EXPECT_EQ(link_open_error(), nullptr);
    EXPECT_STRNE(link_port_path(0), "/nonexistent/tavox-reset-test");
    EXPECT_EQ(editor.top_address, 0);
    EXPECT_EQ(editor.block_flags, 0);
    EXPECT_STREQ(encryption_file_name, "");
    EXPECT_STREQ(print_spooler, DEFAULT_PRINT_SPOOLER);

    // The cursor shape is remembered afresh: a hide after the reset keeps the
    // shape the console has now, not the one of the earlier run.
    console.cursor_shape = 0x0007;
    cursor_hide();
    cursor_show();
    EXPECT_EQ(console.cursor_shape, 0x0007);
    test_reset();
}
