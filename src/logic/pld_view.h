// The PLD editor's view state, kept from one use of the editor to the next.
#pragma once

#include "state/editor_views.h"

struct Context;

// Back to the start: a new image never opens on a macrocell of the previous one.
void pld_view_reset(Context& ctx);
