// What the PAL and FPLA compares share: the rows of a difference's two sides
// and the way they reach the user.
#pragma once

#include <string>

#include "state/reporter.h"

struct Context;

// The vertical bar in a row: the CP866 line character in a box, its UTF-8
// form on the console of a batch run.
const char* difference_bar(const Context& ctx);

// Shows one difference through the reporter: the count line, the map's and
// the chip's rows. False when the user stopped the listing.
bool show_difference(Context& ctx, Progress& box, int width, const char* count_line,
                     const char* buf_label, const std::string& buf_row, const char* prom_label,
                     const std::string& prom_row);
