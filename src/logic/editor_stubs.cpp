#include "logic/logic.h"

// The fuse-map editors land with their device classes; until then the
// dispatcher returns at once for those types.
void plm_editor() {}
void pal_editor() {}
