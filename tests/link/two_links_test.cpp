// Two links in one process (a soak on two programmers): each has its own
// line, its own clock and its own answers given up on, so nothing one of
// them does reaches the other.
#include <gtest/gtest.h>

#include <vector>

#include "devices/devices.h"
#include "emu/vprog.h"
#include "link/link.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Side {
    ProgrammerLink link;
    VirtualProgrammer vp;
};

struct TwoLinks : ::testing::Test {
    Side a, b;
    void SetUp() override {
        for (Side* s : {&a, &b}) {
            vprog_attach(s->vp, s->link);
            s->vp.line_baud = link_baud(s->link.speed_code);
        }
        vprog_fill(a.vp, device_type(TYPE_27256).programmer_code, 0x11);
        vprog_fill(b.vp, device_type(TYPE_27256).programmer_code, 0x22);
    }
    void TearDown() override {
        for (Side* s : {&a, &b}) link_attach(s->link, nullptr);
    }
};

Bytes read_block(ProgrammerLink& link, uint32_t address, int n) {
    Bytes got(static_cast<size_t>(n));
    if (link_set_address(link, address) != 0 || link_read_block(link, got.data(), n) != 0)
        return {};
    return got;
}

// The requests go to their own programmer, the answers come from it, and a
// late answer on one line costs only that link's time: the other link's
// clock moves by its own traffic alone.
TEST_F(TwoLinks, EachKeepsItsLineClockAndAnswers) {
    const int64_t a0 = link_now_us(a.link), b0 = link_now_us(b.link);
    ASSERT_EQ(link_select_type(a.link, TYPE_27256), 0);
    ASSERT_EQ(link_select_type(b.link, TYPE_27256), 0);
    const size_t b_packets = b.vp.log.size();

    // A's READ_BLOCK answer is a second late: A gives up, clears its line
    // and reads again.
    vprog_add_fault(a.vp, FaultKind::delay, READ_BLOCK, 0, 1, 1000);
    EXPECT_EQ(read_block(a.link, 0x100, 16), Bytes(16, 0x11));
    EXPECT_TRUE(a.vp.log.size() > 3u);
    EXPECT_EQ(b.vp.log.size(), b_packets) << "A's packets reached B's programmer";
    const int64_t b_mid = link_now_us(b.link);

    // B has nothing given up on: its read goes at once, its own data.
    EXPECT_EQ(read_block(b.link, 0x200, 16), Bytes(16, 0x22));
    const int64_t a_took = link_now_us(a.link) - a0, b_took = link_now_us(b.link) - b0;
    EXPECT_GT(a_took, 3000000) << "A waited out the late answer and the clearing";
    EXPECT_LT(b_took, 200000) << "B's clock moved with A's";
    EXPECT_LT(link_now_us(b.link) - b_mid, 100000) << "B cleared a line for A's late answer";
    EXPECT_EQ(b.vp.log.size(), b_packets + 2);
    EXPECT_EQ(a.link.address_counter, 0x110u);
    EXPECT_EQ(b.link.address_counter, 0x210u);
}

// Detaching one link ends its simulated clock only; the other goes on
// where it was, on its own line.
TEST_F(TwoLinks, DetachingOneLeavesTheOther) {
    ASSERT_EQ(link_select_type(b.link, TYPE_27256), 0);
    const int64_t b_before = link_now_us(b.link);
    link_attach(a.link, nullptr);
    EXPECT_FALSE(a.link.clock.simulated);
    EXPECT_TRUE(b.link.clock.simulated);
    EXPECT_EQ(link_now_us(b.link), b_before);
    EXPECT_EQ(link_current_line(b.link), &b.vp.line);
    EXPECT_NE(link_current_line(a.link), &a.vp.line);
    EXPECT_EQ(read_block(b.link, 0, 8), Bytes(8, 0x22));
    EXPECT_TRUE(a.vp.log.empty());
}

} // namespace
