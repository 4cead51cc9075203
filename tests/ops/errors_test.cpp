#include <gtest/gtest.h>

#include <functional>

#include "ops/ops_fixture.h"
#include "ui/popup.h"

namespace {

int last_result = 0;
void read_all() { last_result = chip_read(0, cur.size); }
void program_all() { last_result = chip_program(0, cur.size); }
void compare_all() { chip_compare(0, cur.size); }
void write_test_all() { chip_write_test(0, cur.size); }
void blank_check() { chip_blank_check(); }

struct FailureCase {
    const char* name;
    int type;
    std::function<void(VirtualProgrammer&)> fault;
    void (*run)();
    const char* message;
    bool error_tone;
};

// clang-format off
const FailureCase failure_cases[] = {
    {"read, no programmer",     TYPE_2716,   [](auto& vp) { vprog_silence(vp, SELECT_TYPE); },  read_all,       "No answer from PROM programmer", false},
    {"blank, no address",       TYPE_2716,   [](auto& vp) { vprog_silence(vp, SET_ADDRESS); },  blank_check,    "No answer from PROM programmer", false},
    {"read, block lost",        TYPE_27010,  [](auto& vp) { vprog_silence(vp, READ_BLOCK, 3); }, read_all,      "Communication error", false},
    {"compare, block lost",     TYPE_27010,  [](auto& vp) { vprog_silence(vp, READ_BLOCK, 3); }, compare_all,   "Communication error", false},
    {"write test, block lost",  TYPE_27010,  [](auto& vp) { vprog_silence(vp, READ_BLOCK, 3); }, write_test_all,"Communication error", false},
    {"pld blank, block lost",   TYPE_85C220, [](auto& vp) { vprog_silence(vp, READ_BLOCK, 1); }, blank_check,   "Communication error", false},
    {"blank check unanswered",  TYPE_2716,   [](auto& vp) { vprog_silence(vp, BLANK_CHECK); },  blank_check,    "Communication error", false},
    {"program, write lost",     TYPE_27010,  [](auto& vp) { vprog_silence(vp, WRITE_BLOCK); }   , program_all,  "Communication error", true},
    {"program, readdress lost", TYPE_2716,   [](auto& vp) { vprog_silence(vp, SET_ADDRESS, 1); }, program_all,  "Communication error", true},
    {"program, mask rom",       TYPE_8048,   [](auto&) {},                                      program_all,    "Can't write PROM", true},
    {"program, not clear",      TYPE_2716,   [](auto& vp) { uint8_t z = 0; vprog_write(vp, 18, 0x300, &z, 1); }, program_all, "PROM is not clear", true},
    {"program, no swap file",   TYPE_27010,  [](auto&) { std::filesystem::remove(SWAP_FILE_NAME); }, program_all, "Can't open TMP file", false},
    {"compare, short swap file",TYPE_27010,  [](auto&) { std::filesystem::resize_file(SWAP_FILE_NAME, 5000); }, compare_all, "Read TMP file error", false},
    {"read, disk full",         TYPE_27010,  [](auto&) { std::filesystem::remove(SWAP_FILE_NAME);
                                                         (void)symlink("/dev/full", SWAP_FILE_NAME); }, read_all, "Write TMP file error", false},
};
// clang-format on

// Each failure shows its one message, closes every box and stream, and stops
// talking to the programmer.
TEST_F(ChipOpsTest, FailuresShowTheirMessageAndCloseEverything) {
    for (const FailureCase& c : failure_cases) {
        SCOPED_TRACE(c.name);
        test_reset();
        watch::attach();
        vprog_attach(vp);
        use(c.type);
        // An image that differs from the blank chip only at 0x300, so that
        // programming skips blocks and then readdresses.
        std::vector<uint8_t> image(cur.size, cur.blank);
        image[0x300] = 0x0F;
        if (cur.large)
            test_write_file(SWAP_FILE_NAME, image);
        else
            std::memcpy(image_block, image.data(), cur.size);
        if (is_pld()) std::memset(image_block + cur.size, 0xFF, cur.size);
        c.fault(vp);
        test_keys({'x'}); // answers the message; polls find no key
        last_result = 0;
        c.run();
        // A read or programming run that stopped must say so to its caller.
        if (c.run == read_all || c.run == program_all) {
            EXPECT_EQ(last_result, -1);
        }
        ASSERT_EQ(watch::screens.size(), 1u);
        EXPECT_TRUE(watch::shown(0, c.message));
        EXPECT_EQ(watch::tones, c.error_tone ? ERROR_TONE : std::vector<int>{});
        expect_clean_end();
    }
}

struct CancelCase {
    const char* name;
    int type;
    void (*run)();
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
        test_reset();
        watch::attach();
        vprog_attach(vp);
        use(c.type);
        if (cur.large)
            test_write_file(SWAP_FILE_NAME, std::vector<uint8_t>(cur.size, 0x00));
        else
            std::memset(image_block, 0x00, IMAGE_BLOCK_SIZE);
        test_keys({KEY_ESC});
        c.run();
        EXPECT_EQ(vp.log.size(), c.packets);
        EXPECT_TRUE(watch::screens.empty()); // no message
        EXPECT_TRUE(watch::tones.empty());
        EXPECT_EQ(test_keys_left(), 0);
        expect_clean_end();
    }
}

