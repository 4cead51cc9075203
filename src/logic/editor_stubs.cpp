#include "logic/logic.h"

// The macrocell editor lands with its device class; until then the
// dispatcher returns at once for those types.
void pld_editor() {}
