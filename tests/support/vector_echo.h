// The in-process virtual programmer with every TEST_VECTOR answered by the
// pins it was sent. Tests of the host's vector check (flags, clock steps,
// counter, messages) then pass vectors whatever the programmer makes of the
// chip; its log, chips and faults stay as they are (a silenced vector stays
// unanswered).
#pragma once

#include <cstdint>
#include <vector>

#include "emu/vprog.h"
#include "link/link.h"
#include "link/scripted_peer.h"

struct VectorEcho {
    VirtualProgrammer* vp = nullptr;
    const SerialLine* inner = nullptr;
    SerialLine line{};
};

inline VectorEcho vector_echo;

// After a packet: a TEST_VECTOR the programmer answered gets the echo instead,
// due when its own answer was.
inline void vector_echo_after(size_t logged_before) {
    VirtualProgrammer& vp = *vector_echo.vp;
    if (vp.log.size() == logged_before || vp.output.empty()) return;
    const VprogPacket& p = vp.log.back();
    if (p.command != TEST_VECTOR || p.payload.size() < 2) return;
    const int64_t due = vp.output.front().due_us;
    const std::vector<uint8_t> pins(p.payload.begin() + 2, p.payload.end());
    vp.output.clear();
    for (uint8_t b : ack_then(peer_data_frame(pins))) vp.output.push_back({b, due});
}

inline int vector_echo_send_all(void*, const uint8_t* bytes, int n) {
    const size_t before = vector_echo.vp->log.size();
    int r = vector_echo.inner->send_all(vector_echo.inner->context, bytes, n);
    vector_echo_after(before);
    return r;
}
inline int vector_echo_send(void* c, uint8_t byte) { return vector_echo_send_all(c, &byte, 1); }
inline int vector_echo_receive(void*, int64_t deadline_ms) {
    return vector_echo.inner->receive(vector_echo.inner->context, deadline_ms);
}
inline int vector_echo_ready(void*) { return vector_echo.inner->ready(vector_echo.inner->context); }

// Resets vp and attaches it, echoing vectors, on the simulated clock; detach
// with link_attach(link, nullptr).
inline void vector_echo_attach(VirtualProgrammer& vp, ProgrammerLink& link) {
    vprog_attach(vp, link);
    vector_echo.vp = &vp;
    vector_echo.inner = vprog_line(vp);
    vector_echo.line = SerialLine{nullptr, vector_echo_send, vector_echo_receive, vector_echo_ready,
                                  vector_echo_send_all};
    link_attach(link, &vector_echo.line);
    link_simulate_clock(link);
}
