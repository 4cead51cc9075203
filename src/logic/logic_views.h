// The PAL and PLM editors' view and line store, kept from one use of an
// editor to the next.
#pragma once

#include "state/editor_views.h"
