// PAL chip transfers: the two fuse planes, 64 words each, to and from the chip.
#include <cstdio>
#include <string>

#include "link/link.h"
#include "logic/difference.h"
#include "logic/fuse_map.h"
#include "logic/logic.h"
#include "ops/ops.h"
#include "state/state.h"

namespace {

void put_word(uint8_t* at, uint16_t w) {
    at[0] = static_cast<uint8_t>(w);
    at[1] = static_cast<uint8_t>(w >> 8);
}

uint16_t word_at(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

ChipResult write_error(Context& ctx, int reply) {
    return show_chip_error(ctx, chip_write_error(reply));
}

std::string pal_row(const Context& ctx, int term, uint16_t upper, uint16_t lower) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", term);
    std::string row = text;
    row += difference_bar(ctx);
    for (int c = 0; c < PAL_COLUMNS; ++c) {
        row += ' ';
        row += PAL_CELL_CHARS[2 * (upper >> c & 1) + (lower >> c & 1)];
    }
    row += ' ';
    row += difference_bar(ctx);
    return row;
}

} // namespace

const char* difference_bar(const Context& ctx) { return ctx.app.batch_mode() ? "\u2502" : "\xB3"; }

bool show_difference(Context& ctx, Progress& box, int width, const char* count_line,
                     const char* buf_label, const std::string& buf_row, const char* prom_label,
                     const std::string& prom_row) {
    return ctx.app.report().map_difference(
        MapDifference{width, count_line, buf_label, buf_row.c_str(), prom_label, prom_row.c_str()},
        box);
}

ChipResult pal_program(Context& ctx, Progress& box) {
    box.forget_percent();
    uint32_t count = 0;
    for (int plane = 0; plane < 2; ++plane) {
        if (plane == 1 && link_set_address(ctx.link, 256) != 0)
            return show_chip_error(ctx, ChipError::link);
        for (int half = 0; half < 2; ++half) {
            uint8_t block[64];
            for (int i = 0; i < 32; ++i)
                put_word(block + 2 * i,
                         pal_word_get(ctx.design.fuse_map, plane * 256 + half * 32 + i));
            if (int r = link_write_block(ctx.link, block, 64); r != 0) return write_error(ctx, r);
            count += 64;
            box.percent(count, 256);
        }
    }
    return ChipStatus::ok;
}

ChipResult pal_read_compare(Context& ctx, Progress& box, MapPass mode) {
    box.forget_percent();
    uint8_t upper[128], lower[128];
    if (link_read_block(ctx.link, upper, 128) != 0) return show_chip_error(ctx, ChipError::link);
    box.percent(50, 100);
    if (link_set_address(ctx.link, 256) != 0 || link_read_block(ctx.link, lower, 128) != 0)
        return show_chip_error(ctx, ChipError::link);
    box.percent(100, 100);

    int count = 0;
    for (int t = 0; t < PAL_TERMS; ++t) {
        const uint16_t chip_up = word_at(upper + 2 * t), chip_low = word_at(lower + 2 * t);
        if (mode == MapPass::read) {
            pal_word_set(ctx.design.fuse_map, t, chip_up);
            pal_word_set(ctx.design.fuse_map, t + 256, chip_low);
            continue;
        }
        const uint16_t map_up = pal_word_get(ctx.design.fuse_map, t),
                       map_low = pal_word_get(ctx.design.fuse_map, t + 256);
        // A write test only minds fuses the chip has blown and the map wants intact.
        const bool differs = mode == MapPass::compare
                                 ? chip_up != map_up || chip_low != map_low
                                 : (chip_up & ~map_up) != 0 || (chip_low & ~map_low) != 0;
        if (!differs) continue;
        ++count;
        char line[40];
        std::snprintf(line, sizeof line, "        %d difference's found", count);
        if (!show_difference(ctx, box, 41, line, "Buf.:", pal_row(ctx, t, map_up, map_low),
                             "PROM:", pal_row(ctx, t, chip_up, chip_low)))
            break;
    }
    return ChipResult::found(count);
}
