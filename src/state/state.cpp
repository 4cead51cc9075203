#include "state/state.h"

ProgramState app;
