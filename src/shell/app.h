// Start-up and the interactive mode: main screen, main loop, shutdown.
#pragma once

#include "shell/batch.h"

struct Context;

// The program after the command line has been handled, from where batch_main
// left it (the editor first, unless main_menu). Gives the exit code.
int app_interactive(Context& ctx, InteractiveStart start);

// One item of the main menu (1..10).
void app_run_item(Context& ctx, int choice);