TEST_F(ChipOpsTest, CancelledReadLeavesTheChunksWrittenSoFar) {
    use(TYPE_27010);
    test_keys({'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x',
               'x', KEY_ESC});
    chip_read(0, cur.size);
    // The 19th change is 18 % (the first is 0 %), after block 93: 23808 bytes
    // read, of which the five whole chunks are in the file.
    EXPECT_EQ(test_file_bytes(SWAP_FILE_NAME).size(), 5u * 4096);
    expect_clean_end();
}

TEST_F(ChipOpsTest, ProgressIsDrawnInTheBoxOnlyWhenItChanges) {
    use(TYPE_2716);
    PopupWindow* box = progress_box("       Reading PROM");
    EXPECT_TRUE(show_progress(box, 7, 100));
    EXPECT_EQ(screen_text(38, 16, 4), "07 %");
    EXPECT_EQ(screen_attr(38, 16), static_cast<uint8_t>(colors.progress));
    EXPECT_FALSE(show_progress(box, 7, 100));
    EXPECT_TRUE(show_progress(box, 100, 100));
    EXPECT_EQ(screen_text(38, 16, 5), "100 %");
    // Above 32768 both numbers lose 8 bits first: 32768 of 32769 shows 100.
    progress_shown_last = -1;
    EXPECT_TRUE(show_progress(box, 32768, 32769));
    EXPECT_EQ(progress_shown_last, 100);
    EXPECT_TRUE(show_progress(box, 1048575, 1048576));
    EXPECT_EQ(progress_shown_last, 99);
    popup_close(box);
}

TEST_F(ChipOpsTest, FirstPercentageEqualToThePreviousOneIsNotPolled) {
    use(TYPE_2716);
    chip_read(0, 256);
    EXPECT_EQ(progress_shown_last, 100);
    test_keys({KEY_ESC});
    chip_read(0, 256); // 100 again: not drawn, no Esc poll
    EXPECT_EQ(test_keys_left(), 1);
}

class BatchTest : public ChipOpsTest {
protected:
    FILE* out = nullptr;
    void SetUp() override {
        ChipOpsTest::SetUp();
        app.batch_mode = true;
        out = std::tmpfile();
        batch_stream = out;
    }
    void TearDown() override {
        batch_stream = stdout;
        std::fclose(out);
        ChipOpsTest::TearDown();
    }
    std::string output() {
        std::fflush(out);
        std::rewind(out);
        std::string text;
        for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
        return text;
    }
};

TEST_F(BatchTest, ProgressLinesAndNoKeyWaits) {
    use(TYPE_2716);
    chip_read(0, 2048);
    EXPECT_EQ(output(), "\nTAVOX :        Reading PROM 2716 12.5v\r12 %\r25 %\r37 %\r50 %\r62 "
                        "%\r75 %\r87 %\r100 %");
    EXPECT_TRUE(watch::screens.empty());
}

TEST_F(BatchTest, WriteRefusalsPrintALineAndTheRunGoesOn) {
    use(TYPE_8048);
    std::memset(image_block, 0x12, 1024);
    chip_program(0, 1024);
    EXPECT_NE(output().find("\nTAVOX : Can't write PROM"), std::string::npos);
    use(TYPE_2716);
    vprog_silence(vp, SELECT_TYPE);
    EXPECT_EQ(chip_blank_check(), -1);
    EXPECT_NE(output().find("\nTAVOX : No answer from PROM programmer"), std::string::npos);
    EXPECT_TRUE(watch::screens.empty());
}

TEST_F(BatchTest, CommunicationErrorIsFatal) {
    use(TYPE_2716);
    vprog_silence(vp, READ_BLOCK);
    batch_stream = stderr;
    EXPECT_EXIT(chip_read(0, 2048), ::testing::ExitedWithCode(1),
                "\nTAVOX : fatal error : Communication error");
    EXPECT_EXIT(chip_compare(0, 2048), ::testing::ExitedWithCode(1),
                "fatal error : Communication error");
    vprog_reset(vp);
    vprog_silence(vp, WRITE_BLOCK);
    std::memset(image_block, 0x00, 2048);
    EXPECT_EXIT(chip_program(0, 2048), ::testing::ExitedWithCode(1),
                "fatal error : Communication error");
}

} // namespace
