// Answers that come after the host has given up on them: whatever arrives
// late must never be taken for the answer to the retry. A transfer ends with
// the exact image, or with "Communication error"; never with a wrong image
// or a missed difference.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "devices/devices.h"
#include "link/scripted_peer.h"
#include "ops/ops_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes block_of(uint8_t first, int n) {
    Bytes b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(first + i * 5);
    return b;
}

struct LinkLateTest : RunTest {
    ScriptedPeer peer;
    void SetUp() override {
        RunTest::SetUp();
        peer_attach(ctx, peer);
        ctx.link.speed_code = 8;
    }
    void TearDown() override {
        link_attach(ctx.link, nullptr);
        RunTest::TearDown();
    }
};

// The ACK and frame of the first READ_BLOCK come after the host gave up on
// them; the retry's own answer carries other bytes, so taking the late frame
// shows as the wrong data.
TEST_F(LinkLateTest, LateReadAnswerIsDroppedBeforeTheRetry) {
    for (int delay : {150, 300}) {
        SCOPED_TRACE(delay);
        peer_attach(ctx, peer);
        ctx.link.address_counter = 0x100;
        const Bytes stale = block_of(0x10, 16), fresh = block_of(0x80, 16);
        peer_reply_late(peer, delay, ack_then(peer_data_frame(stale)));
        peer_reply(peer, {ACK_FRAME, ack_then(peer_data_frame(fresh))});
        uint8_t got[16] = {};
        ASSERT_EQ(link_read_block(ctx.link, got, 16), 0);
        EXPECT_EQ(Bytes(got, got + 16), fresh);
        EXPECT_EQ(peer_commands(peer), (Bytes{READ_BLOCK, SET_ADDRESS, READ_BLOCK}));
        EXPECT_EQ(peer.packets.at(1), (Bytes{SET_ADDRESS, 0x00, 0x01, 0x00, 0xFA}));
        EXPECT_EQ(ctx.link.address_counter, 0x110u);
    }
}

