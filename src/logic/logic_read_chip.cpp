#include "logic/logic_read_chip.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "devices/devices.h"
#include "link/link.h"
#include "logic/logic_chip.h"
#include "ops/ops.h"
#include "state/state.h"

namespace {

// The reader's JEDEC files keep the V fields short enough that a -wv check
// of the copy stays within a minute at 57600 bit/s.
constexpr int SELECTED_VECTORS_MAX = 1000;
// How often the keyboard is looked at: every vector would cost a system
// call each, and 32 vectors are a third of a second at 57600 bit/s.
constexpr long STOP_CHECK_EVERY = 32;

bool readable(int type, LogicDevice& device) {
    if (type < first_fpla || type >= first_pld) return false;
    device = LOGIC_TYPE_DEVICES[type - first_fpla];
    return true;
}

void show_progress(const ProgrammerLink& link, Progress& box, long sent, long estimate,
                   int64_t start_ms, int64_t& last_shown_ms) {
    const int64_t now = link_now_ms(link);
    if (now - last_shown_ms < 1000 && sent != estimate) return;
    last_shown_ms = now;
    const int64_t elapsed = now - start_ms;
    const long left_s = sent > 0 ? static_cast<long>(elapsed * (estimate - sent) / sent / 1000) : 0;
    char text[96];
    std::snprintf(text, sizeof text, "\r%7ld of about %ld vectors, %ld:%02ld left", sent, estimate,
                  left_s / 60, left_s % 60);
    box.figure(text);
}

} // namespace

const char* const LOGIC_READ_WARNING =
    "the logic read drives the chip's pins: a pin driven low while the chip drives it high "
    "fights it for the length of one vector";

std::string logic_read_refusal(const Context& ctx) {
    LogicDevice device;
    if (readable(ctx.app.current_type, device)) return {};
    return std::string("the logic read takes a PAL or FPLA type (1556hl8, 1556hp4, 1556hp6, "
                       "1556hp8, 556rt1, 556rt2), not the ") +
           device_type(ctx.app.current_type).name + ": give one with s:";
}

LogicRead chip_read_logic(Context& ctx) {
    LogicRead failed;
    LogicDevice device;
    if (!readable(ctx.app.current_type, device)) {
        failed.status = ReadStatus::no_fit;
        failed.error = logic_read_refusal(ctx);
        return failed;
    }
    auto box = ctx.app.report().progress("      Reading logic", current_device(ctx).name);
    if (!chip_connect(ctx, 0)) {
        failed.status = ReadStatus::line_lost;
        failed.error = "the programmer did not answer";
        return failed;
    }
    const int pins = logic_chip(device).pins;
    const int64_t start_ms = link_now_ms(ctx.link);
    int64_t shown_ms = start_ms - 1000;
    long count = 0;
    const ReadSend send = [&](const ReadVector& v, uint32_t& levels) {
        if (++count % STOP_CHECK_EVERY == 0 && box->stop_asked()) return -2;
        ReadObservation o{v, 0};
        const std::string text = logic_read_text(device, o);
        char answer[VECTOR_PINS_MAX];
        if (link_test_vector(ctx.link, text.data(), answer, pins, v.flags) != 0) return -1;
        levels = 0;
        for (int p = 1; p <= pins; ++p)
            if (answer[p - 1] == 'H') levels |= 1u << p;
        return 0;
    };
    const ReadProgress progress = [&](long sent, long estimate) {
        show_progress(ctx.link, *box, sent, estimate, start_ms, shown_ms);
    };
    const int selected = std::min(SELECTED_VECTORS_MAX, vector_max(pins));
    LogicRead read = logic_read(device, send, progress, selected);
    if (read.status != ReadStatus::line_lost) {
        // Ends the programmer's test session, driving nothing.
        std::string idle(static_cast<size_t>(pins), 'N');
        char ignored[VECTOR_PINS_MAX];
        link_test_vector(ctx.link, idle.data(), ignored, pins, 2);
    }
    if (read.status != ReadStatus::done) return read;
    logic_map_of_planes(read.planes, ctx.design.fuse_map);
    ctx.design.map_ready = true;
    TestVectors& vectors = ctx.design.vectors;
    vectors.pins = static_cast<uint8_t>(pins);
    vectors.x_default = 0;
    vectors.count = static_cast<uint16_t>(read.vectors.size());
    for (size_t v = 0; v < read.vectors.size(); ++v)
        for (int k = 0; k < pins; ++k)
            design_vector_put(ctx.design, static_cast<int>(v) + 1, k,
                              static_cast<uint8_t>(read.vectors[v][static_cast<size_t>(k)]));
    return read;
}
