// The virtual programmer driven through the link, as the chip operations use it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "devices/devices.h"
#include "emu/vprog.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct VprogTest : RunTest {
    VirtualProgrammer vp;
    void SetUp() override {
        RunTest::SetUp();
        vprog_attach(vp, ctx.link);
        ctx.link.programming_run = false;
    }
    void TearDown() override {
        link_attach(ctx.link, nullptr);
        RunTest::TearDown();
    }

    // SELECT_TYPE and SET_ADDRESS, as a chip operation starts.
    void connect(int type, uint32_t address) {
        ASSERT_EQ(link_select_type(ctx.link, type), 0);
        ASSERT_EQ(link_set_address(ctx.link, address), 0);
    }
    int write(int type, uint32_t address, Bytes bytes) {
        connect(type, address);
        return link_write_block(ctx.link, bytes.data(), static_cast<int>(bytes.size()));
    }
    Bytes read(int type, uint32_t address, int n) {
        connect(type, address);
        Bytes got(n);
        EXPECT_EQ(link_read_block(ctx.link, got.data(), n), 0);
        return got;
    }
    std::string last_note() const { return vp.log.empty() ? "" : vp.log.back().note; }
};

constexpr int T27256 = 34;   // code 30, blank FF
constexpr int T8748 = 59;    // code 54, blank 00
constexpr int T8048 = 63;    // code 57, mask ROM
constexpr int T8050 = 65;    // code 57, 4096 bytes
constexpr int T28C256 = 46;  // EEPROM
constexpr int T28F256 = 54;  // flash, CAP_ERASE
constexpr int T537RU10 = 79; // static RAM, power off
constexpr int T8751H = 66;   // secret bit at 4096
constexpr int T87C51FB = 70; // security block, 16384
constexpr int T28F001T = 82; // block erase, top boot
constexpr int T28F001B = 83; // block erase, bottom boot
constexpr int T558RR4 = 87;  // code 86, shared with 28f400bx-bl
constexpr int T85C060 = 97;  // PLD, 2048 per plane
constexpr int T1556HL8 = 92; // PAL
constexpr int T556RT1 = 90;  // FPLA

TEST_F(VprogTest, ReadsWhatIsOnTheChip) {
    const Bytes contents = {0x12, 0x03, 0x34, 0x03};
    vprog_write(vp, 30, 0x100, contents.data(), 4);
    EXPECT_EQ(read(T27256, 0x100, 4), contents);
    EXPECT_EQ(ctx.link.address_counter, 0x104u);
    // The programmer's own counter moved on as well.
    Bytes next(2);
    ASSERT_EQ(link_read_block(ctx.link, next.data(), 2), 0);
    EXPECT_EQ(next, (Bytes{0xFF, 0xFF}));
}

TEST_F(VprogTest, SharedCodeGetsTheLargestChip) {
    EXPECT_EQ(vprog_chip_of_type(vp, T8048).size, 4096u);
    EXPECT_EQ(vprog_chip_of_type(vp, T558RR4).size, 524288u);
    EXPECT_EQ(vprog_chip_of_type(vp, T8748).blank, 0x00);
    EXPECT_EQ(vprog_chip_of_type(vp, T85C060).kind, ChipKind::pld);
    EXPECT_EQ(vprog_chip_of_type(vp, T85C060).mask.size(), 2048u);
}

struct WriteRuleCase {
    const char* name;
    int type;
    uint8_t before;
    uint8_t value;
    int result;
};

