// The command-line mode: options name the actions, the type and the port;
// one argument, the last, names the image file.
#pragma once

#include "shell/command_line.h"

struct Context;

extern const char* const CREDITS_LINE;

// What the command line leaves to main(): end the run with an exit code, or
// go on interactively.
enum class InteractiveStart {
    main_menu,
    editor_after_actions, // the image the actions left
    editor_on_blank,      // no file: a blank image
};
struct BatchResult {
    bool ends_run; // true: main() ends the program with exit_code
    int exit_code;
    InteractiveStart start; // otherwise, where app_interactive starts
};
constexpr BatchResult batch_exit_with(int code) {
    return {true, code, InteractiveStart::main_menu};
}
constexpr BatchResult batch_go_on(InteractiveStart start) { return {false, 0, start}; }

// Runs the command line; nothing below it ends the program. The batch output
// it leaves ends with a line break.
BatchResult batch_main(Context& ctx, int argc, char** argv);

// True when the command line is a legal one that asks for the help text
// (h, --help), the version lines (--version) or the serial ports of the
// machine (--ports): batch_main then answers it, or refuses it when an
// action, a type or a file comes with it, without the port, so it may run
// before the directory is locked.
bool batch_asks_info_only(int argc, char** argv);

void print_version();
void print_usage();
// The serial ports of the machine, each with its stable names and whether
// this user may open it.
void print_ports();