// Answers of the wrong kind: each fails its attempt, the rest of it is
// cleared away, and the block starts again from SET_ADDRESS.
TEST_F(LinkLateTest, AnswerOfTheWrongKindFailsTheAttempt) {
    const Bytes fresh = block_of(0x40, 8);
    struct {
        const char* name;
        Bytes first; // answer to the first READ_BLOCK
        // clang-format off
    } cases[] = {
        {"data frame where the ACK is due", peer_data_frame(block_of(0x20, 8))},
        {"ACK where the frame is due", {0x03, 0x40, 0x03, 0x40}},
        {"written where the frame is due", {0x03, 0x40, 0x03, 0x4C}},
        {"unknown code for the ACK", {0x03, 0x41, 0x03, 0x49, 0x01, 0x02}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        peer_attach(ctx, peer);
        peer_reply(peer, {c.first, ACK_FRAME, ack_then(peer_data_frame(fresh))});
        uint8_t got[8] = {};
        ASSERT_EQ(link_read_block(ctx.link, got, 8), 0);
        EXPECT_EQ(Bytes(got, got + 8), fresh);
        EXPECT_EQ(peer_commands(peer), (Bytes{READ_BLOCK, SET_ADDRESS, READ_BLOCK}));
        EXPECT_TRUE(peer.queued.empty() && peer.late.empty());
    }
}

// Once the host has given up on an answer, one that is followed at once by
// another is one request behind: the late answer held back the rest, and the
// request's own answer comes right after it.
TEST_F(LinkLateTest, AnswerFollowedAtOnceByAnotherIsNotTaken) {
    const Bytes stale = block_of(0x10, 16), fresh = block_of(0x80, 16);
    Bytes behind = ack_then(peer_data_frame(stale));
    const Bytes own = ack_then(peer_data_frame(fresh));
    behind.insert(behind.end(), own.begin(), own.end());
    // READ_BLOCK unanswered; the readdressing acknowledged; the retry answered
    // with the late frame and its own right behind it.
    peer_reply(peer, {{}, ACK_FRAME, behind, ACK_FRAME, own});
    uint8_t got[16] = {};
    ASSERT_EQ(link_read_block(ctx.link, got, 16), 0);
    EXPECT_EQ(Bytes(got, got + 16), fresh);
    EXPECT_EQ(peer_commands(peer),
              (Bytes{READ_BLOCK, SET_ADDRESS, READ_BLOCK, SET_ADDRESS, READ_BLOCK}));
}

// Gives up on a READ_BLOCK and gets the block on the retry: the line is
// cleared, and for three seconds after that every answer must stand alone.
void clear_after_a_silent_block(Context& ctx, ScriptedPeer& peer) {
    peer_reply(peer, {{}, ACK_FRAME, ack_then(peer_data_frame(block_of(0x10, 16)))});
    uint8_t got[16];
    ASSERT_EQ(link_read_block(ctx.link, got, 16), 0);
}

struct TrailCase {
    int speed_code;
    int64_t frame_us; // an ACK frame's line time: 2 bytes of 11 bits
};

// clang-format off
const TrailCase trail_cases[] = {
    {6,  4583}, // 4800 bit/s
    {10, 381},  // 57600 bit/s
};
// clang-format on

// In the three seconds after a clearing, an answer waits only for the line
// time of the frame that would follow it, not for a timer tick; after them
// it waits for nothing. The scripted peer answers at once, so the time a
// transfer takes on the simulated clock is that wait alone.
TEST_F(LinkLateTest, AfterTheClearingAnAnswerWaitsTheLineTimeOfAFrame) {
    for (const TrailCase& c : trail_cases) {
        SCOPED_TRACE(c.speed_code);
        peer_attach(ctx, peer);
        ctx.link.speed_code = c.speed_code;
        clear_after_a_silent_block(ctx, peer);
        uint8_t got[16];
        const Bytes block = block_of(1, 64);
        auto took_us = [&](auto transfer) {
            const int64_t start = link_now_us(ctx.link);
            EXPECT_EQ(transfer(), 0);
            return link_now_us(ctx.link) - start;
        };
        peer_reply(peer, {ack_then(peer_data_frame(block_of(0x20, 16)))});
        EXPECT_EQ(took_us([&] { return link_read_block(ctx.link, got, 16); }), c.frame_us);
        ctx.link.programming_run = true;
        peer_reply(peer, {{0x03, 0x40, 0x03, 0x4C}});
        EXPECT_EQ(took_us([&] { return link_write_block(ctx.link, block.data(), 64); }),
                  c.frame_us);
        link_clock_advance(ctx.link.clock, link_now_us(ctx.link) + 3000000);
        peer_reply(peer, {{0x03, 0x40, 0x03, 0x4C}});
        EXPECT_EQ(took_us([&] { return link_write_block(ctx.link, block.data(), 64); }), 0);
    }
}

// A programmer later than the clearing: an earlier block's answer comes in
// during the next READ_BLOCK, whole and well formed, and the request's own
// answer follows within the wait (one byte behind, as the line carries it,
// or in the last microsecond of the wait). The late one is not taken; the
// block is read again.
TEST_F(LinkLateTest, AnswerHeldBackIsNotTakenInsideTheWait) {
    struct {
        const char* name;
        int speed_code;
        int64_t behind_us; // from the late answer's last byte to the own answer's first
    } cases[] = {
        {"4800, one byte behind", 6, 2291},
        {"4800, end of the wait", 6, 4582},
        {"57600, one byte behind", 10, 190},
        {"57600, end of the wait", 10, 380},
    };
    const Bytes stale = block_of(0x30, 16), own = block_of(0x90, 16);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        peer_attach(ctx, peer);
        ctx.link.speed_code = c.speed_code;
        clear_after_a_silent_block(ctx, peer);
        const int64_t stale_at = link_now_us(ctx.link) + 10000;
        for (uint8_t b : ack_then(peer_data_frame(stale))) peer.late.emplace_back(stale_at, b);
        for (uint8_t b : ack_then(peer_data_frame(own)))
            peer.late.emplace_back(stale_at + c.behind_us, b);
        // Its answer is on its way already; then the readdressing and the retry.
        peer_reply(peer, {{}, ACK_FRAME, ack_then(peer_data_frame(own))});
        uint8_t got[16] = {};
        ASSERT_EQ(link_read_block(ctx.link, got, 16), 0);
        EXPECT_EQ(Bytes(got, got + 16), own);
        EXPECT_EQ(ctx.link.address_counter, 0x20u);
        const Bytes commands = peer_commands(peer);
        EXPECT_EQ(Bytes(commands.begin() + 3, commands.end()),
                  (Bytes{READ_BLOCK, SET_ADDRESS, READ_BLOCK}));
        // Back to where the block starts, behind the first one.
        EXPECT_EQ(peer.packets.at(4), (Bytes{SET_ADDRESS, 0x10, 0x00, 0x00, 0xEB}));
    }
}

