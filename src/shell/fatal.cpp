#include "shell/fatal.h"

#include <cstdlib>

#include "ui/popup.h"

[[noreturn]] void fatal_error(const char* text) {
    batch_print("\nTAVOX : fatal error : %s", text);
    std::exit(1);
}
