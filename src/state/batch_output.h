// The lines of a command-line run: standard output for the run, standard
// error for why a file failed.
#pragma once

#include <cstdio>

// Where batch-mode lines go (standard output; tests may redirect it).
FILE* batch_stream();
void batch_set_stream(FILE* stream);
void batch_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A progress figure, text starting with "\r" so that the next one rewrites
// it. On a terminal the figures get a line of their own; elsewhere the bytes
// are exactly the text.
void batch_print_figure(const char* text);
// Prints "\nTAVOX : fatal error : <text>" on the batch output. The caller then
// gives up its run; only main() ends the program (exit code 1).
void fatal_error(const char* text);
// A run's output starts afresh: what was printed before does not count as an
// open line.
void batch_forget_open_line();
// Ends the batch output with a line break unless it has one already.
void batch_end_line();
// The same for a signal handler, so that a last line on standard error does
// not run on after a progress figure. Async-signal-safe.
void batch_end_line_on_signal();
// Where batch-mode reports about files go (standard error; tests may redirect
// it): one line "TAVOX : <text>" each, so scripts can tell why a file failed.
FILE* batch_error_stream();
void batch_set_error_stream(FILE* stream);
void batch_report(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The streams and the open line as a fresh start has them.
void batch_output_reset();