// Bytes no request asked for are the tail of an answer given up on: all of
// them go before the next packet, not just a few.
TEST_F(LinkLateTest, UnaskedBytesAreClearedBeforeThePacket) {
    const Bytes stale = ack_then(peer_data_frame(block_of(0x03, 64)));
    peer.queued.assign(stale.begin(), stale.end());
    peer_reply(peer, {ACK_FRAME, ack_then(peer_data_frame(block_of(0x60, 4)))});
    ASSERT_EQ(link_set_address(ctx.link, 0x40), 0);
    uint8_t got[4];
    ASSERT_EQ(link_read_block(ctx.link, got, 4), 0);
    EXPECT_EQ(Bytes(got, got + 4), block_of(0x60, 4));
    EXPECT_EQ(peer_commands(peer), (Bytes{SET_ADDRESS, READ_BLOCK}));
}

// A late WRITE_BLOCK answer: the block is written again from its address,
// and the late WRITTEN is not taken for the ACK of what follows.
TEST_F(LinkLateTest, LateWriteAnswerIsDroppedBeforeTheRetry) {
    ctx.link.address_counter = 0x80;
    ctx.link.programming_run = true;
    peer_reply_late(peer, 150, {0x03, 0x40, 0x03, 0x4C});
    peer_reply(peer, {ACK_FRAME, {0x03, 0x40, 0x03, 0x4C}, ACK_FRAME});
    const Bytes block = block_of(1, 64);
    ASSERT_EQ(link_write_block(ctx.link, block.data(), 64), 0);
    EXPECT_EQ(ctx.link.address_counter, 0xC0u);
    EXPECT_EQ(link_set_address(ctx.link, 0x200), 0);
    EXPECT_EQ(peer_commands(peer), (Bytes{WRITE_BLOCK, SET_ADDRESS, WRITE_BLOCK, SET_ADDRESS}));
    EXPECT_TRUE(peer.queued.empty() && peer.late.empty());
}

