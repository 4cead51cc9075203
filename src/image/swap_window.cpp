#include "image/swap_window.h"

#include <cstdio>
#include <cstring>

#include "devices/devices.h"
#include "state/state.h"

namespace {

void close_swap_file(Context& ctx) {
    if (ctx.design.image.swap_file) std::fclose(ctx.design.image.swap_file);
    ctx.design.image.swap_file = nullptr;
}

uint32_t min_u32(uint32_t a, uint32_t b) { return a < b ? a : b; }

} // namespace

void show_editor_swap_error(Context& ctx, SwapError kind) {
    const SwapMessage& e = swap_message(kind);
    ctx.app.report().notice(Notice{e.text, e.width, 3, Look::error});
    if (ctx.design.image.window.after_message) ctx.design.image.window.after_message(ctx);
}

int swap_read_at(Context& ctx, int32_t address, uint32_t n) {
    FILE* f = ctx.design.image.swap_file;
    if (!f || !ctx.design.image.stream_buffer || address < 0 || n > ctx.design.image.chunk_size ||
        std::fseek(f, address, SEEK_SET) != 0 ||
        std::fread(ctx.design.image.stream_buffer, 1, n, f) != n) {
        show_editor_swap_error(ctx, SwapError::read);
        return -1;
    }
    return 0;
}

int swap_write_at(Context& ctx, int32_t address, uint32_t n) {
    FILE* f = ctx.design.image.swap_file;
    if (!f || !ctx.design.image.stream_buffer || address < 0 || n > ctx.design.image.chunk_size) {
        show_editor_swap_error(ctx, SwapError::write);
        return -1;
    }
    if (std::fseek(f, address, SEEK_SET) != 0) {
        show_editor_swap_error(ctx, SwapError::read);
        return -1;
    }
    // Flushed at once so that a full disk is reported for the piece that hit it.
    if (std::fwrite(ctx.design.image.stream_buffer, 1, n, f) != n || std::fflush(f) != 0) {
        show_editor_swap_error(ctx, SwapError::write);
        return -1;
    }
    return 0;
}

int window_load(Context& ctx) {
    if (swap_read_at(ctx, static_cast<int32_t>(ctx.design.image.window.start),
                     ctx.design.image.chunk_size) != 0)
        return -1;
    std::memcpy(ctx.design.image.block(), ctx.design.image.stream_buffer,
                ctx.design.image.chunk_size);
    return 0;
}

void window_flush(Context& ctx) {
    if (!ctx.design.image.window.dirty) return;
    std::memcpy(ctx.design.image.stream_buffer, ctx.design.image.block(),
                ctx.design.image.chunk_size);
    swap_write_at(ctx, static_cast<int32_t>(ctx.design.image.window.start),
                  ctx.design.image.chunk_size);
    ctx.design.image.window.dirty = false;
}

int window_move(Context& ctx, int32_t line_address) {
    window_flush(ctx);
    const uint32_t n = ctx.design.image.chunk_size;
    const uint32_t a = static_cast<uint32_t>(line_address);
    const uint32_t old_start = ctx.design.image.window.start, old_end = ctx.design.image.window.end;
    uint32_t end = a + n;
    if (a == ctx.design.image.window.start) {
        ctx.design.image.window.end = end;
        return 0;
    }
    if (end > current_device(ctx).size) end = current_device(ctx).size;
    // Backwards the line goes to the middle, so single-line scrolling up
    // reloads only every half chunk.
    if (a < ctx.design.image.window.start) {
        end = a + n / 2;
        if (a < n / 2) end = n;
    }
    ctx.design.image.window.start = end - n;
    ctx.design.image.window.end = end;
    if (window_load(ctx) != 0) {
        // The block still holds the old chunk: keep describing it as such, so
        // that a later write-back cannot put it at the wrong place.
        ctx.design.image.window.start = old_start;
        ctx.design.image.window.end = old_end;
        return -1;
    }
    return 0;
}

int swap_fill(Context& ctx, int32_t from, int32_t to, uint8_t value) {
    window_flush(ctx);
    const uint32_t n = ctx.design.image.chunk_size;
    int result = 0;
    if (ctx.design.image.stream_buffer) std::memset(ctx.design.image.stream_buffer, value, n);
    for (int32_t a = from; a < to; a += static_cast<int32_t>(n)) {
        if (swap_write_at(ctx, a, min_u32(n, static_cast<uint32_t>(to - a))) != 0) {
            result = -1;
            break;
        }
    }
    if (window_load(ctx) != 0) result = -1;
    return result;
}

int swap_invert(Context& ctx, int32_t from, int32_t to, uint8_t mask) {
    window_flush(ctx);
    const uint32_t n = ctx.design.image.chunk_size;
    int result = 0;
    for (int32_t a = from; a < to; a += static_cast<int32_t>(n)) {
        uint32_t k = min_u32(n, static_cast<uint32_t>(to - a));
        if (swap_read_at(ctx, a, k) != 0) {
            result = -1;
            break;
        }
        for (uint32_t i = 0; i < k; ++i)
            ctx.design.image.stream_buffer[i] =
                static_cast<uint8_t>(~ctx.design.image.stream_buffer[i] & mask);
        if (swap_write_at(ctx, a, k) != 0) {
            result = -1;
            break;
        }
    }
    if (window_load(ctx) != 0) result = -1;
    return result;
}

