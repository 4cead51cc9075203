// The chip image: one 64 KB block in memory, and the swap file that holds
// images above 64 KB (the block is then the editor's window onto it).
#pragma once

#include <cstdint>

struct PopupWindow;

constexpr uint32_t IMAGE_BLOCK_SIZE = 65536;
constexpr const char* SWAP_FILE_NAME = "tavoxbuf.tmp";

extern uint8_t* image_block;

bool image_allocate(); // false when the block cannot be had
void image_clear(bool whole);

// Streams over the swap file (swap mode); in memory mode they do nothing.
int swap_open_read(PopupWindow* box, uint32_t start);
const uint8_t* swap_next(PopupWindow* box, int n);
int swap_open_write(PopupWindow* box, uint32_t start);
int swap_put(PopupWindow* box, const uint8_t* bytes, int n, bool last);
void swap_close();
