// The chip image: one 64 KB block in memory, and the swap file that holds
// images above 64 KB (the block is then the editor's window onto it).
#pragma once

#include <cstddef>
#include <cstdint>

#include <cstdio>

#include "devices/devices.h"
#include "state/state.h"

constexpr const char* SWAP_FILE_NAME = "tavoxbuf.tmp";

// What the image functions work on: the image, the type it is the image of
// (its size, its blank value, whether it lives in the swap file) and where a
// failure is told.
struct ImageUse {
    Image& image;
    const DeviceType& type;
    Reporter& report;
};
// The run's image, of its current type, telling through its reporter.
inline ImageUse image_use(Context& ctx) {
    return {ctx.design.image, current_device(ctx), ctx.app.report()};
}

// The image lives in the swap file (a large type), not in the block.
bool image_in_swap(const Image& image, const DeviceType& type);
// The PLD's mask plane: in the block, right after its fuse plane.
uint8_t* image_mask_plane(const ImageUse& use);

bool image_allocate(Image& image); // false when the block cannot be had
// The state of a fresh start: no swap-file stream open, no stream buffer, the
// heap as its source, and a block all 0xFF.
void image_reset(Image& image);
// whole: the entire block becomes 0xFF. Otherwise the image takes the type's
// blank value, in the swap file for large types: 0, or -1 after a message.
int image_clear(const ImageUse& use, bool whole);

void stream_buffer_acquire(Image& image);
void stream_buffer_release(Image& image);

// Opens the swap file as fopen would with mode ("rb", "r+b", "wb", "ab"), but
// never through a symbolic link and never anything but a regular file of its
// own (one link), so a planted name cannot make a read overwrite another file.
// A new file is made with mode 0600. One of another user's, or open to group
// or others, is never used: it is removed when the directory allows it and a
// new one is made in its place where the mode creates. Null with errno set
// when refused: ELOOP for a symbolic link, EPERM for any other file that is
// not ours to use.
FILE* swap_file_open(const char* mode);
// At start-up, before anything is sent: removes a swap file of another user's,
// or one open to group or others. -1 (errno EPERM) when one is there and the
// directory does not let it go; the run must not go on then.
int swap_file_claim();

enum class SwapError { open, read, write };
// The box title of a swap-file failure and the width of its box.
struct SwapMessage {
    const char* text;
    int width;
};
const SwapMessage& swap_message(SwapError kind);
void show_swap_error(const ImageUse& use, SwapError kind);

// Streams over the image from a start address on. In the swap file they read
// and write it a chunk at a time; in memory, open and close do nothing and
// the bytes are the block's.
int image_open_read(const ImageUse& use, uint32_t start);
int image_open_write(const ImageUse& use, uint32_t start);
void image_close_stream(const ImageUse& use);
// The swap file's side of a stream: the next piece of a chunk.
const uint8_t* swap_next(const ImageUse& use, int n);
int swap_put(const ImageUse& use, const uint8_t* bytes, int n, bool last);
// The next n bytes of a read stream that is at address: null after the
// message of a failed read.
const uint8_t* image_read_next(const ImageUse& use, uint32_t address, int n);
// Puts the next n bytes of a write stream that is at address; last: the
// stream ends with them. 0, or -1 after the message of a failed write.
int image_write_next(const ImageUse& use, uint32_t address, const uint8_t* bytes, int n, bool last);