// clang-format off
const WriteRuleCase write_rules[] = {
    {"EPROM FF: clear bits", T27256, 0xFF, 0x5A, 0},
    {"EPROM FF: same value again", T27256, 0x5A, 0x5A, 0},
    {"EPROM FF: bit back to 1", T27256, 0x5A, 0x5B, NOT_CLEAR},
    {"EPROM 00: set bits", T8748, 0x00, 0xA5, 0},
    {"EPROM 00: bit back to 0", T8748, 0xA5, 0x25, NOT_CLEAR},
    {"mask ROM", T8048, 0x00, 0x00, CANT_WRITE},
    {"EEPROM rewrites", T28C256, 0x00, 0xFF, 0},
    {"static RAM rewrites", T537RU10, 0xFF, 0x00, 0},
    {"flash needs erase", T28F256, 0x00, 0x01, NOT_CLEAR},
    {"PAL fuses", T1556HL8, 0x01, 0x00, NOT_CLEAR},
    {"PAL fuses blow", T1556HL8, 0x01, 0x03, 0},
    {"FPLA AND fuses blow", T556RT1, 0x01, 0x81, 0},
    {"FPLA AND fuse back", T556RT1, 0x81, 0x01, NOT_CLEAR},
};
// clang-format on

TEST_F(VprogTest, WritesFollowTheChip) {
    for (const WriteRuleCase& c : write_rules) {
        vprog_attach(vp, ctx.link);
        const uint8_t code = device_type(c.type).programmer_code;
        vprog_write(vp, code, 0x10, &c.before, 1);
        EXPECT_EQ(write(c.type, 0x10, {c.value, c.value}), c.result == 0 ? 0 : c.result) << c.name;
        uint8_t after[2];
        vprog_read(vp, code, 0x10, after, 2);
        // A refused write leaves the chip as it was.
        EXPECT_EQ(after[0], c.result == 0 ? c.value : c.before) << c.name;
    }
}

// The chip address maps of the fuse-map chips and what a new one reads.
TEST_F(VprogTest, FuseMapChips) {
    EXPECT_EQ(read(T556RT1, 0, 2), (Bytes{0x00, 0x00}));
    EXPECT_EQ(read(T556RT1, 512, 2), (Bytes{0xFF, 0xFF}));
    EXPECT_EQ(read(T556RT1, 1024, 1), (Bytes{0xFF}));
    EXPECT_EQ(read(T1556HL8, 256, 2), (Bytes{0x00, 0x00}));
    connect(T556RT1, 0);
    EXPECT_EQ(link_blank_check(ctx.link), 0);

    // OR and polarity links only break; a link back is refused.
    EXPECT_EQ(write(T556RT1, 512 + 47, {0x7E}), 0);
    EXPECT_EQ(write(T556RT1, 512 + 47, {0xFE}), NOT_CLEAR);
    EXPECT_EQ(write(T556RT1, 1024, {0x0F}), 0);
    EXPECT_EQ(write(T556RT1, 1024, {0x1F}), NOT_CLEAR);
    EXPECT_EQ(read(T556RT1, 1024, 1), (Bytes{0x0F}));
    connect(T556RT1, 0);
    EXPECT_EQ(link_blank_check(ctx.link), 1);

    // Addresses without fuses take no write.
    EXPECT_EQ(write(T556RT1, 96, {0x00}), CANT_WRITE);
    EXPECT_EQ(write(T556RT1, 560, {0x00}), CANT_WRITE);
    EXPECT_EQ(write(T1556HL8, 128, {0x00}), CANT_WRITE);
    EXPECT_EQ(write(T1556HL8, 384, {0x00}), CANT_WRITE);
    // The PAL's secret bit sits behind the lower plane.
    EXPECT_EQ(write(T1556HL8, 512, {0xFF}), 0);
    EXPECT_TRUE(vprog_chip_of_type(vp, T1556HL8).secret_bit);
}

TEST_F(VprogTest, WriteBehindTheChipRefused) {
    EXPECT_EQ(write(T27256, 32768 - 1, {0x00, 0x00}), CANT_WRITE);
}

TEST_F(VprogTest, BlankCheck) {
    connect(T27256, 0);
    EXPECT_EQ(link_blank_check(ctx.link), 0);
    vprog_write(vp, 30, 32767, Bytes{0xFE}.data(), 1);
    EXPECT_EQ(link_blank_check(ctx.link), 1);
}

