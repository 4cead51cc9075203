// The byte editor's window onto the image, whichever storage it has: in
// memory it is the whole block; in the swap file it is one chunk held in the
// block, moved as the editor goes (swap_window.h).
#pragma once

#include <cstdint>

#include "image/image.h"
#include "state/state.h"

// Opens the window with the editor's top address in it; -1 after its message
// when the editor cannot start. after_message(owner) runs after every swap-file
// message box until the window is closed.
int window_open(const ImageUse& use, int32_t top_address, void (*after_message)(void* owner),
                void* owner = nullptr);
// Writes back what the window holds and lets the swap file go; the window
// is the whole block again.
void window_close(const ImageUse& use);

// The byte at an image address, the window moved to it if need be; null when
// the address is outside the image or its chunk could not be read. One that
// is changed through it needs window_changed.
uint8_t* window_byte(const ImageUse& use, int32_t address);
inline void window_changed(Image& image) { image.window.dirty = true; }
// Before and after something else works on the swap file: the window's
// changes written back, or the window read again.
void window_sync(const ImageUse& use);
void window_reload(const ImageUse& use);

// Range operations on the image, from..to exclusive; the swap file's give
// what the memory loops give, and report their own failures.
void image_fill(const ImageUse& use, int32_t from, int32_t to, uint8_t value);
void image_invert(const ImageUse& use, int32_t from, int32_t to, uint8_t mask);
void image_reverse(const ImageUse& use);
// Copies to dest_begin..dest_end inclusive from source on; ranges may overlap.
void image_copy(const ImageUse& use, int32_t source, int32_t dest_begin, int32_t dest_end);
// from..to inclusive; 0, or -1 after the message of a failed read.
int image_sum(const ImageUse& use, int32_t from, int32_t to, uint16_t& sum);
