#include "image/swap_window.h"

#include <cstdio>
#include <cstring>

#include "devices/devices.h"
#include "state/state.h"

namespace {

void close_swap_file(const ImageUse& use) {
    if (use.image.swap_file) std::fclose(use.image.swap_file);
    use.image.swap_file = nullptr;
}

uint32_t min_u32(uint32_t a, uint32_t b) { return a < b ? a : b; }

} // namespace

void show_editor_swap_error(const ImageUse& use, SwapError kind) {
    const SwapMessage& e = swap_message(kind);
    use.report.notice(Notice{e.text, e.width, 3, Look::error});
    if (use.image.window.after_message)
        use.image.window.after_message(use.image.window.message_owner);
}

int swap_read_at(const ImageUse& use, int32_t address, uint32_t n) {
    FILE* f = use.image.swap_file;
    if (!f || !use.image.stream_buffer || address < 0 || n > use.image.chunk_size ||
        std::fseek(f, address, SEEK_SET) != 0 ||
        std::fread(use.image.stream_buffer, 1, n, f) != n) {
        show_editor_swap_error(use, SwapError::read);
        return -1;
    }
    return 0;
}

int swap_write_at(const ImageUse& use, int32_t address, uint32_t n) {
    FILE* f = use.image.swap_file;
    if (!f || !use.image.stream_buffer || address < 0 || n > use.image.chunk_size) {
        show_editor_swap_error(use, SwapError::write);
        return -1;
    }
    if (std::fseek(f, address, SEEK_SET) != 0) {
        show_editor_swap_error(use, SwapError::read);
        return -1;
    }
    // Flushed at once so that a full disk is reported for the piece that hit it.
    if (std::fwrite(use.image.stream_buffer, 1, n, f) != n || std::fflush(f) != 0) {
        show_editor_swap_error(use, SwapError::write);
        return -1;
    }
    return 0;
}

int window_load(const ImageUse& use) {
    if (swap_read_at(use, static_cast<int32_t>(use.image.window.start), use.image.chunk_size) != 0)
        return -1;
    std::memcpy(use.image.block(), use.image.stream_buffer, use.image.chunk_size);
    return 0;
}

void window_flush(const ImageUse& use) {
    if (!use.image.window.dirty) return;
    std::memcpy(use.image.stream_buffer, use.image.block(), use.image.chunk_size);
    swap_write_at(use, static_cast<int32_t>(use.image.window.start), use.image.chunk_size);
    use.image.window.dirty = false;
}

int window_move(const ImageUse& use, int32_t line_address) {
    window_flush(use);
    const uint32_t n = use.image.chunk_size;
    const uint32_t a = static_cast<uint32_t>(line_address);
    const uint32_t old_start = use.image.window.start, old_end = use.image.window.end;
    uint32_t end = a + n;
    if (a == use.image.window.start) {
        use.image.window.end = end;
        return 0;
    }
    if (end > use.type.size) end = use.type.size;
    // Backwards the line goes to the middle, so single-line scrolling up
    // reloads only every half chunk.
    if (a < use.image.window.start) {
        end = a + n / 2;
        if (a < n / 2) end = n;
    }
    use.image.window.start = end - n;
    use.image.window.end = end;
    if (window_load(use) != 0) {
        // The block still holds the old chunk: keep describing it as such, so
        // that a later write-back cannot put it at the wrong place.
        use.image.window.start = old_start;
        use.image.window.end = old_end;
        return -1;
    }
    return 0;
}

int swap_fill(const ImageUse& use, int32_t from, int32_t to, uint8_t value) {
    window_flush(use);
    const uint32_t n = use.image.chunk_size;
    int result = 0;
    if (use.image.stream_buffer) std::memset(use.image.stream_buffer, value, n);
    for (int32_t a = from; a < to; a += static_cast<int32_t>(n)) {
        if (swap_write_at(use, a, min_u32(n, static_cast<uint32_t>(to - a))) != 0) {
            result = -1;
            break;
        }
    }
    if (window_load(use) != 0) result = -1;
    return result;
}

int swap_invert(const ImageUse& use, int32_t from, int32_t to, uint8_t mask) {
    window_flush(use);
    const uint32_t n = use.image.chunk_size;
    int result = 0;
    for (int32_t a = from; a < to; a += static_cast<int32_t>(n)) {
        uint32_t k = min_u32(n, static_cast<uint32_t>(to - a));
        if (swap_read_at(use, a, k) != 0) {
            result = -1;
            break;
        }
        for (uint32_t i = 0; i < k; ++i)
            use.image.stream_buffer[i] = static_cast<uint8_t>(~use.image.stream_buffer[i] & mask);
        if (swap_write_at(use, a, k) != 0) {
            result = -1;
            break;
        }
    }
    if (window_load(use) != 0) result = -1;
    return result;
}

