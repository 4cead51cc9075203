#include "state/state.h"

ProgramState app;
CurrentType cur;
