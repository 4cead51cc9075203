// --read-logic on the command line: the logic of the chip in the socket read
// through test vectors into a JEDEC file.
#pragma once

#include <string>

#include "shell/batch.h"

struct Context;

// Refuses a type it cannot read; otherwise warns on standard error, reads,
// and writes the file only once the read is done and checked. Exit 0 when
// written, 1 otherwise.
BatchResult batch_read_logic(Context& ctx, const std::string& file_name);
