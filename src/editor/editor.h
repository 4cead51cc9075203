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

// Position, block and the pending redraw as before the first run.
void editor_reset();

// The byte editor of memory types and of a PLD's planes.
void rom_editor(Context& ctx);

void draw_rom_editor_frame(int panel_top, int panel_bottom);
void draw_column_header();
void draw_data_line(int row, int32_t address);
void draw_data_lines();
int read_address(int32_t& address); // 0, or -1 on Esc
void cursor_up();
void cursor_down();
void cursor_left();
void cursor_right();
void show_rom_editor_help();

// Makes the editor's data rows the current text window again (after a box).
void editor_select_data_window();

// Number-base layout: index 0 octal, 1 hexadecimal.
int columns_per_byte();
int last_column();
int home_column();
int32_t cursor_address();

// Commands of the key loop that change the image or act on the chip.
void editor_type_digit(int key);
void editor_function_key(int key); // F4-F8, F10
void editor_block_command();       // F3 and the key after it
void editor_request_redraw();      // all lines are drawn again before the next key
