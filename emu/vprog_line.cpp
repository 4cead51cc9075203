// The in-process line of the virtual programmer on the link's simulated
// clock: every byte takes its line time at the speed set, each way.
#include <algorithm>

#include "emu/vprog.h"
#include "state/clock.h"

namespace {

int64_t now_us(const VirtualProgrammer& vp) {
    return vp.clock ? link_clock_now_us(*vp.clock) : monotonic_us();
}

void advance(VirtualProgrammer& vp, int64_t to_us) {
    if (vp.clock) link_clock_advance(*vp.clock, to_us);
}

int64_t line_byte_us(const VirtualProgrammer& vp) {
    return vp.line_baud ? 11LL * 1000000 / vp.line_baud : 0;
}

int line_send_all(void* context, const uint8_t* bytes, int n) {
    auto& vp = *static_cast<VirtualProgrammer*>(context);
    const int64_t byte_us = line_byte_us(vp);
    const int64_t now = now_us(vp);
    for (int i = 0; i < n; ++i) {
        // A byte is the programmer's once its stop bit is through.
        vp.line_in_free_us = std::max(now, vp.line_in_free_us) + byte_us;
        vprog_feed(vp, bytes[i], vp.line_in_free_us);
    }
    // The send ends when the packet has left the line, as the port's does.
    advance(vp, vp.line_in_free_us);
    return 0;
}

int line_send(void* context, uint8_t byte) { return line_send_all(context, &byte, 1); }

// When the next answer byte is through to the host.
int64_t front_arrival_us(const VirtualProgrammer& vp) {
    return std::max(vp.output.front().due_us, vp.line_out_free_us) + line_byte_us(vp);
}

int take_front(VirtualProgrammer& vp, int64_t arrival_us) {
    vp.line_out_free_us = arrival_us;
    int b = vp.output.front().value;
    vp.output.pop_front();
    return b;
}

int line_receive(void* context, int64_t deadline_ms) {
    auto& vp = *static_cast<VirtualProgrammer*>(context);
    if (!vp.output.empty()) {
        int64_t at = front_arrival_us(vp);
        if (at <= deadline_ms * 1000) {
            advance(vp, at);
            return take_front(vp, at);
        }
    }
    advance(vp, deadline_ms * 1000);
    return -1;
}

int line_ready(void* context) {
    auto& vp = *static_cast<VirtualProgrammer*>(context);
    if (vp.output.empty()) return -1;
    int64_t at = front_arrival_us(vp);
    return at <= now_us(vp) ? take_front(vp, at) : -1;
}

} // namespace

const SerialLine* vprog_line(VirtualProgrammer& vp) {
    vp.line = SerialLine{&vp, line_send, line_receive, line_ready, line_send_all};
    return &vp.line;
}

void vprog_attach(VirtualProgrammer& vp, ProgrammerLink& link) {
    vprog_reset(vp);
    vp.clock = &link.clock;
    link_attach(link, vprog_line(vp));
    link_simulate_clock(link);
}
