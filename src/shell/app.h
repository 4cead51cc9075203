// Start-up and the interactive mode: main screen, main loop, shutdown.
#pragma once

struct Context;

// The program after the command line has been handled. batch_result is what
// batch_main gave (non-zero: open the editor first). Gives the exit code.
int app_interactive(Context& ctx, int batch_result);

// One item of the main menu (1..10).
void app_run_item(Context& ctx, int choice);
