#include "shell/file_items.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "devices/devices.h"
#include "files/image_file.h"
#include "files/logic_files.h"
#include "files/print.h"
#include "link/link.h"
#include "logic/logic.h"
#include "shell/class_table.h"
#include "shell/main_screen.h"
#include "shell/type_menu.h"
#include "state/file_names.h"
#include "state/state.h"
#include "ui/console.h"
#include "ui/file_chooser.h"
#include "ui/file_entry.h"
#include "ui/popup.h"
#include "ui/reporters.h"

const char* print_spooler = DEFAULT_PRINT_SPOOLER;
int print_stall_ms = DEFAULT_PRINT_STALL_MS;

namespace {

// The spooler reads the printout on its standard input; its own chatter
// ("request id is ...") must not reach the screen. The pipe is written without
// blocking, so that a spooler that stops reading can neither hold the run nor
// keep Esc from being seen.
struct Spooler {
    FILE* stream = nullptr;
    int fd = -1; // the pipe's end we write
    pid_t pid = -1;
    bool cancelled = false; // Esc while the spooler took nothing, or did not end
    bool failed = false;    // it stopped taking the printout, or quit early
};

int64_t now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Gives all n bytes, or fewer when the spooler failed or Esc was pressed (the
// stream then takes nothing more).
ssize_t spooler_write(void* cookie, const char* bytes, size_t n) {
    auto& s = *static_cast<Spooler*>(cookie);
    size_t done = 0;
    int64_t progress_at = now_ms();
    while (done < n && !s.cancelled && !s.failed) {
        ssize_t put = write(s.fd, bytes + done, n - done);
        if (put > 0) {
            done += static_cast<size_t>(put);
            progress_at = now_ms();
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && errno != EAGAIN) {
            s.failed = true; // the spooler is gone
            break;
        }
        if (console_key_waiting() && read_raw_key() == KEY_ESC)
            s.cancelled = true;
        else if (now_ms() - progress_at >= print_stall_ms)
            s.failed = true;
        else {
            pollfd p{s.fd, POLLOUT, 0};
            poll(&p, 1, 50); // wake for room in the pipe, or to look at the keys again
        }
    }
    return static_cast<ssize_t>(done);
}

bool spooler_start(Spooler& s) {
    int data[2], status[2];
    if (pipe2(data, O_CLOEXEC) != 0) return false;
    if (pipe2(status, O_CLOEXEC) != 0) {
        close(data[0]);
        close(data[1]);
        return false;
    }
    pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {data[0], data[1], status[0], status[1]}) close(fd);
        return false;
    }
    if (pid == 0) {
        dup2(data[0], 0);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        // Signals this program ignores would stay ignored in the spooler.
        std::signal(SIGPIPE, SIG_DFL);
        std::signal(SIGXFSZ, SIG_DFL);
        char* const argv[] = {const_cast<char*>(print_spooler), nullptr};
        execvp(print_spooler, argv);
        // Tell the parent why there is no spooler; the status pipe closes on a good exec.
        int e = errno;
        ssize_t w = write(status[1], &e, sizeof e);
        (void)w;
        _exit(127);
    }
    close(data[0]);
    close(status[1]);
    int e = 0;
    ssize_t got;
    do got = read(status[0], &e, sizeof e);
    while (got < 0 && errno == EINTR);
    close(status[0]);
    cookie_io_functions_t io{};
    io.write = spooler_write;
    if (got > 0 || fcntl(data[1], F_SETFL, fcntl(data[1], F_GETFL) | O_NONBLOCK) != 0 ||
        !(s.stream = fopencookie(&s, "w", io))) {
        close(data[1]);
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return false;
    }
    s.fd = data[1];
    s.pid = pid;
    return true;
}

// The spooler's exit status once it ended, within ms; -1 when it did not (or,
// with esc given, when Esc was pressed first: *esc is then set).
int spooler_wait(pid_t pid, int ms, bool* esc = nullptr) {
    const int64_t until = now_ms() + ms;
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        if (r < 0 && errno != EINTR) return 128;
        if (esc && console_key_waiting() && read_raw_key() == KEY_ESC) {
            *esc = true;
            return -1;
        }
        if (now_ms() >= until) return -1;
        poll(nullptr, 0, 20);
    }
}

enum class SpoolResult { printed, cancelled, failed };

// The printout is handed over once the spooler has read it all and ended well;
// one that stops taking it or does not end is stopped.
SpoolResult spooler_finish(Spooler& s) {
    bool handed = std::fclose(s.stream) == 0 && !s.cancelled && !s.failed;
    close(s.fd);
    int status = handed ? spooler_wait(s.pid, print_stall_ms, &s.cancelled) : -1;
    if (status < 0) {
        kill(s.pid, SIGTERM);
        if (spooler_wait(s.pid, 1000) < 0) {
            kill(s.pid, SIGKILL);
            waitpid(s.pid, nullptr, 0);
        }
    }
    if (s.cancelled) return SpoolResult::cancelled;
    return status == 0 ? SpoolResult::printed : SpoolResult::failed;
}