TEST_F(VprogTest, VersionCarriesTheIdentificationText) {
    uint8_t id[40];
    ASSERT_EQ(link_query_version(ctx.link, id, 40), 0);
    std::string text(reinterpret_cast<char*>(id + 16));
    EXPECT_FALSE(text.empty());
    EXPECT_LT(text.size(), 24u); // ends within the 40 bytes
}

struct SpecialCase {
    const char* name;
    int type;
    uint32_t address;
    Bytes bytes;
    const char* note;
};

// clang-format off
const SpecialCase specials[] = {
    {"secret bit", T8751H, 4096, {0xFF}, "secret bit"},
    {"power off", T537RU10, 2048, {0xFF}, "power off"},
    {"lock bit 2", T87C51FB, 16384, {0x02}, "lock bit 2"},
    {"lock bit 3", T87C51FB, 16384, {0x04}, "lock bit 3"},
    {"erase", T28F256, 32768, {0xFF}, "erase"},
};
// clang-format on

TEST_F(VprogTest, SpecialFunctionsBehindTheChip) {
    for (const SpecialCase& c : specials) {
        vprog_attach(vp, ctx.link);
        EXPECT_EQ(write(c.type, c.address, c.bytes), 0) << c.name;
        EXPECT_EQ(last_note(), c.note) << c.name;
    }
    vprog_attach(vp, ctx.link);
    write(T8751H, 4096, {0xFF});
    EXPECT_TRUE(vprog_chip_of_type(vp, T8751H).secret_bit);
    write(T87C51FB, 16384, {0x01});
    write(T87C51FB, 16384, {0x04});
    EXPECT_EQ(vprog_chip_of_type(vp, T87C51FB).lock_bits, 0x05);
}

TEST_F(VprogTest, EraseMakesTheChipBlank) {
    vprog_fill(vp, 50, 0x00);
    EXPECT_EQ(write(T28F256, 32768, {0xFF}), 0);
    connect(T28F256, 0);
    EXPECT_EQ(link_blank_check(ctx.link), 0);
    // The smaller type of a shared code erases at its own size.
    vprog_fill(vp, 86, 0x00);
    EXPECT_EQ(write(T558RR4, 8192, {0xFF}), 0);
    EXPECT_EQ(last_note(), "erase");
    EXPECT_EQ(vprog_chip(vp, 86).data[524287], 0xFF);
}

TEST_F(VprogTest, EncryptionArrayRecorded) {
    Bytes array(64);
    for (int i = 0; i < 64; ++i) array[i] = static_cast<uint8_t>(i * 3);
    EXPECT_EQ(write(T87C51FB, 16385, array), 0);
    const VprogChip& chip = vprog_chip_of_type(vp, T87C51FB);
    EXPECT_TRUE(chip.encryption_written);
    EXPECT_EQ(Bytes(chip.encryption, chip.encryption + 64), array);
    EXPECT_NE(last_note().find("encryption array: 00 03 06"), std::string::npos) << last_note();
}

struct BlockEraseCase {
    int type;
    uint8_t value;
    uint32_t first;
    uint32_t end;
};

// clang-format off
const BlockEraseCase block_erases[] = {
    {T28F001T, 0x01, 0x00000, 0x20000}, {T28F001T, 0x02, 0x1E000, 0x20000},
    {T28F001T, 0x04, 0x1D000, 0x1E000}, {T28F001T, 0x08, 0x1C000, 0x1D000},
    {T28F001T, 0x10, 0x00000, 0x1C000}, {T28F001B, 0x02, 0x00000, 0x02000},
    {T28F001B, 0x04, 0x02000, 0x03000}, {T28F001B, 0x08, 0x03000, 0x04000},
    {T28F001B, 0x10, 0x04000, 0x20000},
};
// clang-format on

