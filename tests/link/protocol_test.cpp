// The packet protocol against a scripted programmer: bytes on the wire,
// reply parsing, retries and the SET_ADDRESS recovery.
#include <gtest/gtest.h>

#include <cstring>

#include "devices/devices.h"
#include "link/scripted_peer.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Runs the link's packet code against a scripted peer instead of a serial port, then checks the
// bytes sent, the results and the address counter. A test hands answers to peer_reply, one for
// each packet the link will send, calls a link function and reads the peer's records. There sent
// holds the raw wire bytes, while packets holds each packet from its command on, with doubled 03s
// made single. An empty answer or a used-up script means silence. Table tests attach the peer
// again for each case, so that records and answers don't carry over, and TearDown detaches the
// line before the base fixture goes.
struct ProtocolTest : RunTest {
    ScriptedPeer peer;
    void SetUp() override {
        RunTest::SetUp();
        peer_attach(ctx, peer);
    }
    void TearDown() override {
        link_attach(ctx.link, nullptr);
        RunTest::TearDown();
    }
};

// The last wire byte is 256 minus the sum of start byte, command and payload, each doubled 03
// counted once. A sum above 255 has its carry added back first: 03 10 02 FF FF gives 0x213, folded
// to 0x15, so EB is sent. An address goes low byte first, so 0x100 is 00 01 00.
struct WireCase {
    const char* name;
    uint8_t command;
    Bytes payload;
    Bytes wire;
};

// clang-format off
const WireCase wire_cases[] = {
    {"set address 0x100", SET_ADDRESS, {0x00, 0x01, 0x00}, {0x03, 0x02, 0x00, 0x01, 0x00, 0xFA}},
    {"select code 3, payload doubled", SELECT_TYPE, {0x03}, {0x03, 0x01, 0x03, 0x03, 0xF9}},
    {"write FF FF, sum folded", WRITE_BLOCK, {0x02, 0xFF, 0xFF}, {0x03, 0x10, 0x02, 0xFF, 0xFF, 0xEB}},
    {"blank check, no payload", BLANK_CHECK, {}, {0x03, 0x20, 0xDD}},
    {"checksum 03 doubled", SET_ADDRESS, {0xF8, 0x00, 0x00}, {0x03, 0x02, 0xF8, 0x00, 0x00, 0x03, 0x03}},
    {"read 256 sends 0", READ_BLOCK, {0x00}, {0x03, 0x08, 0x00, 0xF5}},
};
// clang-format on

TEST_F(ProtocolTest, PacketsOnTheWire) {
    for (const WireCase& c : wire_cases) {
        peer_attach(ctx, peer);
        peer_reply(peer, {ACK_FRAME});
        EXPECT_EQ(link_send_packet(ctx.link, c.command, c.payload.data(),
                                   static_cast<int>(c.payload.size())),
                  ACK)
            << c.name;
        // The whole record is compared, so a byte too many, such as a second attempt, fails the
        // case as well.
        EXPECT_EQ(peer.sent, c.wire) << c.name;
        uint8_t encoded[200];
        int n = link_encode_packet(encoded, c.command, c.payload.data(),
                                   static_cast<int>(c.payload.size()));
        EXPECT_EQ(Bytes(encoded, encoded + n), c.wire) << c.name << " (shared encoder)";
    }
}

TEST_F(ProtocolTest, DataFrameOfTheWorkedExample) {
    EXPECT_EQ(peer_data_frame({0x12, 0x34}), (Bytes{0x03, 0x49, 0x12, 0x34, 0x6E}));
    // 76 is the start byte 0x03 plus the DATA code 0x49. With 0x12 and 0x34 the sum is 146, and
    // 256 - 146 = 110 is the 0x6E that the frame carries.
    EXPECT_TRUE(link_frame_sum_ok(76 + 0x12 + 0x34, 0x6E));
    EXPECT_FALSE(link_frame_sum_ok(76 + 0x12 + 0x34, 0x6F));
}

