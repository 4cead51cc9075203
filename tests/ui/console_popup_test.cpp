#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "devices/devices.h"
#include "state/state.h"
#include "support/test_support.h"
#include "ui/popup.h"
#include "ui/reporters.h"

namespace {

std::string capture_batch(const std::function<void()>& fn) {
    FILE* f = std::tmpfile();
    batch_set_stream(f);
    fn();
    std::fflush(f);
    std::rewind(f);
    std::string out;
    int c;
    while ((c = std::fgetc(f)) != EOF) out += static_cast<char>(c);
    std::fclose(f);
    batch_set_stream(stdout);
    return out;
}

} // namespace

TEST(Console, WindowWrapsAndScrollsInsideItsRectangle) {
    Context ctx;
    test_reset(ctx);
    console_set_window(11, 6, 15, 7); // 5 columns, 2 rows
    console_set_attr(0x1E);
    console_clear();
    console_write("abcdefghijklm");
    EXPECT_EQ(screen_text(10, 5, 5), "fghij");
    EXPECT_EQ(screen_text(10, 6, 5), "klm  ");
    EXPECT_EQ(screen_text(9, 5, 1), " "); // nothing outside the window
    EXPECT_EQ(screen_attr(12, 6), 0x1E);
}

TEST(Console, CarriageReturnAndBackspaceMoveWithoutErasing) {
    Context ctx;
    test_reset(ctx);
    console_set_window(1, 1, 80, 25);
    console_write("12345\rab");
    console_putc(8);
    console_putc('X');
    EXPECT_EQ(screen_text(0, 0, 5), "aX345");
}

TEST(Popup, ExitQuestionGeometry) {
    Context ctx;
    test_reset(ctx);
    PopupWindow* w = popup_open("Exit from programmer ? [Y/N]", 30, 1, 0x4F, 8);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->left, 21);
    EXPECT_EQ(w->right, 56);
    EXPECT_EQ(w->top, 17);
    EXPECT_EQ(w->bottom, 21);
    EXPECT_EQ(console_cell(23, 18).ch, 218);
    EXPECT_EQ(console_cell(54, 18).ch, 191);
    EXPECT_EQ(console_cell(23, 20).ch, 192);
    EXPECT_EQ(console_cell(54, 20).ch, 217);
    EXPECT_EQ(console_cell(24, 19).ch, ' ');
    EXPECT_EQ(screen_text(25, 19, 28), "Exit from programmer ? [Y/N]");
    EXPECT_EQ(screen_attr(21, 17), 0x4F); // the margin takes the box colour
    EXPECT_EQ(screen_attr(20, 17), 0x07);
    popup_close(w);
    for (int r = 17; r <= 21; ++r) EXPECT_EQ(screen_row(r), std::string(80, ' '));
}

TEST(Popup, NestedBoxesRestoreInReverseOrder) {
    Context ctx;
    test_reset(ctx);
    scr_goto(0, 10);
    scr_puts_attr(std::string(80, 'x').c_str(), 0x3F);
    auto before = screen_rows();
    PopupWindow* a = popup_open("outer", 40, 6, 0x71, 0);
    PopupWindow* b = popup_open("inner", 20, 1, 0x4F, 0);
    popup_close(b);
    popup_close(a);
    EXPECT_EQ(screen_rows(), before);
    EXPECT_EQ(screen_attr(5, 10), 0x3F);
}

TEST(Popup, CantOpenPlacesShortAndLongNames) {
    Context ctx;
    struct Case {
        const char* name;
        int left, column; // box left, name column within the box (1-based)
    } cases[] = {{"a.bin", 26, 11}, {"a-rather-long-name.bin", 25, 5}};
    for (const Case& c : cases) {
        test_reset(ctx);
        test_keys({' '});
        auto before = screen_rows();
        show_cant_open(c.name);
        ASSERT_EQ(test_screens_at_keys().size(), 1u);
        const auto& shown = test_screens_at_keys()[0];
        int top = (20 - 2) / 2 + 5;
        EXPECT_EQ(shown[top + 3].substr(c.left + c.column - 1, std::string(c.name).size()), c.name);
        EXPECT_EQ(shown[top + 2].substr(c.left + 4, 16), " Can't open file");
        EXPECT_EQ(screen_rows(), before) << "closed after the key";
    }
}

TEST(Popup, CantOpenKeepsAVeryLongNameOnTheScreen) {
    Context ctx;
    test_reset(ctx);
    test_keys({' '});
    std::string name = std::string(60, 'd') + "/sub/chip-image-of-the-board.bin";
    show_cant_open(name.c_str());
    ASSERT_EQ(test_screens_at_keys().size(), 1u);
    const auto& shown = test_screens_at_keys()[0];
    int top = (20 - 2) / 2 + 5;
    // The box fits the 80 columns and the name's end, the file's own name, is shown.
    EXPECT_NE(shown[top + 3].find("/sub/chip-image-of-the-board.bin"), std::string::npos);
    EXPECT_EQ(shown[top + 2].find(" Can't open file"), 6u);
}

