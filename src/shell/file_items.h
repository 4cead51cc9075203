// Main-menu items that name a file or a type: Type select, Load file,
// Save file and Print buffer.
#pragma once

#include <string>

struct Context;

void menu_type_select(Context& ctx);  // "1  Type select"
void menu_load_file(Context& ctx);    // "6  Load file"
void menu_save_file(Context& ctx);    // "7  Save file"
void menu_print_buffer(Context& ctx); // "A  Print buffer"

// The equations page's printout, to a destination asked as for the buffer.
void print_equations_text(Context& ctx, const std::string& text);
