// The PAL fuse table and the FPLA program table, against hand-written text.
#include <cstdio>

#include "devices/devices.h"
#include "files/print.h"
#include "logic_fixture.h"
#include "ops/ops.h"
#include "shell/class_table.h"
#include "ui/reporters.h"

using namespace lt;

namespace {

// Prints a fuse map into a temporary file and compares the text line by line. Tests set single
// cells in ctx.design.fuse_map, call print_buffer() with out, and get the result back through
// lines(), which reads the whole file by way of printed(). Percentages are caught separately:
// progress_of_device_print() sends the batch reporter to a second temporary file. The batch stream
// and the reporter are shared state and have to be put back once such a run is over.
class LogicPrint : public RunTest {
protected:
    FILE* out = nullptr;
    void SetUp() override {
        RunTest::SetUp();
        out = std::tmpfile();
        ASSERT_NE(out, nullptr);
    }
    void TearDown() override {
        RunTest::TearDown();
        std::fclose(out);
        batch_set_stream(stdout);
    }
    // Flushes and rewinds, then reads to the end of the file. c is an int so that EOF stays
    // distinct from a byte of 0xFF.
    std::string printed() {
        std::fflush(out);
        std::string s;
        std::rewind(out);
        for (int c; (c = std::fgetc(out)) != EOF;) s += static_cast<char>(c);
        return s;
    }
    // Splits at each newline. What follows the last one must be empty, so a table without its
    // final newline is reported here. Printouts open with a newline, which makes element 0 an
    // empty string.
    std::vector<std::string> lines() {
        std::vector<std::string> v;
        std::string s = printed(), line;
        for (char c : s) {
            if (c == '\n') {
                v.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        EXPECT_EQ(line, ""); // ends with a newline
        return v;
    }
    // A device printout in batch mode, so that the percentages land in text.
    std::string progress_of_device_print() {
        // The screen reporter is put back below, after the box is gone.
        ctx.app.reporter = &batch_reporter();
        FILE* console_out = std::tmpfile();
        batch_set_stream(console_out);
        {
            // The inner scope destroys the box while its stream is still open and selected.
            auto box = ctx.app.report().progress(nullptr, current_device(ctx).name);
            // Rewinding also flushes what the box has written, so the truncation after it removes
            // that text. The other way round, buffered text could still land in the file after it
            // was emptied.
            std::rewind(console_out); // the box's own line is no percentage
            EXPECT_EQ(ftruncate(fileno(console_out), 0), 0);
            EXPECT_EQ(print_buffer(ctx, out, *box, true), 0);
        }
        // The stream must be switched back before console_out is closed, or the batch reporter
        // would be left with a closed file.
        batch_set_stream(stdout);
        ctx.app.reporter = &screen_reporter();
        std::string s;
        std::rewind(console_out);
        for (int c; (c = std::fgetc(console_out)) != EOF;) s += static_cast<char>(c);
        std::fclose(console_out);
        return s;
    }
};

TEST_F(LogicPrint, PalFuseTable) {
    use_type(ctx, TYPE_1556HL8);
    ctx.design.map_ready = true;
    pal_clear_table(ctx.design.fuse_map);
    // Cell codes print as "." for 0, "L" for 1, "H" for 2 and "-" for 3. The indexes are term and
    // printed column, so cell (0, 15) is the last column, pin 11.
    pal_cell(ctx.design.fuse_map, 0, 0) = 1;
    pal_cell(ctx.design.fuse_map, 0, 15) = 3;
    pal_cell(ctx.design.fuse_map, 9, 8) = 2;
    pal_cell(ctx.design.fuse_map, 63, 1) = 3;
    EXPECT_EQ(print_buffer(ctx, out, *screen_page(), false), 0);
    const std::vector<std::string> l = lines();
    // clang-format off
    const std::vector<std::string> head = {
        "",
        "-----------------------------------------------------------",
        "| Pins |  02 03 04 05 06 07 08 09 01 18 17 16 15 14 13 11 |",
        "|   NO |  A0 A1 A2 A3 A4 A5 A6 A7 A8 B1 B2 B3 B4 B5 B6 A9 |",
        "|---------------------------------------------------------|",
        "| OE 00|  L  .  .  .  .  .  .  .  .  .  .  .  .  .  .  -  |",
        "|    01|  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  |",
        "|    02|  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  |",
        "| B0 03|  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  |",
        "| 19 04|  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  |",
        "|    05|  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  |",
        "|    06|  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  |",
        "|    07|  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  |",
        "|=========================================================|",
        "| OE 08|  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  |",
        "|    09|  .  .  .  .  .  .  .  .  H  .  .  .  .  .  .  .  |",
    };
    // clang-format on
    ASSERT_EQ(l.size(), 1u + 4 + 64 + 7 + 1);
    // The 77 lines are an empty one, 4 of heading, 64 terms, 7 rules between groups of eight terms
    // and the closing line.
    for (size_t i = 0; i < head.size(); ++i) EXPECT_EQ(l[i], head[i]) << i;
    // The last term stands just before the closing line.
    EXPECT_EQ(l[l.size() - 2], "|    63|  .  -  .  .  .  .  .  .  .  .  .  .  .  .  .  .  |");
    EXPECT_EQ(l.back(), std::string(59, '-'));
    int rules = 0;
    for (size_t i = 1; i < l.size(); ++i) {
        EXPECT_EQ(l[i].size(), 59u) << i;
        if (l[i][1] == '=') ++rules;
    }
    EXPECT_EQ(rules, 7); // before terms 8, 16, ..., 56
}

TEST_F(LogicPrint, FplaProgramTable) {
    use_type(ctx, TYPE_556RT2);
    ctx.design.map_ready = true;
    fpla_blank(ctx.design.fuse_map);
    // Columns count from the left and signal numbers from the right: input n is column 15 - n and
    // output n is column 7 - n.
    fpla_and_cell(ctx.design.fuse_map, 0, 0) = 2;  // input 15 high
    fpla_and_cell(ctx.design.fuse_map, 0, 15) = 1; // input 0 low
    fpla_or_cell(ctx.design.fuse_map, 0, 7) = 0;   // output 0 not driven
    // Column 3 is input 12, in the last of the 48 terms; code 3 prints as "-".
    fpla_and_cell(ctx.design.fuse_map, 47, 3) = 3;
    fpla_polarity_cell(ctx.design.fuse_map, 7) = 0; // output 0 active low
    EXPECT_EQ(print_buffer(ctx, out, *screen_page(), false), 0);
    const std::vector<std::string> l = lines();
    // clang-format off
    const std::vector<std::string> head = {
        "",
        "--------------------------------------------------------",
        "|             Product term           |   Active level  |",
        "|------------------------------------------------------|",
        "|            Input variable          | H H H H H H H L |",
        "|------------------------------------------------------|",
        "|NO| 1 1 1 1 1 1                     | OUTPUT FUNCTION |",
        "|  | 5 4 3 2 1 0 9 8 7 6 5 4 3 2 1 0 | 7 6 5 4 3 2 1 0 |",
        "|------------------------------------------------------|",
        "|00| H . . . . . . . . . . . . . . L | A A A A A A A . |",
        "|01| . . . . . . . . . . . . . . . . | A A A A A A A A |",
    };
    // clang-format on
    ASSERT_EQ(l.size(), 9u + 48 + 1);
    // Nine lines, the empty one included, come before term 0, so with 48 terms and the closing
    // line there are 58.
    for (size_t i = 0; i < head.size(); ++i) EXPECT_EQ(l[i], head[i]) << i;
    EXPECT_EQ(l[l.size() - 2], "|47| . . . - . . . . . . . . . . . . | A A A A A A A A |");
    EXPECT_EQ(l.back(), std::string(56, '-'));
    for (size_t i = 1; i < l.size(); ++i) EXPECT_EQ(l[i].size(), 56u) << i;
}

TEST_F(LogicPrint, DeviceProgress) {
    use_type(ctx, TYPE_1556HP4);
    std::string pal = progress_of_device_print();
    // Figures below 100 are padded to two digits, which makes them five characters with the
    // carriage return; the final 100 takes six.
    EXPECT_EQ(pal.substr(0, 5), "\r01 %");
    EXPECT_EQ(pal.substr(pal.size() - 6), "\r100 %");
    use_type(ctx, TYPE_556RT1);
    std::string fpla = progress_of_device_print();
    EXPECT_EQ(fpla.substr(0, 5), "\r09 %");
    EXPECT_EQ(fpla.substr(fpla.size() - 6), "\r100 %");
}

// Of the three queued keys, 'a' does not stop the printout, Esc ends it with -1, and 'b' is left
// unread, which shows that no key is taken after Esc.
TEST_F(LogicPrint, EscStopsAndClosesTheBox) {
    for (int type : {TYPE_1556HL8, TYPE_556RT1}) {
        test_reset(ctx);
        use_type(ctx, type);
        // Saved before the box opens, to prove that closing it restores the screen.
        const std::vector<std::string> before = screen_rows();
        test_keys({'a', KEY_ESC, 'b'});
        auto box = ctx.app.report().progress("   Printing buffer", current_device(ctx).name);
        EXPECT_EQ(print_buffer(ctx, out, *box, true), -1);
        // Closes the box now; at the end of the scope it would still be on screen during the
        // comparison.
        box.reset();
        EXPECT_EQ(screen_rows(), before);
        EXPECT_EQ(test_keys_left(), 1);
        EXPECT_TRUE(ctx.design.map_ready); // the dispatcher set the map up first
    }
}

} // namespace