// A stream onto the console, for the printout to the screen.
ssize_t console_stream_write(void*, const char* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) console_putc(static_cast<uint8_t>(bytes[i]));
    return static_cast<ssize_t>(n);
}

FILE* console_stream_open() {
    cookie_io_functions_t io{};
    io.write = console_stream_write;
    FILE* f = fopencookie(nullptr, "w", io);
    if (f) setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

// Ignores SIGPIPE while it lives: a spooler that quits early must not end the program.
struct PipeGuard {
    struct sigaction old {};
    PipeGuard() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, &old);
    }
    ~PipeGuard() { sigaction(SIGPIPE, &old, nullptr); }
};

} // namespace

void menu_type_select() {
    int chosen = type_menu(app.current_type);
    if (chosen < 0) return;
    app.file_name[0] = 0;
    show_file_field(app.file_name, false);
    app.current_type = static_cast<uint16_t>(chosen);
    select_current_type();
    if (is_pld()) pld_setup();
    link_select_type(app.current_type); // only announces the type; a silent programmer shows later
    show_type_field();
    show_f3_hint();
    show_f4_hint();
}

void menu_load_file() {
    PopupWindow* prompt = name_prompt_open("Load file");
    if (app.file_name[0] == 0)
        std::snprintf(app.file_name, sizeof app.file_name, "*.%s",
                      device_type(app.current_type).extension);
    if (edit_file_name(app.file_name, true) != 0) {
        popup_close(prompt);
        return;
    }
    FILE* f = chooser_open_input(app.file_name);
    if (!f) {
        popup_close(prompt);
        return;
    }
    app.vector_count = 0;
    // A file for a device without a type here is not loaded into the one chosen.
    const std::string refused = jedec_named_device_problem(f);
    if (!refused.empty())
        show_load_refused(refused.c_str());
    else if (image_load_file(f, app.file_name, nullptr) != 0)
        show_file_error(false);
    std::fclose(f);
    popup_close(prompt);
    show_f4_hint();
    show_file_field(app.file_name, true);
}

void menu_save_file() {
    PopupWindow* prompt = name_prompt_open("Save file");
    if (has_wildcards(app.file_name)) app.file_name[0] = 0;
    if (edit_file_name(app.file_name, true) != 0) {
        popup_close(prompt);
        return;
    }
    int r = image_save_file(app.file_name);
    if (r == SAVE_CANT_OPEN)
        show_cant_open(app.file_name);
    else if (r != SAVE_OK)
        show_file_error(true);
    popup_close(prompt);
}

namespace {

// Asks for the destination (a file, "con" for the screen, "PRN" for the
// spooler) and runs the printout body onto it: the one way every printout goes.
template <typename Body>
void print_to_target(const char* question, const char* progress_title, Body body) {
    PopupWindow* prompt = name_prompt_open(question);
    std::strcpy(app.print_target, "PRN");
    if (edit_file_name(app.print_target, false) != 0) {
        popup_close(prompt);
        return;
    }
    const char* target = app.print_target;
    bool to_screen = strcasecmp(target, "con") == 0;
    bool to_spooler = strcasecmp(target, "prn") == 0;
    PipeGuard pipe_guard;
    Spooler spooler;
    SafeOutput file;
    FILE* out = nullptr;
    if (to_screen)
        out = console_stream_open();
    else if (to_spooler)
        out = spooler_start(spooler) ? spooler.stream : nullptr;
    else
        out = output_open(file, target, "w");
    if (!out) {
        show_cant_open(target);
        popup_close(prompt);
        return;
    }
    {
        auto box = to_screen ? screen_page() : app.report().progress(progress_title);
        // The last page stays on screen until a key.
        if (body(out, *box, !to_screen) == 0 && to_screen) read_key();
    }
    // What was printed before a cancel stays printed, as on paper.
    if (to_screen)
        std::fclose(out);
    else if (to_spooler) {
        // The spooler refused the job, stopped taking it or did not end.
        if (spooler_finish(spooler) == SpoolResult::failed) show_cant_open(target);
    } else if (output_commit(file) != 0) {
        show_file_error(true);
    }
    popup_close(prompt);
}

} // namespace

void menu_print_buffer() {
    print_to_target("Print PROM buffer to", "   Printing buffer", print_buffer);
}

void print_equations_text(const std::string& text) {
    print_to_target("Print equations to", "   Printing equations",
                    [&text](FILE* out, Progress& box, bool to_device) {
                        return print_text(out, box, to_device, text);
                    });
}
