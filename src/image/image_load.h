// Loads into the image and raw saves of it, in whichever storage the image
// has. A text load places its records through an ImageLoad: in memory they
// land in the block; in the swap file the file is made blank at full size
// first, then changed one chunk at a time through the stream buffer (records
// mostly come in order, so each chunk is read and written about once).
#pragma once

#include <cstdint>
#include <cstdio>

#include "image/image.h"
#include "state/state.h"

struct ImageLoad {
    explicit ImageLoad(const ImageUse& what) : use(what) {}
    ImageUse use;
    bool to_swap = false;
    FILE* file = nullptr; // the swap file being written
    uint32_t chunk_at = 0;
    bool loaded = false, dirty = false;
};

// Makes the image blank at the type's size; false when the swap file could
// not be made or written (image_load_end still has to follow).
bool image_load_begin(ImageLoad& load);
// False when the swap file could not be written.
bool image_load_put(ImageLoad& load, uint32_t address, const uint8_t* bytes, uint32_t n);
// What was placed stays placed, also after a failure. False when the swap
// file could not be written.
bool image_load_end(ImageLoad& load);

// A raw image, the open file's bytes from address 0 on; the tail the file does
// not supply is blank. In the swap file the image is replaced as a whole, at
// the full image size. 0, or -1 on a failed read or write.
int image_load_raw(const ImageUse& use, FILE* file);
// The raw image, in full, to a file open for writing. What the swap file
// lacks is saved as blank values. 0, or -1 on a failed read or write.
int image_save_raw(const ImageUse& use, FILE* file);

// Hands the whole image to put in pieces from address 0 on: the block at
// once in memory, one chunk at a time from the swap file (what the file lacks
// as blank values). Stops at the first put that gives false. 0, or -1 then or
// when a swap file that is there is refused.
using ImagePieceSink = bool (*)(void* to, uint32_t address, const uint8_t* bytes, uint32_t n);
int image_read_pieces(const ImageUse& use, ImagePieceSink put, void* to);
