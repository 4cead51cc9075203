#include "files/swap_sink.h"

#include <cstring>

#include "devices/devices.h"
#include "image/image.h"
#include "state/state.h"

namespace {

// The bytes of the chunk at offset: a whole chunk but at the image's end.
uint32_t chunk_bytes(const Context& ctx, uint32_t offset) {
    const uint32_t size = current_device(ctx).size;
    return size - offset < ctx.image.chunk_size ? size - offset : ctx.image.chunk_size;
}

bool swap_sink_flush(Context& ctx, SwapSink& t) {
    if (!t.dirty) return true;
    t.dirty = false;
    uint32_t k = chunk_bytes(ctx, t.chunk_at);
    return std::fseek(t.file, static_cast<long>(t.chunk_at), SEEK_SET) == 0 &&
           std::fwrite(ctx.image.stream_buffer, 1, k, t.file) == k;
}

} // namespace

bool swap_sink_open(Context& ctx, SwapSink& t) {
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

bool swap_sink_put(Context& ctx, SwapSink& t, uint32_t address, const uint8_t* bytes, uint32_t n) {
    while (n > 0) {
        uint32_t chunk = address - address % ctx.image.chunk_size;
        if (!t.loaded || chunk != t.chunk_at) {
            if (!swap_sink_flush(ctx, t)) return false;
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

bool swap_sink_close(Context& ctx, SwapSink& t) {
    bool ok = t.file != nullptr && swap_sink_flush(ctx, t);
    if (t.file && std::fclose(t.file) != 0) ok = false;
    t.file = nullptr;
    stream_buffer_release(ctx);
    return ok;
}
