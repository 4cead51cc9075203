// The full-screen byte editor of memory-device and PLD images: 16 bytes a
// line in hexadecimal or octal, a digit cursor, line, image and block commands.
#pragma once

#include <cstdint>

#include "state/editor_views.h"

struct Context;

// Block flag bits; the block is valid exactly when all three are set.
constexpr uint8_t BLOCK_BEGIN_MARKED = 1;
constexpr uint8_t BLOCK_END_MARKED = 2;
constexpr uint8_t BLOCK_IN_ORDER = 4;
constexpr uint8_t BLOCK_VALID = 7;

// Every editor where a fresh start has it: the byte editor's position, block
// and pending redraw, the PAL and PLM views and line stores, the PLD view.
void editor_reset(Context& ctx);

// The byte editor of memory types and of a PLD's planes.
void rom_editor(Context& ctx);

void draw_rom_editor_frame(Context& ctx, int panel_top, int panel_bottom);
void draw_column_header(Context& ctx);
void draw_data_line(Context& ctx, int row, int32_t address);
void draw_data_lines(Context& ctx);
int read_address(Context& ctx, int32_t& address); // 0, or -1 on Esc
void cursor_up(Context& ctx);
void cursor_down(Context& ctx);
void cursor_left(Context& ctx);
void cursor_right(Context& ctx);
void show_rom_editor_help(Context& ctx);

// Makes the editor's data rows the current text window again (after a box).
void editor_select_data_window(Context& ctx);

// Number-base layout: index 0 octal, 1 hexadecimal.
int columns_per_byte(Context& ctx);
int last_column(Context& ctx);
int home_column(Context& ctx);
int32_t cursor_address(Context& ctx);

// Commands of the key loop that change the image or act on the chip.
void editor_type_digit(Context& ctx, int key);
void editor_function_key(Context& ctx, int key); // F4-F8, F10
void editor_block_command(Context& ctx);         // F3 and the key after it
void editor_request_redraw(Context& ctx);        // all lines are drawn again before the next key
