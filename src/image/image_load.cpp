#include "image/image_load.h"

#include <cstring>

#include "devices/devices.h"
#include "image/image.h"

namespace {

// The bytes of the chunk at offset: a whole chunk but at the image's end.
uint32_t chunk_bytes(const Context& ctx, uint32_t offset) {
    const uint32_t size = current_device(ctx).size;
    return size - offset < ctx.image.chunk_size ? size - offset : ctx.image.chunk_size;
}

bool chunk_flush(ImageLoad& t) {
    if (!t.dirty) return true;
    t.dirty = false;
    uint32_t k = chunk_bytes(t.ctx, t.chunk_at);
    return std::fseek(t.file, static_cast<long>(t.chunk_at), SEEK_SET) == 0 &&
           std::fwrite(t.ctx.image.stream_buffer, 1, k, t.file) == k;
}

bool swap_begin(ImageLoad& t) {
    Context& ctx = t.ctx;
    t.file = swap_file_open("w+b"); // never through a link, never waiting on a FIFO
    if (!t.file) return false;
    setvbuf(t.file, nullptr, _IONBF, 0);
    stream_buffer_acquire(ctx);
    std::memset(ctx.image.stream_buffer, current_device(ctx).blank, ctx.image.chunk_size);
    for (uint32_t a = 0; a < current_device(ctx).size; a += ctx.image.chunk_size) {
        uint32_t k = chunk_bytes(ctx, a);
        if (std::fwrite(ctx.image.stream_buffer, 1, k, t.file) != k) return false;
    }
    return true;
}

bool swap_chunk_put(ImageLoad& t, uint32_t address, const uint8_t* bytes, uint32_t n) {
    Context& ctx = t.ctx;
    while (n > 0) {
        uint32_t chunk = address - address % ctx.image.chunk_size;
        if (!t.loaded || chunk != t.chunk_at) {
            if (!chunk_flush(t)) return false;
            uint32_t k = chunk_bytes(ctx, chunk);
            if (std::fseek(t.file, static_cast<long>(chunk), SEEK_SET) != 0 ||
                std::fread(ctx.image.stream_buffer, 1, k, t.file) != k)
                return false;
            t.chunk_at = chunk;
            t.loaded = true;
        }
        uint32_t offset = address - chunk;
        uint32_t k = ctx.image.chunk_size - offset < n ? ctx.image.chunk_size - offset : n;
        std::memcpy(ctx.image.stream_buffer + offset, bytes, k);
        t.dirty = true;
        address += k;
        bytes += k;
        n -= k;
    }
    return true;
}

} // namespace

bool image_load_begin(ImageLoad& t) {
    t.to_swap = image_in_swap(t.ctx);
    if (t.to_swap) return swap_begin(t);
    std::memset(t.ctx.image.block(), current_device(t.ctx).blank, current_device(t.ctx).size);
    return true;
}

bool image_load_put(ImageLoad& t, uint32_t address, const uint8_t* bytes, uint32_t n) {
    if (t.to_swap) return swap_chunk_put(t, address, bytes, n);
    std::memcpy(t.ctx.image.block() + address, bytes, n);
    return true;
}

bool image_load_end(ImageLoad& t) {
    if (!t.to_swap) return true;
    bool ok = t.file != nullptr && chunk_flush(t);
    if (t.file && std::fclose(t.file) != 0) ok = false;
    t.file = nullptr;
    stream_buffer_release(t.ctx);
    return ok;
}