TEST_F(VprogTest, BlockEraseBlanksItsRange) {
    for (const BlockEraseCase& c : block_erases) {
        vprog_attach(vp, ctx.link);
        const int code = device_type(c.type).programmer_code;
        vprog_fill(vp, code, 0x00);
        ASSERT_EQ(write(c.type, 131072, {c.value}), 0);
        const VprogChip& chip = vprog_chip(vp, code);
        for (uint32_t a : {0u, 0x1FFFu, 0x2000u, 0x2FFFu, 0x3000u, 0x3FFFu, 0x4000u, 0x1BFFFu,
                           0x1C000u, 0x1CFFFu, 0x1D000u, 0x1DFFFu, 0x1E000u, 0x1FFFFu}) {
            bool inside = a >= c.first && a < c.end;
            EXPECT_EQ(chip.data[a], inside ? 0xFF : 0x00)
                << chip.code << " value " << int(c.value) << " address " << std::hex << a;
        }
    }
}

TEST_F(VprogTest, PldPairsAtDoubledAddresses) {
    // Pair 0x10: data 0x0F under mask 0x3C; pair 0x11: data 0xFF, mask 0x01.
    EXPECT_EQ(write(T85C060, 0x20, {0x0F, 0x3C, 0xFF, 0x01}), 0);
    EXPECT_EQ(ctx.link.address_counter, 0x24u);
    EXPECT_EQ(vp.log.back().address, 0x20u);
    const VprogChip& chip = vprog_chip_of_type(vp, T85C060);
    EXPECT_EQ(chip.data[0x10], 0x0C);
    EXPECT_EQ(chip.mask[0x10], 0x3C);
    EXPECT_EQ(chip.data[0x11], 0x01);
    // Reading goes byte by byte over the data plane.
    EXPECT_EQ(read(T85C060, 0x10, 2), (Bytes{0x0C, 0x01}));
    // A set bit inside the mask can't be cleared again.
    EXPECT_EQ(write(T85C060, 0x20, {0x00, 0x04}), NOT_CLEAR);
    EXPECT_EQ(write(T85C060, 2 * 2048 - 2, {0x00, 0x00, 0x00, 0x00}), CANT_WRITE);
}

TEST_F(VprogTest, PldSecurityFuses) {
    connect(T85C060, 2048);
    ASSERT_EQ(link_select_type(ctx.link, T85C060), 0);
    ASSERT_EQ(link_set_address(ctx.link, 0xFD0), 0);
    ASSERT_EQ(link_write_block(ctx.link, Bytes{0x80, 0x80}.data(), 2), 0);
    EXPECT_FALSE(vprog_chip_of_type(vp, T85C060).secret_bit);
    ASSERT_EQ(link_set_address(ctx.link, 0xF50), 0);
    ASSERT_EQ(link_write_block(ctx.link, Bytes{0x80, 0x80}.data(), 2), 0);
    EXPECT_TRUE(vprog_chip_of_type(vp, T85C060).secret_bit);
    EXPECT_EQ(vprog_chip_of_type(vp, T85C060).data[0xF50 / 2], 0x00); // fuses, not data
}

TEST_F(VprogTest, PacketsParsedWithEscapes) {
    // Code 3 is doubled in the payload; 03 followed by another byte restarts.
    const Bytes wire = {0x03, 0x01, 0x03, 0x03, 0xF9,        // SELECT_TYPE 3
                        0x03, 0x02, 0x00, 0x03, 0x20, 0xDD,  // SET_ADDRESS cut by BLANK_CHECK
                        0x03, 0x02, 0x00, 0x01, 0x00, 0xFB}; // bad checksum
    for (uint8_t b : wire) vprog_feed(vp, b, 0);
    ASSERT_EQ(vp.log.size(), 4u);
    EXPECT_EQ(vp.log[0].payload, Bytes{0x03});
    EXPECT_TRUE(vp.log[0].checksum_ok);
    EXPECT_EQ(vp.log[1].command, SET_ADDRESS);
    EXPECT_FALSE(vp.log[1].answered);
    EXPECT_EQ(vp.log[2].command, BLANK_CHECK);
    EXPECT_TRUE(vp.log[2].answered);
    EXPECT_FALSE(vp.log[3].checksum_ok);
    EXPECT_FALSE(vp.log[3].answered);
    // Answers: ACK to SELECT_TYPE, ACK and NOT_BLANK/BLANK to BLANK_CHECK; nothing else.
    EXPECT_EQ(vp.output.size(), 6u);
    EXPECT_NE(vprog_format_packet(vp.log[3]).find("checksum BAD"), std::string::npos);
}

