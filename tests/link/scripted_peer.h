// A scripted programmer for link tests: records every byte the host sends and
// answers each completed packet from a script of replies, in order. It runs
// on the link's simulated clock: a wait for nothing ends at its deadline at
// once, and a late reply arrives when the clock has reached it.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <vector>

#include "link/frame.h"
#include "link/link.h"

struct PeerReply {
    std::vector<uint8_t> bytes; // empty = silence
    int delay_ms = 0;           // after the packet
};

struct ScriptedPeer {
    std::vector<uint8_t> sent;                    // every byte from the host
    std::vector<std::vector<uint8_t>> packets;    // unescaped: command, payload, checksum
    std::deque<PeerReply> replies;                // one entry per packet
    std::deque<uint8_t> queued;                   // bytes the host can receive now
    std::deque<std::pair<int64_t, uint8_t>> late; // bytes still on their way, by arrival (us)
    int receive_calls = 0;
    std::vector<int64_t> waits_ms; // deadline minus now of every blocking receive
    int failing_sends = 0;         // the next sends report failure
    PacketParser parser;
    SerialLine line{};
    LinkClock* clock = nullptr; // of the link it is attached to
};

// Attaches a fresh peer to the link, on the simulated clock.
void peer_attach(Context& ctx, ScriptedPeer& peer);

// Replies for the next packets, in order; once they run out packets get no answer.
void peer_reply(ScriptedPeer& peer, std::initializer_list<std::vector<uint8_t>> replies);
// One reply that arrives delay_ms after its packet.
void peer_reply_late(ScriptedPeer& peer, int delay_ms, std::vector<uint8_t> reply);

// Reply bytes of a data frame: 03 49, the escaped data, the checksum.
std::vector<uint8_t> peer_data_frame(const std::vector<uint8_t>& data);

// Commands of the packets the host sent, in order.
std::vector<uint8_t> peer_commands(const ScriptedPeer& peer);

inline const std::vector<uint8_t> ACK_FRAME = {0x03, 0x40};

// Reply bytes of an ACK with the frame after it.
inline std::vector<uint8_t> ack_then(const std::vector<uint8_t>& frame) {
    std::vector<uint8_t> reply = ACK_FRAME;
    reply.insert(reply.end(), frame.begin(), frame.end());
    return reply;
}
