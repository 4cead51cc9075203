#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "devices/devices.h"
#include "emu/vprog.h"
#include "image/image.h"
#include "link/link.h"
#include "logic/equations.h"
#include "logic/fuse_map.h"
#include "ops/screen_watch.h"
#include "shell/app.h"
#include "shell/file_items.h"
#include "shell/print_spooler.h"
#include "state/state.h"
#include "support/test_support.h"
#include "ui/popup.h"

namespace {

// Each case in a fresh directory, so the swap files of cases never meet.
class FileItems : public RunTest {
protected:
    VirtualProgrammer vp;
    void SetUp() override {
        RunTest::SetUp();
        work_.emplace("tavox-ops");
        watch::attach(ctx);
        ASSERT_TRUE(image_allocate(ctx.design.image));
        vprog_attach(vp, ctx.link);
    }
    void TearDown() override {
        RunTest::TearDown();
        link_attach(ctx.link, nullptr);
        work_.reset();
    }
    std::string here() const { return work_->str(); }

private:
    std::optional<ScopedWorkDir> work_;
};

TEST_F(FileItems, TypeSelectMakesTheChoiceCurrent) {
    std::strcpy(ctx.app.file_name, "old.bin");
    test_keys({'F', KEY_ENTER}); // FLASH menu, 28f256
    menu_type_select(ctx);
    EXPECT_EQ(ctx.app.current_type, 54);
    EXPECT_EQ(current_device(ctx).size, 32768u);
    EXPECT_STREQ(ctx.app.file_name, "");
    ASSERT_EQ(vprog_commands(vp), std::vector<uint8_t>{SELECT_TYPE});
    EXPECT_EQ(vp.log[0].payload[0], device_type(54).programmer_code);

    vp.log.clear();
    std::strcpy(ctx.app.file_name, "keep.bin");
    test_keys({KEY_ESC});
    menu_type_select(ctx);
    EXPECT_EQ(ctx.app.current_type, 54);
    EXPECT_STREQ(ctx.app.file_name, "keep.bin");
    EXPECT_TRUE(vp.log.empty());
}

TEST_F(FileItems, LoadOffersThePatternAndGoesThroughTheChooser) {
    select_type(ctx, TYPE_556RT4); // 556rt4, extension rt4
    test_write_file("b.rt4", test_pattern_bytes(256));
    test_write_file("a.txt", test_pattern_bytes(10));
    test_keys({KEY_ENTER, KEY_ENTER});
    menu_load_file(ctx);
    EXPECT_TRUE(watch::shown(0, "*.rt4"));
    EXPECT_TRUE(watch::shown(1, "b.rt4"));
    EXPECT_EQ(std::string(ctx.app.file_name), here() + "/b.rt4");
    EXPECT_EQ(std::vector<uint8_t>(ctx.design.image.block(), ctx.design.image.block() + 256),
              test_pattern_bytes(256));
    EXPECT_NE(screen_row(3).find("File: b.rt4"), std::string::npos);
    EXPECT_EQ(test_keys_left(), 0);
}

TEST_F(FileItems, LoadAddsTheDefaultExtensionAndReportsAMissingFile) {
    select_type(ctx, TYPE_27256); // 27256 12.5v, extension 256
    test_write_file("data.256", test_pattern_bytes(32768));
    test_keys_text("data");
    test_keys({KEY_ENTER});
    menu_load_file(ctx);
    EXPECT_STREQ(ctx.app.file_name, "data.256");
    EXPECT_EQ(ctx.design.image.block()[100], test_pattern_bytes(32768)[100]);

    image_clear(image_use(ctx), true);
    test_keys_text("missing");
    test_keys({KEY_ENTER, KEY_ENTER});
    menu_load_file(ctx);
    EXPECT_TRUE(watch::ever_shown(" Can't open file"));
    EXPECT_TRUE(watch::ever_shown("missing.256"));
    EXPECT_EQ(ctx.design.image.block()[100], 0xFF);
    EXPECT_EQ(test_keys_left(), 0);
    EXPECT_EQ(test_key_reads(), 0);
}

// Only regular files are loaded; a FIFO nobody writes is refused, not waited on.
TEST_F(FileItems, LoadOfADirectoryOrAFifoIsRefused) {
    ASSERT_EQ(mkdir("sub.256", 0755), 0);
    ASSERT_EQ(mkfifo("pipe.256", 0644), 0);
    select_type(ctx, TYPE_27256);
    for (const char* name : {"sub.256", "pipe.256"}) {
        SCOPED_TRACE(name);
        watch::screens.clear();
        ctx.app.file_name[0] = 0;
        test_keys_text(name);
        test_keys({KEY_ENTER, KEY_ENTER});
        menu_load_file(ctx);
        EXPECT_TRUE(watch::ever_shown(" Can't open file"));
        EXPECT_TRUE(watch::ever_shown(name));
        EXPECT_EQ(test_keys_left(), 0);
        EXPECT_TRUE(watch::screen_blank());
    }
}

TEST_F(FileItems, SaveStartsEmptyAfterAPatternAndKeepsTheField) {
    select_type(ctx, TYPE_556RT4);
    std::strcpy(ctx.app.file_name, "*.rt4");
    std::memcpy(ctx.design.image.block(), test_pattern_bytes(256).data(), 256);
    test_keys_text("out");
    test_keys({KEY_ENTER});
    menu_save_file(ctx);
    EXPECT_STREQ(ctx.app.file_name, "out.rt4");
    EXPECT_EQ(test_file_bytes("out.rt4").size(), 256u);
    EXPECT_EQ(screen_row(3).find("File:"), std::string::npos);

    test_keys_text("nodir/out.rt4");
    test_keys({KEY_ENTER, KEY_ENTER});
    menu_save_file(ctx);
    EXPECT_TRUE(watch::ever_shown(" Can't open file"));
    EXPECT_EQ(test_keys_left(), 0);
}

// Another user's link in a sticky directory open to all: the Save item and a
// printout to a file refuse it as a file that cannot be opened, and the file
// it names keeps its bytes.
TEST_F(FileItems, SaveAndPrintRefuseAnotherUsersLinkInAStickyDirectory) {
    if (geteuid() != 0) GTEST_SKIP() << "another user's link takes root to make";
    ASSERT_EQ(chmod(here().c_str(), 0755), 0);
    ASSERT_EQ(mkdir("open", 0700), 0);
    ASSERT_EQ(chmod("open", 01777), 0);
    const std::vector<uint8_t> old = test_pattern_bytes(100, 5);
    test_write_file("victim.bin", old);
    ASSERT_TRUE(test_link_as_other_user("../victim.bin", "open/out.rt4"));
    select_type(ctx, TYPE_556RT4);
    struct {
        const char* what;
        void (*item)(Context&);
    } items[] = {{"save", menu_save_file}, {"print", menu_print_buffer}};
    for (const auto& i : items) {
        SCOPED_TRACE(i.what);
        watch::screens.clear();
        ctx.app.file_name[0] = 0;
        test_keys({KEY_BACKSPACE, KEY_BACKSPACE, KEY_BACKSPACE}); // "PRN" as the print offers it
        test_keys_text("open/out.rt4");
        test_keys({KEY_ENTER, KEY_ENTER});
        i.item(ctx);
        EXPECT_TRUE(watch::ever_shown(" Can't open file"));
        EXPECT_EQ(test_keys_left(), 0);
        EXPECT_EQ(test_file_bytes("victim.bin"), old);
    }
}

std::string dashes(int n) { return std::string(static_cast<size_t>(n), '-'); }

// The printout of the 32-byte 155re3 image holding 0xFF.
std::string expected_32_byte_printout() {
    std::string labels;
    for (int k = 0; k < 16; ++k) labels += std::string(1, "0123456789ABCDEF"[k]) + "  ";
    std::string values;
    for (int k = 0; k < 16; ++k) values += "FF ";
    return "\n" + dashes(59) + "\n|  adr  | " + labels + "|\n|" + dashes(57) + "|\n" +
           "| 00000 | " + values + "|\n" + "| 00010 | " + values + "|\n" + dashes(59) + "\n";
}

TEST_F(FileItems, PrintToAFile) {
    test_keys_text("listing.txt");
    test_keys({KEY_ENTER});
    menu_print_buffer(ctx);
    EXPECT_TRUE(watch::shown(0, "Print PROM buffer to"));
    EXPECT_TRUE(watch::shown(0, "PRN"));
    EXPECT_EQ(test_file_text("listing.txt"), expected_32_byte_printout());
    EXPECT_TRUE(watch::screen_blank());
}

TEST_F(FileItems, PrintDestinationThatCantBeOpenedPrintsNothing) {
    test_keys_text("nodir/listing.txt");
    test_keys({KEY_ENTER, KEY_ENTER});
    menu_print_buffer(ctx);
    EXPECT_TRUE(watch::ever_shown(" Can't open file"));
    EXPECT_FALSE(watch::ever_shown("Printing buffer"));
    EXPECT_EQ(test_keys_left(), 0);
    EXPECT_TRUE(watch::screen_blank());
}

TEST_F(FileItems, PrinterWithoutSpoolerIsAFileThatCantBeOpened) {
    ctx.spooler.program = "tavox-no-such-spooler";
    test_keys({KEY_ENTER, KEY_ENTER}); // "PRN" as offered, then the message
    menu_print_buffer(ctx);
    EXPECT_TRUE(watch::ever_shown("PRN"));
    EXPECT_TRUE(watch::ever_shown(" Can't open file"));
    EXPECT_EQ(test_keys_left(), 0);
    EXPECT_TRUE(watch::screen_blank());
}

TEST_F(FileItems, PrinterHandsTheTextToTheSpooler) {
    std::string spooler = here() + "/fake-lp";
    {
        std::ofstream s(spooler);
        s << "#!/bin/sh\necho 'request id is x-1'\ncat > " << here() << "/spooled.txt\n";
    }
    chmod(spooler.c_str(), 0755);
    ctx.spooler.program = spooler.c_str();
    test_keys({'p', 'r', 'n', KEY_ENTER}); // a device name in any case
    menu_print_buffer(ctx);
    EXPECT_EQ(test_file_text("spooled.txt"), expected_32_byte_printout());
    EXPECT_TRUE(watch::screen_blank()); // the spooler's chatter never reached the screen
}

// Esc, looked at while the printout waits: pressed from a moment after the
// print began (once the pipe is full), never any other key.
std::chrono::steady_clock::time_point esc_from;
int late_esc_poll() { return std::chrono::steady_clock::now() >= esc_from ? KEY_ESC : -1; }
int no_key_poll() { return -1; }

// A spooler that stops taking the printout, or does not end once it has it,
// is given up with the print error after the stall time; Esc while it takes
// nothing cancels the print at once. Neither hangs, and the spooler is
// stopped either way.
TEST_F(FileItems, PrinterThatStopsTakingTheTextIsGivenUp) {
    select_type(ctx, TYPE_27256); // its listing is larger than a pipe holds
    const std::string spooler = here() + "/stuck-lp";
    ctx.spooler.program = spooler.c_str();
    struct {
        const char* what;
        const char* then; // the spooler's script after it wrote its pid
        bool esc;
    } cases[] = {
        {"never reads", "exec sleep 30", false},
        {"reads but never ends", "cat >/dev/null; exec sleep 30", false},
        {"Esc while it takes nothing", "exec sleep 30", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::ofstream s(spooler);
            s << "#!/bin/sh\necho $$ > " << here() << "/lp.pid\n" << c.then << "\n";
        }
        chmod(spooler.c_str(), 0755);
        watch::screens.clear();
        ctx.spooler.stall_ms = c.esc ? 20000 : 300;
        watch::backend.poll_key = c.esc ? late_esc_poll : no_key_poll;
        esc_from = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        test_keys({KEY_ENTER});             // "PRN" as offered
        if (!c.esc) test_keys({KEY_ENTER}); // the message
        auto start = std::chrono::steady_clock::now();
        menu_print_buffer(ctx);
        double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(took, 3.0);
        EXPECT_EQ(watch::ever_shown(" Can't open file"), !c.esc);
        EXPECT_EQ(test_keys_left(), 0);
        EXPECT_EQ(test_key_reads(), 0);
        EXPECT_TRUE(watch::screen_blank());
        pid_t pid = static_cast<pid_t>(std::atoi(test_file_text(here() + "/lp.pid").c_str()));
        ASSERT_GT(pid, 0);
        EXPECT_NE(kill(pid, 0), 0) << "the spooler was left running";
    }
    ctx.spooler.stall_ms = DEFAULT_PRINT_STALL_MS;
    ctx.spooler.program = DEFAULT_PRINT_SPOOLER;
}

TEST_F(FileItems, PrintToTheScreenWaitsAndRestores) {
    test_keys_text("CON");
    test_keys({KEY_ENTER});
    menu_print_buffer(ctx);
    // The last key wait shows the printout on a cleared screen.
    ASSERT_FALSE(watch::screens.empty());
    const auto& shown = watch::screens.back();
    std::string line = "| 00010 | ";
    for (int k = 0; k < 16; ++k) line += "FF ";
    line += "|";
    line.resize(SCREEN_COLS, ' ');
    EXPECT_NE(std::find(shown.begin(), shown.end(), line), shown.end());
    EXPECT_TRUE(watch::screen_blank());
}

// The equations page of the PAL editor, reached from the main menu's
// "2  Edit buffer", prints where the buffer's listing goes.
class EquationsPrint : public FileItems {
protected:
    void SetUp() override {
        FileItems::SetUp();
        select_type(ctx, TYPE_1556HL8);
        pal_clear_table(ctx.design.fuse_map);
        for (int c = 0; c < PAL_COLUMNS; ++c)
            pal_cell(ctx.design.fuse_map, 0, c) = 3; // pin 19 always on
        ctx.design.map_ready = true;
    }
};

// A key typed ahead would stop the printout as Esc does, so the page and the
// editor are left by the Esc that every read past the script gives.
TEST_F(EquationsPrint, FromTheEditorToAFile) {
    test_keys({KEY_F2, 'P'});
    test_keys_text("equations.txt");
    test_keys({KEY_ENTER});
    app_run_item(ctx, 2);
    EXPECT_EQ(test_key_reads(), 2);
    EXPECT_TRUE(watch::ever_shown("Print equations to"));
    const std::string text = test_file_text("equations.txt");
    EXPECT_EQ(text, logic_equations(ctx, ""));
    EXPECT_NE(text.find("\n!pin19 = 0;\n"), std::string::npos);
    EXPECT_EQ(text.find("pin19.oe"), std::string::npos); // always on
    EXPECT_TRUE(watch::screen_blank());                  // the main loop's screen is back
}

TEST_F(EquationsPrint, ToTheScreenAndBackToThePage) {
    test_keys({KEY_F2, 'P'});
    test_keys_text("con");
    test_keys({KEY_ENTER});
    app_run_item(ctx, 2);
    // The printout's wait, then the page, then the editor.
    EXPECT_EQ(test_key_reads(), 3);
    const size_t wait = watch::screens.size() - 3;
    EXPECT_TRUE(screen_holds(watch::screens[wait], "pin18.oe = 0;"));
    EXPECT_FALSE(screen_holds(watch::screens[wait], "Equations"));
    // The page as it was before "P".
    EXPECT_EQ(watch::screens[wait + 1], watch::screens[1]);
}

TEST_F(EquationsPrint, ToADestinationThatCantBeOpened) {
    test_keys({KEY_F2, 'P'});
    test_keys_text("nodir/equations.txt");
    test_keys({KEY_ENTER, KEY_ENTER}); // the name, the message
    app_run_item(ctx, 2);
    EXPECT_EQ(test_key_reads(), 2);
    EXPECT_TRUE(watch::ever_shown(" Can't open file"));
    EXPECT_FALSE(watch::ever_shown("Printing equations"));
}

} // namespace
