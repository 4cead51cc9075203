// tavox-emu: the virtual programmer as a process of its own, on a new
// pseudo-terminal (whose path it prints) or on a given serial device.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "devices/devices.h"
#include "emu/vprog_pty.h"
#include "link/serial_posix.h"

namespace {

const char usage[] =
    "Usage: tavox-emu [options] [TTY]\n"
    "Runs the virtual device programmer. Without TTY it opens a pseudo-terminal\n"
    "and prints its path on the first line of standard output; point TAVOX at it\n"
    "with TAVOX_COM1=<path>.\n"
    "\n"
    "Options:\n"
    "  --chip FILE        keep the chip contents in FILE between runs (a new chip is blank)\n"
    "  --no-pacing        take and answer at once instead of at the line speed the host set\n"
    "  --baud N           line speed when serving a real TTY (default 19200)\n"
    "  --log FILE         write one line per packet received (command, payload, checksum)\n"
    "  --type NAME        the chip in the socket, a catalogue name (1556hl8, 1556hp4,\n"
    "                     1556hp6, 1556hp8, 556rt1, 556rt2, ...) or a type index; test\n"
    "                     vectors run on its logic. Without it a PAL is a 1556hl8\n"
    "                     (PAL16L8) and an FPLA a 556rt1 (82S101)\n"
    "  --secret           the chip of --type has its secret bit written: its fuse map\n"
    "                     reads blank and takes no programming, its logic still runs\n"
    "  --help             this text\n"
    "\n"
    "Fault injection (CMD is select, address, vector, read, write, blank, version,\n"
    "any, or a command number; SKIP packets of CMD pass first, then COUNT are hit,\n"
    "all of the rest when COUNT is left out):\n"
    "  --silent CMD[:SKIP[:COUNT]]         no answer\n"
    "  --corrupt CMD[:SKIP[:COUNT]]        data frame with a wrong checksum\n"
    "  --garbage CMD[:SKIP[:COUNT]]        noise bytes before the answer\n"
    "  --broken-escape CMD[:SKIP[:COUNT]]  data frame starting with 03 41\n"
    "  --delay MS:CMD[:SKIP[:COUNT]]       answer MS milliseconds late\n"
    "  --late-answer MS:CMD[:SKIP[:COUNT]] ACK on time, the answer after it MS ms late\n"
    "  --wrong-code CODE:CMD[:SKIP[:COUNT]] carried out, but the ACK sent as reply CODE\n"
    "  --not-done CMD[:SKIP[:COUNT]]       ACK, then nothing: the packet is not carried\n"
    "                                      out (SELECT_TYPE and SET_ADDRESS: no answer)\n"
    "  --dead-after N                      answer N packets, then nothing at all\n";

int stop_pipe[2] = {-1, -1};

void on_signal(int) {
    const char b = 1;
    ssize_t ignored = write(stop_pipe[1], &b, 1);
    (void)ignored;
}

int bad_option(const char* option, const char* value) {
    std::fprintf(stderr, "tavox-emu: bad value for %s: %s (see tavox-emu --help)\n", option,
                 value ? value : "(missing)");
    return 2;
}

// What the command line asks for besides the programmer's own settings.
struct EmuRun {
    VprogServeOptions serve;
    const char* tty = nullptr;
    const char* log_path = nullptr;
    unsigned baud = 19200;
    bool secret = false; // secure the chip of --type
};

// The options that take a value, but no fault; argv[i] is the option.
VprogTaken setting_option(VirtualProgrammer& vp, EmuRun& run, const std::string& a, char** argv,
                          int i, const char* value) {
    if (a == "--chip" || a == "--log") {
        if (!value) return VprogTaken::bad;
        (a == "--chip" ? run.serve.chip_file : run.log_path) = argv[i + 1];
        return VprogTaken::taken;
    }
    if (a == "--type") {
        const int type = vprog_find_type(value);
        if (type < 0) return VprogTaken::bad;
        vp.socket_type = type;
        return VprogTaken::taken;
    }
    if (a == "--baud") {
        char* end = nullptr;
        long v = value ? std::strtol(value, &end, 10) : 0;
        if (!value || *end || (v != 4800 && v != 9600 && v != 19200 && v != 38400 && v != 57600))
            return VprogTaken::bad;
        run.baud = static_cast<unsigned>(v);
        return VprogTaken::taken;
    }
    return VprogTaken::not_mine;
}

// Reads the command line into vp and run: -1 to go on and serve, otherwise
// the exit status.
int read_command_line(int argc, char** argv, VirtualProgrammer& vp, EmuRun& run) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--help" || a == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (a == "--no-pacing") {
            run.serve.pacing = false;
            continue;
        }
        if (a == "--secret") {
            run.secret = true;
            continue;
        }
        VprogTaken taken = setting_option(vp, run, a, argv, i, value);
        if (taken == VprogTaken::not_mine) taken = vprog_fault_option(vp, a, value);
        if (taken == VprogTaken::bad) return bad_option(a.c_str(), value);
        if (taken == VprogTaken::taken) {
            ++i;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "tavox-emu: unknown option %s (see tavox-emu --help)\n",
                         a.c_str());
            return 2;
        } else if (!run.tty) {
            run.tty = argv[i];
        } else {
            std::fprintf(stderr, "tavox-emu: more than one TTY given (see tavox-emu --help)\n");
            return 2;
        }
    }
    return -1;
}