// Here reply is the code that follows a start byte, or -1 when none arrives. The reader doesn't
// judge the code, so 0x99 comes back as it is and the caller has to compare it with what it
// expects.
struct ReplyCase {
    const char* name;
    Bytes received;
    int reply;
};

// clang-format off
const ReplyCase reply_cases[] = {
    {"plain ACK", {0x03, 0x40}, ACK},
    {"noise and a doubled start skipped", {0x55, 0x03, 0x03, 0x40}, ACK},
    {"byte without a start byte dropped", {0x4C}, -1},
    {"start byte alone times out", {0x03}, -1},
    {"any code after a start byte", {0x03, 0x99}, 0x99},
};
// clang-format on

TEST_F(ProtocolTest, ReplyReaderResynchronises) {
    for (const ReplyCase& c : reply_cases) {
        peer_attach(ctx, peer);
        // The bytes are queued directly because no packet is sent here, and scripted answers are
        // released by packets.
        peer.queued.assign(c.received.begin(), c.received.end());
        EXPECT_EQ(link_wait_reply(ctx.link, 1), c.reply) << c.name;
    }
}

TEST_F(ProtocolTest, EndlessNoiseCountsAsNoAnswer) {
    // A line that never stops delivering bytes without a start byte (or only
    // start bytes) must not hold the host in the reply reader.
    for (uint8_t noise : {uint8_t{0x55}, uint8_t{0x03}}) {
        // These are static because the lambdas below must capture nothing to convert to plain
        // function pointers. Both are set anew for each noise value.
        static uint8_t byte;
        static int calls;
        byte = noise;
        calls = 0;
        // Both receive callbacks deliver a byte at once, so no timeout ever ends the reading. The
        // reader has to give up by a limit of its own, which the call count below holds under
        // 5000.
        const SerialLine babbler = {nullptr, [](void*, uint8_t) { return 0; },
                                    [](void*, int64_t) { return ++calls, int{byte}; },
                                    [](void*) { return ++calls, int{byte}; }};
        link_attach(ctx.link, &babbler);
        EXPECT_EQ(link_wait_reply(ctx.link, 1), -1);
        EXPECT_LT(calls, 5000);
        // A full command must end too, although the draining before a packet never finds this line
        // empty.
        EXPECT_EQ(link_select_type(ctx.link, TYPE_27256), -1);
    }
}

TEST_F(ProtocolTest, StaleBytesAreDrainedBeforeThePacket) {
    // A late NOT_BLANK frame of an earlier exchange must not be taken for the ACK.
    peer.queued = {0x03, 0x4B};
    // This ACK is released only once the packet is out, so draining can't remove it. Without the
    // drain, 0x4B would be read first as the reply.
    peer_reply(peer, {ACK_FRAME});
    EXPECT_EQ(link_set_address(ctx.link, 0x10), 0);
    EXPECT_TRUE(peer.queued.empty());
}

TEST_F(ProtocolTest, ReadBlockOf256) {
    Bytes data(256);
    for (int i = 0; i < 256; ++i) data[i] = static_cast<uint8_t>(i); // includes 03, sent doubled
    peer_reply(peer, {[&] {
                   Bytes r = ACK_FRAME;
                   Bytes f = peer_data_frame(data);
                   r.insert(r.end(), f.begin(), f.end());
                   return r;
               }()});
    // The counter moves on by the full 256 to 0x300, although the length byte on the wire is 0.
    ctx.link.address_counter = 0x200;
    uint8_t got[256] = {};
    ASSERT_EQ(link_read_block(ctx.link, got, 256), 0);
    EXPECT_EQ(Bytes(got, got + 256), data);
    EXPECT_EQ(ctx.link.address_counter, 0x300u);
    EXPECT_EQ(peer.packets.at(0), (Bytes{READ_BLOCK, 0x00, 0xF5}));
}

// Each frame follows a good ACK, so the attempt fails in the data phase. Inside a frame a 03 must
// be followed by another 03, which is why 03 41 breaks it; 6F misses the right checksum 6E by one.
struct BadFrameCase {
    const char* name;
    Bytes frame;
};

