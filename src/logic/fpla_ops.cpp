// FPLA chip transfers: AND words, OR bytes and the polarity byte (241 bytes).
#include <cstdio>
#include <string>

#include "link/link.h"
#include "logic/difference.h"
#include "logic/fuse_map.h"
#include "logic/logic.h"
#include "ops/ops.h"
#include "state/state.h"

namespace {

constexpr uint32_t FPLA_CHIP_BYTES = 241;

ChipResult write_error(Context& ctx, int reply) {
    return show_chip_error(ctx, chip_write_error(reply));
}

std::string term_row(const Context& ctx, int term, uint16_t upper, uint16_t lower, uint8_t links) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", term);
    std::string row = text;
    row += difference_bar(ctx);
    for (int j = 0; j < FPLA_INPUTS; ++j) {
        const int i = 15 - j;
        row += ' ';
        row += FPLA_AND_CHARS[2 * (upper >> i & 1) + (lower >> i & 1)];
    }
    row += ' ';
    row += difference_bar(ctx);
    row += ' ';
    for (int k = 0; k < FPLA_OUTPUTS; ++k) {
        row += links >> (7 - k) & 1 ? 'A' : '.';
        row += ' ';
    }
    return row;
}

std::string polarity_row(const Context& ctx, uint8_t polarity) {
    std::string row = " ";
    row += difference_bar(ctx);
    row += ' ';
    for (int k = 0; k < FPLA_OUTPUTS; ++k) {
        row += polarity >> (7 - k) & 1 ? 'H' : 'L';
        row += ' ';
    }
    return row;
}

// AND words: a bit the chip has set (blown) the map must have set too. OR and
// polarity bytes: a bit the chip has clear (blown) the map must have clear.
bool and_differs(MapPass mode, uint16_t chip, uint16_t map) {
    return mode == MapPass::compare ? chip != map : (chip & ~map) != 0;
}
bool link_differs(MapPass mode, uint8_t chip, uint8_t map) {
    return mode == MapPass::compare ? chip != map : (map & ~chip) != 0;
}

} // namespace

ChipResult fpla_program(Context& ctx, Progress& box) {
    box.forget_percent();
    uint32_t count = 0;
    uint8_t block[48];
    for (int plane = 0; plane < 2; ++plane) {
        if (plane == 1 && link_set_address(ctx.link, 256) != 0)
            return show_chip_error(ctx, ChipError::link);
        for (int part = 0; part < 3; ++part) {
            for (int i = 0; i < 16; ++i) {
                const uint16_t w = fpla_word_get(ctx.design.fuse_map, plane * 256 + part * 16 + i);
                block[2 * i] = static_cast<uint8_t>(w);
                block[2 * i + 1] = static_cast<uint8_t>(w >> 8);
            }
            if (int r = link_write_block(ctx.link, block, 32); r != 0) return write_error(ctx, r);
            count += 32;
            box.percent(count, FPLA_CHIP_BYTES);
        }
    }
    if (link_set_address(ctx.link, 512) != 0) return show_chip_error(ctx, ChipError::link);
    for (int t = 0; t < FPLA_TERMS; ++t)
        block[t] = static_cast<uint8_t>(fpla_word_get(ctx.design.fuse_map, 512 + t));
    if (int r = link_write_block(ctx.link, block, 48); r != 0) return write_error(ctx, r);
    count += 48;
    box.percent(count, FPLA_CHIP_BYTES);
    // The polarity byte goes without a percentage: the display stops at 99 %.
    if (link_set_address(ctx.link, 1024) != 0) return show_chip_error(ctx, ChipError::link);
    block[0] = static_cast<uint8_t>(fpla_word_get(ctx.design.fuse_map, 1024));
    if (int r = link_write_block(ctx.link, block, 1); r != 0) return write_error(ctx, r);
    return ChipStatus::ok;
}

ChipResult fpla_read_compare(Context& ctx, Progress& box, MapPass mode) {
    box.forget_percent();
    uint8_t upper[96], lower[96], links[48], polarity = 0;
    if (link_read_block(ctx.link, upper, 96) != 0) return show_chip_error(ctx, ChipError::link);
    box.percent(40, 100);
    if (link_set_address(ctx.link, 256) != 0 || link_read_block(ctx.link, lower, 96) != 0)
        return show_chip_error(ctx, ChipError::link);
    box.percent(80, 100);
    if (link_set_address(ctx.link, 512) != 0 || link_read_block(ctx.link, links, 48) != 0)
        return show_chip_error(ctx, ChipError::link);
    box.percent(99, 100);

    int count = 0;
    for (int t = 0; t < FPLA_TERMS; ++t) {
        const auto chip_up = static_cast<uint16_t>(upper[2 * t] | upper[2 * t + 1] << 8);
        const auto chip_low = static_cast<uint16_t>(lower[2 * t] | lower[2 * t + 1] << 8);
        if (mode == MapPass::read) {
            fpla_word_set(ctx.design.fuse_map, t, chip_up);
            fpla_word_set(ctx.design.fuse_map, 256 + t, chip_low);
            fpla_word_set(ctx.design.fuse_map, 512 + t, links[t]);
            continue;
        }
        const uint16_t map_up = fpla_word_get(ctx.design.fuse_map, t);
        const uint16_t map_low = fpla_word_get(ctx.design.fuse_map, 256 + t);
        const auto map_links = static_cast<uint8_t>(fpla_word_get(ctx.design.fuse_map, 512 + t));
        if (!and_differs(mode, chip_up, map_up) && !and_differs(mode, chip_low, map_low) &&
            !link_differs(mode, links[t], map_links))
            continue;
        ++count;
        char line[40];
        std::snprintf(line, sizeof line, "       %d difference's found", count);
        if (!show_difference(ctx, box, 59, line,
                             "Buf.:", term_row(ctx, t, map_up, map_low, map_links),
                             "PROM:", term_row(ctx, t, chip_up, chip_low, links[t])))
            return ChipResult::found(count);
    }

    if (link_set_address(ctx.link, 1024) != 0 || link_read_block(ctx.link, &polarity, 1) != 0)
        return show_chip_error(ctx, ChipError::link);
    box.percent(100, 100);
    if (mode == MapPass::read) {
        fpla_word_set(ctx.design.fuse_map, 1024, polarity);
    } else {
        const auto map_polarity = static_cast<uint8_t>(fpla_word_get(ctx.design.fuse_map, 1024));
        if (link_differs(mode, polarity, map_polarity)) {
            ++count;
            char line[40];
            std::snprintf(line, sizeof line, "  %d difference's found", count);
            show_difference(ctx, box, 25, line, "Buf.: ", polarity_row(ctx, map_polarity),
                            "PROM: ", polarity_row(ctx, polarity));
        }
    }
    return ChipResult::found(count);
}