// SELECT_TYPE and VERSION go again unchanged, so a late answer answers the
// retry just as well: attempts that heard nothing are not cleared between,
// and a missing programmer is found out as fast as before. One that heard
// something is.
TEST_F(LinkLateTest, SilentAttemptsOfRepeatablePacketsAreNotSlowedDown) {
    uint8_t id[40];
    struct {
        const char* name;
        int (*run)(Context&, uint8_t*);
        size_t packets;
        // clang-format off
    } cases[] = {
        {"select type", [](Context& ctx, uint8_t*) { return link_select_type(ctx.link, TYPE_27256); }, 29},
        {"version", [](Context& ctx, uint8_t* d) { return link_query_version(ctx.link, d, 40); }, 4},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        peer_attach(ctx, peer);
        int64_t start = link_now_ms(ctx.link);
        EXPECT_EQ(c.run(ctx, id), -1);
        EXPECT_EQ(peer.packets.size(), c.packets);
        EXPECT_LE(link_now_ms(ctx.link) - start,
                  static_cast<int64_t>(c.packets * 2 * TICK_MS) + 10);
        // A stray byte in an attempt: the line is cleared before the next.
        peer_attach(ctx, peer);
        peer_reply(peer, {{0x03}});
        start = link_now_ms(ctx.link);
        EXPECT_EQ(c.run(ctx, id), -1);
        EXPECT_GT(link_now_ms(ctx.link) - start,
                  static_cast<int64_t>(c.packets * 2 * TICK_MS) + 200);
    }
}

// ---- whole chip operations against the paced virtual programmer -------

// 2716, 2 KB: eight read blocks, thirty-two write blocks.
class LateChipTest : public ChipOpsTest {
protected:
    void SetUp() override {
        ChipOpsTest::SetUp();
        start(1);
    }
    void start(uint32_t seed) {
        test_reset(ctx);
        watch::attach(ctx);
        vprog_attach(vp, ctx.link);
        vp.line_baud = 19200; // as the link's speed code 8
        vp.late.seed = seed;
        use(TYPE_2716);
    }
    // Said so: the transfer, or the connection before it, gave up.
    bool failed() const {
        return watch::ever_shown("Communication error") ||
               watch::ever_shown("No answer from PROM programmer");
    }
    std::vector<uint8_t> image() const {
        return {ctx.design.image.block(), ctx.design.image.block() + 2048};
    }
};

enum class Op { read, program, compare };

struct Late {
    FaultKind kind;
    uint8_t command;
    int skip; // packets of the command before the late one
    int delay_ms;
};

struct LateCase {
    const char* name;
    Op op;
    std::vector<Late> late;
    bool must_recover; // the line is cleared in time: no error either
};

void PrintTo(const LateCase& c, std::ostream* os) { *os << c.name; }

constexpr FaultKind WHOLE = FaultKind::delay, AFTER_ACK = FaultKind::late_answer;

// clang-format off
const LateCase late_cases[] = {
    {"read_ack_150ms",             Op::read,    {{WHOLE,     READ_BLOCK,  2, 150}},  true},
    {"read_ack_300ms",             Op::read,    {{WHOLE,     READ_BLOCK,  2, 300}},  true},
    {"read_ack_1s",                Op::read,    {{WHOLE,     READ_BLOCK,  2, 1000}}, false},
    {"read_frame_1200ms",          Op::read,    {{AFTER_ACK, READ_BLOCK,  2, 1200}}, false},
    {"read_readdress_ack_150ms",   Op::read,    {{WHOLE,     SET_ADDRESS, 0, 150}},  false},
    // The readdressing after a late block is late too: the answers of both
    // come in behind the retries, one request behind.
    {"read_two_late_in_a_row",     Op::read,    {{WHOLE,     READ_BLOCK,  5, 250},
                                                 {WHOLE,     SET_ADDRESS, 2, 275}},  false},
    {"program_ack_150ms",          Op::program, {{WHOLE,     WRITE_BLOCK, 5, 150}},  true},
    {"program_ack_1s",             Op::program, {{WHOLE,     WRITE_BLOCK, 5, 1000}}, false},
    {"compare_ack_150ms",          Op::compare, {{WHOLE,     READ_BLOCK,  3, 150}},  true},
    {"compare_ack_1s",             Op::compare, {{WHOLE,     READ_BLOCK,  3, 1000}}, false},
    {"compare_block_before_300ms", Op::compare, {{WHOLE,     READ_BLOCK,  2, 300}},  true},
    {"compare_frame_1200ms",       Op::compare, {{AFTER_ACK, READ_BLOCK,  3, 1200}}, false},
    {"compare_two_late_in_a_row",  Op::compare, {{WHOLE,     READ_BLOCK,  1, 200},
                                                 {WHOLE,     SET_ADDRESS, 2, 275}},  false},
};
// clang-format on

