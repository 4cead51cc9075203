// Start-up and the interactive mode: main screen, main loop, shutdown.
#pragma once

#include "shell/batch.h"

// The program after the command line has been handled, from where batch_main
// left it (the editor first, unless main_menu). Gives the exit code.
int app_interactive(InteractiveStart start);

// One item of the main menu (1..10).
void app_run_item(int choice);
