#include "image/image.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "devices/devices.h"
#include "state/state.h"

bool image_in_swap(const Image& image, const DeviceType& type) {
    return image.force_swap || type.large();
}

uint8_t* image_mask_plane(const ImageUse& use) { return use.image.block() + use.type.size; }

bool image_allocate(Image& image) {
    if (!image.allocate_block()) return false;
    std::memset(image.block(), 0xFF, IMAGE_BLOCK_SIZE);
    return true;
}

// A fresh image gives back the file and the buffer of the old one.
void image_reset(Image& image) { image = Image{}; }

namespace {

// A regular file of one link that nobody but this user can read or change:
// another user's, or one open to group or others, is no image to trust.
bool swap_file_trusted(const struct stat& st) {
    return st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// A file of someone else's in the swap file's place goes when the directory
// lets this user remove it; false, errno EPERM, when it stays.
bool swap_file_remove_foreign() {
    if (unlink(SWAP_FILE_NAME) == 0 || errno == ENOENT) return true;
    errno = EPERM;
    return false;
}

} // namespace

FILE* swap_file_open(const char* mode) {
    if (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a') {
        errno = EINVAL;
        return nullptr;
    }
    const bool update = std::strchr(mode, '+') != nullptr;
    const bool cut = mode[0] == 'w';
    int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK; // no wait on a fifo or a device
    flags |= update ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY;
    if (mode[0] != 'r') flags |= O_CREAT;
    if (mode[0] == 'a') flags |= O_APPEND;
    // A foreign file removed, the name may be taken again before the open: a
    // few rounds, then it counts as refused.
    for (int round = 0; round < 4; ++round) {
        // Not cut on opening: only a file that passed the checks may be cut.
        int fd = open(SWAP_FILE_NAME, flags, 0600);
        if (fd < 0) {
            if (errno == ENXIO) errno = EPERM; // a fifo or device: not ours either
            return nullptr;
        }
        // Checked on the open descriptor, so nothing can be swapped in between.
        struct stat st {};
        bool ours = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
        if (ours && !swap_file_trusted(st)) {
            close(fd);
            if (!swap_file_remove_foreign()) return nullptr;
            continue;
        }
        if (!ours || (cut && ftruncate(fd, 0) != 0) ||
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
            int err = ours ? errno : EPERM;
            close(fd);
            errno = err;
            return nullptr;
        }
        FILE* f = fdopen(fd, mode);
        if (!f) {
            int err = errno;
            close(fd);
            errno = err;
        }
        return f;
    }
    errno = EPERM;
    return nullptr;
}

int swap_file_claim() {
    int fd = open(SWAP_FILE_NAME, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return 0; // none, or one that every opening refuses anyway
    struct stat st {};
    bool foreign = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && !swap_file_trusted(st);
    close(fd);
    if (!foreign) return 0;
    return swap_file_remove_foreign() ? 0 : -1;
}

// Fills the swap file with the blank value over the whole image size.
static int clear_swap_file(const ImageUse& use) {
    bool held = use.image.window.held && use.image.swap_file;
    FILE* f = held ? use.image.swap_file : swap_file_open("wb");
    if (!f) {
        show_swap_error(use, SwapError::open);
        return -1;
    }
    if (!held) {
        setvbuf(f, nullptr, _IONBF, 0);
        stream_buffer_acquire(use.image);
    }
    std::memset(use.image.stream_buffer, use.type.blank, use.image.chunk_size);
    int result = std::fseek(f, 0, SEEK_SET) == 0 ? 0 : -1;
    for (uint32_t a = 0; result == 0 && a < use.type.size; a += use.image.chunk_size) {
        uint32_t k =
            use.type.size - a < use.image.chunk_size ? use.type.size - a : use.image.chunk_size;
        if (std::fwrite(use.image.stream_buffer, 1, k, f) != k) result = -1;
    }
    if (held) {
        // The editor's window now shows blank bytes, as the file does.
        if (result == 0) std::fflush(f);
        std::memset(use.image.block(), use.type.blank, use.image.chunk_size);
        use.image.window.dirty = false;
    } else {
        stream_buffer_release(use.image);
        if (std::fclose(f) != 0) result = -1;
    }
    if (result != 0) show_swap_error(use, SwapError::write);
    return result;
}

int image_clear(const ImageUse& use, bool whole) {
    if (!use.image.block()) return -1;
    if (whole) {
        std::memset(use.image.block(), 0xFF, IMAGE_BLOCK_SIZE);
        return 0;
    }
    if (image_in_swap(use.image, use.type)) return clear_swap_file(use);
    uint32_t n = use.type.size < IMAGE_BLOCK_SIZE ? use.type.size : IMAGE_BLOCK_SIZE;
    std::memset(use.image.block(), use.type.blank, n);
    return 0;
}

void stream_buffer_acquire(Image& image) {
    // A second acquisition without a release keeps the buffer it has instead of leaking it.
    if (image.owned && image.stream_buffer) return;
    void* heap = image.heap_alloc(4096);
    if (heap) {
        image.stream_buffer = static_cast<uint8_t*>(heap);
        image.chunk_size = 4096;
        image.owned = true;
    } else {
        image.stream_buffer = image.fixed_area();
        image.chunk_size = Image::FIXED_AREA_SIZE;
        image.owned = false;
    }
}

void stream_buffer_release(Image& image) {
    if (!image.owned) return;
    image.owned = false;
    std::free(image.stream_buffer);
    image.stream_buffer = nullptr;
}

void image_close_stream(const ImageUse& use) {
    if (!image_in_swap(use.image, use.type) || use.image.window.held) return;
    stream_buffer_release(use.image);
    if (use.image.swap_file) {
        std::fclose(use.image.swap_file);
        use.image.swap_file = nullptr;
    }
}

// clang-format off
constexpr SwapMessage swap_messages[] = {
    {"Can't open TMP file",  21},
    {"Read TMP file error",  21},
    {"Write TMP file error", 22},
};
// clang-format on

const SwapMessage& swap_message(SwapError kind) { return swap_messages[static_cast<int>(kind)]; }

void show_swap_error(const ImageUse& use, SwapError kind) {
    const SwapMessage& m = swap_message(kind);
    use.report.notice(Notice{m.text, m.width, 8, Look::error});
}

// Opens the swap file for a stream outside the editor; inside it the editor's
// open file and buffer are used as they are.
static bool stream_begin(const ImageUse& use, const char* mode) {
    if (use.image.window.held && use.image.swap_file) return true;
    use.image.swap_file = swap_file_open(mode);
    if (!use.image.swap_file) {
        show_swap_error(use, SwapError::open);
        return false;
    }
    // Transfers are whole chunks already; unbuffered, a failed write shows at once.
    setvbuf(use.image.swap_file, nullptr, _IONBF, 0);
    stream_buffer_acquire(use.image);
    return true;
}

// The offset is taken after the buffer is acquired: with the chunk size of an
// earlier stream it could lie beyond a smaller fallback buffer.
int image_open_read(const ImageUse& use, uint32_t start) {
    if (!image_in_swap(use.image, use.type)) return 0;
    if (!stream_begin(use, "rb")) return -1;
    use.image.first_offset = start % use.image.chunk_size;
    if (std::fseek(use.image.swap_file, static_cast<long>(start - use.image.first_offset),
                   SEEK_SET) != 0) {
        image_close_stream(use);
        show_swap_error(use, SwapError::read);
        return -1;
    }
    use.image.stream_pos = use.image.chunk_size;
    return 0;
}

const uint8_t* swap_next(const ImageUse& use, int n) {
    if (use.image.stream_pos >= use.image.chunk_size) {
        if (std::fread(use.image.stream_buffer, 1, use.image.chunk_size, use.image.swap_file) !=
            use.image.chunk_size) {
            image_close_stream(use);
            show_swap_error(use, SwapError::read);
            return nullptr;
        }
        use.image.stream_pos = use.image.first_offset;
        use.image.first_offset = 0;
    }
    if (n < 0 || use.image.stream_pos + static_cast<uint32_t>(n) > use.image.chunk_size) {
        // A piece across the chunk's end would read past the buffer.
        image_close_stream(use);
        show_swap_error(use, SwapError::read);
        return nullptr;
    }
    const uint8_t* piece = use.image.stream_buffer + use.image.stream_pos;
    use.image.stream_pos += static_cast<uint32_t>(n);
    return piece;
}

int image_open_write(const ImageUse& use, uint32_t start) {
    if (!image_in_swap(use.image, use.type)) return 0;
    if (!stream_begin(use, "wb")) return -1;
    use.image.first_offset = start % use.image.chunk_size;
    if (std::fseek(use.image.swap_file, static_cast<long>(start), SEEK_SET) != 0) {
        image_close_stream(use);
        show_swap_error(use, SwapError::read);
        return -1;
    }
    use.image.stream_pos = use.image.first_offset;
    return 0;
}

int swap_put(const ImageUse& use, const uint8_t* bytes, int n, bool last) {
    if (n < 0 || use.image.stream_pos + static_cast<uint32_t>(n) > use.image.chunk_size) {
        image_close_stream(use);
        show_swap_error(use, SwapError::write);
        return -1;
    }
    std::memcpy(use.image.stream_buffer + use.image.stream_pos, bytes, static_cast<size_t>(n));
    use.image.stream_pos += static_cast<uint32_t>(n);
    if (use.image.stream_pos < use.image.chunk_size && !last) return 0;
    size_t k = use.image.stream_pos - use.image.first_offset;
    bool ok = std::fwrite(use.image.stream_buffer + use.image.first_offset, 1, k,
                          use.image.swap_file) == k;
    if (ok && use.image.window.held) ok = std::fflush(use.image.swap_file) == 0;
    use.image.stream_pos = 0;
    use.image.first_offset = 0;
    if (!ok) {
        image_close_stream(use);
        show_swap_error(use, SwapError::write);
        return -1;
    }
    return 0;
}

const uint8_t* image_read_next(const ImageUse& use, uint32_t address, int n) {
    return image_in_swap(use.image, use.type) ? swap_next(use, n) : use.image.block() + address;
}

int image_write_next(const ImageUse& use, uint32_t address, const uint8_t* bytes, int n,
                     bool last) {
    if (image_in_swap(use.image, use.type)) return swap_put(use, bytes, n, last);
    std::memcpy(use.image.block() + address, bytes, static_cast<size_t>(n));
    return 0;
}