int swap_copy(Context& ctx, int32_t source, int32_t dest_begin, int32_t dest_end) {
    window_flush(ctx);
    const int32_t n = static_cast<int32_t>(ctx.design.image.chunk_size);
    int result = 0;
    // The direction makes every piece read before anything overwrites it.
    if (source < dest_begin) {
        int32_t d = dest_end + 1;
        int32_t s = source + (dest_end - dest_begin) + 1;
        for (; d > dest_begin; d -= n, s -= n) {
            int32_t k = d - dest_begin < n ? d - dest_begin : n;
            if (swap_read_at(ctx, s - k, static_cast<uint32_t>(k)) != 0 ||
                swap_write_at(ctx, d - k, static_cast<uint32_t>(k)) != 0) {
                result = -1;
                break;
            }
        }
    } else {
        int32_t d = dest_begin, s = source;
        for (; d <= dest_end; d += n, s += n) {
            int32_t k = dest_end - d + 1 < n ? dest_end - d + 1 : n;
            if (swap_read_at(ctx, s, static_cast<uint32_t>(k)) != 0 ||
                swap_write_at(ctx, d, static_cast<uint32_t>(k)) != 0) {
                result = -1;
                break;
            }
        }
    }
    if (window_load(ctx) != 0) result = -1;
    return result;
}

int swap_reverse(Context& ctx) {
    window_flush(ctx);
    const uint32_t n = ctx.design.image.chunk_size, h = n / 2;
    const uint32_t size = current_device(ctx).size;
    int result = 0;
    uint8_t* buf = ctx.design.image.stream_buffer;
    for (uint32_t d = 0; d + h <= size / 2; d += h) {
        const int32_t low = static_cast<int32_t>(d);
        const int32_t high = static_cast<int32_t>(size - d - h);
        // Each read lands at the start of the buffer: move the low half aside.
        if (swap_read_at(ctx, high, h) != 0) {
            result = -1;
            break;
        }
        std::memcpy(buf + h, buf, h);
        if (swap_read_at(ctx, low, h) != 0) {
            result = -1;
            break;
        }
        for (uint32_t i = 0, j = n - 1; i < j; ++i, --j) {
            uint8_t t = buf[i];
            buf[i] = buf[j];
            buf[j] = t;
        }
        // Now the first half holds the reversed high piece, the second the reversed low one.
        if (swap_write_at(ctx, low, h) != 0) {
            result = -1;
            break;
        }
        std::memcpy(buf, buf + h, h);
        if (swap_write_at(ctx, high, h) != 0) {
            result = -1;
            break;
        }
    }
    if (window_load(ctx) != 0) result = -1;
    return result;
}

int swap_sum(Context& ctx, int32_t from, int32_t to, uint16_t& sum) {
    window_flush(ctx);
    const uint32_t n = ctx.design.image.chunk_size;
    int result = 0;
    sum = 0;
    for (int32_t a = from; a <= to; a += static_cast<int32_t>(n)) {
        uint32_t k = min_u32(n, static_cast<uint32_t>(to + 1 - a));
        if (swap_read_at(ctx, a, k) != 0) {
            result = -1;
            break;
        }
        for (uint32_t i = 0; i < k; ++i)
            sum = static_cast<uint16_t>(sum + ctx.design.image.stream_buffer[i]);
    }
    if (window_load(ctx) != 0) result = -1;
    return result;
}

int swap_attach_editor(Context& ctx, int32_t top_address, void (*after_message)(Context&)) {
    ctx.design.image.window.after_message = after_message;
    FILE* f = swap_file_open("r+b");
    if (!f) {
        FILE* created = swap_file_open("wb");
        bool ok = created != nullptr;
        if (created) {
            ok = std::fputc(current_device(ctx).blank, created) != EOF;
            ok = std::fclose(created) == 0 && ok;
        }
        if (ok) f = swap_file_open("r+b");
    }
    long length = -1;
    if (f && std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
    if (!f || length < 0) {
        if (f) std::fclose(f);
        show_editor_swap_error(ctx, SwapError::open);
        ctx.design.image.window.after_message = nullptr;
        return -1;
    }
    ctx.design.image.swap_file = f;
    stream_buffer_acquire(ctx.design.image);
    // A short file (new, or left by a cancelled read) gets a blank tail.
    bool ok = true;
    if (static_cast<uint64_t>(length) < current_device(ctx).size)
        ok = swap_fill(ctx, static_cast<int32_t>(length),
                       static_cast<int32_t>(current_device(ctx).size),
                       current_device(ctx).blank) == 0;
    if (ok) {
        uint32_t start = static_cast<uint32_t>(top_address);
        if (start + ctx.design.image.chunk_size > current_device(ctx).size)
            start = current_device(ctx).size - ctx.design.image.chunk_size;
        ctx.design.image.window.start = start;
        ctx.design.image.window.end = start + ctx.design.image.chunk_size;
        ctx.design.image.window.dirty = false;
        ok = window_load(ctx) == 0;
    }
    if (!ok) {
        // The block does not hold the image: entering would show and write back wrong bytes.
        close_swap_file(ctx);
        stream_buffer_release(ctx.design.image);
        ctx.design.image.window.start = 0;
        ctx.design.image.window.end = IMAGE_BLOCK_SIZE;
        ctx.design.image.window.after_message = nullptr;
        return -1;
    }
    ctx.design.image.window.held = true;
    return 0;
}

void swap_detach_editor(Context& ctx) {
    if (ctx.design.image.window.held && ctx.design.image.swap_file) {
        window_flush(ctx);
        close_swap_file(ctx);
        stream_buffer_release(ctx.design.image);
    }
    ctx.design.image.window.held = false;
    ctx.design.image.window.after_message = nullptr;
}