// clang-format off
const BadFrameCase bad_frames[] = {
    {"broken escape 03 41", {0x03, 0x49, 0x12, 0x03, 0x41, 0x34, 0x6E}},
    {"wrong checksum", {0x03, 0x49, 0x12, 0x34, 0x6F}},
    {"frame cut short", {0x03, 0x49, 0x12}},
    {"other code than DATA", {0x03, 0x4A}},
};
// clang-format on

TEST_F(ProtocolTest, BadDataFrameFailsOneAttemptAndRecovers) {
    for (const BadFrameCase& c : bad_frames) {
        peer_attach(ctx, peer);
        ctx.link.address_counter = 0x40;
        // Three answers for three packets: the bad frame for the first read, an ACK for the
        // recovery's SET_ADDRESS, and a good frame for the second read.
        peer_reply(peer, {ack_then(c.frame), ACK_FRAME, ack_then(peer_data_frame({0x12, 0x34}))});
        uint8_t got[2] = {};
        ASSERT_EQ(link_read_block(ctx.link, got, 2), 0) << c.name;
        EXPECT_EQ(peer_commands(peer), (Bytes{READ_BLOCK, SET_ADDRESS, READ_BLOCK})) << c.name;
        // The recovery puts the programmer back at the start of the block.
        EXPECT_EQ(peer.packets.at(1), (Bytes{SET_ADDRESS, 0x40, 0x00, 0x00, 0xBB})) << c.name;
        EXPECT_EQ(got[0], 0x12);
        EXPECT_EQ(got[1], 0x34);
        // Only the successful attempt advances the counter, by the 2 bytes read: 0x40 becomes
        // 0x42. Were it moved by the failed one, the recovery would address the wrong byte.
        EXPECT_EQ(ctx.link.address_counter, 0x42u) << c.name;
    }
}

TEST_F(ProtocolTest, ReadBlockTimeoutsAlternateWithSetAddress) {
    // Only SET_ADDRESS is answered.
    peer_reply(peer, {{}, ACK_FRAME, {}, ACK_FRAME, {}, ACK_FRAME, {}, ACK_FRAME});
    uint8_t got[16];
    EXPECT_EQ(link_read_block(ctx.link, got, 16), -1);
    // Four reads are tried, and the last failure is followed by a SET_ADDRESS too, so the
    // programmer is left at the start of the block.
    EXPECT_EQ(peer_commands(peer), (Bytes{READ_BLOCK, SET_ADDRESS, READ_BLOCK, SET_ADDRESS,
                                          READ_BLOCK, SET_ADDRESS, READ_BLOCK, SET_ADDRESS}));
}

TEST_F(ProtocolTest, FailedRecoveryEndsTheTransfer) {
    uint8_t got[16];
    EXPECT_EQ(link_read_block(ctx.link, got, 16), -1);
    // One READ_BLOCK, then the four attempts of the SET_ADDRESS that failed.
    EXPECT_EQ(peer_commands(peer),
              (Bytes{READ_BLOCK, SET_ADDRESS, SET_ADDRESS, SET_ADDRESS, SET_ADDRESS}));
}

// A final refusal is returned as the answer code itself, 0x4D as 77 and 0x4E as 78, and isn't
// retried. The counter moves only when the block was written: 0x100 + 4 = 0x104.
struct WriteCase {
    const char* name;
    Bytes answer;
    int result;
    Bytes commands;
    uint32_t counter;
};

// clang-format off
const WriteCase write_cases[] = {
    {"written", {0x03, 0x40, 0x03, 0x4C}, 0, {WRITE_BLOCK}, 0x104},
    {"can't write is final", {0x03, 0x40, 0x03, 0x4D}, 77, {WRITE_BLOCK}, 0x100},
    {"not clear is final", {0x03, 0x40, 0x03, 0x4E}, 78, {WRITE_BLOCK}, 0x100},
    {"ACK without answer retried", {0x03, 0x40}, -1,
     {WRITE_BLOCK, SET_ADDRESS, WRITE_BLOCK, SET_ADDRESS, WRITE_BLOCK, SET_ADDRESS, WRITE_BLOCK, SET_ADDRESS},
     0x100},
};
// clang-format on

