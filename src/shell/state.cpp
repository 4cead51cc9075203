#include "shell/state.h"

ProgramState app;
CurrentType cur;
