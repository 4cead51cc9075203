// What the PAL and FPLA compares share: the rule of a difference box, the
// rows of its two sides, and the way back to the progress line.
#pragma once

#include <string>

#include "state/reporter.h"

// The vertical bar in a row: the CP866 line character in a box, its UTF-8
// form on the console of a batch run.
const char* difference_bar();

// Shows one difference: in a box (count line, rule, the map's and the chip's
// rows) waiting for a key, or as lines on the batch console. Gives the key
// (0 in batch mode).
int show_difference_box(Progress* progress, int width, const char* count_format, int count,
                        const char* buf_label, const std::string& buf_row, const char* prom_label,
                        const std::string& prom_row);
