// The device table against an independent statement of its binding facts:
// tests/devices/device_facts.txt, one line per type as the data sheet lists it.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "devices/devices.h"
#include "shell/reset.h"
#include "state/state.h"
#include "support/test_support.h"

namespace {

struct Fact {
    int index;
    std::string name, ext;
    uint32_t size;
    int bits;
    int blank, code;
    std::string cls, f3, large;
};

std::vector<Fact> load_facts() {
    std::ifstream in(TAVOX_SOURCE_DIR "/tests/devices/device_facts.txt");
    std::vector<Fact> facts;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        Fact f;
        std::string blank;
        s >> f.index >> f.name >> f.ext >> f.size >> f.bits >> blank >> f.code >> f.cls >> f.f3 >>
            f.large;
        f.blank = std::stoi(blank, nullptr, 16);
        for (char& c : f.name)
            if (c == '_') c = ' ';
        facts.push_back(f);
    }
    return facts;
}

uint8_t f3_bit(const std::string& f3) {
    if (f3 == "erase") return CAP_ERASE;
    if (f3 == "secret_bit") return CAP_SECRET_BIT;
    if (f3 == "security_block") return CAP_SECURITY_BLOCK;
    if (f3 == "block_erase") return CAP_BLOCK_ERASE;
    if (f3 == "power_off") return CAP_POWER_OFF;
    return 0;
}

DeviceClass class_of(const std::string& c) {
    if (c == "FPLA") return DeviceClass::fpla;
    if (c == "PAL") return DeviceClass::pal;
    if (c == "PLD") return DeviceClass::pld;
    return DeviceClass::memory;
}

} // namespace

TEST(DeviceTable, EveryRowMatchesTheDataSheet) {
    std::vector<Fact> facts = load_facts();
    ASSERT_EQ(facts.size(), static_cast<size_t>(device_count));
    for (const Fact& f : facts) {
        SCOPED_TRACE(f.name);
        const DeviceType& t = device_type(f.index);
        EXPECT_STREQ(t.name, f.name.c_str());
        EXPECT_STREQ(t.extension, f.ext.c_str());
        EXPECT_EQ(t.size, f.size);
        EXPECT_EQ(t.nibble, f.bits == 4);
        EXPECT_EQ(t.blank, f.blank);
        EXPECT_EQ(t.programmer_code, f.code);
        EXPECT_EQ(device_class(f.index), class_of(f.cls));
        uint8_t expected = f3_bit(f.f3) | (f.large == "yes" ? CAP_LARGE : 0);
        EXPECT_EQ(t.capabilities, expected);
    }
}

TEST(DeviceTable, NamesAreUniqueAndLargeMeansAbove64K) {
    std::set<std::string> names;
    for (int i = 0; i < device_count; ++i) {
        const DeviceType& t = device_type(i);
        EXPECT_TRUE(names.insert(t.name).second) << t.name;
        EXPECT_LE(std::string(t.name).size(), 11u);
        EXPECT_EQ(std::string(t.extension).size(), 3u);
        EXPECT_EQ((t.capabilities & CAP_LARGE) != 0, t.size > 65536) << t.name;
        int f3 = __builtin_popcount(t.capabilities & ~CAP_LARGE);
        EXPECT_LE(f3, 1) << t.name;
    }
}

TEST(DeviceTable, SelectCurrentTypeCopiesTheRowAndForgetsVectors) {
    Context ctx;
    program_reset(ctx);
    struct Case {
        int index;
        bool large;
        bool byte_image;
        bool logic;
    } cases[] = {{TYPE_27512, false, true, false},     {TYPE_27010, true, true, false},
                 {TYPE_28F001BX_T, true, true, false}, {TYPE_85C220, false, true, true},
                 {TYPE_556RT1, false, false, true},    {TYPE_1556HP8, false, false, true}};
    for (const Case& c : cases) {
        ctx.app.current_type = static_cast<uint16_t>(c.index);
        ctx.design.vectors.count = 5;
        select_current_type(ctx.design, ctx.app.current_type);
        EXPECT_EQ(current_device(ctx).large(), c.large) << c.index;
        EXPECT_EQ(has_byte_image(ctx.app.current_type), c.byte_image) << c.index;
        EXPECT_EQ(is_logic(ctx.app.current_type), c.logic) << c.index;
        EXPECT_EQ(current_device(ctx).size, device_type(c.index).size);
        EXPECT_EQ(ctx.design.vectors.count, 0);
    }
}

TEST(DeviceTable, FindNameTreatsUnderscoreAsBlank) {
    EXPECT_EQ(device_find_name("27256_12.5v"), TYPE_27256);
    EXPECT_EQ(device_find_name("28c256"), TYPE_28C256);
    EXPECT_EQ(device_find_name("2864a"), -1); // the table says "2864A"
    EXPECT_EQ(device_find_name("2864A"), TYPE_2864A);
    EXPECT_EQ(device_find_name("27256"), -1);
    EXPECT_EQ(device_find_name(""), -1);
}