// The chip file and the log; false when one of them is unusable.
bool open_files(VirtualProgrammer& vp, const EmuRun& run) {
    if (run.serve.chip_file) {
        std::string reason;
        if (vprog_load(vp, run.serve.chip_file, &reason) != 0) {
            std::fprintf(stderr, "tavox-emu: %s\n", reason.c_str());
            return false;
        }
    }
    if (run.secret) {
        LogicDevice device;
        const int code = vp.socket_type >= 0 ? device_type(vp.socket_type).programmer_code : -1;
        if (code < 0 || !vprog_logic_device(vp, code, &device)) {
            std::fprintf(stderr, "tavox-emu: --secret needs --type with a PAL or FPLA type "
                                 "(1556hl8, 1556hp4, 1556hp6, 1556hp8, 556rt1, 556rt2)\n");
            return false;
        }
        vprog_chip(vp, code).secret_bit = true;
        vp.dirty = true; // the chip file keeps it secured
    }
    if (run.log_path) {
        vp.log_file = std::fopen(run.log_path, "a");
        if (!vp.log_file) {
            std::fprintf(stderr, "tavox-emu: cannot open log %s: %s\n", run.log_path,
                         std::strerror(errno));
            return false;
        }
    }
    return true;
}

// INT, TERM and HUP stop the serving through the stop pipe.
bool catch_signals(VprogServeOptions& serve) {
    if (pipe(stop_pipe) != 0) return false;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    serve.stop_fd = stop_pipe[0];
    return true;
}

// Serves on the given TTY, or on a new pseudo-terminal; the exit status.
int serve(VirtualProgrammer& vp, const EmuRun& run) {
    int status;
    if (run.tty) {
        char error[512] = "";
        int fd = serial_open(run.tty, run.baud, error, sizeof error);
        if (fd < 0) {
            std::fprintf(stderr, "tavox-emu: cannot open %s\n", error);
            return 1;
        }
        std::printf("%s\n", run.tty);
        std::fflush(stdout);
        status = vprog_serve(vp, fd, -1, nullptr, run.serve);
        serial_close(fd);
    } else {
        char path[256];
        int slave = -1;
        int master = serial_open_pty(path, sizeof path, &slave);
        if (master < 0) {
            std::fprintf(stderr, "tavox-emu: cannot open a pseudo-terminal: %s\n",
                         std::strerror(errno));
            return 1;
        }
        std::printf("%s\n", path);
        std::fflush(stdout);
        status = vprog_serve(vp, master, slave, path, run.serve);
        close(master);
    }
    return status == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    static VirtualProgrammer vp;
    vprog_reset(vp);
    vp.keep_log = false; // a long run would pile up packets; --log writes them out
    EmuRun run;
    const int done = read_command_line(argc, argv, vp, run);
    if (done >= 0) return done;
    if (!open_files(vp, run) || !catch_signals(run.serve)) return 1;
    const int status = serve(vp, run);
    if (vp.log_file) std::fclose(vp.log_file);
    return status;
}
