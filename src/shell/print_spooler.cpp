#include "shell/print_spooler.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <initializer_list>

#include "state/clock.h"
#include "state/state.h"
#include "ui/console.h"
#include "ui/popup.h"

namespace {

// Gives all n bytes, or fewer when the spooler failed or Esc was pressed (the
// stream then takes nothing more).
ssize_t spooler_write(void* cookie, const char* bytes, size_t n) {
    auto& s = *static_cast<Spooler*>(cookie);
    size_t done = 0;
    int64_t progress_at = monotonic_ms();
    while (done < n && !s.cancelled && !s.failed) {
        ssize_t put = write(s.fd, bytes + done, n - done);
        if (put > 0) {
            done += static_cast<size_t>(put);
            progress_at = monotonic_ms();
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && errno != EAGAIN) {
            s.failed = true; // the spooler is gone
            break;
        }
        if (console_key_waiting() && read_raw_key() == KEY_ESC)
            s.cancelled = true;
        else if (monotonic_ms() - progress_at >= s.stall_ms)
            s.failed = true;
        else {
            pollfd p{s.fd, POLLOUT, 0};
            poll(&p, 1, 50); // wake for room in the pipe, or to look at the keys again
        }
    }
    return static_cast<ssize_t>(done);
}

// The spooler's exit status once it ended, within ms; -1 when it did not (or,
// with esc given, when Esc was pressed first: *esc is then set).
int spooler_wait(pid_t pid, int ms, bool* esc = nullptr) {
    const int64_t until = monotonic_ms() + ms;
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        if (r < 0 && errno != EINTR) return 128;
        if (esc && console_key_waiting() && read_raw_key() == KEY_ESC) {
            *esc = true;
            return -1;
        }
        if (monotonic_ms() >= until) return -1;
        poll(nullptr, 0, 20);
    }
}

} // namespace

bool spooler_start(const PrintSpooler& config, Spooler& s) {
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
        char* const argv[] = {const_cast<char*>(config.program), nullptr};
        execvp(config.program, argv);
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
    s.stall_ms = config.stall_ms;
    return true;
}

// The printout is handed over once the spooler has read it all and ended well;
// one that stops taking it or does not end is stopped.
SpoolResult spooler_finish(Spooler& s) {
    bool handed = std::fclose(s.stream) == 0 && !s.cancelled && !s.failed;
    close(s.fd);
    int status = handed ? spooler_wait(s.pid, s.stall_ms, &s.cancelled) : -1;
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
