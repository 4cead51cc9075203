// Lines that take a whole packet in one write: the same bytes on the wire,
// and stale input still dropped before the packet goes out.
#include <gtest/gtest.h>

#include "devices/devices.h"
#include "link/link.h"
#include "link/scripted_peer.h"
#include "support/test_support.h"

namespace {

int bulk_writes = 0;

int bulk_send(void* context, const uint8_t* bytes, int n) {
    auto* peer = static_cast<ScriptedPeer*>(context);
    ++bulk_writes;
    for (int i = 0; i < n; ++i) peer->line.send(context, bytes[i]);
    return 0;
}

int refusing_send(void*, const uint8_t*, int) { return 1; }

using BulkSend = RunTest;

} // namespace

TEST_F(BulkSend, PacketsGoOutInOneWriteWithTheSameBytes) {
    struct Case {
        uint8_t command;
        std::vector<uint8_t> payload;
        std::vector<uint8_t> wire;
        // clang-format off
    } cases[] = {
        {SET_ADDRESS, {0x00, 0x01, 0x00}, {0x03, 0x02, 0x00, 0x01, 0x00, 0xFA}},
        {SELECT_TYPE, {0x03}, {0x03, 0x01, 0x03, 0x03, 0xF9}},
        {WRITE_BLOCK, {0x02, 0xFF, 0xFF}, {0x03, 0x10, 0x02, 0xFF, 0xFF, 0xEB}},
        {BLANK_CHECK, {}, {0x03, 0x20, 0xDD}},
    };
    // clang-format on
    for (const Case& c : cases) {
        ScriptedPeer peer;
        peer_attach(ctx, peer);
        peer.line.send_all = bulk_send;
        bulk_writes = 0;
        peer_reply(peer, {ACK_FRAME});
        EXPECT_EQ(link_send_packet(ctx.link, c.command, c.payload.data(),
                                   static_cast<int>(c.payload.size())),
                  ACK);
        EXPECT_EQ(peer.sent, c.wire);
        EXPECT_EQ(bulk_writes, 1);
        link_attach(ctx.link, nullptr);
    }
}

TEST_F(BulkSend, StaleBytesAreDroppedAndAFailedWriteIsASendFailure) {
    ScriptedPeer peer;
    peer_attach(ctx, peer);
    peer.line.send_all = bulk_send;
    // A late byte of an earlier answer waits on the line: it must not pass for the ACK.
    peer.queued.push_back(0x4C);
    peer_reply(peer, {ACK_FRAME});
    uint8_t code = 5;
    EXPECT_EQ(link_send_packet(ctx.link, SELECT_TYPE, &code, 1), ACK);
    EXPECT_TRUE(peer.queued.empty());

    peer.line.send_all = refusing_send;
    EXPECT_EQ(link_select_type(ctx.link, TYPE_27256), -1);
    EXPECT_EQ(link_send_packet(ctx.link, SELECT_TYPE, &code, 1), -2);
    link_attach(ctx.link, nullptr);
}
