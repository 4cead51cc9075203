#include "image/image_window.h"

#include "devices/devices.h"
#include "image/image.h"
#include "image/swap_window.h"

int window_open(Context& ctx, int32_t top_address, void (*after_message)(Context&)) {
    ctx.design.image.window.dirty = false;
    ctx.design.image.window.start = 0;
    ctx.design.image.window.end = IMAGE_BLOCK_SIZE;
    if (image_in_swap(ctx.design.image, current_device(ctx)) &&
        swap_attach_editor(ctx, top_address, after_message) != 0)
        return -1;
    ctx.design.image.window.held = true;
    return 0;
}

void window_close(Context& ctx) {
    if (image_in_swap(ctx.design.image, current_device(ctx))) swap_detach_editor(ctx);
    // The block is the whole image again, as for an image in memory.
    ctx.design.image.window = ImageWindow{};
}

uint8_t* window_byte(Context& ctx, int32_t address) {
    if (address < 0 || address >= static_cast<int32_t>(current_device(ctx).size)) return nullptr;
    // In memory the window holds the whole block.
    if (!ctx.design.image.window.holds(address)) {
        if (window_move(ctx, address & ~15) != 0 || !ctx.design.image.window.holds(address))
            return nullptr;
    }
    return ctx.design.image.block() +
           (address - static_cast<int32_t>(ctx.design.image.window.start));
}

void window_sync(Context& ctx) {
    if (image_in_swap(ctx.design.image, current_device(ctx))) window_flush(ctx);
}

void window_reload(Context& ctx) {
    if (image_in_swap(ctx.design.image, current_device(ctx))) window_load(ctx);
}

void image_fill(Context& ctx, int32_t from, int32_t to, uint8_t value) {
    if (image_in_swap(ctx.design.image, current_device(ctx))) {
        swap_fill(ctx, from, to, value);
        return;
    }
    for (int32_t a = from; a < to; ++a) ctx.design.image.block()[a] = value;
}

void image_invert(Context& ctx, int32_t from, int32_t to, uint8_t mask) {
    if (image_in_swap(ctx.design.image, current_device(ctx))) {
        swap_invert(ctx, from, to, mask);
        return;
    }
    uint8_t* block = ctx.design.image.block();
    for (int32_t a = from; a < to; ++a) block[a] = static_cast<uint8_t>(~block[a] & mask);
}

void image_reverse(Context& ctx) {
    if (image_in_swap(ctx.design.image, current_device(ctx))) {
        swap_reverse(ctx);
        return;
    }
    uint8_t* block = ctx.design.image.block();
    const int32_t size = static_cast<int32_t>(current_device(ctx).size);
    for (int32_t a = 0; a < size / 2; ++a) {
        uint8_t t = block[a];
        block[a] = block[size - 1 - a];
        block[size - 1 - a] = t;
    }
}

void image_copy(Context& ctx, int32_t source, int32_t dest_begin, int32_t dest_end) {
    if (image_in_swap(ctx.design.image, current_device(ctx))) {
        swap_copy(ctx, source, dest_begin, dest_end);
        return;
    }
    uint8_t* block = ctx.design.image.block();
    const int32_t n = dest_end - dest_begin;
    // Backwards when moving up, so that overlapping ranges copy correctly.
    if (dest_begin > source) {
        for (int32_t i = n; i >= 0; --i) block[dest_begin + i] = block[source + i];
    } else {
        for (int32_t i = 0; i <= n; ++i) block[dest_begin + i] = block[source + i];
    }
}

int image_sum(Context& ctx, int32_t from, int32_t to, uint16_t& sum) {
    if (image_in_swap(ctx.design.image, current_device(ctx))) return swap_sum(ctx, from, to, sum);
    sum = 0;
    for (int32_t a = from; a <= to; ++a)
        sum = static_cast<uint16_t>(sum + ctx.design.image.block()[a]);
    return 0;
}
