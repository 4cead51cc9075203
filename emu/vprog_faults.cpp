// Fault injection of the virtual programmer: which faults hit a packet, the
// soak's random lateness, and the answer bytes as the faults shape them.
#include <algorithm>

#include "emu/vprog_impl.h"

namespace vprog_impl {

namespace {

void queue_bytes(VirtualProgrammer& vp, const uint8_t* bytes, int n, int64_t due) {
    for (int i = 0; i < n; ++i) vp.output.push_back({bytes[i], due});
}

uint32_t next_random(uint32_t& seed) {
    seed = seed * 1103515245 + 12345;
    return seed >> 8;
}

} // namespace

ActiveFaults match_faults(VirtualProgrammer& vp, uint8_t command) {
    ActiveFaults a;
    for (VprogFault& f : vp.faults) {
        if (f.command >= 0 && f.command != command) continue;
        ++f.seen;
        if (f.seen <= f.skip) continue;
        if (f.count >= 0 && f.seen > f.skip + f.count) continue;
        switch (f.kind) {
        case FaultKind::silent: a.silent = true; break;
        case FaultKind::corrupt_checksum: a.corrupt = true; break;
        case FaultKind::garbage: a.garbage = true; break;
        case FaultKind::broken_escape: a.broken = true; break;
        case FaultKind::delay: a.delay_ms = std::max(a.delay_ms, f.delay_ms); break;
        case FaultKind::late_answer: a.late_ms = std::max(a.late_ms, f.delay_ms); break;
        case FaultKind::dead: a.dead = true; break;
        case FaultKind::wrong_code: a.ack_code = f.code; break;
        case FaultKind::not_done: a.not_done = true; break;
        }
    }
    return a;
}

void add_lateness(VirtualProgrammer& vp, bool second_answer, ActiveFaults& faults) {
    VprogLateness& l = vp.late;
    if (l.percent <= 0 || static_cast<int>(next_random(l.seed) % 100) >= l.percent) return;
    int span = std::max(0, l.max_ms - l.min_ms) + 1;
    int ms = l.min_ms + static_cast<int>(next_random(l.seed) % static_cast<uint32_t>(span));
    if (second_answer && next_random(l.seed) % 2)
        faults.late_ms = std::max(faults.late_ms, ms);
    else
        faults.delay_ms = std::max(faults.delay_ms, ms);
}

void queue_answer(VirtualProgrammer& vp, const PacketAnswer& answer, const ActiveFaults& faults,
                  int64_t due, int64_t second_due) {
    if (faults.garbage) {
        static constexpr uint8_t noise[] = {0x55, 0xAA, 0x41};
        queue_bytes(vp, noise, 3, due);
    }
    const uint8_t ack[] = {FRAME_START, static_cast<uint8_t>(faults.ack_code)};
    queue_bytes(vp, ack, 2, due);
    if (answer.has_data) {
        std::vector<uint8_t> frame(2 * answer.data.size() + 6);
        int k = link_encode_data_frame(frame.data(), answer.data.data(),
                                       static_cast<int>(answer.data.size()));
        frame.resize(k);
        if (faults.corrupt) {
            uint32_t sum = FRAME_START + DATA;
            for (uint8_t b : answer.data) sum += b;
            uint8_t good = link_checksum(sum);
            frame.resize(k - (good == FRAME_START ? 2 : 1));
            // Off by one, and never 03, so the frame keeps its shape.
            frame.push_back(good == 0x02 ? 0x04 : static_cast<uint8_t>(good + 1));
        }
        if (faults.broken) frame.insert(frame.begin() + 2, {FRAME_START, 0x41});
        queue_bytes(vp, frame.data(), static_cast<int>(frame.size()), second_due);
    } else if (answer.code >= 0) {
        const uint8_t reply[] = {FRAME_START, static_cast<uint8_t>(answer.code)};
        queue_bytes(vp, reply, 2, second_due);
    }
}

std::string fault_notes(const ActiveFaults& faults) {
    std::string note;
    if (faults.corrupt) note += " [corrupt checksum]";
    if (faults.garbage) note += " [garbage]";
    if (faults.broken) note += " [broken escape]";
    if (faults.delay_ms) note += " [delay " + std::to_string(faults.delay_ms) + " ms]";
    if (faults.late_ms) note += " [answer " + std::to_string(faults.late_ms) + " ms late]";
    if (faults.ack_code != ACK) note += " [ACK as " + hex(faults.ack_code, 2) + "]";
    return note;
}

} // namespace vprog_impl

using namespace vprog_impl;

void vprog_add_fault(VirtualProgrammer& vp, FaultKind kind, int command, int skip, int count,
                     int delay_ms) {
    VprogFault f;
    f.kind = kind;
    f.command = command;
    f.skip = skip;
    f.count = count;
    f.delay_ms = delay_ms;
    vp.faults.push_back(f);
}

void vprog_silence(VirtualProgrammer& vp, int command, int skip, int count) {
    vprog_add_fault(vp, FaultKind::silent, command, skip, count);
}
