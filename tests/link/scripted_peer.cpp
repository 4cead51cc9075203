#include "link/scripted_peer.h"

namespace {

int peer_send(void* context, uint8_t byte) {
    auto& p = *static_cast<ScriptedPeer*>(context);
    if (p.failing_sends > 0) {
        --p.failing_sends;
        return 1;
    }
    p.sent.push_back(byte);
    ParseResult r = link_parse_byte(p.parser, byte);
    if (r != ParseResult::good && r != ParseResult::bad_checksum) return 0;
    std::vector<uint8_t> packet{p.parser.command};
    packet.insert(packet.end(), p.parser.payload, p.parser.payload + p.parser.length);
    packet.push_back(p.parser.checksum);
    p.packets.push_back(packet);
    if (!p.replies.empty()) {
        for (uint8_t b : p.replies.front()) p.queued.push_back(b);
        p.replies.pop_front();
    }
    return 0;
}

int peer_receive(void* context, int64_t deadline_ms) {
    auto& p = *static_cast<ScriptedPeer*>(context);
    ++p.receive_calls;
    p.waits_ms.push_back(deadline_ms - link_now_ms());
    if (p.queued.empty()) return -1;
    int b = p.queued.front();
    p.queued.pop_front();
    return b;
}

int peer_ready(void* context) {
    auto& p = *static_cast<ScriptedPeer*>(context);
    if (p.queued.empty()) return -1;
    int b = p.queued.front();
    p.queued.pop_front();
    return b;
}

} // namespace

void peer_attach(ScriptedPeer& peer) {
    peer = ScriptedPeer{};
    peer.line = SerialLine{&peer, peer_send, peer_receive, peer_ready};
    link_attach(&peer.line);
    prog_link.address_counter = 0;
    prog_link.programming_run = false;
}

void peer_reply(ScriptedPeer& peer, std::initializer_list<std::vector<uint8_t>> replies) {
    for (const auto& r : replies) peer.replies.push_back(r);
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