class LateAnswer : public LateChipTest, public ::testing::WithParamInterface<LateCase> {
protected:
    void add_faults(const LateCase& c) {
        for (const Late& l : c.late) vprog_add_fault(vp, l.kind, l.command, l.skip, 1, l.delay_ms);
    }
};

TEST_P(LateAnswer, NeverGivesAWrongResult) {
    const LateCase& c = GetParam();
    const std::vector<uint8_t> contents = test_pattern_bytes(2048);
    ChipResult result;
    switch (c.op) {
    case Op::read:
        chip_bytes(0, contents);
        std::memset(ctx.design.image.block(), 0xFF, 2048);
        add_faults(c);
        result = chip_read(ctx, 0, 2048);
        if (result.clean()) {
            EXPECT_EQ(image(), contents);
        }
        break;
    case Op::program:
        std::memcpy(ctx.design.image.block(), contents.data(), 2048);
        add_faults(c);
        result = chip_program(ctx, 0, 2048);
        if (result.clean()) {
            EXPECT_EQ(chip_contents(), contents);
        }
        break;
    case Op::compare: {
        // One real difference, in the block of the late answer or after it.
        chip_bytes(0, contents);
        std::memcpy(ctx.design.image.block(), contents.data(), 2048);
        const uint8_t changed = static_cast<uint8_t>(~contents[0x3A5]);
        chip_bytes(0x3A5, {changed});
        add_faults(c);
        chip_compare(ctx, 0, 2048);
        if (!failed()) {
            EXPECT_TRUE(watch::ever_shown(" Total of 1 differences found"));
            char entry[40];
            std::snprintf(entry, sizeof entry, "Addr:003A5 Buffer:%02X PROM:%02X", contents[0x3A5],
                          changed);
            EXPECT_TRUE(watch::ever_shown(entry)) << entry;
        }
        break;
    }
    }
    if (c.op != Op::compare) {
        EXPECT_EQ(!result.clean(), failed());
    }
    if (c.must_recover) {
        EXPECT_FALSE(failed());
    }
    expect_clean_end();
}

