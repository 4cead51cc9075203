// Printout of the image as text (printer, file or screen).
#pragma once

#include <cstdio>
#include <string>

#include "state/reporter.h"

struct Context;

// The byte-image printout of memory devices and PLD data planes. box is the
// progress box (to_device true) or the saved screen (to_device false, the
// printout goes to the screen, where the caller keeps the last page until a
// key). 0 when the printout is complete, -1 when it was cancelled or failed.
int print_image(Context& ctx, FILE* out, Progress& box, bool to_device);
// A text as it stands, line by line (Esc stops it as the other printouts).
int print_text(FILE* out, Progress& box, bool to_device, const std::string& text);
