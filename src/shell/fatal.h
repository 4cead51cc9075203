#pragma once

// Prints "\nTAVOX : fatal error : <text>" and ends the run with exit code 1.
[[noreturn]] void fatal_error(const char* text);
