// tavox: start-up, then the command line or the interactive mode.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "emu/vprog_pty.h"
#include "files/image_file.h"
#include "image/image.h"
#include "link/link.h"
#include "ops/ops.h"
#include "shell/app.h"
#include "shell/batch.h"
#include "shell/config.h"
#include "shell/reset.h"
#include "shell/run_lock.h"
#include "state/batch_output.h"
#include "state/state.h"
#include "ui/popup.h"
#include "ui/terminal.h"

namespace {

// Esc and Y on the notice of a too-small terminal: the end the exit question
// gives, from whatever the run was waiting in.
void leave_from_size_notice(Context& ctx) {
    unlink(SWAP_FILE_NAME);
    link_close(ctx.link);
    std::exit(0);
}

// A run a signal ends says what it leaves half done: a chip written only in
// part must not pass for programmed, nor an old file for the new one. In a
// signal handler: write(2) only.
void report_interruption(int sig) {
    static constexpr char CHIP_LINE[] = "TAVOX : interrupted: the chip is partly programmed\n";
    static constexpr char FILE_LINE[] = "TAVOX : interrupted: the file was not written\n";
    static constexpr char PLAIN_LINE[] = "TAVOX : interrupted\n";
    const char* text = PLAIN_LINE;
    size_t length = sizeof PLAIN_LINE - 1;
    if (chip_write_in_progress()) {
        text = CHIP_LINE;
        length = sizeof CHIP_LINE - 1;
    } else if (output_in_progress()) {
        text = FILE_LINE;
        length = sizeof FILE_LINE - 1;
    } else if (sig == SIGPIPE) {
        return; // the reader of the output went away, and nothing was left half done
    }
    batch_end_line_on_signal();
    ssize_t written = write(STDERR_FILENO, text, length);
    (void)written; // nothing more can be done about a lost line
}

// The command line or the interactive mode: the exit code of the run.
int run(Context& ctx, int argc, char** argv) {
    BatchResult batch_result = batch_main(ctx, argc, argv);
    if (batch_result.ends_run) return batch_result.exit_code;
    if (!terminal_start([&ctx] { leave_from_size_notice(ctx); })) return 1;
    adapt_to_monochrome();
    int code = app_interactive(ctx, batch_result.start);
    terminal_stop();
    return code;
}

// The run cannot start: the fatal line, and the exit code.
int refuse_start(const char* text) {
    fatal_error(text);
    batch_end_line();
    return 1;
}

int refuse_unlocked(RunLock lock) {
    char text[200];
    if (lock == RunLock::busy)
        std::snprintf(text, sizeof text, "another run uses this directory and its swap file %s",
                      SWAP_FILE_NAME);
    else
        std::snprintf(text, sizeof text,
                      "this directory cannot be locked against a second run (it can neither "
                      "be read nor take the lock file %s)",
                      RUN_LOCK_FILE_NAME);
    return refuse_start(text);
}

int refuse_swap_file() {
    char text[160];
    std::snprintf(text, sizeof text,
                  "the swap file %s is another user's or open to others, and this directory "
                  "does not let it be removed",
                  SWAP_FILE_NAME);
    return refuse_start(text);
}

// The keyboard, the colours, the image and the ports, before the command
// line. False when the run cannot go on (the fatal line is out).
bool prepare_run(Context& ctx, int argc, char** argv) {
    // The console starts with the command-line keyboard; the screen is taken
    // only when the run goes on interactively.
    terminal_attach_batch_keys();
    if (terminal_probe_monochrome()) colors = monochrome_scheme;

    if (!image_allocate(ctx.design.image)) {
        refuse_start("Can't allocate buffer");
        return false;
    }
    image_clear(image_use(ctx), true);

    link_register_port(ctx.link, VIRTUAL_PORT_NAME, vprog_virtual_port, vprog_virtual_socket);
    read_config(ctx, argc > 0 ? argv[0] : nullptr);
    for (int port = 0; port < 2; ++port)
        if (ctx.settings.com_path[port][0])
            link_set_port_path(ctx.link, port, ctx.settings.com_path[port]);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // The run's state: everything below main is handed it.
    Context ctx;
    // A file-size limit fails the write that reaches it, which the saves
    // report and clean up after, instead of ending the run on the spot.
    std::signal(SIGXFSZ, SIG_IGN);
    terminal_add_signal_hook(output_drop_on_signal);
    terminal_add_signal_hook(link_release_on_signal);
    terminal_add_signal_hook(run_lock_drop_on_signal);
    terminal_set_signal_report(report_interruption);
    program_reset(ctx);
    // Help, version and ports touch neither the port nor the swap file, so
    // they are answered (or refused) even while another run holds the
    // directory.
    if (batch_asks_info_only(argc, argv)) {
        terminal_attach_batch_keys(); // the help text waits for a key on a terminal
        return batch_main(ctx, argc, argv).exit_code;
    }
    // Before anything touches the port, the swap file or the screen.
    const RunLock lock = run_lock_take();
    if (lock != RunLock::held) return refuse_unlocked(lock);
    // The lock file goes on every way out of main, while the lock still holds.
    struct LockRelease {
        ~LockRelease() { run_lock_release(); }
    } lock_release;
    // Another user's image, or one others could read or change, is never
    // taken as this run's: it goes, or the run does not start.
    if (swap_file_claim() != 0) return refuse_swap_file();
    if (!prepare_run(ctx, argc, argv)) return 1;

    // A run the command line finished leaves the terminal untouched and keeps
    // the swap file.
    int code = run(ctx, argc, argv);
    // The exclusive hold on the port would outlive the run on a pty whose
    // other side stays open, and shut out every later run.
    link_close(ctx.link);
    return code;
}
