#include "logic/pld_map.h"

#include <cstring>

#include "devices/devices.h"
#include "image/image.h"
#include "logic/logic.h"
#include "logic/pld_view.h"
#include "state/state.h"

namespace {

// 85c22v10: the byte column of fuse column c (two byte columns per fuse
// column, bit indices 8 and 9 in the odd one).
constexpr int perm_22v10(int c) {
    if (c == 44) return 44;
    switch (c % 4) {
    case 0: return 2 * (c / 4) + 1;
    case 1: return 2 * (c / 4);
    case 2: return 43 - 2 * (c / 4);
    default: return 42 - 2 * (c / 4);
    }
}

// Lookup memory: most lookups rise, so the search goes on from the last block.
const FuseBlock* lookup_blocks = nullptr;
int lookup_block = 0;
int lookup_fuse = 0;

void forget_lookup() {
    lookup_blocks = nullptr;
    lookup_block = 0;
    lookup_fuse = 0;
}

// The 85c220 and 85c224 keep each option bit in a pair of fuses.
bool paired_options(const Context& ctx) {
    return ctx.app.current_type == TYPE_85C220 || ctx.app.current_type == TYPE_85C224;
}

int option_fuse(const Context& ctx, int m, int b) {
    const PldTypeInfo& t = pld_info(ctx);
    if (ctx.app.current_type == TYPE_85C22V10) {
        int a = 10 - m;
        return b <= 1 ? t.first_option_fuse + 2 * (a - 1) + b
                      : t.first_option_fuse + 10 * b + a - 1;
    }
    if (paired_options(ctx)) return t.first_option_fuse + 2 * (m * t.option_bits + b);
    return t.first_option_fuse + m * t.option_bits + b;
}

} // namespace

int pld_params(Context& ctx, int* pins) {
    const PldTypeInfo& t = pld_info(ctx);
    forget_lookup();
    pld_view_reset(ctx);
    if (pins) *pins = t.pins;
    return t.fuse_count;
}

void pld_reset() { forget_lookup(); }

PldFusePlace pld_fuse_place(const Context& ctx, int n) {
    const PldTypeInfo& t = pld_info(ctx);
    // Nothing forms such numbers; should one come, it touches no bit rather
    // than one of the last block.
    if (n < 0 || n >= t.fuse_count) return {0, 0};
    if (lookup_blocks != t.blocks || n < lookup_fuse) {
        lookup_blocks = t.blocks;
        lookup_block = 0;
    }
    while (t.blocks[lookup_block + 1].first <= n) ++lookup_block;
    lookup_fuse = n;
    const FuseBlock& b = t.blocks[lookup_block];
    const int width = b.last_column - b.first_column + 1;
    const int x = n - b.first;
    const int row = b.row + x / width;
    int column = b.first_column + x % width;
    uint8_t mask = b.bit;
    if (ctx.app.current_type == TYPE_85C22V10) {
        column = 2 * perm_22v10(column) + (b.bit >= 8 ? 1 : 0);
        mask = static_cast<uint8_t>(1u << (b.bit % 8));
    }
    return {static_cast<uint32_t>(row * t.row_width + column), mask};
}

int pld_fuse_get(Context& ctx, int n) {
    PldFusePlace p = pld_fuse_place(ctx, n);
    return ctx.design.image.block()[p.byte] & p.mask;
}

void pld_fuse_set(Context& ctx, int state, int n) {
    PldFusePlace p = pld_fuse_place(ctx, n);
    if (state & 1)
        ctx.design.image.block()[p.byte] |= p.mask;
    else
        ctx.design.image.block()[p.byte] &= static_cast<uint8_t>(~p.mask);
}

void pld_fill(Context& ctx, PldPlane plane, uint8_t value) {
    std::memset(plane == PldPlane::mask ? image_mask_plane(image_use(ctx))
                                        : ctx.design.image.block(),
                value, current_device(ctx).size);
}

void pld_setup(Context& ctx) {
    const int count = pld_params(ctx);
    pld_fill(ctx, PldPlane::mask, 0);
    for (int n = 0; n < count; ++n) {
        PldFusePlace p = pld_fuse_place(ctx, n);
        image_mask_plane(image_use(ctx))[p.byte] |= p.mask;
    }
}

int pld_cell_get(Context& ctx, int g, int i) {
    const int even = 2 * (g * pld_info(ctx).inputs + i);
    return (pld_fuse_get(ctx, even) ? 1 : 0) | (pld_fuse_get(ctx, even + 1) ? 2 : 0);
}

void pld_cell_set(Context& ctx, int g, int i, int code) {
    const int even = 2 * (g * pld_info(ctx).inputs + i);
    pld_fuse_set(ctx, code & 1, even);
    pld_fuse_set(ctx, (code >> 1) & 1, even + 1);
}

int pld_option_get(Context& ctx, int m, int b) {
    return pld_fuse_get(ctx, option_fuse(ctx, m, b)) ? 1 : 0;
}

void pld_option_set(Context& ctx, int m, int b, int value) {
    const int n = option_fuse(ctx, m, b);
    pld_fuse_set(ctx, value, n);
    if (paired_options(ctx)) pld_fuse_set(ctx, value, n + 1);
}

int pld_turbo_fuse(const Context& ctx, int k) {
    const PldTypeInfo& t = pld_info(ctx);
    return t.fuse_count - t.turbo_bits + k;
}

int pld_page_bit_fuse(const Context& ctx, int row, int k) {
    return pld_info(ctx).fuse_count - (row == 0 ? 2 : 10) - k;
}
