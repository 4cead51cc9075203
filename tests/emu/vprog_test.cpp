// The virtual programmer driven through the link, as the chip operations use it.
#include <gtest/gtest.h>

#include "devices/devices.h"
#include "emu/vprog.h"

namespace {

struct VprogTest : ::testing::Test {
    VirtualProgrammer vp;
    void SetUp() override { vprog_attach(vp); }
    void TearDown() override { link_attach(nullptr); }
};

constexpr int T27256 = 34; // "27256 12.5v", code 30, blank FF

TEST_F(VprogTest, ReadsWhatIsOnTheChip) {
    const uint8_t contents[4] = {0x12, 0x03, 0x34, 0x03};
    vprog_write(vp, 30, 0x100, contents, 4);
    ASSERT_EQ(link_select_type(T27256), 0);
    ASSERT_EQ(link_set_address(0x100), 0);
    uint8_t got[4] = {};
    ASSERT_EQ(link_read_block(got, 4), 0);
    EXPECT_EQ(0, memcmp(got, contents, 4));
    EXPECT_EQ(prog_link.address_counter, 0x104u);
}

} // namespace
