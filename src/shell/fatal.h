#pragma once

// Prints "\nTAVOX : fatal error : <text>" on the batch output. The caller then
// gives up its run; only main() ends the program (exit code 1).
void fatal_error(const char* text);
