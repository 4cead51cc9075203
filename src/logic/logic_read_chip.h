// The logic read of the chip in the socket (logic_read.h) over the line: the
// current PAL or FPLA type's chip driven with test vectors, the map found
// and a selection of the answers put into the run's design.
#pragma once

#include <string>

#include "logic/logic_read.h"

struct Context;

// Why the current type cannot be read this way; empty when it can.
std::string logic_read_refusal(const Context& ctx);

// What the read drives, said before it starts.
extern const char* const LOGIC_READ_WARNING;

// Reads the chip with a progress box (Esc stops it). Done: the map is the
// design's fuse map and the selected answers its test vectors; otherwise the
// design is untouched.
LogicRead chip_read_logic(Context& ctx);
