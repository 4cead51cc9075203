// The byte editor's side of the swap file: one chunk of the image held in
// the image's block (the window), and range operations that work on the file in
// place. Used only while the editor holds the swap file open.
#pragma once

#include <cstdint>

#include "image/image.h"

// Opens (or creates and extends) the swap file and loads the window at the
// editor's top address; -1 after its message when the editor cannot start.
// after_message(owner) runs after every message box until the editor detaches.
int swap_attach_editor(const ImageUse& use, int32_t top_address, void (*after_message)(void* owner),
                       void* owner = nullptr);
void swap_detach_editor(const ImageUse& use);

// The editor's variant of the swap-file message: waits for a key, then runs
// the editor's after_message.
void show_editor_swap_error(const ImageUse& use, SwapError kind);

// Whole-buffer transfers between the open swap file and stream_buffer.
int swap_read_at(const ImageUse& use, int32_t address, uint32_t n);
int swap_write_at(const ImageUse& use, int32_t address, uint32_t n);

int window_load(const ImageUse& use);
void window_flush(const ImageUse& use);
// Makes the 16-byte line at line_address part of the window; -1 when the
// chunk could not be read (the window then stays where it was).
int window_move(const ImageUse& use, int32_t line_address);

// Range operations on the swap file; each writes the window back first and
// reloads it at the end. 0, or -1 after the message of the failing piece.
int swap_fill(const ImageUse& use, int32_t from, int32_t to, uint8_t value);
int swap_invert(const ImageUse& use, int32_t from, int32_t to, uint8_t mask);
int swap_copy(const ImageUse& use, int32_t source, int32_t dest_begin, int32_t dest_end);
int swap_reverse(const ImageUse& use);
int swap_sum(const ImageUse& use, int32_t from, int32_t to, uint16_t& sum); // from..to inclusive