TEST_F(VprogTest, FaultsFailAttemptsThatTheLinkRecovers) {
    struct {
        const char* name;
        FaultKind kind;
        // clang-format off
    } cases[] = {
        {"silent", FaultKind::silent},
        {"corrupt checksum", FaultKind::corrupt_checksum},
        {"broken escape", FaultKind::broken_escape},
    };
    // clang-format on
    for (const auto& c : cases) {
        vprog_attach(vp, ctx.link);
        vprog_write(vp, 30, 0, Bytes{0x11, 0x03}.data(), 2);
        vprog_add_fault(vp, c.kind, READ_BLOCK, 0, 1, 5000);
        connect(T27256, 0);
        uint8_t got[2] = {};
        ASSERT_EQ(link_read_block(ctx.link, got, 2), 0) << c.name;
        EXPECT_EQ(got[0], 0x11) << c.name;
        EXPECT_EQ(got[1], 0x03) << c.name;
        EXPECT_EQ(vprog_commands(vp),
                  (Bytes{SELECT_TYPE, SET_ADDRESS, READ_BLOCK, SET_ADDRESS, READ_BLOCK}))
            << c.name;
    }
}

TEST_F(VprogTest, DelayedAnswers) {
    // Within one tick the answer still counts; a programmer stuck for seconds
    // holds back every later answer too, until the host has read the block
    // again from its address.
    vprog_write(vp, 30, 0, Bytes{0x21, 0x42}.data(), 2);
    vprog_add_fault(vp, FaultKind::delay, READ_BLOCK, 0, 1, 20);
    connect(T27256, 0);
    uint8_t got[1];
    EXPECT_EQ(link_read_block(ctx.link, got, 1), 0);
    EXPECT_EQ(vprog_commands(vp).size(), 3u);
    vprog_add_fault(vp, FaultKind::delay, READ_BLOCK, 0, 1, 5000); // counts from here
    EXPECT_EQ(link_read_block(ctx.link, got, 1), 0);
    EXPECT_EQ(got[0], 0x42);
    EXPECT_EQ(vprog_commands(vp)[3], READ_BLOCK);
    EXPECT_EQ(vprog_commands(vp)[4], SET_ADDRESS);
}

TEST_F(VprogTest, GarbageBeforeAFrameIsSkipped) {
    vprog_add_fault(vp, FaultKind::garbage);
    connect(T27256, 0);
    uint8_t got[1];
    EXPECT_EQ(link_read_block(ctx.link, got, 1), 0);
    EXPECT_EQ(vprog_commands(vp), (Bytes{SELECT_TYPE, SET_ADDRESS, READ_BLOCK}));
}

TEST_F(VprogTest, PlayingDeadAnswersNothingMore) {
    vprog_add_fault(vp, FaultKind::dead, SET_ADDRESS);
    EXPECT_EQ(link_select_type(ctx.link, T27256), 0);
    EXPECT_EQ(link_set_address(ctx.link, 0), -1);
    EXPECT_EQ(link_select_type(ctx.link, T27256), -1);
    EXPECT_EQ(vp.log.size(), 1u + 4u + 29u);
}

