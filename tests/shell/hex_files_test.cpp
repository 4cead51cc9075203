// Intel HEX and S-record files through the Load and Save items and the
// command line, against the in-process virtual programmer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "devices/devices.h"
#include "emu/vprog.h"
#include "files/hex_file.h"
#include "image/image.h"
#include "link/link.h"
#include "ops/ops.h"
#include "ops/screen_watch.h"
#include "shell/batch.h"
#include "shell/batch_run.h"
#include "shell/file_items.h"
#include "state/state.h"
#include "support/test_support.h"
#include "ui/popup.h"

namespace {

// Runs small hand-made HEX and S-record files through loading and saving, and checks that the file
// name picks the format and that a faulty or unfitting file is refused. The HexItems cases queue
// keystrokes first and then call a menu item that consumes them, so a count of keys left over
// shows a missing prompt. The HexBatch cases pass arguments to a batch run and look at its exit
// code, both output streams, the simulated chip and the log of packets. Both groups share one
// virtual programmer per case, reached through the link in ctx.
void put_text(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // load opens it.
    std::ofstream(name, std::ios::binary) << text;
}

// 0x5A at 0..15, a wrong checksum on line 2, the end record.
const std::string GOOD_LINE = ":100000005A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A50\r\n";
const std::string BAD_CHECKSUM =
    GOOD_LINE + ":100010005A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A00\r\n" + ":00000001FF\r\n";
// The count 13 hex is 19 bytes: 2 of address, 16 of data, 1 of checksum. The bytes before the
// checksum sum to 80B, and the complement of 0B is F4.
const std::string GOOD_S19 = "S1130000A55AA55AA55AA55AA55AA55AA55AA55AF4\r\nS9030000FC\r\n";

// Each case in a fresh directory, so the swap files of cases never meet.
class HexItems : public RunTest {
protected:
    // The link points at this member, so TearDown detaches it before the fixture goes away.
    VirtualProgrammer vp;
    void SetUp() override {
        RunTest::SetUp();
        work_.emplace("tavox-ops");
        watch::attach(ctx);
        ASSERT_TRUE(image_allocate(ctx.design.image));
        image_clear(image_use(ctx), true);
        vprog_attach(vp, ctx.link);
    }
    void TearDown() override {
        RunTest::TearDown();
        link_attach(ctx.link, nullptr);
        work_.reset();
    }

private:
    // Optional so that the directory is entered in SetUp and left in TearDown, not with the
    // fixture's constructor and destructor.
    std::optional<ScopedWorkDir> work_;
};

TEST_F(HexItems, LoadTakesTheFormatFromTheName) {
    select_type(ctx, TYPE_2716);
    put_text("Image.S19", GOOD_S19);
    test_keys_text("Image.S19");
    test_keys({KEY_ENTER});
    menu_load_file(ctx);
    EXPECT_FALSE(watch::ever_shown("Load file error"));
    EXPECT_EQ(ctx.design.image.block()[0], 0xA5);
    EXPECT_EQ(ctx.design.image.block()[1], 0x5A);
    // The file covers 0 to 15, so the byte after it must still be blank.
    EXPECT_EQ(ctx.design.image.block()[16], 0xFF);
    EXPECT_NE(screen_row(3).find("File: Image.S19"), std::string::npos);
    EXPECT_EQ(test_keys_left(), 0);
}

TEST_F(HexItems, FaultyFileShowsTheLoadErrorAndKeepsWhatCameBefore) {
    select_type(ctx, TYPE_2716);
    put_text("bad.hex", BAD_CHECKSUM);
    test_keys_text("bad.hex");
    test_keys({KEY_ENTER, KEY_ENTER}); // the name, then the key the message waits for
    menu_load_file(ctx);
    EXPECT_TRUE(watch::ever_shown("Load file error"));
    EXPECT_EQ(ctx.design.image.block()[0], 0x5A);
    EXPECT_EQ(ctx.design.image.block()[16], 0xFF);
    EXPECT_EQ(test_keys_left(), 0);
}

TEST_F(HexItems, SaveWritesTheFormatOfTheName) {
    select_type(ctx, TYPE_2716);
    std::memset(ctx.design.image.block(), 0x00, current_device(ctx).size);
    test_keys_text("out.srec");
    test_keys({KEY_ENTER});
    menu_save_file(ctx);
    std::string text = test_file_text("out.srec");
    // The count 0D is 13: 2 address bytes, 10 characters of name and 1 checksum byte.
    EXPECT_EQ(text.rfind("S00D0000", 0), 0u) << text.substr(0, 40); // header with the type name
    // The leading line end ties the match to the start of a record. With zero data and address the
    // sum is just 13 hex, whose complement is EC.
    EXPECT_NE(text.find("\r\nS1130000" + std::string(32, '0') + "EC\r\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 12), "S9030000FC\r\n");
}

TEST_F(HexItems, LogicTypeRefusesBothWays) {
    select_type(ctx, TYPE_1556HL8);
    put_text("fuses.hex", GOOD_LINE + ":00000001FF\r\n");
    test_keys_text("fuses.hex");
    test_keys({KEY_ENTER, KEY_ENTER});
    menu_load_file(ctx);
    EXPECT_TRUE(watch::ever_shown("Load file error"));

    // The load above left its name here; emptying it keeps that name out of the save prompt.
    std::strcpy(ctx.app.file_name, "");
    test_keys_text("fuses.s19");
    test_keys({KEY_ENTER, KEY_ENTER});
    menu_save_file(ctx);
    EXPECT_TRUE(watch::ever_shown("Save file error"));
    // A refused save must not leave even an empty file behind.
    EXPECT_NE(access("fuses.s19", F_OK), 0);
    EXPECT_EQ(test_keys_left(), 0);
}

class HexBatch : public HexItems {
protected:
    void SetUp() override {
        HexItems::SetUp();
        // Drops the image and link that the parent prepared, so a batch run starts from fresh
        // ones. The new link has no programmer, which is why vp is attached a second time below.
        ctx.design.image = Image{};
        ctx.link = ProgrammerLink{};
        ctx.app.reporter = &batch_reporter();
        vprog_attach(vp, ctx.link);
    }
    void TearDown() override {
        // Restores the standard streams first, so that a later case does not inherit the streams
        // of this one.
        batch_set_stream(stdout);
        batch_set_error_stream(stderr);
        HexItems::TearDown();
    }
    BatchRun run(std::vector<std::string> args) { return run_batch(ctx, std::move(args)); }
    // Reads the simulated chip directly, past the link and the batch code, so a fault in those
    // cannot hide in the expected result.
    std::vector<uint8_t> chip(int type) {
        std::vector<uint8_t> bytes(device_type(type).size);
        vprog_read(vp, device_type(type).programmer_code, 0, bytes.data(),
                   static_cast<uint32_t>(bytes.size()));
        return bytes;
    }
};

TEST_F(HexBatch, ProgramsFromATextFile) {
    put_text("code.s19", GOOD_S19);
    BatchRun r = run({"-s:22", "code.s19"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "") << "a text file has no size to warn about";
    // 2048 is the size of the 2716. The 16 bytes of the file alternate A5 and 5A, and the rest of
    // the chip must stay blank.
    std::vector<uint8_t> want(2048, 0xFF);
    for (int i = 0; i < 16; ++i) want[static_cast<size_t>(i)] = i % 2 ? 0x5A : 0xA5;
    EXPECT_EQ(chip(TYPE_2716), want);
}

// Nothing goes to the programmer from a file that did not load.
TEST_F(HexBatch, FaultyFileNamesItsLineAndSendsNothing) {
    put_text("image.hex", BAD_CHECKSUM);
    for (const char* action : {"-w", "-c", "-t", "-zw"}) {
        // The log collects across runs, so it is emptied to judge each action by its own packets.
        vp.log.clear();
        BatchRun r = run({action, "-s:22", "image.hex"});
        EXPECT_EQ(r.code, 1) << action;
        EXPECT_NE(r.out.find("\nTAVOX : Load file error"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("image.hex line 2: checksum error"), std::string::npos) << r.err;
        std::vector<uint8_t> sent = vprog_commands(vp);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), WRITE_BLOCK), 0) << action;
        EXPECT_EQ(std::count(sent.begin(), sent.end(), READ_BLOCK), 0) << action;
        // The blank check of -zw may talk to the programmer, so that action is excused from an
        // empty log but not from the two block counts above.
        if (std::string(action) != "-zw") {
            EXPECT_TRUE(sent.empty()) << action;
        }
    }
}

TEST_F(HexBatch, ReadIntoATextFileLoadsBack) {
    std::vector<uint8_t> bytes(device_type(TYPE_27010).size);
    // Mixing in the high address byte makes neighbouring 256-byte pages differ: offset 0 gives 00,
    // offset 100 hex gives 01. A page stored at the wrong place would then show.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i ^ (i >> 8));
    vprog_write(vp, device_type(TYPE_27010).programmer_code, 0, bytes.data(),
                static_cast<uint32_t>(bytes.size()));
    BatchRun r = run({"-r", "-s:39", "chip.s28"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::string text = test_file_text("chip.s28");
    // A 27010 is larger than 64K, so its records need 24-bit addresses and end with S8. The count
    // 04 covers 3 address bytes and the checksum, and its complement is FB.
    EXPECT_EQ(text.substr(text.size() - 14), "S804000000FB\r\n");

    r = run({"-c", "-s:39", "chip.s28"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("No difference found"), std::string::npos) << r.out;
}

TEST_F(HexBatch, LogicTypeRefusesTheTextFormats) {
    put_text("fuses.hex", GOOD_LINE + ":00000001FF\r\n");
    BatchRun r = run({"-s:92", "fuses.hex"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("fuses.hex: the Intel HEX format does not fit the 1556hl8"),
              std::string::npos)
        << r.err;

    // Leaves out whatever the first run sent, so the empty log below speaks for the read alone.
    vp.log.clear();
    r = run({"-r", "-s:92", "fuses.s19"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("fuses.s19: the S-record format does not fit the 1556hl8"),
              std::string::npos)
        << r.err;
    // The format has to be refused before the chip is read, not when the file is about to be
    // written.
    EXPECT_TRUE(vprog_commands(vp).empty()) << "the chip was read for nothing";
    EXPECT_NE(access("fuses.s19", F_OK), 0);
}

} // namespace