int swap_copy(const ImageUse& use, int32_t source, int32_t dest_begin, int32_t dest_end) {
    window_flush(use);
    const int32_t n = static_cast<int32_t>(use.image.chunk_size);
    int result = 0;
    // The direction makes every piece read before anything overwrites it.
    if (source < dest_begin) {
        int32_t d = dest_end + 1;
        int32_t s = source + (dest_end - dest_begin) + 1;
        for (; d > dest_begin; d -= n, s -= n) {
            int32_t k = d - dest_begin < n ? d - dest_begin : n;
            if (swap_read_at(use, s - k, static_cast<uint32_t>(k)) != 0 ||
                swap_write_at(use, d - k, static_cast<uint32_t>(k)) != 0) {
                result = -1;
                break;
            }
        }
    } else {
        int32_t d = dest_begin, s = source;
        for (; d <= dest_end; d += n, s += n) {
            int32_t k = dest_end - d + 1 < n ? dest_end - d + 1 : n;
            if (swap_read_at(use, s, static_cast<uint32_t>(k)) != 0 ||
                swap_write_at(use, d, static_cast<uint32_t>(k)) != 0) {
                result = -1;
                break;
            }
        }
    }
    if (window_load(use) != 0) result = -1;
    return result;
}

int swap_reverse(const ImageUse& use) {
    window_flush(use);
    const uint32_t n = use.image.chunk_size, h = n / 2;
    const uint32_t size = use.type.size;
    int result = 0;
    uint8_t* buf = use.image.stream_buffer;
    for (uint32_t d = 0; d + h <= size / 2; d += h) {
        const int32_t low = static_cast<int32_t>(d);
        const int32_t high = static_cast<int32_t>(size - d - h);
        // Each read lands at the start of the buffer: move the low half aside.
        if (swap_read_at(use, high, h) != 0) {
            result = -1;
            break;
        }
        std::memcpy(buf + h, buf, h);
        if (swap_read_at(use, low, h) != 0) {
            result = -1;
            break;
        }
        for (uint32_t i = 0, j = n - 1; i < j; ++i, --j) {
            uint8_t t = buf[i];
            buf[i] = buf[j];
            buf[j] = t;
        }
        // Now the first half holds the reversed high piece, the second the reversed low one.
        if (swap_write_at(use, low, h) != 0) {
            result = -1;
            break;
        }
        std::memcpy(buf, buf + h, h);
        if (swap_write_at(use, high, h) != 0) {
            result = -1;
            break;
        }
    }
    if (window_load(use) != 0) result = -1;
    return result;
}

int swap_sum(const ImageUse& use, int32_t from, int32_t to, uint16_t& sum) {
    window_flush(use);
    const uint32_t n = use.image.chunk_size;
    int result = 0;
    sum = 0;
    for (int32_t a = from; a <= to; a += static_cast<int32_t>(n)) {
        uint32_t k = min_u32(n, static_cast<uint32_t>(to + 1 - a));
        if (swap_read_at(use, a, k) != 0) {
            result = -1;
            break;
        }
        for (uint32_t i = 0; i < k; ++i)
            sum = static_cast<uint16_t>(sum + use.image.stream_buffer[i]);
    }
    if (window_load(use) != 0) result = -1;
    return result;
}

int swap_attach_editor(const ImageUse& use, int32_t top_address, void (*after_message)(void* owner),
                       void* owner) {
    use.image.window.after_message = after_message;
    use.image.window.message_owner = owner;
    FILE* f = swap_file_open("r+b");
    if (!f) {
        FILE* created = swap_file_open("wb");
        bool ok = created != nullptr;
        if (created) {
            ok = std::fputc(use.type.blank, created) != EOF;
            ok = std::fclose(created) == 0 && ok;
        }
        if (ok) f = swap_file_open("r+b");
    }
    long length = -1;
    if (f && std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
    if (!f || length < 0) {
        if (f) std::fclose(f);
        show_editor_swap_error(use, SwapError::open);
        use.image.window.after_message = nullptr;
        return -1;
    }
    use.image.swap_file = f;
    stream_buffer_acquire(use.image);
    // A short file (new, or left by a cancelled read) gets a blank tail.
    bool ok = true;
    if (static_cast<uint64_t>(length) < use.type.size)
        ok = swap_fill(use, static_cast<int32_t>(length), static_cast<int32_t>(use.type.size),
                       use.type.blank) == 0;
    if (ok) {
        uint32_t start = static_cast<uint32_t>(top_address);
        if (start + use.image.chunk_size > use.type.size)
            start = use.type.size - use.image.chunk_size;
        use.image.window.start = start;
        use.image.window.end = start + use.image.chunk_size;
        use.image.window.dirty = false;
        ok = window_load(use) == 0;
    }
    if (!ok) {
        // The block does not hold the image: entering would show and write back wrong bytes.
        close_swap_file(use);
        stream_buffer_release(use.image);
        use.image.window.start = 0;
        use.image.window.end = IMAGE_BLOCK_SIZE;
        use.image.window.after_message = nullptr;
        return -1;
    }
    use.image.window.held = true;
    return 0;
}

void swap_detach_editor(const ImageUse& use) {
    if (use.image.window.held && use.image.swap_file) {
        window_flush(use);
        close_swap_file(use);
        stream_buffer_release(use.image);
    }
    use.image.window.held = false;
    use.image.window.after_message = nullptr;
}
