/*
 * Checks print_buffer by sending the image of a selected device type to a temporary file and
 * comparing the text that comes back, down to single line breaks. The fixture owns that file; a
 * test selects a type, fills the image block or the swap file, prints, and reads the result with
 * printed(). The type has to be selected before printing, since the box title and the amount
 * printed follow from it. Two kinds of progress box take part: the screen box, whose cells and
 * percentage can be inspected, and the batch box, whose percentages and messages arrive as text on
 * the batch stream.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "devices/devices.h"
#include "files/print.h"
#include "files_fixture.h"
#include "ops/ops.h"
#include "shell/class_table.h"
#include "ui/popup.h"
#include "ui/reporters.h"

namespace {

class PrintTest : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        out_ = std::tmpfile();
        ASSERT_NE(out_, nullptr);
    }
    void TearDown() override {
        std::fclose(out_);
        // Tests that capture batch output close their own temporary file while it is still the
        // batch stream, so the stream goes back to stdout here, ahead of the base class's own
        // teardown.
        batch_set_stream(stdout);
        FilesTest::TearDown();
    }
    // Reads the file from its start and leaves the position at its end. It can be called again for
    // the same text, but a test that prints a second time has to rewind and cut the file first.
    std::string printed() {
        std::fflush(out_);
        std::string s;
        std::rewind(out_);
        // An int, because EOF lies outside the range of a byte; held in a char, a 0xFF byte could
        // pass for the end.
        int c;
        while ((c = std::fgetc(out_)) != EOF) s += static_cast<char>(c);
        return s;
    }
    // A device printout as the shell runs it: progress box, dispatcher, close on 0.
    int print_to_device() {
        auto box = ctx.app.report().progress("   Printing buffer", current_device(ctx).name);
        return print_buffer(ctx, out_, *box, true);
    }
    // A box of a command-line run whose title line goes nowhere.
    std::unique_ptr<Progress> quiet_batch_box() {
        // The title is written while the box is being made, so the batch stream is diverted for
        // that one call. The /dev/null stream is closed before the old one returns, because after
        // that nothing here would still refer to it.
        FILE* kept = batch_stream();
        batch_set_stream(std::fopen("/dev/null", "w"));
        auto box = batch_reporter().progress("   Printing buffer", current_device(ctx).name);
        std::fclose(batch_stream());
        batch_set_stream(kept);
        return box;
    }
    FILE* out_ = nullptr;
};

// The rules are as wide as a value line. Hex: 10 characters of address, 16 values of 3 and the
// closing bar make 59. Octal: 12, 16 values of 4 and the bar make 77.
const std::string HEX_RULE(59, '-');
const std::string OCT_RULE(77, '-');

const std::string HEX_HEADER = HEX_RULE +
                               "\n|  adr  | 0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F  |\n"
                               "|" +
                               std::string(57, '-') + "|\n";
const std::string OCT_HEADER =
    OCT_RULE +
    "\n|  adr    | 00  01  02  03  04  05  06  07  10  11  12  13  14  15  16  17  |\n"
    "|" +
    std::string(75, '-') + "|\n";

TEST_F(PrintTest, SmallImageOnePageHex) {
    select_type(ctx, TYPE_155RE3);
    // Since 9 is odd, the 32 products stay distinct modulo 256, so a swapped or repeated byte
    // shows. The product wraps from address 29 on: 261 is stored as 05.
    for (int a = 0; a < 32; ++a) ctx.design.image.block()[a] = static_cast<uint8_t>(a * 9);
    ctx.app.hex_display = true;
    auto box = ctx.app.report().progress("   Printing buffer", current_device(ctx).name);
    box->percent(1, 1); // left by an earlier printout
    ASSERT_EQ(print_buffer(ctx, out_, *box, true), 0);
    EXPECT_EQ(screen_text(38, 16, 5), "100 %"); // the output line of the progress box
    EXPECT_EQ(box->percent_shown(), 100);
    box.reset();
    std::string expected = "\n" + HEX_HEADER +
                           "| 00000 | 00 09 12 1B 24 2D 36 3F 48 51 5A 63 6C 75 7E 87 |\n"
                           "| 00010 | 90 99 A2 AB B4 BD C6 CF D8 E1 EA F3 FC 05 0E 17 |\n" +
                           HEX_RULE + "\n";
    EXPECT_EQ(printed(), expected);
}

TEST_F(PrintTest, SmallImageOnePageOctal) {
    select_type(ctx, TYPE_155RE3);
    for (int a = 0; a < 32; ++a) ctx.design.image.block()[a] = static_cast<uint8_t>(a * 9);
    ctx.app.hex_display = false;
    ASSERT_EQ(print_to_device(), 0);
    std::string expected =
        "\n" + OCT_HEADER +
        "| 0000000 | 000 011 022 033 044 055 066 077 110 121 132 143 154 165 176 207 |\n"
        "| 0000020 | 220 231 242 253 264 275 306 317 330 341 352 363 374 005 016 027 |\n" +
        OCT_RULE + "\n";
    EXPECT_EQ(printed(), expected);
}

std::string value_line(bool hex, unsigned address, uint8_t value) {
    char line[96];
    // n carries the length so far, and each call appends at that point. The longest line, in
    // octal, takes 12 + 64 + 2 = 78 characters and fits the array with its terminator.
    int n = std::snprintf(line, sizeof line, hex ? "| %05x | " : "| %07o | ", address);
    for (int k = 0; k < 16; ++k)
        n += std::snprintf(line + n, sizeof line - n, hex ? "%02X " : "%03o ", value);
    std::snprintf(line + n, sizeof line - n, "|\n");
    return line;
}

struct PageCase {
    // Becomes the last part of the test's name, where GoogleTest accepts just letters, digits and
    // underscores.
    const char* what;
    bool hex;
    bool to_device;
};

class TwoPages : public PrintTest, public ::testing::WithParamInterface<PageCase> {};

// 2048 bytes: two pages of 64 lines; the second starts with a line break and
// a form feed (device) or a second line break (screen).
TEST_P(TwoPages, PageBreak) {
    const PageCase& c = GetParam();
    select_type(ctx, TYPE_2716);
    std::memset(ctx.design.image.block(), 0xAB, 2048);
    ctx.app.hex_display = c.hex;
    int r;
    if (c.to_device) {
        r = print_to_device();
    } else {
        auto screen = screen_page();
        r = print_buffer(ctx, out_, *screen, false);
        EXPECT_EQ(test_key_reads(), 0); // the caller keeps the last page until a key
    }
    ASSERT_EQ(r, 0);
    const std::string& header = c.hex ? HEX_HEADER : OCT_HEADER;
    const std::string& rule = c.hex ? HEX_RULE : OCT_RULE;
    std::string page1 = "\n" + header,
                page2 = std::string("\n") + (c.to_device ? "\f" : "\n") + header;
    // Addresses run on across the break: the second page starts at 64 * 16 = 1024, printed as
    // 00400 or 0002000.
    for (unsigned i = 0; i < 64; ++i) page1 += value_line(c.hex, i * 16, 0xAB);
    for (unsigned i = 64; i < 128; ++i) page2 += value_line(c.hex, i * 16, 0xAB);
    EXPECT_EQ(printed(), page1 + rule + "\n" + page2 + rule + "\n");
    // Spot checks that do not depend on the helper above.
    std::string text = printed();
    // The last line starts at 2048 - 16 = 2032, which is 7f0 in hex and 3760 in octal; the value
    // 0xAB is 253 in octal.
    EXPECT_NE(text.find(c.hex ? "| 007f0 | AB " : "| 0003760 | 253 "), std::string::npos);
    EXPECT_EQ(text.find('\f') != std::string::npos, c.to_device);
}

INSTANTIATE_TEST_SUITE_P(Cases, TwoPages,
                         ::testing::Values(PageCase{"hex_device", true, true},
                                           PageCase{"octal_device", false, true},
                                           PageCase{"hex_screen", true, false},
                                           PageCase{"octal_screen", false, false}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(PrintTest, NibbleValuesMaskedAndLowerCaseAddresses) {
    select_type(ctx, TYPE_556RT4);
    // Values of this type are four bits wide, so 0xFF in the block has to print as 0F or 017. The
    // last line of 256 bytes starts at 240, f0 in hex and 360 in octal.
    std::memset(ctx.design.image.block(), 0xFF, 256);
    ctx.app.hex_display = true;
    ASSERT_EQ(print_to_device(), 0);
    EXPECT_NE(printed().find("| 000f0 | 0F 0F"), std::string::npos);
    // Both steps are needed: the rewind makes the second printout start at offset 0, and the cut
    // removes the hex text it might not cover entirely.
    std::rewind(out_);
    ASSERT_EQ(ftruncate(fileno(out_), 0), 0);
    ctx.app.hex_display = false;
    ASSERT_EQ(print_to_device(), 0);
    EXPECT_NE(printed().find("| 0000360 | 017 017"), std::string::npos);
}

TEST_F(PrintTest, PldPrintsDataPlaneOnly) {
    select_type(ctx, TYPE_85C060);
    ASSERT_EQ(print_to_device(), 0);
    std::string text = printed();
    // The line at 007f0 ends at byte 2047, so finding it without one at 00800 pins the printout to
    // exactly 2048 bytes.
    EXPECT_NE(text.find("| 007f0 |"), std::string::npos);
    EXPECT_EQ(text.find("| 00800 |"), std::string::npos);
}

// Every percentage of this printout shows, whatever an earlier operation left.
TEST_F(PrintTest, ProgressStartsAfresh) {
    select_type(ctx, TYPE_155RE3);
    ctx.app.reporter = &batch_reporter(); // the percentages then arrive as text
    auto box = quiet_batch_box();
    FILE* lines = std::tmpfile();
    batch_set_stream(lines);
    // The 32 bytes make two lines, hence 50 and then 100 percent. The box writes to whatever
    // stream is set at that moment, not the one it was made with, which keeps its title out of the
    // captured text.
    ASSERT_EQ(print_buffer(ctx, out_, *box, true), 0);
    std::fflush(lines);
    std::rewind(lines);
    char text[64] = {};
    EXPECT_GT(std::fread(text, 1, sizeof text - 1, lines), 0u);
    EXPECT_STREQ(text, "\r50 %\r100 %");
    std::fclose(lines);
}

TEST_F(PrintTest, EscStopsAndClosesBox) {
    select_type(ctx, TYPE_2716);
    std::vector<std::string> before = screen_rows();
    // The first two keys are ignored and one line gets out for each; ESC stops the printout before
    // the third line, and the key after it stays unread.
    test_keys({'a', 'b', KEY_ESC, 'c'});
    auto box = ctx.app.report().progress("   Printing buffer", current_device(ctx).name);
    EXPECT_EQ(print_buffer(ctx, out_, *box, true), -1);
    box.reset();
    EXPECT_EQ(screen_rows(), before);
    std::string text = printed();
    EXPECT_NE(text.find("| 00010 |"), std::string::npos);
    EXPECT_EQ(text.find("| 00020 |"), std::string::npos);
    EXPECT_EQ(test_keys_left(), 1);
}

TEST_F(PrintTest, LargeImageFromSwapFile) {
    select_type(ctx, TYPE_27080);
    std::vector<uint8_t> data(1048576, 0x00);
    // The one byte that is not zero sits in the last line, so finding it shows that the final
    // chunk was fetched and printed at its own address.
    data[0xFFFF0] = 0x3C;
    test_write_swap_file(data);
    auto box = ctx.app.report().progress("   Printing buffer", current_device(ctx).name);
    ASSERT_EQ(print_buffer(ctx, out_, *box, true), 0);
    std::string text = printed();
    // 1024 pages of 64 lines plus header lines and rules.
    size_t lines = 0, feeds = 0;
    for (char ch : text) lines += ch == '\n', feeds += ch == '\f';
    // A form feed opens each page but the first: 1048576 / 16 = 65536 lines, in 1024 pages, need
    // 1023.
    EXPECT_EQ(feeds, 1023u);
    EXPECT_EQ(lines, 65536u + 1024u * 5); // per page: 4 header breaks, 64 lines, the closing rule
    EXPECT_NE(text.find("| fff00 | 00"), std::string::npos);
    EXPECT_NE(text.find("| ffff0 | 3C 00"), std::string::npos);
    EXPECT_EQ(box->percent_shown(), 100);
    EXPECT_FALSE(ctx.design.image.owned);
    EXPECT_EQ(ctx.design.image.swap_file, nullptr);
}

struct SwapFailCase {
    const char* what;
    long swap_length; // -1: none
    const char* message;
    size_t lines_printed;
};

class PrintSwapFailure : public PrintTest, public ::testing::WithParamInterface<SwapFailCase> {};

TEST_P(PrintSwapFailure, MessageAndStop) {
    const SwapFailCase& c = GetParam();
    ctx.app.reporter = &batch_reporter(); // messages as lines
    FILE* lines = std::tmpfile();
    batch_set_stream(lines);
    select_type(ctx, TYPE_27010);
    if (c.swap_length >= 0) test_write_swap_file(std::vector<uint8_t>(c.swap_length, 0x01));
    auto box = quiet_batch_box();
    EXPECT_EQ(print_buffer(ctx, out_, *box, true), -1);
    std::fflush(lines);
    std::rewind(lines);
    char msg[4096] = {};
    EXPECT_GT(std::fread(msg, 1, sizeof msg - 1, lines), 0u);
    EXPECT_NE(std::strstr(msg, c.message), nullptr) << msg;
    std::fclose(lines);
    std::string text = printed();
    size_t value_lines = 0;
    // Both number formats end a value line this way, octal as "001 |", and no header or rule does,
    // so the count holds whichever format is on.
    for (size_t p = 0; (p = text.find("01 |\n", p)) != std::string::npos; ++p) ++value_lines;
    EXPECT_EQ(value_lines, c.lines_printed);
    EXPECT_FALSE(ctx.design.image.owned);
    EXPECT_EQ(ctx.design.image.swap_file, nullptr);
}

// The 9000 bytes are two chunks of 4096 and 808 more. A chunk that comes up short is not printed
// in part, so the count stays at 8192 / 16 = 512 lines.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrintSwapFailure,
    ::testing::Values(SwapFailCase{"no_swap_file", -1, "\nTAVOX : Can't open TMP file", 0},
                      // 2 whole chunks print; the third is short.
                      SwapFailCase{"short_swap_file", 9000, "\nTAVOX : Read TMP file error", 512}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
