// Main-menu items that name a file or a type: Type select, Load file,
// Save file and Print buffer.
#pragma once

#include <string>

void menu_type_select();  // "1  Type select"
void menu_load_file();    // "6  Load file"
void menu_save_file();    // "7  Save file"
void menu_print_buffer(); // "A  Print buffer"

// The equations page's printout, to a destination asked as for the buffer.
void print_equations_text(const std::string& text);
