#include "shell/fatal.h"

#include "ui/popup.h"

void fatal_error(const char* text) { batch_print("\nTAVOX : fatal error : %s", text); }
