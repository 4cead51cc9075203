// The equations of the map being edited, on a page of their own that the PAL,
// PLM and PLD editors open with F2.
#pragma once

#include <string>
#include <vector>

#include "logic/logic.h"

struct Context;

// The text as lines of at most width characters. A longer equation breaks
// at a blank, its further lines indented, so no literal is cut in two.
std::vector<std::string> equations_page_lines(const std::string& text, int width);

// Shows the equations of the current map as they stand now; Up, Down, PgUp,
// PgDn, Home and End scroll, "P" prints, Esc returns. The screen, window and
// cursor are left as they were found.
void equations_page(Context& ctx, LogicTextPrinter print);
