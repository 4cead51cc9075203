#include "state/batch_output.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include <unistd.h>

namespace {
FILE* out_stream = stdout;
FILE* error_stream = stderr;
// The output's descriptor, for the signal path, which may not call fileno.
volatile sig_atomic_t out_fd = STDOUT_FILENO;
} // namespace

FILE* batch_stream() { return out_stream; }
void batch_set_stream(FILE* stream) {
    out_stream = stream;
    out_fd = stream ? fileno(stream) : -1;
}
FILE* batch_error_stream() { return error_stream; }
void batch_set_error_stream(FILE* stream) { error_stream = stream; }

// True while the batch output does not end with a line break; the signal
// path reads it.
static volatile sig_atomic_t batch_line_open = 0;
// The open line holds progress figures only (see batch_print_figure).
static bool figure_line_open = false;

void batch_print(const char* format, ...) {
    figure_line_open = false;
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    int n = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n > 0) {
        // Formatted whole: a file name may be as long as the system allows.
        std::vector<char> text(static_cast<size_t>(n) + 1);
        vsnprintf(text.data(), text.size(), format, again);
        fwrite(text.data(), 1, static_cast<size_t>(n), out_stream);
        batch_line_open = text[static_cast<size_t>(n) - 1] != '\n';
    }
    va_end(again);
    fflush(out_stream);
}

void batch_print_figure(const char* text) {
    // A terminal shows "\r" as a return to the start of the line it is on:
    // the figures would overwrite the title or a difference row there.
    if (batch_line_open && !figure_line_open && isatty(fileno(out_stream))) batch_print("\n");
    batch_print("%s", text);
    figure_line_open = true;
}

void fatal_error(const char* text) { batch_print("\nTAVOX : fatal error : %s", text); }

void batch_forget_open_line() { batch_line_open = 0; }

void batch_end_line() {
    if (batch_line_open) batch_print("\n");
}

void batch_end_line_on_signal() {
    // Every batch_print is flushed, so nothing of the line waits in the stream.
    if (batch_line_open && write(out_fd, "\n", 1) == 1) batch_line_open = 0;
}

void batch_report(const char* format, ...) {
    fputs("TAVOX : ", error_stream);
    va_list args;
    va_start(args, format);
    vfprintf(error_stream, format, args);
    va_end(args);
    fputc('\n', error_stream);
    fflush(error_stream);
}

void batch_output_reset() {
    out_stream = stdout;
    out_fd = STDOUT_FILENO;
    figure_line_open = false;
}
