#include "state/state.h"

Context ctx;
