// Where a load puts the bytes of the image, in whichever storage the image
// has. In memory they land in the block; in the swap file the file is made
// blank at full size first, then changed one chunk at a time through the
// stream buffer (records mostly come in order, so each chunk is read and
// written about once).
#pragma once

#include <cstdint>
#include <cstdio>

#include "state/state.h"

struct ImageLoad {
    explicit ImageLoad(Context& context) : ctx(context) {}
    Context& ctx;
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