INSTANTIATE_TEST_SUITE_P(Cases, LateAnswer, ::testing::ValuesIn(late_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Schedules that once ended with success and wrong data, at 57600 bit/s.
// Read of a 2732: from the 14th packet on, 14 answers in a row 1.136 s late.
// The stale answers came spaced as their requests had been, so the check
// for an answer right behind passed; SET_ADDRESS ACKs were taken one request
// behind, and the READ_BLOCK answers of block 0xB00 and 0xC00 for the ones of
// the next blocks. Program of a 2716 whose first three blocks are blank: the
// first four SELECT_TYPE ACKs 858 ms late, SELECT_TYPE was sent again without
// clearing, and its stale ACKs were taken for the two SET_ADDRESS packets
// (0 and 0x0C0) that were never carried out; the block for 0x0C0 went to 0.
struct Schedule {
    const char* name;
    Op op;
    int type;
    uint32_t blank_head;            // image bytes at the start left blank
    std::vector<VprogFault> faults; // kind, command, skip, count, delay, code
};

void PrintTo(const Schedule& c, std::ostream* os) { *os << c.name; }

// clang-format off
const Schedule schedules[] = {
    {"read_2732_fourteen_late", Op::read,    75, 0,    {{FaultKind::delay,      -1, 13, 14, 1136, 0}}},
    {"program_2716_late_start", Op::program, 22, 0xC0, {{FaultKind::delay,      -1, 0,  4,  858,  0},
                                                        {FaultKind::not_done,   -1, 7,  3,  0,    0},
                                                        {FaultKind::wrong_code, -1, 10, 1,  0,    WRITTEN}}},
};
// clang-format on

class SustainedLate : public LateChipTest, public ::testing::WithParamInterface<Schedule> {};

TEST_P(SustainedLate, ExactImageOrCommunicationError) {
    const Schedule& c = GetParam();
    use(c.type);
    ctx.link.speed_code = 10;
    vp.line_baud = 57600;
    std::vector<uint8_t> contents = test_pattern_bytes(current_device(ctx).size);
    std::fill(contents.begin(), contents.begin() + c.blank_head, 0xFF);
    ChipResult result;
    if (c.op == Op::read) {
        chip_bytes(0, contents);
        std::memset(ctx.design.image.block(), 0xFF, current_device(ctx).size);
        vp.faults = c.faults;
        result = chip_read(ctx, 0, current_device(ctx).size);
        if (!result.failed()) {
            EXPECT_EQ(std::vector<uint8_t>(ctx.design.image.block(),
                                           ctx.design.image.block() + current_device(ctx).size),
                      contents);
        }
    } else {
        std::memcpy(ctx.design.image.block(), contents.data(), current_device(ctx).size);
        vp.faults = c.faults;
        result = chip_program(ctx, 0, current_device(ctx).size);
        if (!result.failed()) {
            EXPECT_EQ(chip_contents(), contents);
        }
    }
    EXPECT_EQ(result.failed(), failed());
    expect_clean_end();
}

INSTANTIATE_TEST_SUITE_P(Schedules, SustainedLate, ::testing::ValuesIn(schedules),
                         [](const auto& info) { return std::string(info.param.name); });

struct SoakCase {
    const char* name;
    Op op;
    int runs;
    int percent; // of the packets answered late
};

void PrintTo(const SoakCase& c, std::ostream* os) { *os << c.name; }

// Programming sounds its done tone in wall time, so it gets fewer runs.
const SoakCase soak_cases[] = {{"read", Op::read, 300, 8}, {"program", Op::program, 24, 6}};

class LateSoak : public LateChipTest, public ::testing::WithParamInterface<SoakCase> {};

// Answers, or only their part after the ACK, 150 ms to 1.5 s late on a few
// per cent of the packets, over whole-chip reads and programs.
TEST_P(LateSoak, NoRunEndsWithAWrongImage) {
    const SoakCase& c = GetParam();
    const std::vector<uint8_t> contents = test_pattern_bytes(2048);
    int good = 0, failures = 0, late = 0;
    for (int run = 1; run <= c.runs; ++run) {
        SCOPED_TRACE(run);
        start(static_cast<uint32_t>(run));
        vp.late.percent = c.percent;
        ChipResult result;
        if (c.op == Op::read) {
            chip_bytes(0, contents);
            std::memset(ctx.design.image.block(), 0xFF, 2048);
            result = chip_read(ctx, 0, 2048);
            if (result.clean()) {
                ASSERT_EQ(image(), contents);
            }
        } else {
            std::memcpy(ctx.design.image.block(), contents.data(), 2048);
            result = chip_program(ctx, 0, 2048);
            if (result.clean()) {
                ASSERT_EQ(chip_contents(), contents);
            }
        }
        ASSERT_EQ(!result.clean(), failed());
        (result.clean() ? good : failures)++;
        for (const VprogPacket& p : vp.log)
            if (p.note.find(" late]") != std::string::npos ||
                p.note.find("[delay") != std::string::npos)
                ++late;
    }
    // Most runs get over their late answers; none may end wrong.
    EXPECT_GT(good, 3 * failures) << good << " good, " << failures << " failed";
    EXPECT_GT(late, c.runs / 2) << "too few late answers to tell";
    RecordProperty("good", good);
    RecordProperty("failed", failures);
    RecordProperty("late", late);
}

INSTANTIATE_TEST_SUITE_P(Ops, LateSoak, ::testing::ValuesIn(soak_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
