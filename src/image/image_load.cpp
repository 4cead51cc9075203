#include "image/image_load.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#include "devices/devices.h"
#include "image/image.h"

namespace {

// The bytes of the chunk at offset: a whole chunk but at the image's end.
uint32_t chunk_bytes(const ImageUse& use, uint32_t offset) {
    const uint32_t size = use.type.size;
    return size - offset < use.image.chunk_size ? size - offset : use.image.chunk_size;
}

bool chunk_flush(ImageLoad& t) {
    if (!t.dirty) return true;
    t.dirty = false;
    uint32_t k = chunk_bytes(t.use, t.chunk_at);
    return std::fseek(t.file, static_cast<long>(t.chunk_at), SEEK_SET) == 0 &&
           std::fwrite(t.use.image.stream_buffer, 1, k, t.file) == k;
}

bool swap_begin(ImageLoad& t) {
    const ImageUse& use = t.use;
    t.file = swap_file_open("w+b"); // never through a link, never waiting on a FIFO
    if (!t.file) return false;
    setvbuf(t.file, nullptr, _IONBF, 0);
    stream_buffer_acquire(use.image);
    std::memset(use.image.stream_buffer, use.type.blank, use.image.chunk_size);
    for (uint32_t a = 0; a < use.type.size; a += use.image.chunk_size) {
        uint32_t k = chunk_bytes(use, a);
        if (std::fwrite(use.image.stream_buffer, 1, k, t.file) != k) return false;
    }
    return true;
}

bool swap_chunk_put(ImageLoad& t, uint32_t address, const uint8_t* bytes, uint32_t n) {
    const ImageUse& use = t.use;
    while (n > 0) {
        uint32_t chunk = address - address % use.image.chunk_size;
        if (!t.loaded || chunk != t.chunk_at) {
            if (!chunk_flush(t)) return false;
            uint32_t k = chunk_bytes(use, chunk);
            if (std::fseek(t.file, static_cast<long>(chunk), SEEK_SET) != 0 ||
                std::fread(use.image.stream_buffer, 1, k, t.file) != k)
                return false;
            t.chunk_at = chunk;
            t.loaded = true;
        }
        uint32_t offset = address - chunk;
        uint32_t k = use.image.chunk_size - offset < n ? use.image.chunk_size - offset : n;
        std::memcpy(use.image.stream_buffer + offset, bytes, k);
        t.dirty = true;
        address += k;
        bytes += k;
        n -= k;
    }
    return true;
}

// A raw image into the 64 KB block; the tail the file does not supply is blank.
int load_raw_memory(const ImageUse& use, FILE* file) {
    size_t got = std::fread(use.image.block(), 1, use.type.size, file);
    std::memset(use.image.block() + got, use.type.blank, use.type.size - got);
    return std::ferror(file) ? -1 : 0;
}

// A raw image of a large type replaces the swap file as a whole, always at the
// full image size.
// Loading the swap file itself: it already is the image; cutting it open for
// writing would destroy the source, so it is only brought up to full size.
int extend_swap_in_place(const ImageUse& use, FILE* file) {
    FILE* swap = swap_file_open("ab");
    if (!swap) return -1;
    long length = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
    int result = length < 0 ? -1 : 0;
    for (long a = length; result == 0 && a < static_cast<long>(use.type.size); ++a)
        if (std::fputc(use.type.blank, swap) == EOF) result = -1;
    if (std::fclose(swap) != 0) result = -1;
    return result;
}

bool is_swap_file(FILE* file) {
    struct stat in {
    }, swap{};
    return fstat(fileno(file), &in) == 0 && stat(SWAP_FILE_NAME, &swap) == 0 &&
           in.st_dev == swap.st_dev && in.st_ino == swap.st_ino;
}

int load_raw_swap(const ImageUse& use, FILE* file) {
    if (is_swap_file(file)) return extend_swap_in_place(use, file);
    FILE* swap = swap_file_open("wb");
    if (!swap) return -1;
    stream_buffer_acquire(use.image);
    const uint32_t n = use.image.chunk_size;
    uint8_t* buffer = use.image.stream_buffer;
    int result = 0;
    uint32_t written = 0;
    bool short_read = false;
    while (written < use.type.size) {
        size_t got = std::fread(buffer, 1, n, file);
        if (got < n) {
            // The piece that holds the file's end goes out padded to a chunk.
            if (std::ferror(file)) {
                result = -1; // a damaged source must not pass for a short one
                break;
            }
            std::memset(buffer + got, use.type.blank, n - got);
            short_read = true;
        }
        if (std::fwrite(buffer, 1, n, swap) != n) {
            result = -1;
            break;
        }
        written += n;
        if (short_read) break;
    }
    if (result == 0 && written < use.type.size) {
        std::memset(buffer, use.type.blank, n);
        for (; written < use.type.size; written += n)
            if (std::fwrite(buffer, 1, n, swap) != n) {
                result = -1;
                break;
            }
    }
    // Buffered bytes that fail at close are a failed write as much as a short one.
    if (std::fclose(swap) != 0) result = -1;
    stream_buffer_release(use.image);
    return result;
}

bool write_piece(void* to, uint32_t, const uint8_t* bytes, uint32_t n) {
    return std::fwrite(bytes, 1, n, static_cast<FILE*>(to)) == n;
}

// What the swap file lacks (all of it when missing) comes as blank values;
// one that is there but refused (a link, a FIFO) is no image to read.
int read_swap_pieces(const ImageUse& use, ImagePieceSink put, void* to) {
    FILE* swap = swap_file_open("rb");
    if (!swap && errno != ENOENT) return -1;
    stream_buffer_acquire(use.image);
    const uint32_t n = use.image.chunk_size;
    const uint32_t size = use.type.size;
    uint8_t* buffer = use.image.stream_buffer;
    bool used_up = swap == nullptr;
    if (used_up) std::memset(buffer, use.type.blank, n);
    int result = 0;
    for (uint32_t a = 0; a < size; a += n) {
        if (!used_up && std::fread(buffer, 1, n, swap) != n) {
            std::memset(buffer, use.type.blank, n);
            used_up = true;
        }
        if (!put(to, a, buffer, size - a < n ? size - a : n)) {
            result = -1;
            break;
        }
    }
    if (swap) std::fclose(swap);
    stream_buffer_release(use.image);
    return result;
}

} // namespace

