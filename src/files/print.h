// Printout of the image as text (printer, file or screen).
#pragma once

#include <cstdio>
#include <string>

struct PopupWindow;

// The byte-image printout of memory devices and PLD data planes. box is the
// progress box (to_device true) or the saved screen (to_device false, the
// printout goes to the screen). 0 when the printout is complete, -1 when it
// was cancelled or failed (box then closed).
int print_image(FILE* out, PopupWindow* box, bool to_device);
// A text as it stands, line by line (Esc stops it as the other printouts).
int print_text(FILE* out, PopupWindow* box, bool to_device, const std::string& text);
