#include <gtest/gtest.h>

#include "devices/devices.h"
#include "link/scripted_peer.h"
#include "ops/ops_fixture.h"
#include "ops/test_vectors.h"
#include "support/vector_echo.h"
#include "ui/popup.h"

namespace {

// One TEST_VECTOR packet as the programmer saw it.
struct SentVector {
    int flags;
    std::string pins;
    bool operator==(const SentVector&) const = default;
};
std::ostream& operator<<(std::ostream& os, const SentVector& s) {
    return os << "{" << s.flags << ", \"" << s.pins << "\"}";
}
using Sent = std::vector<SentVector>;

SentVector sent_of(const std::vector<uint8_t>& payload) {
    return {payload[0], std::string(payload.begin() + 2, payload.begin() + 2 + payload[1])};
}

class VectorTest : public ChipOpsTest {
protected:
    void SetUp() override {
        ChipOpsTest::SetUp();
        vector_echo_attach(vp, ctx.link);
    }
    // The store as the JEDEC reader leaves it: every vector of the same length.
    void hold(const std::vector<std::string>& vectors, int type = TYPE_1556HL8) {
        use(type);
        ctx.design.vectors.pins = static_cast<uint8_t>(vectors.at(0).size());
        ctx.design.vectors.count = static_cast<uint16_t>(vectors.size());
        for (size_t v = 0; v < vectors.size(); ++v)
            std::memcpy(vector_store(ctx.design.vectors, static_cast<int>(v) + 1),
                        vectors[v].data(), vectors[v].size());
    }
    Sent sent() const {
        Sent s;
        for (const VprogPacket& p : vp.log)
            if (p.command == TEST_VECTOR) s.push_back(sent_of(p.payload));
        return s;
    }
    // The packets before the first vector: the check reaches the test pins one
    // past the chip's last address.
    std::vector<std::string> connect() const {
        char adr[16];
        std::snprintf(adr, sizeof adr, "ADR %x", current_device(ctx).size);
        return {"SEL", adr};
    }
};

// Where the progress box puts the counter (the percentage's place).
constexpr int COUNTER_COLUMN = 38, COUNTER_ROW = 16;

std::string counter_at(const std::vector<std::string>& rows) {
    return rows.at(COUNTER_ROW).substr(COUNTER_COLUMN, 3);
}

std::string counter_at_tone;
void tone_with_counter(int hz) {
    if (hz) counter_at_tone = counter_at(screen_rows());
    watch::tone(hz);
}

TEST_F(VectorTest, PassingVectorsGoOutFirstToLastAndEndWithOk) {
    watch::backend.tone = tone_with_counter;
    const std::string c = "00000000000000000000";
    hold({"0101HLXXZZ0011NNPPLH", "1111LLLLFFFFHHHH0000", c});
    test_keys({'x', 'x', 'x', 'x'}); // one for each Esc poll, one for "  Ok  "
    EXPECT_EQ(chip_test_vectors(ctx), ChipResult::found(0));
    EXPECT_EQ(sent(), (Sent{{1, "0101HL00110011NNPPLH"}, {0, "1111LLLL1111HHHH0000"}, {2, c}}));
    std::vector<std::string> words_sent = trace(vp);
    words_sent.resize(2);
    EXPECT_EQ(words_sent, connect());
    // The counter at each poll for Esc, and the count + 1 at the done tone
    // (the "  Ok  " box then covers it).
    const auto& seen = test_screens_at_keys();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(counter_at(seen[0]), "1  ");
    EXPECT_EQ(counter_at(seen[1]), "2  ");
    EXPECT_EQ(counter_at(seen[2]), "3  ");
    EXPECT_EQ(counter_at_tone, "4  ");
    EXPECT_TRUE(screen_holds(seen[3], "  Ok  "));
    EXPECT_EQ(watch::tones, DONE_TONE);
    expect_clean_end();
}

TEST_F(VectorTest, SingleVectorGoesOutAsFirstAndLast) {
    hold({"01HL"});
    test_keys({'x', 'x'});
    EXPECT_EQ(chip_test_vectors(ctx), ChipResult::found(0));
    EXPECT_EQ(sent(), (Sent{{3, "01HL"}}));
    expect_clean_end();
}

struct DriveCase {
    const char* name;
    const char* stored;
    uint8_t x_default;
    Sent expected; // a single vector: every sending carries the flags 3
};

// clang-format off
const DriveCase drive_cases[] = {
    {"levels go as they are", "01HLNP", 0, {{3, "01HLNP"}}},
    {"X sends x_default 0",   "X1X",    0, {{3, "010"}}},
    {"X sends x_default 1",   "X0X",    1, {{3, "101"}}},
    {"F and Z send 1",        "FZ0",    0, {{3, "110"}}},
    {"C pulses 1 then 0",     "0C1",    0, {{3, "001"}, {3, "011"}, {3, "001"}}},
    {"K pulses 0 then 1",     "K00",    0, {{3, "100"}, {3, "000"}, {3, "100"}}},
    {"D steps to 0",          "1D",     0, {{3, "11"}, {3, "10"}}},
    {"U steps to 1",          "U1",     0, {{3, "01"}, {3, "11"}}},
};
// clang-format on

TEST_F(VectorTest, EachTestCharacterSendsItsLevelAndClockSteps) {
    for (const DriveCase& c : drive_cases) {
        SCOPED_TRACE(c.name);
        vector_echo_attach(vp, ctx.link);
        hold({c.stored});
        ctx.design.vectors.x_default = c.x_default;
        EXPECT_EQ(apply_test_vector(ctx, 0), VectorResult::passed);
        EXPECT_EQ(sent(), c.expected);
    }
}

TEST_F(VectorTest, NoSuchVectorSendsNothing) {
    hold({"0101"});
    EXPECT_EQ(apply_test_vector(ctx, 1), VectorResult::none);
    EXPECT_EQ(apply_test_vector(ctx, -2), VectorResult::none);
    // A count beyond what the store holds at this pin count stops at its end.
    ctx.design.vectors.pins = VECTOR_PINS_MAX;
    ctx.design.vectors.count = 2000;
    const int last = vector_max(VECTOR_PINS_MAX) - 1;
    std::memset(vector_store(ctx.design.vectors, last + 1), '1', VECTOR_PINS_MAX);
    EXPECT_EQ(apply_test_vector(ctx, last + 1), VectorResult::none);
    EXPECT_EQ(apply_test_vector(ctx, last), VectorResult::passed);
    ctx.design.vectors.pins = 0;
    EXPECT_EQ(apply_test_vector(ctx, 0), VectorResult::none);
    EXPECT_EQ(sent(), (Sent{{0, std::string(VECTOR_PINS_MAX, '1')}}));
}

TEST_F(VectorTest, ResetVectorIsZerosAsTheLast) {
    hold({"1111", "1111"});
    end_test_session(ctx);
    EXPECT_EQ(sent(), (Sent{{2, "0000"}}));
}

// TEST_VECTOR packets logged by the time of each key wait.
const VirtualProgrammer* watched = nullptr;
std::vector<size_t> vectors_at_key;
int count_then_wait() {
    size_t n = 0;
    for (const VprogPacket& p : watched->log) n += p.command == TEST_VECTOR;
    vectors_at_key.push_back(n);
    return watch::wait_key();
}

struct BadCase {
    const char* name;
    std::string stored, shown;
};

// clang-format off
const BadCase bad_cases[] = {
    {"C and U",               "0CU1",                  "0CU1"},
    {"two K",                 "K0K1",                  "K0K1"},
    {"lower case",            "01c0",                  "01c0"},
    {"no test character",     "01?2",                  "01?2"},
    {"line feed",             "01\n1",                 "01?1"},
    {"zero byte",             std::string("0\0" "11", 4), "0?11"},
};
// clang-format on

TEST_F(VectorTest, MalformedVectorIsShownAndEndsTheSessionItOpened) {
    watched = &vp;
    for (const BadCase& c : bad_cases) {
        SCOPED_TRACE(c.name);
        for (bool after_passing : {false, true}) {
            SCOPED_TRACE(after_passing ? "third of three" : "first");
            test_reset(ctx);
            watch::attach(ctx);
            watch::backend.wait_key = count_then_wait;
            vectors_at_key.clear();
            vector_echo_attach(vp, ctx.link);
            if (after_passing)
                hold({"0101", "1010", c.stored});
            else
                hold({c.stored, "0000"});
            test_keys({'x', 'x', 'x'});
            EXPECT_EQ(chip_test_vectors(ctx), ChipResult::found(1));
            if (after_passing) {
                // The reset goes out before the message waits for its key.
                EXPECT_EQ(sent(), (Sent{{1, "0101"}, {0, "1010"}, {2, "0000"}}));
                EXPECT_EQ(vectors_at_key, std::vector<size_t>{3});
            } else {
                EXPECT_EQ(sent(), Sent{}); // no session was opened
            }
            ASSERT_EQ(watch::screens.size(), 1u);
            EXPECT_TRUE(watch::shown(0, "  Bad test vector"));
            EXPECT_TRUE(watch::shown(0, (after_passing ? "V0003 " : "V0001 ") + c.shown + " "));
            EXPECT_EQ(watch::tones, std::vector<int>{});
            expect_clean_end();
        }
    }
    watched = nullptr;
}

TEST_F(VectorTest, EscBetweenVectorsSendsTheResetVectorAndEndsQuietly) {
    hold({"1111", "1010", "0101", "1100", "0011"});
    test_keys({'x', KEY_ESC});
    EXPECT_EQ(chip_test_vectors(ctx), ChipStatus::stopped);
    EXPECT_EQ(sent(), (Sent{{1, "1111"}, {0, "1010"}, {2, "0000"}}));
    EXPECT_TRUE(watch::screens.empty());
    EXPECT_EQ(test_key_reads(), 0);
    EXPECT_EQ(watch::tones, std::vector<int>{});
    expect_clean_end();
}

struct FailCase {
    const char* name;
    std::vector<std::string> vectors;
    std::vector<std::string> answers; // one per sending, the re-send's last
    Sent expected;
    int result;
    std::string shown_sent, shown_answer; // "V000n " and the pins; empty: passed
};

// clang-format off
const FailCase fail_cases[] = {
    {"second of three answers otherwise",
     {"01HL", "10LH", "0000"}, {"01HL", "10HH", "10LH"},
     {{1, "01HL"}, {0, "10LH"}, {2, "10LH"}}, 1, "V0002 10LH", "10HH"},
    {"a clock vector is judged by its last step",
     {"C0H"}, {"00H", "10H", "00L", "00H"},
     {{3, "00H"}, {3, "10H"}, {3, "00H"}, {2, "00H"}}, 1, "V0001 00H", "00L"},
    {"answers before the last step do not count",
     {"C0H"}, {"11L", "11L", "00H"},
     {{3, "00H"}, {3, "10H"}, {3, "00H"}}, 0, "", ""},
};
// clang-format on

TEST_F(VectorTest, FailingAnswerIsSentAgainAsTheLastAndShown) {
    for (const FailCase& c : fail_cases) {
        SCOPED_TRACE(c.name);
        test_reset(ctx);
        watch::attach(ctx);
        hold(c.vectors);
        ScriptedPeer peer;
        peer_attach(ctx, peer);
        peer_reply(peer, {ACK_FRAME, ACK_FRAME});
        for (const std::string& a : c.answers)
            peer.replies.push_back({ack_then(peer_data_frame({a.begin(), a.end()})), 0});
        test_keys({'x', 'x', 'x', 'x'});
        EXPECT_EQ(chip_test_vectors(ctx), ChipResult::found(c.result));
        Sent s;
        for (size_t i = 2; i < peer.packets.size(); ++i) {
            const std::vector<uint8_t>& p = peer.packets[i];
            ASSERT_EQ(p[0], TEST_VECTOR);
            s.push_back(sent_of({p.begin() + 1, p.end() - 1}));
        }
        EXPECT_EQ(s, c.expected);
        ASSERT_FALSE(watch::screens.empty());
        const auto& last = watch::screens.back();
        if (c.result == 1) {
            ASSERT_EQ(watch::screens.size(), 1u);
            EXPECT_TRUE(screen_holds(last, " Test vector failed"));
            // Wide enough for the title also when the vectors are short.
            const int width = std::max(static_cast<int>(c.vectors[0].size()) + 8, 20);
            const int column = (73 - width) / 2 + 4, row = (20 - 3) / 2 + 8 + 3;
            EXPECT_EQ(last[row].substr(column, c.shown_sent.size()), c.shown_sent);
            EXPECT_EQ(last[row + 1].substr(column + 6, c.shown_answer.size()), c.shown_answer);
            EXPECT_EQ(watch::tones, std::vector<int>{});
        } else {
            EXPECT_TRUE(screen_holds(last, "  Ok  "));
        }
        link_attach(ctx.link, nullptr);
        expect_clean_end();
    }
}

struct LostCase {
    const char* name;
    uint8_t command;
    int skip;
    ChipResult result;
    const char* message;
    size_t vectors_sent; // answered or not
};

// clang-format off
const LostCase lost_cases[] = {
    {"no answer to SELECT_TYPE",      SELECT_TYPE, 0, ChipStatus::stopped,   "No answer from PROM programmer", 0},
    {"first vector unanswered",       TEST_VECTOR, 0, ChipStatus::link_lost, "Communication error",            4},
    {"after a passing vector",        TEST_VECTOR, 1, ChipStatus::link_lost, "Communication error",            5},
};
// clang-format on

TEST_F(VectorTest, LinkFailureEndsTheCheckWithItsMessage) {
    for (const LostCase& c : lost_cases) {
        SCOPED_TRACE(c.name);
        test_reset(ctx);
        watch::attach(ctx);
        vector_echo_attach(vp, ctx.link);
        hold({"0101", "1010", "1111"});
        vprog_silence(vp, c.command, c.skip);
        test_keys({'x', 'x', 'x'});
        EXPECT_EQ(chip_test_vectors(ctx), c.result);
        EXPECT_EQ(sent().size(), c.vectors_sent); // the link tries a packet four times
        ASSERT_FALSE(watch::screens.empty());
        EXPECT_TRUE(watch::shown(watch::screens.size() - 1, c.message));
        expect_clean_end();
    }
}

TEST_F(VectorTest, BatchRunPrintsTheCounterAndTheOutcome) {
    hold({"0101", "1010", "1111"});
    EXPECT_EQ(batch_run([&] { EXPECT_EQ(chip_test_vectors(ctx), ChipResult::found(0)); }),
              "\nTAVOX :   Checking on test vectors 1556hl8\r1\r2\r3\r4\nTAVOX :   Ok  ");

    vector_echo_attach(vp, ctx.link);
    hold({"0101", "1C0U"});
    EXPECT_EQ(batch_run([&] { EXPECT_EQ(chip_test_vectors(ctx), ChipResult::found(1)); }),
              "\nTAVOX :   Checking on test vectors 1556hl8\r1\r2"
              "\nTAVOX :   Bad test vector\nTAVOX : V0002 stored   1C0U");

    vector_echo_attach(vp, ctx.link);
    hold({"0101", "1010"});
    vprog_silence(vp, TEST_VECTOR, 1);
    EXPECT_EQ(batch_run([&] { EXPECT_EQ(chip_test_vectors(ctx), ChipStatus::link_lost); }),
              "\nTAVOX :   Checking on test vectors 1556hl8\r1\r2"
              "\nTAVOX : fatal error : Communication error");

    hold({"0101", "10LH"});
    ScriptedPeer peer;
    peer_attach(ctx, peer);
    peer_reply(peer, {ACK_FRAME, ACK_FRAME, ack_then(peer_data_frame({'0', '1', '0', '1'})),
                      ack_then(peer_data_frame({'1', '0', 'H', 'H'})),
                      ack_then(peer_data_frame({'1', '0', 'L', 'H'}))});
    EXPECT_EQ(batch_run([&] { EXPECT_EQ(chip_test_vectors(ctx), ChipResult::found(1)); }),
              "\nTAVOX :   Checking on test vectors 1556hl8\r1\r2"
              "\nTAVOX :  Test vector failed"
              "\nTAVOX : V0002 sent     10LH"
              "\nTAVOX : V0002 answered 10HH");
    link_attach(ctx.link, nullptr);
}

} // namespace
