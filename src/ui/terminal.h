// The real terminal: presents the console cells with ncursesw and reads keys.
// The only part of the program that includes curses.
#pragma once

#include <functional>

// True when the terminal shows no colours or NO_COLOR is set; usable before start.
bool terminal_probe_monochrome();

// Keys for command-line mode: Esc is seen when standard input is a terminal;
// without one, no key is ever waiting and nothing blocks.
void terminal_attach_batch_keys();

// Takes over the screen for the interactive mode and attaches the backend.
// False (with a message on standard error) when no terminal can be had.
// leave ends the program when the user leaves from the notice of a terminal
// too small to show the screen (Esc, then Y); the terminal has been given
// back and the signal hooks have run by then.
bool terminal_start(std::function<void()> leave);

// Gives the terminal back as it was; safe to call more than once.
void terminal_stop();

// Work for the path that ends the run on SIGINT, SIGTERM, SIGHUP, SIGQUIT or
// SIGPIPE, done before the terminal is given back: each hook must be
// async-signal-safe. Up to four.
void terminal_add_signal_hook(void (*hook)());
// The last word of a run a signal ends, said once the terminal is given back
// (so that it stays on the screen) and before the signal is raised again.
// Must be async-signal-safe.
void terminal_set_signal_report(void (*report)(int signal));