bool image_load_begin(ImageLoad& t) {
    t.to_swap = image_in_swap(t.use.image, t.use.type);
    if (t.to_swap) return swap_begin(t);
    std::memset(t.use.image.block(), t.use.type.blank, t.use.type.size);
    return true;
}

bool image_load_put(ImageLoad& t, uint32_t address, const uint8_t* bytes, uint32_t n) {
    if (t.to_swap) return swap_chunk_put(t, address, bytes, n);
    std::memcpy(t.use.image.block() + address, bytes, n);
    return true;
}

bool image_load_end(ImageLoad& t) {
    if (!t.to_swap) return true;
    bool ok = t.file != nullptr && chunk_flush(t);
    if (t.file && std::fclose(t.file) != 0) ok = false;
    t.file = nullptr;
    stream_buffer_release(t.use.image);
    return ok;
}

int image_load_raw(const ImageUse& use, FILE* file) {
    return image_in_swap(use.image, use.type) ? load_raw_swap(use, file)
                                              : load_raw_memory(use, file);
}

int image_read_pieces(const ImageUse& use, ImagePieceSink put, void* to) {
    if (image_in_swap(use.image, use.type)) return read_swap_pieces(use, put, to);
    return put(to, 0, use.image.block(), use.type.size) ? 0 : -1;
}

int image_save_raw(const ImageUse& use, FILE* file) {
    if (image_read_pieces(use, write_piece, file) != 0) return -1;
    return std::ferror(file) ? -1 : 0;
}
