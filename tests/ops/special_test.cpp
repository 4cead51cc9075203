#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ops/ops_fixture.h"
#include "ops/special.h"
#include "shell/special_menu.h"
#include "state/file_names.h"

namespace {

// Every byte the host puts on the line, on the way to the virtual programmer.
std::vector<uint8_t> wire;
const SerialLine* inner_line = nullptr;
SerialLine recorder;
int record_send(void*, uint8_t byte) {
    wire.push_back(byte);
    return inner_line->send(inner_line->context, byte);
}
int record_receive(void*, int64_t deadline) {
    return inner_line->receive(inner_line->context, deadline);
}
int record_ready(void*) { return inner_line->ready(inner_line->context); }

bool contains(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

class SpecialTest : public ChipOpsTest {
protected:
    void SetUp() override {
        ChipOpsTest::SetUp();
        wire.clear();
        inner_line = vprog_line(vp);
        recorder = SerialLine{nullptr, record_send, record_receive, record_ready};
        link_attach(ctx.link, &recorder);
    }
    VprogChip& chip() { return vprog_chip_of_type(vp, ctx.app.current_type); }
    std::string last_note() const { return vp.log.empty() ? "" : vp.log.back().note; }
};

struct PlainCase {
    const char* what;
    int type;
    const char* question;
    std::vector<std::string> packets;
    const char* note;
};

class SpecialKey : public SpecialTest, public ::testing::WithParamInterface<PlainCase> {};

TEST_P(SpecialKey, AsksThenWritesAtTheChipEnd) {
    const PlainCase& c = GetParam();
    use(c.type);
    test_keys({'y', KEY_ENTER});
    special_function_key(ctx);
    EXPECT_TRUE(watch::shown(0, c.question)) << c.what;
    EXPECT_EQ(trace(vp), c.packets) << c.what;
    EXPECT_EQ(last_note(), c.note) << c.what;
    EXPECT_TRUE(watch::shown(1, "  Ok  ")) << c.what;
    EXPECT_EQ(test_keys_left(), 0) << c.what;
    EXPECT_TRUE(watch::tones.empty()) << c.what;
    expect_clean_end();
}

INSTANTIATE_TEST_SUITE_P(Types, SpecialKey,
                         ::testing::Values(PlainCase{"2864A erase",
                                                     TYPE_2864A,
                                                     "Do you want to erase PROM? [Y/N]",
                                                     {"SEL", "ADR 2000", "WR 1"},
                                                     "erase"},
                                           PlainCase{"8751h secret bit",
                                                     TYPE_8751H,
                                                     "Do you want to write secret bit? [Y/N]",
                                                     {"SEL", "ADR 1000", "WR 1"},
                                                     "secret bit"},
                                           PlainCase{"537ru10 power off",
                                                     TYPE_537RU10,
                                                     "Do you want to POWER OFF? [Y/N]",
                                                     {"SEL", "ADR 800", "WR 1"},
                                                     "power off"},
                                           PlainCase{"PAL secret bit is one byte",
                                                     TYPE_1556HL8,
                                                     "Do you want to write secret bit? [Y/N]",
                                                     {"SEL", "ADR 200", "WR 1"},
                                                     "secret bit"},
                                           PlainCase{"85c060 writes its security list",
                                                     TYPE_85C060,
                                                     "Do you want to write secret bit? [Y/N]",
                                                     {"SEL", "ADR 800", "SEL", "ADR fd0", "WR 2",
                                                      "ADR f50", "WR 2"},
                                                     "security fuse at 0x0F50: secret bit"},
                                           PlainCase{"85c22v10 has one write of four bytes",
                                                     TYPE_85C22V10,
                                                     "Do you want to write secret bit? [Y/N]",
                                                     {"SEL", "ADR 1000", "SEL", "ADR 1cb0", "WR 4"},
                                                     "security fuse at 0x1CB0: secret bit"},
                                           PlainCase{"5ac312",
                                                     TYPE_5AC312,
                                                     "Do you want to write secret bit? [Y/N]",
                                                     {"SEL", "ADR 2000", "SEL", "ADR 824", "WR 2"},
                                                     "security fuse at 0x0824: secret bit"}));

TEST_F(SpecialTest, EraseOf2864AOnTheWire) {
    use(TYPE_2864A);
    chip_bytes(0, {1, 2, 3});
    test_keys({'Y', KEY_ENTER});
    special_function_key(ctx);
    EXPECT_TRUE(contains(wire, {0x03, 0x10, 0x01, 0xFF, 0xEC}));
    EXPECT_EQ(chip_contents(), std::vector<uint8_t>(8192, 0xFF));
}

TEST_F(SpecialTest, PldPairsOnTheWire) {
    use(TYPE_85C060);
    test_keys({'Y', KEY_ENTER});
    special_function_key(ctx);
    ASSERT_EQ(vp.log.size(), 7u);
    EXPECT_EQ(vp.log[4].payload, (std::vector<uint8_t>{2, 0x80, 0x80}));
    EXPECT_EQ(vp.log[6].payload, (std::vector<uint8_t>{2, 0x80, 0x80}));
    EXPECT_TRUE(chip().secret_bit);
}

// The secret-bit write is the only way to erase these EPLDs.
TEST_F(SpecialTest, PldSecretBitWriteErasesTheArray) {
    use(TYPE_85C220);
    VprogChip& c = vprog_chip_of_type(vp, TYPE_85C220);
    std::fill(c.data.begin(), c.data.end(), 0x5A);
    std::fill(c.mask.begin(), c.mask.end(), 0xFF);
    test_keys({'Y', KEY_ENTER});
    special_function_key(ctx);
    EXPECT_TRUE(c.secret_bit);
    EXPECT_EQ(c.data, std::vector<uint8_t>(c.data.size(), 0));
    EXPECT_EQ(c.mask, std::vector<uint8_t>(c.mask.size(), 0));
}

TEST_F(SpecialTest, AnyKeyButYSendsNothing) {
    for (int k : {int('n'), KEY_ESC, KEY_ENTER}) {
        use(TYPE_2864A);
        test_keys({k});
        special_function_key(ctx);
        EXPECT_TRUE(vp.log.empty());
        EXPECT_EQ(test_keys_left(), 0);
    }
    watch::screens.clear();
    use(TYPE_2716); // no special function: F3 does nothing at all
    special_function_key(ctx);
    EXPECT_TRUE(watch::screens.empty());
    EXPECT_TRUE(vp.log.empty());
}

TEST_F(SpecialTest, SilentProgrammerAndFailedWrite) {
    use(TYPE_2864A);
    vprog_silence(vp, SELECT_TYPE);
    test_keys({'Y', KEY_ENTER});
    special_function_key(ctx);
    EXPECT_TRUE(watch::shown(1, "No answer from PROM programmer"));
    EXPECT_EQ(vprog_commands(vp), std::vector<uint8_t>(vprog_commands(vp).size(), SELECT_TYPE));
    expect_clean_end();

    vprog_attach(vp, ctx.link);
    inner_line = vprog_line(vp);
    link_attach(ctx.link, &recorder);
    watch::screens.clear();
    vprog_silence(vp, WRITE_BLOCK);
    test_keys({'Y', KEY_ENTER});
    special_function_key(ctx);
    EXPECT_TRUE(watch::shown(1, "Communication error"));
    EXPECT_EQ(test_keys_left(), 0);
    expect_clean_end();
}

TEST_F(SpecialTest, SecurityBlockLockBit) {
    use(TYPE_87C51FB);
    test_keys({KEY_F2, 'Y', KEY_ENTER});
    special_function_key(ctx);
    EXPECT_TRUE(watch::shown(0, "F4 - Write encrypt array"));
    EXPECT_TRUE(watch::shown(1, "Do you want to write secret bit? [Y/N]"));
    EXPECT_EQ(trace(vp), (std::vector<std::string>{"SEL", "ADR 4000", "WR 1"}));
    EXPECT_EQ(vp.log.back().payload, (std::vector<uint8_t>{1, 0x02}));
    EXPECT_EQ(chip().lock_bits, 0x02);
    expect_clean_end();
}

TEST_F(SpecialTest, BlockEraseOfTheBootBlock) {
    use(TYPE_28F001BX_B);
    chip_bytes(0, std::vector<uint8_t>(0x3000, 0x00));
    test_keys({KEY_F2, 'Y', KEY_ENTER});
    special_function_key(ctx);
    EXPECT_TRUE(watch::shown(0, "00000 - 01FFF      8"));
    EXPECT_TRUE(watch::shown(0, "ADRESS  (hex)  Size (kb)"));
    EXPECT_TRUE(watch::shown(1, "Do you want to erase PROM? [Y/N]"));
    EXPECT_EQ(trace(vp), (std::vector<std::string>{"SEL", "ADR 20000", "WR 1"}));
    EXPECT_EQ(vp.log.back().payload, (std::vector<uint8_t>{1, 0x02}));
    std::vector<uint8_t> c = chip_contents();
    EXPECT_EQ(c[0x1FFF], 0xFF);
    EXPECT_EQ(c[0x2000], 0x00);
    expect_clean_end();
}

struct EncryptCase {
    const char* what;
    const char* typed; // the name typed over the offered "*.enc"
    const char* file;  // the file made in the test directory
    int bytes;
    bool written;
    const char* message;
};

class EncryptionArray : public SpecialTest, public ::testing::WithParamInterface<EncryptCase> {};

TEST_P(EncryptionArray, FromAFile) {
    const EncryptCase& c = GetParam();
    use(TYPE_87C51FB);
    std::vector<uint8_t> data = test_pattern_bytes(static_cast<uint32_t>(c.bytes));
    if (c.file[0]) test_write_file(c.file, data);
    test_keys({KEY_F4});
    test_keys_text(c.typed);
    test_keys({KEY_ENTER});
    if (c.written)
        test_keys({'Y', KEY_ENTER});
    else
        test_keys({KEY_ENTER}); // the message
    special_function_key(ctx);
    EXPECT_EQ(test_keys_left(), 0) << c.what;
    if (c.message[0]) {
        EXPECT_TRUE(watch::ever_shown(c.message)) << c.what;
    }
    if (!c.written) {
        EXPECT_TRUE(vp.log.empty()) << c.what;
    } else {
        EXPECT_EQ(trace(vp), (std::vector<std::string>{"SEL", "ADR 4001", "WR 64"})) << c.what;
        EXPECT_TRUE(chip().encryption_written) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(chip().encryption, chip().encryption + 64),
                  std::vector<uint8_t>(data.begin(), data.begin() + 64))
            << c.what;
    }
    expect_clean_end();
}

INSTANTIATE_TEST_SUITE_P(
    Files, EncryptionArray,
    ::testing::Values(
        EncryptCase{"64 bytes", "key.enc", "key.enc", 64, true,
                    "Do you want to write encrypt array? [Y/N]"},
        EncryptCase{"a longer file gives its first 64", "key.enc", "key.enc", 100, true, ""},
        EncryptCase{"63 bytes", "key.enc", "key.enc", 63, false, "Load file error"},
        EncryptCase{"no dot gets the type's extension", "key", "key.51B", 64, true, ""},
        EncryptCase{"missing file", "none.enc", "", 0, false, " Can't open file"}));

TEST_F(SpecialTest, EncryptionFileThroughTheChooserAndRemembered) {
    use(TYPE_87C51FB);
    test_write_file("a.enc", test_pattern_bytes(64));
    // The offered "*.enc" is taken as it is; the chooser lists a.enc first.
    test_keys({KEY_F4, KEY_ENTER, KEY_ENTER, 'Y', KEY_ENTER});
    special_function_key(ctx);
    EXPECT_TRUE(watch::shown(2, "Choose file: "));
    EXPECT_TRUE(chip().encryption_written);
    EXPECT_EQ(std::string(strip_path(ctx.app.encryption_file_name)), "a.enc");
    // The name stays for the next use: Esc in the prompt leaves it as it was.
    std::string kept = ctx.app.encryption_file_name;
    test_keys({KEY_F4, KEY_ESC});
    special_function_key(ctx);
    EXPECT_EQ(std::string(ctx.app.encryption_file_name), kept);
    EXPECT_TRUE(watch::shown(watch::screens.size() - 1, kept.substr(kept.size() - 20)));
    expect_clean_end();
}

} // namespace