TEST(Popup, BatchModePrintsTitleLinesOnly) {
    Context ctx;
    test_reset(ctx);
    ctx.app.reporter = &batch_reporter();
    auto before = screen_rows();
    std::string out = capture_batch([&] {
        Reporter& report = ctx.app.report();
        report.notice(Notice{"No answer from PROM programmer", 32, 7, Look::error});
        report.notice(Notice{"", 10, 0, Look::error});
        report.cant_open("x.bin");
        EXPECT_EQ(report.ask_load(LoadQuestion::fuse_count, nullptr), Answer::cancel);
        EXPECT_EQ(report.ask_load(LoadQuestion::too_many, nullptr), Answer::cancel);
    });
    EXPECT_EQ(out,
              "\nTAVOX : No answer from PROM programmer\nTAVOX :  Can't open filex.bin"
              "\nTAVOX : Warning ! Fuse number mismatch\nTAVOX : Warning ! Too many test vectors");
    EXPECT_EQ(screen_rows(), before);
    EXPECT_EQ(test_key_reads(), 0);
}

// The same figures to a file and to a terminal: a terminal would show the
// "\r" of the first one over the title, so there they start a line of their
// own; a file or a pipe gets the bytes it always got.
TEST(Popup, BatchFiguresStartTheirOwnLineOnlyOnATerminal) {
    Context ctx;
    auto figures = [&] {
        auto box = ctx.app.report().progress("       Reading PROM", current_device(ctx).name);
        box->figure("\r40 %");
        box->figure("\r41 %");
        batch_print("\nTAVOX : 0010: FF 00"); // a difference row
        box->figure("\r99 %");
        batch_print("\n");
        box->figure("\r100 %"); // on a line already its own
    };
    const std::string title = "\nTAVOX :        Reading PROM 155re3";
    test_reset(ctx);
    ctx.app.reporter = &batch_reporter();
    EXPECT_EQ(capture_batch(figures), title + "\r40 %\r41 %\nTAVOX : 0010: FF 00\r99 %\n\r100 %");

    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw); // the bytes as written, no CR added to each LF
    tcsetattr(slave, TCSANOW, &raw);
    FILE* tty = fdopen(slave, "w");
    ASSERT_NE(tty, nullptr);
    test_reset(ctx);
    ctx.app.reporter = &batch_reporter();
    batch_set_stream(tty);
    figures();
    batch_set_stream(stdout);
    std::fclose(tty);
    std::string shown;
    char buf[256];
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;)
        shown.append(buf, static_cast<size_t>(n));
    close(master);
    EXPECT_EQ(shown, title + "\n\r40 %\r41 %\nTAVOX : 0010: FF 00\n\r99 %\n\r100 %");
}

TEST(Popup, ProgressBoxLayout) {
    Context ctx;
    test_reset(ctx);
    ctx.app.current_type = TYPE_27256;
    select_current_type(ctx.design, ctx.app.current_type);
    auto box = screen_reporter().progress("       Reading PROM", current_device(ctx).name);
    EXPECT_EQ(screen_text(26, 14, 19), "       Reading PROM"); // the box at column 22, row 12
    // name "27256 12.5v" (11) at box column (28-11)/2+5 = 13
    EXPECT_EQ(screen_text(22 + 12, 15, 11), "27256 12.5v");
    EXPECT_EQ(screen_text(22 + 9, 17, 16), "[ ESC - Cansel ]");
    console_write("42 %");
    EXPECT_EQ(screen_text(22 + 16, 16, 4), "42 %");
    box.reset();
    EXPECT_EQ(screen_row(12), std::string(80, ' '));
}

TEST(Keys, ReadKeyUpperCasesAsciiOnly) {
    Context ctx;
    test_reset(ctx);
    test_keys({'q', 0xA0, KEY_F3, 'Z'});
    EXPECT_EQ(read_key(), 'Q');
    EXPECT_EQ(read_key(), 0xA0);
    EXPECT_EQ(read_key(), KEY_F3);
    EXPECT_EQ(read_key(), 'Z');
}

TEST(Keys, StopAskedConsumesOtherKeysAndSeesEsc) {
    Context ctx;
    test_reset(ctx);
    test_keys({'x'});
    auto box = screen_reporter().progress("box", current_device(ctx).name);
    EXPECT_FALSE(box->stop_asked());
    EXPECT_EQ(test_keys_left(), 0);  // the waiting key was consumed
    EXPECT_FALSE(box->stop_asked()); // nothing waiting
    test_keys({KEY_ESC});
    EXPECT_TRUE(box->stop_asked());
    box.reset(); // the box closes with its object
    EXPECT_EQ(screen_row(12), std::string(80, ' '));
}

TEST(Cursor, ShowBeforeHideLeavesTheShape) {
    Context ctx;
    test_reset(ctx);
    console_set_cursor_shape(0x0D0E);
    cursor_show();
    EXPECT_EQ(console_cursor_shape(), 0x0D0E);
    cursor_hide();
    EXPECT_EQ(console_cursor_shape(), CURSOR_INVISIBLE);
    cursor_hide();
    cursor_show();
    EXPECT_EQ(console_cursor_shape(), 0x0D0E);
}

TEST(Colours, MonochromeSchemeTakesItsValues) {
    Context ctx;
    static bool mono = true;
    static const ConsoleBackend b = {nullptr, nullptr, nullptr, [] { return mono; }, nullptr};
    test_reset(ctx);
    console_attach(&b);
    adapt_to_monochrome();
    EXPECT_EQ(colors.error_box, 0x7F);
    EXPECT_EQ(colors.screen, 0x07);
    EXPECT_EQ(colors.chooser, 0x7F);
    mono = false;
    adapt_to_monochrome();
    EXPECT_EQ(colors.error_box, 0x4F);
    EXPECT_EQ(colors.type_menu_box, 0x1F);
    test_reset(ctx);
}