TEST_F(ProtocolTest, WriteBlockAnswers) {
    for (const WriteCase& c : write_cases) {
        peer_attach(ctx, peer);
        ctx.link.address_counter = 0x100;
        // Enough for the longest case, four writes with a SET_ADDRESS after each. Cases that end
        // sooner leave the rest unused.
        for (int i = 0; i < 4; ++i) peer_reply(peer, {c.answer, ACK_FRAME});
        const uint8_t bytes[4] = {1, 2, 3, 4};
        EXPECT_EQ(link_write_block(ctx.link, bytes, 4), c.result) << c.name;
        EXPECT_EQ(peer_commands(peer), c.commands) << c.name;
        EXPECT_EQ(ctx.link.address_counter, c.counter) << c.name;
    }
}

// Each attempt waits one to two ticks for its ACK.
TEST_F(ProtocolTest, SelectTypeMakes29Attempts) {
    const int64_t start = link_now_us(ctx.link);
    EXPECT_EQ(link_select_type(ctx.link, 2), -1);
    EXPECT_EQ(peer.packets.size(), 29u);
    // Type 2 goes out as code 3, and 3 + 1 + 3 = 7 gives the checksum 0xF9. Every retry must
    // repeat the same packet.
    for (const Bytes& p : peer.packets) EXPECT_EQ(p, (Bytes{SELECT_TYPE, 0x03, 0xF9}));
    const double waited_ms = (link_now_us(ctx.link) - start) / 1000.0;
    EXPECT_GE(waited_ms, 29 * TICK_MS - 1);
    EXPECT_LE(waited_ms, 29 * 2 * TICK_MS + 1);
}

TEST_F(ProtocolTest, SelectTypeStopsWhenAnswered) {
    // Two silences and a reply other than ACK each cost one attempt; the fourth packet gets its
    // ACK and ends the retries.
    peer_reply(peer, {{}, {}, {0x03, 0x41}, ACK_FRAME});
    EXPECT_EQ(link_select_type(ctx.link, 2), 0);
    EXPECT_EQ(peer.packets.size(), 4u);
}

TEST_F(ProtocolTest, SendFailureEndsAttemptsAtOnce) {
    // Just one send fails, so a retry would get through and show up in sent. That it stays empty
    // proves there was none.
    peer.failing_sends = 1;
    EXPECT_EQ(link_select_type(ctx.link, 2), -1);
    EXPECT_TRUE(peer.sent.empty());
    EXPECT_EQ(peer.receive_calls, 0);
    peer.failing_sends = 1;
    // At packet level a failed send is -2, which lets callers tell it from a missing reply, -1,
    // and stop retrying. link_select_type above turns it into -1.
    EXPECT_EQ(link_send_packet(ctx.link, BLANK_CHECK, nullptr, 0), -2);
    // Failing the command byte counts as well.
    peer_attach(ctx, peer);
    peer.failing_sends = 0;
    // The start byte goes through and the second byte, the command, is refused; a non-zero return
    // means failure. The override must come after peer_attach.
    peer.line.send = [](void* c, uint8_t b) {
        auto& p = *static_cast<ScriptedPeer*>(c);
        p.sent.push_back(b);
        return p.sent.size() == 2 ? 1 : 0;
    };
    EXPECT_EQ(link_set_address(ctx.link, 5), -1);
    EXPECT_EQ(ctx.link.address_counter, 5u); // stored before sending
}

// 0x4A and 0x4B are answers, giving 0 and 1 after a single packet. 0x4C isn't one for this
// command, so it is retried up to four packets and then gives -1. No address is set between
// attempts, unlike in block reads and writes.
TEST_F(ProtocolTest, BlankCheckAnswersWithoutSetAddress) {
    struct {
        Bytes answer;
        int result;
        size_t packets;
        // clang-format off
    } cases[] = {
        {{0x03, 0x40, 0x03, 0x4A}, 0, 1},
        {{0x03, 0x40, 0x03, 0x4B}, 1, 1},
        {{0x03, 0x40, 0x03, 0x4C}, -1, 4},
    };
    // clang-format on
    for (const auto& c : cases) {
        peer_attach(ctx, peer);
        for (int i = 0; i < 4; ++i) peer_reply(peer, {c.answer});
        EXPECT_EQ(link_blank_check(ctx.link), c.result);
        EXPECT_EQ(peer.packets.size(), c.packets);
        for (const Bytes& p : peer.packets) EXPECT_EQ(p[0], BLANK_CHECK);
    }
}