TEST_F(VprogTest, SilenceForChosenPackets) {
    vprog_silence(vp, SELECT_TYPE, 0, 28);
    EXPECT_EQ(link_select_type(ctx.link, T27256), 0); // the 29th attempt gets through
    EXPECT_EQ(vp.log.size(), 29u);
}

TEST_F(VprogTest, ChipFileKeepsTheChipInTheSocket) {
    char path[] = "/tmp/tavox-chip-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::remove(path);
    std::string reason;
    EXPECT_EQ(vprog_load(vp, path, &reason), 0) << "a missing file is an empty socket";
    write(T27256, 0x20, {0x12, 0x34});
    write(T87C51FB, 16384, {0x02});
    vprog_write(vp, 62, 5, Bytes{0x77}.data(), 1);
    ASSERT_EQ(vprog_save(vp, path), 0);

    VirtualProgrammer again;
    vprog_reset(again);
    ASSERT_EQ(vprog_load(again, path, &reason), 0) << reason;
    EXPECT_EQ(vprog_chip(again, 30).data[0x20], 0x12);
    EXPECT_EQ(vprog_chip(again, 30).data[0x21], 0x34);
    EXPECT_EQ(vprog_chip(again, 69).lock_bits, 0x02);
    EXPECT_EQ(vprog_chip(again, 62).data[5], 0x77);
    EXPECT_EQ(vprog_chip(again, 1).data[0], 0x00); // never touched: blank

    // A damaged file is refused with a reason, leaving the socket empty.
    FILE* f = std::fopen(path, "r+b");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fclose(f);
    ASSERT_EQ(truncate(path, size - 10), 0);
    VirtualProgrammer damaged;
    vprog_reset(damaged);
    EXPECT_EQ(vprog_load(damaged, path, &reason), -1);
    EXPECT_NE(reason.find("cut short"), std::string::npos) << reason;
    EXPECT_TRUE(damaged.chips.empty());
    std::remove(path);
}

} // namespace

namespace {

TEST(VprogNoise, RandomBytesNeverBreakTheProgrammer) {
    // Line noise of every kind, then a good packet: it is still answered.
    VirtualProgrammer vp;
    vprog_reset(vp);
    vp.keep_log = false;
    uint32_t seed = 12345;
    for (int round = 0; round < 200; ++round) {
        for (int i = 0; i < 500; ++i) {
            seed = seed * 1103515245 + 12345;
            uint8_t b = static_cast<uint8_t>(seed >> 16);
            // Plenty of start bytes and real command codes among the noise.
            if ((seed >> 8) % 5 == 0) b = 0x03;
            vprog_feed(vp, b, 0);
        }
        vp.output.clear();
        // Whatever the noise left half-parsed, a new start byte begins afresh
        // (a cut-short packet is dropped), so send the packet twice at worst.
        uint8_t wire[8];
        int n = link_encode_packet(wire, BLANK_CHECK, nullptr, 0);
        for (int i = 0; i < n; ++i) vprog_feed(vp, wire[i], 0);
        if (vp.output.empty())
            for (int i = 0; i < n; ++i) vprog_feed(vp, wire[i], 0);
        ASSERT_GE(vp.output.size(), 2u) << "round " << round;
        EXPECT_EQ(vp.output[0].value, 0x03);
        EXPECT_EQ(vp.output[1].value, ACK);
        vp.output.clear();
    }
}

TEST(VprogTypes, NamesAndIndicesFindTheirType) {
    const struct {
        const char* text;
        int type;
    } cases[] = {
        {"1556hp4", TYPE_1556HP4},
        {"1556HP4", TYPE_1556HP4},
        {"95", TYPE_1556HP8},
        {"0090", TYPE_556RT1},
        {"2716_12.5v", TYPE_2716},
        {"556rt", -1},
        {"1556hp44", -1},
        {"102", -1},
        {"-1", -1},
        {"9x", -1},
        {"", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(vprog_find_type(c.text), c.type) << c.text;
}

} // namespace
