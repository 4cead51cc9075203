#include "image/image_window.h"

#include "devices/devices.h"
#include "image/image.h"
#include "image/swap_window.h"

int window_open(const ImageUse& use, int32_t top_address, void (*after_message)(void* owner),
                void* owner) {
    use.image.window.dirty = false;
    use.image.window.start = 0;
    use.image.window.end = IMAGE_BLOCK_SIZE;
    if (image_in_swap(use.image, use.type) &&
        swap_attach_editor(use, top_address, after_message, owner) != 0)
        return -1;
    use.image.window.held = true;
    return 0;
}

void window_close(const ImageUse& use) {
    if (image_in_swap(use.image, use.type)) swap_detach_editor(use);
    // The block is the whole image again, as for an image in memory.
    use.image.window = ImageWindow{};
}

uint8_t* window_byte(const ImageUse& use, int32_t address) {
    if (address < 0 || address >= static_cast<int32_t>(use.type.size)) return nullptr;
    // In memory the window holds the whole block.
    if (!use.image.window.holds(address)) {
        if (window_move(use, address & ~15) != 0 || !use.image.window.holds(address))
            return nullptr;
    }
    return use.image.block() + (address - static_cast<int32_t>(use.image.window.start));
}

void window_sync(const ImageUse& use) {
    if (image_in_swap(use.image, use.type)) window_flush(use);
}

void window_reload(const ImageUse& use) {
    if (image_in_swap(use.image, use.type)) window_load(use);
}

void image_fill(const ImageUse& use, int32_t from, int32_t to, uint8_t value) {
    if (image_in_swap(use.image, use.type)) {
        swap_fill(use, from, to, value);
        return;
    }
    for (int32_t a = from; a < to; ++a) use.image.block()[a] = value;
}

void image_invert(const ImageUse& use, int32_t from, int32_t to, uint8_t mask) {
    if (image_in_swap(use.image, use.type)) {
        swap_invert(use, from, to, mask);
        return;
    }
    uint8_t* block = use.image.block();
    for (int32_t a = from; a < to; ++a) block[a] = static_cast<uint8_t>(~block[a] & mask);
}

void image_reverse(const ImageUse& use) {
    if (image_in_swap(use.image, use.type)) {
        swap_reverse(use);
        return;
    }
    uint8_t* block = use.image.block();
    const int32_t size = static_cast<int32_t>(use.type.size);
    for (int32_t a = 0; a < size / 2; ++a) {
        uint8_t t = block[a];
        block[a] = block[size - 1 - a];
        block[size - 1 - a] = t;
    }
}

void image_copy(const ImageUse& use, int32_t source, int32_t dest_begin, int32_t dest_end) {
    if (image_in_swap(use.image, use.type)) {
        swap_copy(use, source, dest_begin, dest_end);
        return;
    }
    uint8_t* block = use.image.block();
    const int32_t n = dest_end - dest_begin;
    // Backwards when moving up, so that overlapping ranges copy correctly.
    if (dest_begin > source) {
        for (int32_t i = n; i >= 0; --i) block[dest_begin + i] = block[source + i];
    } else {
        for (int32_t i = 0; i <= n; ++i) block[dest_begin + i] = block[source + i];
    }
}

int image_sum(const ImageUse& use, int32_t from, int32_t to, uint16_t& sum) {
    if (image_in_swap(use.image, use.type)) return swap_sum(use, from, to, sum);
    sum = 0;
    for (int32_t a = from; a <= to; ++a) sum = static_cast<uint16_t>(sum + use.image.block()[a]);
    return 0;
}