TEST_F(ProtocolTest, VersionLeavesTheAddressCounterAlone) {
    ctx.link.address_counter = 0x1234;
    Bytes id(40, 0);
    std::memcpy(id.data() + 16, "Test unit", 9);
    // The first answer breaks off after one data byte, so the query is sent again. It needs no
    // SET_ADDRESS in between, since it doesn't depend on the programmer's address.
    peer_reply(peer, {{0x03, 0x40, 0x03, 0x49, 0x00}, ack_then(peer_data_frame(id))});
    uint8_t got[40];
    ASSERT_EQ(link_query_version(ctx.link, got, 40), 0);
    EXPECT_EQ(Bytes(got, got + 40), id);
    EXPECT_EQ(peer_commands(peer), (Bytes{VERSION, VERSION}));
    EXPECT_EQ(peer.packets[0], (Bytes{VERSION, 40, link_checksum(3 + 64 + 40)}));
    EXPECT_EQ(ctx.link.address_counter, 0x1234u);
}

TEST_F(ProtocolTest, TestVectorPayloadAndResponse) {
    peer_reply(peer, {ack_then(peer_data_frame({'L', 'H', '0'}))});
    char response[3] = {};
    ASSERT_EQ(link_test_vector(ctx.link, "10H", response, 3, 1), 0);
    // The sum is 3 + 4 + 1 + 3 + 49 + 48 + 72 = 180, so the checksum is 256 - 180 = 76. The
    // payload holds the vector's characters without a terminating zero.
    EXPECT_EQ(peer.packets[0], (Bytes{TEST_VECTOR, 1, 3, '1', '0', 'H',
                                      link_checksum(3 + 4 + 1 + 3 + '1' + '0' + 'H')}));
    EXPECT_EQ(std::string(response, 3), "LH0");
}

// Deadlines handed to the line: T ticks wait between T and T + 1 ticks.
TEST_F(ProtocolTest, TimeoutsByWait) {
    struct {
        const char* name;
        int ticks;
        void (*run)(Context&);
        Bytes reply;
        // clang-format off
    } cases[] = {
        {"ACK byte", 1, [](Context& ctx) { link_set_address(ctx.link, 0); }, {}},
        {"DATA after ACK", 18, [](Context& ctx) { uint8_t b[1]; link_read_block(ctx.link, b, 1); }, ACK_FRAME},
        {"write answer", 2880, [](Context& ctx) { uint8_t b[1] = {0}; link_write_block(ctx.link, b, 1); }, ACK_FRAME},
        {"write answer in a programming run", 1080,
         [](Context& ctx) {
             // The flag shortens the wait for the write answer from 2880 to 1080 ticks. It is
             // cleared again because the cases share one link.
             ctx.link.programming_run = true;
             uint8_t b[1] = {0};
             link_write_block(ctx.link, b, 1);
             ctx.link.programming_run = false;
         },
         ACK_FRAME},
        {"blank check answer", 1800, [](Context& ctx) { link_blank_check(ctx.link); }, ACK_FRAME},
    };
    // clang-format on
    for (const auto& c : cases) {
        peer_attach(ctx, peer);
        peer_reply(peer, {c.reply});
        c.run(ctx);
        // Queued reply bytes are taken without waiting: the first wait is the one asked.
        ASSERT_FALSE(peer.waits_ms.empty()) << c.name;
        // Only the first wait counts; retries add more to the list. For 18 ticks of about 54.93 ms
        // it must lie between 988 and 1044 ms, with 1 ms of slack at both ends for rounding.
        int64_t wait = peer.waits_ms[0];
        EXPECT_GE(wait, static_cast<int64_t>(c.ticks * TICK_MS) - 1) << c.name;
        EXPECT_LE(wait, static_cast<int64_t>((c.ticks + 1) * TICK_MS) + 1) << c.name;
    }
}

