// Every fuzz process works in a temporary directory of its own: the program
// keeps its swap file (and its outputs) in the current directory, so parallel
// workers in one directory would read each other's half-written files and
// report crashes that are none.
#pragma once

#include <string>

// Makes the directory (under TMPDIR, else /tmp), enters it, and removes it
// with what it holds when the process exits normally; a crash leaves it for
// a look. Ends the process with a message when it cannot be made.
void fuzz_enter_work_dir();

// path as seen from the directory the process started in ("." is that
// directory itself).
std::string fuzz_absolute_path(const std::string& path);
