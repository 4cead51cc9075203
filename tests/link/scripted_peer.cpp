/*
 * Plays the programmer's end of a serial line through three callbacks that share one ScriptedPeer
 * as their context. Sent bytes feed the packet parser, and each finished packet takes the front
 * scripted reply, whose bytes go to queued, or to late with an arrival time. Both receive
 * callbacks move due bytes to queued and hand out one per call, but only the blocking one advances
 * the clock. Attaching wipes the peer, so script replies afterwards.
 */
#include "link/scripted_peer.h"

#include <algorithm>

namespace {

// Late bytes whose time has come join the queue.
void arrive(ScriptedPeer& p, int64_t until_us) {
    while (!p.late.empty() && p.late.front().first <= until_us) {
        p.queued.push_back(p.late.front().second);
        p.late.pop_front();
    }
}

int peer_send(void* context, uint8_t byte) {
    auto& p = *static_cast<ScriptedPeer*>(context);
    // A failed send returns before the byte is recorded or parsed, so it cannot complete a packet
    // or use up a reply.
    if (p.failing_sends > 0) {
        --p.failing_sends;
        return 1;
    }
    p.sent.push_back(byte);
    ParseResult r = link_parse_byte(p.parser, byte);
    // A packet with a bad checksum is still recorded and still consumes a reply.
    if (r != ParseResult::good && r != ParseResult::bad_checksum) return 0;
    std::vector<uint8_t> packet{p.parser.command};
    packet.insert(packet.end(), p.parser.payload, p.parser.payload + p.parser.length);
    packet.push_back(p.parser.checksum);
    p.packets.push_back(packet);
    if (!p.replies.empty()) {
        const PeerReply& reply = p.replies.front();
        if (reply.delay_ms == 0 && p.late.empty()) {
            for (uint8_t b : reply.bytes) p.queued.push_back(b);
        } else {
            // In order behind whatever is still on its way.
            int64_t at = link_clock_now_us(*p.clock) + reply.delay_ms * 1000LL;
            // Keeps late sorted, since arrive stops at the first byte not yet due: after a byte
            // due at 5000 us, a reply computed for 3000 moves to 5000.
            if (!p.late.empty()) at = std::max(at, p.late.back().first);
            for (uint8_t b : reply.bytes) p.late.emplace_back(at, b);
        }
        p.replies.pop_front();
    }
    return 0;
}

int take(ScriptedPeer& p) {
    int b = p.queued.front();
    p.queued.pop_front();
    return b;
}

int peer_receive(void* context, int64_t deadline_ms) {
    auto& p = *static_cast<ScriptedPeer*>(context);
    ++p.receive_calls;
    p.waits_ms.push_back(deadline_ms - link_clock_now_us(*p.clock) / 1000);
    // With a 50 ms deadline, a byte due at 20000 us stops the clock there; one due at 60000 stays
    // late and the call returns -1 at 50000.
    if (p.queued.empty() && !p.late.empty() && p.late.front().first <= deadline_ms * 1000) {
        link_clock_advance(*p.clock, p.late.front().first);
        arrive(p, p.late.front().first);
    }
    if (!p.queued.empty()) return take(p);
    link_clock_advance(*p.clock, deadline_ms * 1000);
    return -1;
}

int peer_ready(void* context) {
    auto& p = *static_cast<ScriptedPeer*>(context);
    arrive(p, link_clock_now_us(*p.clock));
    return p.queued.empty() ? -1 : take(p);
}

} // namespace

void peer_attach(Context& ctx, ScriptedPeer& peer) {
    // The reset comes first because it would clear line and clock. The link then holds pointers
    // into peer, which must stay in place while attached.
    peer = ScriptedPeer{};
    peer.line = SerialLine{&peer, peer_send, peer_receive, peer_ready};
    peer.clock = &ctx.link.clock;
    link_attach(ctx.link, &peer.line);
    link_simulate_clock(ctx.link);
    ctx.link.address_counter = 0;
    ctx.link.programming_run = false;
}

void peer_reply(ScriptedPeer& peer, std::initializer_list<std::vector<uint8_t>> replies) {
    for (const auto& r : replies) peer.replies.push_back({r, 0});
}

void peer_reply_late(ScriptedPeer& peer, int delay_ms, std::vector<uint8_t> reply) {
    peer.replies.push_back({std::move(reply), delay_ms});
}

std::vector<uint8_t> peer_data_frame(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out(2 * data.size() + 4);
    int k = link_encode_data_frame(out.data(), data.data(), static_cast<int>(data.size()));
    out.resize(k);
    return out;
}

std::vector<uint8_t> peer_commands(const ScriptedPeer& peer) {
    std::vector<uint8_t> c;
    for (const auto& p : peer.packets) c.push_back(p[0]);
    return c;
}