TEST_F(ProtocolTest, WaitingByteTakenWithoutWaiting) {
    peer.queued = {0x42};
    // Even with zero ticks a byte that is already there is returned, and the waiting callback
    // isn't called.
    EXPECT_EQ(link_receive_byte(ctx.link, 0), 0x42);
    EXPECT_EQ(peer.receive_calls, 0);
}

using LinkPort = RunTest;

TEST_F(LinkPort, PortNumbers) {
    link_set_port(ctx.link, 2);
    // The field counts ports from 0, while link_set_port and link_port_number count from 1.
    EXPECT_EQ(ctx.link.port, 1);
    EXPECT_EQ(link_port_number(ctx.link), 2);
    link_set_port(ctx.link, 1);
    EXPECT_EQ(ctx.link.port, 0);
    link_set_port(ctx.link, 3);
    EXPECT_EQ(link_port_number(ctx.link), 1);
}

} // namespace

namespace {

// A programmer that answers every packet with random bytes.
struct NoisePeer {
    // A fixed start value makes each run see the same bytes, so a failure can be repeated.
    uint32_t seed = 99;
    int left = 0;
};

using ProtocolNoise = RunTest;

TEST_F(ProtocolNoise, RandomAnswersGiveDefinedResults) {
    static NoisePeer noise;
    const SerialLine line = {&noise,
                             [](void* c, uint8_t) {
                                 auto& n = *static_cast<NoisePeer*>(c);
                                 // Each byte sent sets the supply anew, to 0 to 299 bytes. The
                                 // seed changes only on receiving, so the last byte of a packet
                                 // decides how much can follow it; once that is used up, the line
                                 // is silent.
                                 n.left = static_cast<int>(n.seed % 300);
                                 return 0;
                             },
                             [](void* c, int64_t) {
                                 auto& n = *static_cast<NoisePeer*>(c);
                                 if (n.left <= 0) return -1;
                                 --n.left;
                                 n.seed = n.seed * 1103515245 + 12345;
                                 // The upper half is used because the low bits of such a generator
                                 // repeat after short periods. The multiplication wraps, which is
                                 // well defined for unsigned values.
                                 uint32_t r = n.seed >> 16;
                                 // Mostly protocol bytes, so frames do get started.
                                 const uint8_t likely[] = {0x03, 0x40, 0x49, 0x4A,
                                                           0x4B, 0x4C, 0x4D, 0x4E};
                                 // Two times in three the byte comes from the table, otherwise it
                                 // may be any value from 0 to 255.
                                 return r % 3 ? int{likely[r % 8]} : static_cast<int>(r & 0xFF);
                             },
                             [](void*) { return -1; }};
    link_attach(ctx.link, &line);
    uint8_t buffer[256];
    char response[42];
    for (int round = 0; round < 300; ++round) {
        // The lengths run from 1 to 256, the full size of the buffer, and then begin again at 1.
        // Random bytes may form a valid frame, so success is allowed and only the set of results
        // is checked.
        int r = link_read_block(ctx.link, buffer, 1 + round % 256);
        EXPECT_TRUE(r == 0 || r == -1);
        r = link_write_block(ctx.link, buffer, 1 + round % 64);
        EXPECT_TRUE(r == 0 || r == -1 || r == 77 || r == 78);
        r = link_blank_check(ctx.link);
        EXPECT_TRUE(r == 0 || r == 1 || r == -1);
        r = link_test_vector(ctx.link, "0101", response, 4, 0);
        EXPECT_TRUE(r == 0 || r == -1);
        r = link_query_version(ctx.link, buffer, 40);
        EXPECT_TRUE(r == 0 || r == -1);
    }
    // This fixture has no TearDown that detaches, and line is local, so the link must let go of it
    // before the test returns.
    link_attach(ctx.link, nullptr);
}

} // namespace
