// The chip image's storage: the 64 KB block, and the swap file and stream
// buffer that hold an image above 64 KB. The code that works on it is in
// image/; the run's design (design.h) owns it, so that a fresh run starts
// with nothing open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

constexpr uint32_t IMAGE_BLOCK_SIZE = 65536;

// Where the 4096-byte stream buffer comes from; tests replace it to see the
// 1024-byte fallback.
using StreamHeapAlloc = void* (*)(size_t bytes);

// The byte editor's window onto an image in the swap file: the chunk from
// start to end is held in the block while the editor holds the file open.
struct ImageWindow {
    bool held = false; // the editor holds the swap file (and the stream buffer)
    uint32_t start = 0, end = IMAGE_BLOCK_SIZE;
    bool dirty = false; // the block holds changes the file has not got yet
    // Runs after each of the editor's swap-file messages: the box has taken
    // the text window, and only the editor knows which one to give back.
    void (*after_message)(void* owner) = nullptr;
    void* message_owner = nullptr; // the editor's, handed back to it

    bool holds(int32_t address) const {
        return address >= 0 && static_cast<uint32_t>(address) >= start &&
               static_cast<uint32_t>(address) < end;
    }
};

class Image {
public:
    // All 0xFF; without the block when the heap cannot give it (image_allocate
    // tries again and tells).
    Image() : block_(new (std::nothrow) uint8_t[IMAGE_BLOCK_SIZE]) {
        if (block_) std::memset(block_.get(), 0xFF, IMAGE_BLOCK_SIZE);
    }
    ~Image() { give_back(); }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    Image(Image&& other) noexcept { take(other); }
    Image& operator=(Image&& other) noexcept {
        if (this != &other) {
            give_back();
            take(other);
        }
        return *this;
    }

    // The block: the image of a type of 64 KB or less (a PLD's mask plane
    // follows its fuses), or the editor's window onto the swap file.
    uint8_t* block() const { return block_.get(); }
    bool has_block() const { return block_ != nullptr; }
    bool allocate_block() {
        if (!block_) block_.reset(new (std::nothrow) uint8_t[IMAGE_BLOCK_SIZE]);
        return block_ != nullptr;
    }

    // Used when the heap cannot spare the 4096 bytes: streams then work in 1 KB pieces.
    static constexpr uint32_t FIXED_AREA_SIZE = 1024;
    uint8_t* fixed_area() { return fixed_area_; }

    // Stream state over the swap file.
    uint8_t* stream_buffer = nullptr;
    uint32_t chunk_size = 1024; // 4096, or 1024 with the fixed area
    bool owned = false;         // stream_buffer came from heap_alloc (and goes back with free)
    FILE* swap_file = nullptr;
    uint32_t stream_pos = 0;   // position within stream_buffer
    uint32_t first_offset = 0; // offset of the start address within its first chunk
    StreamHeapAlloc heap_alloc = std::malloc;
    ImageWindow window;
    // A type of 64 KB or less kept in the swap file all the same: tests compare
    // the two storages on one image.
    bool force_swap = false;

private:
    void give_back() {
        if (swap_file) std::fclose(swap_file);
        if (owned) std::free(stream_buffer);
        swap_file = nullptr;
        stream_buffer = nullptr;
        owned = false;
    }
    void take(Image& o) {
        block_ = std::move(o.block_);
        std::memcpy(fixed_area_, o.fixed_area_, FIXED_AREA_SIZE);
        stream_buffer = o.stream_buffer == o.fixed_area_ ? fixed_area_ : o.stream_buffer;
        chunk_size = o.chunk_size;
        owned = o.owned;
        swap_file = o.swap_file;
        stream_pos = o.stream_pos;
        first_offset = o.first_offset;
        heap_alloc = o.heap_alloc;
        window = o.window;
        force_swap = o.force_swap;
        o.stream_buffer = nullptr;
        o.owned = false;
        o.swap_file = nullptr;
    }

    std::unique_ptr<uint8_t[]> block_;
    uint8_t fixed_area_[FIXED_AREA_SIZE] = {};
};
