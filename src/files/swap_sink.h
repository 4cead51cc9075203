// Where a text load puts the bytes of a large type: the swap file, blank at
// full size first, then changed one chunk at a time through the stream
// buffer (records mostly come in order, so each chunk is read and written
// about once).
#pragma once

#include <cstdint>
#include <cstdio>

#include "state/state.h"

struct SwapSink {
    FILE* file = nullptr;
    uint32_t chunk_at = 0;
    bool loaded = false, dirty = false;
};

// Makes the swap file blank at the type's size; false when it could not be
// made or written (swap_sink_close still has to follow).
bool swap_sink_open(Context& ctx, SwapSink& sink);
bool swap_sink_put(Context& ctx, SwapSink& sink, uint32_t address, const uint8_t* bytes,
                   uint32_t n);
// What was placed stays placed, also after a failure.
bool swap_sink_close(Context& ctx, SwapSink& sink);
