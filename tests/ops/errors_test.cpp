#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

#include "devices/devices.h"
#include "ops/ops_fixture.h"
#include "shell/class_table.h"
#include "ui/popup.h"

namespace {

ChipResult read_all(Context& ctx) { return chip_read(ctx, 0, current_device(ctx).size); }
ChipResult program_all(Context& ctx) { return chip_program(ctx, 0, current_device(ctx).size); }
ChipResult compare_all(Context& ctx) { return chip_compare(ctx, 0, current_device(ctx).size); }
ChipResult write_test_all(Context& ctx) {
    return chip_write_test(ctx, 0, current_device(ctx).size);
}
ChipResult blank_check(Context& ctx) { return current_class_ops(ctx).blank_check(ctx); }

constexpr ChipResult NO_ANSWER = ChipStatus::stopped, LOST = ChipStatus::link_lost,
                     REFUSED = ChipStatus::stopped, SWAP = ChipStatus::stopped;

struct FailureCase {
    const char* name;
    int type;
    std::function<void(VirtualProgrammer&)> fault;
    ChipResult (*run)(Context&);
    const char* message;
    bool error_tone;
    ChipResult result; // a lost line must be told from the other failures
};

// clang-format off
const FailureCase failure_cases[] = {
    {"read, no programmer",     TYPE_2716,   [](auto& vp) { vprog_silence(vp, SELECT_TYPE); },  read_all,       "No answer from PROM programmer", false, NO_ANSWER},
    {"blank, no address",       TYPE_2716,   [](auto& vp) { vprog_silence(vp, SET_ADDRESS); },  blank_check,    "No answer from PROM programmer", false, NO_ANSWER},
    {"read, block lost",        TYPE_27010,  [](auto& vp) { vprog_silence(vp, READ_BLOCK, 3); }, read_all,      "Communication error", false, LOST},
    {"compare, block lost",     TYPE_27010,  [](auto& vp) { vprog_silence(vp, READ_BLOCK, 3); }, compare_all,   "Communication error", false, LOST},
    {"write test, block lost",  TYPE_27010,  [](auto& vp) { vprog_silence(vp, READ_BLOCK, 3); }, write_test_all,"Communication error", false, LOST},
    {"pld blank, block lost",   TYPE_85C220, [](auto& vp) { vprog_silence(vp, READ_BLOCK, 1); }, blank_check,   "Communication error", false, LOST},
    {"blank check unanswered",  TYPE_2716,   [](auto& vp) { vprog_silence(vp, BLANK_CHECK); },  blank_check,    "Communication error", false, LOST},
    {"program, write lost",     TYPE_27010,  [](auto& vp) { vprog_silence(vp, WRITE_BLOCK); }   , program_all,  "Communication error", true, LOST},
    {"program, readdress lost", TYPE_2716,   [](auto& vp) { vprog_silence(vp, SET_ADDRESS, 1); }, program_all,  "Communication error", true, LOST},
    {"program, mask rom",       TYPE_8048,   [](auto&) {},                                      program_all,    "Can't write PROM", true, REFUSED},
    {"program, not clear",      TYPE_2716,   [](auto& vp) { uint8_t z = 0; vprog_write(vp, 18, 0x300, &z, 1); }, program_all, "PROM is not clear", true, REFUSED},
    {"program, no swap file",   TYPE_27010,  [](auto&) { std::filesystem::remove(SWAP_FILE_NAME); }, program_all, "Can't open TMP file", false, SWAP},
    {"compare, short swap file",TYPE_27010,  [](auto&) { std::filesystem::resize_file(SWAP_FILE_NAME, 5000); }, compare_all, "Read TMP file error", false, SWAP},
    {"read, swap file a link",  TYPE_27010,  [](auto&) { std::filesystem::remove(SWAP_FILE_NAME);
                                                         (void)symlink("/dev/full", SWAP_FILE_NAME); }, read_all, "Can't open TMP file", false, SWAP},
};
// clang-format on

// Each failure shows its one message, closes every box and stream, and stops
// talking to the programmer.
TEST_F(ChipOpsTest, FailuresShowTheirMessageAndCloseEverything) {
    for (const FailureCase& c : failure_cases) {
        SCOPED_TRACE(c.name);
        test_reset(ctx);
        watch::attach(ctx);
        vprog_attach(vp, ctx.link);
        use(c.type);
        // An image that differs from the blank chip only at 0x300, so that
        // programming skips blocks and then readdresses.
        std::vector<uint8_t> image(current_device(ctx).size, current_device(ctx).blank);
        image[0x300] = 0x0F;
        if (current_device(ctx).large())
            test_write_swap_file(image);
        else
            std::memcpy(ctx.design.image.block(), image.data(), current_device(ctx).size);
        if (is_pld(ctx.app.current_type))
            std::memset(ctx.design.image.block() + current_device(ctx).size, 0xFF,
                        current_device(ctx).size);
        c.fault(vp);
        test_keys({'x'}); // answers the message; polls find no key
        EXPECT_EQ(c.run(ctx), c.result);
        ASSERT_EQ(watch::screens.size(), 1u);
        EXPECT_TRUE(watch::shown(0, c.message));
        EXPECT_FALSE(watch::swap_open[0]) << "the stream must not wait on the user";
        EXPECT_EQ(watch::tones, c.error_tone ? ERROR_TONE : std::vector<int>{});
        expect_clean_end();
    }
}

struct CancelCase {
    const char* name;
    int type;
    ChipResult (*run)(Context&);
    size_t packets; // sent before the cancel took effect
};

// clang-format off
const CancelCase cancel_cases[] = {
    {"read",       TYPE_27010,  read_all,       3},
    {"program",    TYPE_27010,  program_all,    3},
    {"compare",    TYPE_27010,  compare_all,    3},
    {"write test", TYPE_27010,  write_test_all, 3},
    {"pld blank",  TYPE_85C220, blank_check,    3},
    {"memory read",TYPE_2716,   read_all,       3},
};
// clang-format on

TEST_F(ChipOpsTest, EscAtAPercentageEndsTheOperationQuietly) {
    for (const CancelCase& c : cancel_cases) {
        SCOPED_TRACE(c.name);
        test_reset(ctx);
        watch::attach(ctx);
        vprog_attach(vp, ctx.link);
        use(c.type);
        if (current_device(ctx).large())
            test_write_swap_file(std::vector<uint8_t>(current_device(ctx).size, 0x00));
        else
            std::memset(ctx.design.image.block(), 0x00, IMAGE_BLOCK_SIZE);
        test_keys({KEY_ESC});
        EXPECT_EQ(c.run(ctx), ChipStatus::stopped);
        EXPECT_EQ(vp.log.size(), c.packets);
        EXPECT_TRUE(watch::screens.empty()); // no message
        EXPECT_TRUE(watch::tones.empty());
        EXPECT_EQ(test_keys_left(), 0);
        expect_clean_end();
    }
}

TEST_F(ChipOpsTest, CancelledReadLeavesTheChunksWrittenSoFar) {
    use(TYPE_27010);
    std::vector<int> keys(40, 'x');
    keys.push_back(KEY_ESC);
    for (int k : keys) test_keys({k});
    EXPECT_EQ(chip_read(ctx, 0, current_device(ctx).size), ChipStatus::stopped);
    // Each block looks at one key: Esc ends the read after block 41, 10496
    // bytes, of which the two whole chunks are in the file.
    EXPECT_EQ(test_file_bytes(SWAP_FILE_NAME).size(), 2u * 4096);
    expect_clean_end();
}

// The disk fills up half-way through a read: the write message, the stream
// closed, the programmer no longer asked for blocks.
TEST_F(ChipOpsTest, ReadOntoAFullDiskStopsWithTheWriteMessage) {
    use(TYPE_27010);
    test_keys({'x'});
    int code = test_run_with_file_limit(3 * 4096, [&] {
        if (chip_read(ctx, 0, current_device(ctx).size) != ChipStatus::stopped) return 1;
        if (watch::screens.size() != 1 || !watch::shown(0, "Write TMP file error")) return 2;
        if (!watch::screen_blank() || !stream_closed()) return 3;
        // 3 chunks of 16 blocks went out, the 4th was read and failed to go.
        return vp.log.size() == 2 + 4 * 16 ? 0 : 4;
    });
    EXPECT_EQ(code, 0) << "1: no stop, 2: wrong message, 3: left open, 4: went on reading";
    EXPECT_EQ(test_file_bytes(SWAP_FILE_NAME).size(), 3u * 4096);
}

TEST_F(ChipOpsTest, ProgressIsDrawnInTheBoxOnlyWhenItChanges) {
    use(TYPE_2716);
    auto box = ctx.app.report().progress("       Reading PROM", current_device(ctx).name);
    EXPECT_TRUE(box->percent(7, 100));
    EXPECT_EQ(screen_text(38, 16, 4), "07 %");
    EXPECT_EQ(screen_attr(38, 16), static_cast<uint8_t>(colors.progress));
    EXPECT_FALSE(box->percent(7, 100));
    EXPECT_TRUE(box->percent(100, 100));
    EXPECT_EQ(screen_text(38, 16, 5), "100 %");
    // Above 32768 both numbers lose 8 bits first: 32768 of 32769 shows 100.
    box->forget_percent();
    EXPECT_TRUE(box->percent(32768, 32769));
    EXPECT_EQ(box->percent_shown(), 100);
    EXPECT_TRUE(box->percent(1048575, 1048576));
    EXPECT_EQ(box->percent_shown(), 99);
}

// On a large chip a percent takes several blocks; Esc must not wait for it.
TEST_F(ChipOpsTest, EscIsSeenAfterEveryBlockThePercentageOnlyWhenItChanges) {
    use(TYPE_27010); // 512 blocks: a percent every five
    // Images that send every block and list no difference, so no box asks for a key.
    struct {
        const char* name;
        ChipResult (*run)(Context&);
        uint8_t image;
    } cases[] = {{"read", read_all, 0x00},
                 {"program", program_all, 0x00},
                 {"compare", compare_all, 0xFF},
                 {"write test", write_test_all, 0x00}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_write_swap_file(std::vector<uint8_t>(current_device(ctx).size, c.image));
        vprog_attach(vp, ctx.link);
        test_keys({'x', 'x', KEY_ESC});
        EXPECT_EQ(c.run(ctx), ChipStatus::stopped);
        EXPECT_EQ(vp.log.size(), 2u + 3u); // select, address, three blocks
        EXPECT_EQ(test_keys_left(), 0);
        expect_clean_end();
    }
}

class BatchTest : public ChipOpsTest {
protected:
    FILE* out = nullptr;
    FILE* err = nullptr;
    void SetUp() override {
        ChipOpsTest::SetUp();
        ctx.app.reporter = &batch_reporter();
        out = std::tmpfile();
        err = std::tmpfile();
        batch_set_stream(out);
        batch_set_error_stream(err);
    }
    void TearDown() override {
        batch_set_stream(stdout);
        batch_set_error_stream(stderr);
        std::fclose(out);
        std::fclose(err);
        ChipOpsTest::TearDown();
    }
    static std::string text_of(FILE* f) {
        std::fflush(f);
        std::rewind(f);
        std::string text;
        for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
        return text;
    }
    std::string output() { return text_of(out); }
    std::string errors() { return text_of(err); }
};

// Unattended, the swap-file box alone does not say why: standard error does.
TEST_F(BatchTest, SwapFileFailuresGiveTheirReason) {
    use(TYPE_27010);
    struct {
        const char* name;
        std::function<void()> spoil;
        ChipResult (*run)(Context&);
        std::string line, reason;
    } cases[] = {
        {"swap file a link", [] { (void)symlink("/dev/full", SWAP_FILE_NAME); }, read_all,
         "\nTAVOX : Can't open TMP file", "Too many levels of symbolic links"},
        {"swap file a fifo", [] { (void)mkfifo(SWAP_FILE_NAME, 0600); }, read_all,
         "\nTAVOX : Can't open TMP file", "Operation not permitted"},
        {"short file", [] { test_write_swap_file(std::vector<uint8_t>(5000, 0xFF)); }, compare_all,
         "\nTAVOX : Read TMP file error", "shorter than the image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(SWAP_FILE_NAME);
        c.spoil();
        ASSERT_EQ(ftruncate(fileno(err), 0), 0);
        std::rewind(err);
        EXPECT_EQ(c.run(ctx), ChipStatus::stopped);
        EXPECT_NE(output().find(c.line), std::string::npos) << output();
        EXPECT_EQ(errors(), "TAVOX : swap file tavoxbuf.tmp: " + c.reason + "\n");
        EXPECT_TRUE(stream_closed());
    }
}

TEST_F(BatchTest, APercentageIsPrintedOnceWhateverTheBlocksPerPercent) {
    use(TYPE_27010);
    EXPECT_EQ(chip_read(ctx, 0, 0x2800), ChipStatus::ok); // 40 blocks: 2.5 % each
    std::string expected = "\nTAVOX :        Reading PROM 27010 12.5v\r02 %";
    for (int block = 2; block <= 40; ++block) {
        char text[8];
        int percent = block * 100 / 40;
        if (percent == (block - 1) * 100 / 40) continue;
        std::snprintf(text, sizeof text, "\r%02d %%", percent);
        expected += text;
    }
    EXPECT_EQ(output(), expected);
}

TEST_F(BatchTest, ProgressLinesAndNoKeyWaits) {
    use(TYPE_2716);
    chip_read(ctx, 0, 2048);
    EXPECT_EQ(output(), "\nTAVOX :        Reading PROM 2716 12.5v\r12 %\r25 %\r37 %\r50 %\r62 "
                        "%\r75 %\r87 %\r100 %");
    EXPECT_TRUE(watch::screens.empty());
}

TEST_F(BatchTest, WriteRefusalsPrintALineAndTheRunGoesOn) {
    use(TYPE_8048);
    std::memset(ctx.design.image.block(), 0x12, 1024);
    chip_program(ctx, 0, 1024);
    EXPECT_NE(output().find("\nTAVOX : Can't write PROM"), std::string::npos);
    use(TYPE_2716);
    vprog_silence(vp, SELECT_TYPE);
    EXPECT_EQ(chip_blank_check(ctx), ChipStatus::stopped);
    EXPECT_NE(output().find("\nTAVOX : No answer from PROM programmer"), std::string::npos);
    EXPECT_TRUE(watch::screens.empty());
}

// The fatal line and nothing after it: the caller ends the run.
TEST_F(BatchTest, CommunicationErrorIsFatal) {
    use(TYPE_2716);
    std::memset(ctx.design.image.block(), 0x00, 2048);
    const std::string fatal = "\nTAVOX : fatal error : Communication error";
    struct {
        const char* name;
        uint8_t command;
        ChipResult (*run)(Context&);
        const char* title;
    } cases[] = {
        {"read", READ_BLOCK, read_all, "\nTAVOX :        Reading PROM 2716 12.5v"},
        {"compare", READ_BLOCK, compare_all, "\nTAVOX :     Comparing with PROM 2716 12.5v"},
        {"program", WRITE_BLOCK, program_all, "\nTAVOX :      Programming PROM 2716 12.5v"},
        {"blank check", BLANK_CHECK, blank_check,
         "\nTAVOX :  Checking ROM on clearness 2716 12.5v"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::rewind(out);
        ASSERT_EQ(ftruncate(fileno(out), 0), 0);
        vprog_reset(vp);
        vprog_silence(vp, c.command);
        EXPECT_EQ(c.run(ctx), ChipStatus::link_lost);
        EXPECT_EQ(output(), c.title + fatal);
        EXPECT_TRUE(stream_closed());
    }
}

} // namespace
