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

// The program run for the print destination "PRN" (searched in PATH); tests
// point it at a stand-in.
constexpr const char* DEFAULT_PRINT_SPOOLER = "lp";
extern const char* print_spooler;

// A spooler that takes no part of the printout for this long (or does not end
// this long after it has it all) is given up: the print fails, nothing hangs.
constexpr int DEFAULT_PRINT_STALL_MS = 10000;
extern int print_stall_ms;
