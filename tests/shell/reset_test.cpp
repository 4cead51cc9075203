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

void dirty_everything(Context& ctx) {
    ctx.app.current_type = TYPE_27010;
    select_current_type(ctx.design, ctx.app.current_type);
    ctx.app.reporter = &screen_reporter();
    std::strcpy(ctx.app.file_name, "left.bin");
    ctx.app.hex_display = false;
    ctx.app.menu_position = 7;
    ctx.settings.type = 5;
    std::strcpy(ctx.settings.com_path[0], "/dev/left");
    console_set_window(3, 3, 10, 10);
    console_set_attr(0x4F);
    console_write("left");
    colors = monochrome_scheme;
    batch_set_stream(stderr);
    scr_goto(40, 12);
    cursor_hide();
    ctx.design.image.swap_file = std::tmpfile();
    stream_buffer_acquire(ctx.design.image);
    ctx.design.image.window.held = true;
    ctx.design.image.window.start = 0x1000;
    ctx.design.image.force_swap = true;
    ctx.design.image.heap_alloc = no_heap;
    ctx.design.image.block()[0] = 0x00;
    link_attach(ctx.link, nullptr);
    link_set_port_path(ctx.link, 0, "/nonexistent/tavox-reset-test");
    ctx.link.port = 0;
    ctx.link.speed_code = 10;
    ctx.link.programming_run = true;
    EXPECT_NE(link_open(ctx.link), 0);
    ctx.editors.bytes.top_address = 0x300;
    ctx.editors.bytes.block_flags = BLOCK_VALID;
    std::strcpy(ctx.app.encryption_file_name, "key.enc");
    ctx.spooler.program = "left-spooler";
    ctx.spooler.stall_ms = 5;
    ctx.design.fuse_map[7] = 3;
}

} // namespace

TEST(ProgramReset, EveryPieceIsBackAtItsStart) {
    Context ctx;
    test_reset(ctx);
    ASSERT_TRUE(image_allocate(ctx.design.image));
    dirty_everything(ctx);
    ASSERT_NE(link_open_error(ctx.link), nullptr);

    program_reset(ctx);

    EXPECT_EQ(ctx.app.current_type, 0);
    EXPECT_TRUE(ctx.app.batch_mode());
    EXPECT_STREQ(ctx.app.file_name, "");
    EXPECT_TRUE(ctx.app.hex_display);
    EXPECT_EQ(ctx.app.menu_position, 1);
    EXPECT_EQ(&current_device(ctx), &device_type(0));
    EXPECT_EQ(ctx.settings.type, -1);
    EXPECT_STREQ(ctx.settings.com_path[0], "");
    EXPECT_EQ(console.win_left, 1);
    EXPECT_EQ(console.win_bottom, SCREEN_ROWS);
    EXPECT_EQ(console.attr, 0x07);
    EXPECT_EQ(screen_row(2), std::string(SCREEN_COLS, ' '));
    EXPECT_EQ(colors.screen, colour_scheme.screen);
    EXPECT_EQ(batch_stream(), stdout);
    EXPECT_EQ(scr_column(), 0);
    EXPECT_EQ(scr_row(), 0);
    EXPECT_EQ(ctx.design.image.swap_file, nullptr);
    EXPECT_FALSE(ctx.design.image.owned);
    EXPECT_EQ(ctx.design.image.stream_buffer, nullptr);
    EXPECT_FALSE(ctx.design.image.window.held);
    EXPECT_EQ(ctx.design.image.window.start, 0u);
    EXPECT_EQ(ctx.design.image.window.end, IMAGE_BLOCK_SIZE);
    EXPECT_FALSE(ctx.design.image.force_swap);
    EXPECT_EQ(ctx.design.image.heap_alloc, &std::malloc);
    EXPECT_EQ(ctx.design.image.block()[0], 0xFF); // still allocated, blank again
    EXPECT_EQ(ctx.link.speed_code, ProgrammerLink{}.speed_code);
    EXPECT_FALSE(ctx.link.programming_run);
    EXPECT_EQ(link_open_error(ctx.link), nullptr);
    EXPECT_STRNE(link_port_path(ctx.link, 0), "/nonexistent/tavox-reset-test");
    EXPECT_EQ(ctx.editors.bytes.top_address, 0);
    EXPECT_EQ(ctx.editors.bytes.block_flags, 0);
    EXPECT_STREQ(ctx.app.encryption_file_name, "");
    EXPECT_STREQ(ctx.spooler.program, DEFAULT_PRINT_SPOOLER);
    EXPECT_EQ(ctx.spooler.stall_ms, DEFAULT_PRINT_STALL_MS);
    EXPECT_EQ(ctx.design.fuse_map[7], 0);

    // The cursor shape is remembered afresh: a hide after the reset keeps the
    // shape the console has now, not the one of the earlier run.
    console.cursor_shape = 0x0007;
    cursor_hide();
    cursor_show();
    EXPECT_EQ(console.cursor_shape, 0x0007);
    test_reset(ctx);
}

// What the link is wired to outlives a reset of the run: the line attached in
// place of the port, the clock it runs on and the port the program serves.
// The answers given up on and the reporter go with the run.
TEST(ProgramReset, KeepsWhatTheLinkIsWiredTo) {
    Context ctx;
    test_reset(ctx);
    const SerialLine line{};
    link_attach(ctx.link, &line);
    link_simulate_clock(ctx.link);
    link_clock_advance(ctx.link.clock, link_now_us(ctx.link) + 12345);
    const int64_t now = link_now_us(ctx.link);
    auto server = [](char*, size_t) -> const char* { return nullptr; };
    link_register_port(ctx.link, "VIRTUAL", server);
    ctx.link.answers_pending = true;

    program_reset(ctx);

    EXPECT_EQ(link_current_line(ctx.link), &line);
    EXPECT_EQ(link_now_us(ctx.link), now);
    EXPECT_EQ(ctx.link.served.name, "VIRTUAL");
    EXPECT_EQ(ctx.link.served.server, +server);
    EXPECT_FALSE(ctx.link.answers_pending);
    EXPECT_EQ(ctx.link.reporter, nullptr);
    link_attach(ctx.link, nullptr);
    test_end(ctx);
}
