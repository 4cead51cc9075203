// tavox: start-up, then the command line or the interactive mode.
#include <cstdio>

#include "emu/vprog_pty.h"
#include "image/image.h"
#include "link/link.h"
#include "shell/app.h"
#include "shell/batch.h"
#include "shell/config.h"
#include "shell/fatal.h"
#include "shell/state.h"
#include "ui/popup.h"
#include "ui/terminal.h"

int main(int argc, char** argv) {
    // The console starts with the command-line keyboard; the screen is taken
    // only when the run goes on interactively.
    terminal_attach_batch_keys();
    if (terminal_probe_monochrome()) colors = monochrome_scheme;

    if (!image_allocate()) fatal_error("Can't allocate buffer");
    image_clear(true);

    link_register_port("virtual", vprog_virtual_port);
    read_config(argc > 0 ? argv[0] : nullptr);
    for (int port = 0; port < 2; ++port)
        if (settings.com_path[port][0]) link_set_port_path(port, settings.com_path[port]);

    int result = batch_main(argc, argv);

    if (!terminal_start()) return 1;
    adapt_to_monochrome();
    int code = app_interactive(result);
    terminal_stop();
    return code;
}
