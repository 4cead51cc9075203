// tavox-emu: the virtual programmer as a process of its own, on a new
// pseudo-terminal (whose path it prints) or on a given serial device.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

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

int command_code(const std::string& name) {
    static const struct {
        const char* name;
        int code;
    } names[] = {{"select", SELECT_TYPE}, {"address", SET_ADDRESS},
                 {"vector", TEST_VECTOR}, {"read", READ_BLOCK},
                 {"write", WRITE_BLOCK},  {"blank", BLANK_CHECK},
                 {"version", VERSION},    {"any", -1}};
    for (const auto& n : names)
        if (name == n.name) return n.code;
    char* end = nullptr;
    long v = std::strtol(name.c_str(), &end, 0);
    if (!name.empty() && *end == 0 && v > 0 && v < 256) return static_cast<int>(v);
    return -2;
}

// Reads "CMD[:SKIP[:COUNT]]"; false on a malformed value.
bool parse_fault(const char* text, VprogFault& f) {
    std::string s = text;
    std::string parts[3];
    int n = 0;
    size_t start = 0;
    for (;;) {
        size_t colon = s.find(':', start);
        if (n == 3) return false;
        parts[n++] =
            s.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    f.command = command_code(parts[0]);
    if (f.command == -2) return false;
    for (int i = 1; i < n; ++i) {
        char* end = nullptr;
        long v = std::strtol(parts[i].c_str(), &end, 10);
        if (parts[i].empty() || *end != 0 || v < 0 || v > 1000000000) return false;
        (i == 1 ? f.skip : f.count) = static_cast<int>(v);
    }
    return true;
}

int bad_option(const char* option, const char* value) {
    std::fprintf(stderr, "tavox-emu: bad value for %s: %s (see tavox-emu --help)\n", option,
                 value ? value : "(missing)");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    static VirtualProgrammer vp;
    vprog_reset(vp);
    vp.keep_log = false; // a long run would pile up packets; --log writes them out
    VprogServeOptions options;
    const char* tty = nullptr;
    const char* log_path = nullptr;
    unsigned baud = 19200;

    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto fault = [&](FaultKind kind) {
            VprogFault f;
            f.kind = kind;
            if (!value || !parse_fault(value, f)) return false;
            vp.faults.push_back(f);
            ++i;
            return true;
        };
        if (a == "--help" || a == "-h") {
            std::fputs(usage, stdout);
            return 0;
        } else if (a == "--no-pacing") {
            options.pacing = false;
        } else if (a == "--chip") {
            if (!value) return bad_option("--chip", value);
            options.chip_file = argv[++i];
        } else if (a == "--type") {
            const int type = vprog_find_type(value);
            if (type < 0) return bad_option("--type", value);
            vp.socket_type = type;
            ++i;
        } else if (a == "--log") {
            if (!value) return bad_option("--log", value);
            log_path = argv[++i];
        } else if (a == "--baud") {
            char* end = nullptr;
            long v = value ? std::strtol(value, &end, 10) : 0;
            if (!value || *end ||
                (v != 4800 && v != 9600 && v != 19200 && v != 38400 && v != 57600))
                return bad_option("--baud", value);
            baud = static_cast<unsigned>(v);
            ++i;
        } else if (a == "--silent") {
            if (!fault(FaultKind::silent)) return bad_option("--silent", value);
        } else if (a == "--corrupt") {
            if (!fault(FaultKind::corrupt_checksum)) return bad_option("--corrupt", value);
        } else if (a == "--garbage") {
            if (!fault(FaultKind::garbage)) return bad_option("--garbage", value);
        } else if (a == "--broken-escape") {
            if (!fault(FaultKind::broken_escape)) return bad_option("--broken-escape", value);
        } else if (a == "--not-done") {
            if (!fault(FaultKind::not_done)) return bad_option("--not-done", value);
        } else if (a == "--delay" || a == "--late-answer" || a == "--wrong-code") {
            // MS:CMD[:SKIP[:COUNT]], CODE:CMD[:SKIP[:COUNT]]
            const char* colon = value ? std::strchr(value, ':') : nullptr;
            char* end = nullptr;
            long ms = value ? std::strtol(value, &end, 10) : -1;
            VprogFault f;
            const bool code = a == "--wrong-code";
            f.kind = code             ? FaultKind::wrong_code
                     : a == "--delay" ? FaultKind::delay
                                      : FaultKind::late_answer;
            if (!colon || end != colon || ms < 0 || ms > (code ? 255 : 600000) ||
                !parse_fault(colon + 1, f))
                return bad_option(a.c_str(), value);
            (code ? f.code : f.delay_ms) = static_cast<int>(ms);
            vp.faults.push_back(f);
            ++i;
        } else if (a == "--dead-after") {
            char* end = nullptr;
            long n = value ? std::strtol(value, &end, 10) : -1;
            if (!value || *end || n < 0) return bad_option("--dead-after", value);
            vprog_add_fault(vp, FaultKind::dead, -1, static_cast<int>(n));
            ++i;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "tavox-emu: unknown option %s (see tavox-emu --help)\n",
                         a.c_str());
            return 2;
        } else if (!tty) {
            tty = argv[i];
        } else {
            std::fprintf(stderr, "tavox-emu: more than one TTY given (see tavox-emu --help)\n");
            return 2;
        }
    }

    if (options.chip_file) {
        std::string reason;
        if (vprog_load(vp, options.chip_file, &reason) != 0) {
            std::fprintf(stderr, "tavox-emu: %s\n", reason.c_str());
            return 1;
        }
    }
    if (log_path) {
        vp.log_file = std::fopen(log_path, "a");
        if (!vp.log_file) {
            std::fprintf(stderr, "tavox-emu: cannot open log %s: %s\n", log_path,
                         std::strerror(errno));
            return 1;
        }
    }
    if (pipe(stop_pipe) != 0) return 1;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    options.stop_fd = stop_pipe[0];

    int status;
    if (tty) {
        char error[512] = "";
        int fd = serial_open(tty, baud, error, sizeof error);
        if (fd < 0) {
            std::fprintf(stderr, "tavox-emu: cannot open %s\n", error);
            return 1;
        }
        std::printf("%s\n", tty);
        std::fflush(stdout);
        status = vprog_serve(vp, fd, -1, nullptr, options);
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
        status = vprog_serve(vp, master, slave, path, options);
        close(master);
    }
    if (vp.log_file) std::fclose(vp.log_file);
    return status == 0 ? 0 : 1;
}
