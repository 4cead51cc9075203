// Byte operations of the link over the current line: the serial port, the
// built-in virtual programmer, or a line attached by a test.
#include "link/link.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <string>

#include "link/port_list.h"
#include "link/serial_posix.h"
#include "state/clock.h"
#include "state/reporter.h"
#include "state/state.h"

namespace {

constexpr int64_t TICK_US = 54930;

// A line that never goes quiet (wrong speed, a noisy cable) is left after
// this many quiet spans or dropped bytes; the retry then fails as it must.
constexpr int CLEAR_SPANS = 4;
constexpr int CLEAR_BYTES = 8 * 1024;

// The open ports' descriptors, for the signal path: a handler that ends the
// run has no link to hand, so these alone live at file scope, as much as
// it may touch (sig_atomic_t). A slot is -1 while free; a port opened with
// every slot taken (more links than any run has) only misses the release.
constexpr int SIGNAL_SLOTS = 4;
volatile sig_atomic_t signal_port_fds[SIGNAL_SLOTS] = {-1, -1, -1, -1};

void signal_hold(int fd) {
    for (volatile sig_atomic_t& slot : signal_port_fds)
        if (slot < 0) {
            slot = fd;
            return;
        }
}

void signal_drop(int fd) {
    for (volatile sig_atomic_t& slot : signal_port_fds)
        if (slot == fd) slot = -1;
}

// Told on the first use rather than at link_open: the start-up opens the port
// before it knows whether the run stays on the command line.
void tell_open_error(ProgrammerLink& link) {
    const bool unattended = !link.reporter || link.reporter->unattended();
    if (!unattended || link.open_error.empty() || link.error_printed == link.open_error) return;
    std::fprintf(stderr, "TAVOX : cannot open serial port %s\n", link.open_error.c_str());
    link.error_printed = link.open_error;
}

// What a port that could not be opened gives: every send fails, nothing
// arrives. Never attached, so on the monotonic clock.
int silent_send(void*, uint8_t) { return 1; }
int silent_receive(void*, int64_t deadline_ms) {
    int64_t left = deadline_ms - monotonic_ms();
    if (left > 0) poll(nullptr, 0, static_cast<int>(left));
    return -1;
}
int silent_ready(void*) { return -1; }
constexpr SerialLine SILENT_LINE = {nullptr, silent_send, silent_receive, silent_ready};

const SerialLine* line(const ProgrammerLink& link) {
    if (link.attached) return link.attached;
    return link.port_line ? link.port_line.get() : &SILENT_LINE;
}

// The same start every time, on a tick and on a millisecond, so that a run
// on the simulated clock goes the same way each time.
constexpr int64_t SIMULATED_START_US = 182 * 5493000LL;

int64_t now_us(const ProgrammerLink& link) {
    return link.clock.simulated && link.attached ? link.clock.now_us : monotonic_us();
}

} // namespace

int64_t link_now_us(const ProgrammerLink& link) { return now_us(link); }
int64_t link_now_ms(const ProgrammerLink& link) { return now_us(link) / 1000; }

void link_simulate_clock(ProgrammerLink& link) {
    if (link.clock.simulated) return; // time never runs backwards for a line that goes on
    link.clock.simulated = true;
    link.clock.now_us = SIMULATED_START_US;
}

int64_t link_clock_now_us(const LinkClock& clock) {
    return clock.simulated ? clock.now_us : monotonic_us();
}

void link_clock_advance(LinkClock& clock, int64_t to_us) {
    if (clock.simulated && to_us > clock.now_us) clock.now_us = to_us;
}

unsigned link_baud(int speed_code) {
    switch (speed_code) {
    case 6: return 4800;
    case 7: return 9600;
    case 8: return 19200;
    case 9: return 38400;
    case 10: return 57600;
    default: return 19200;
    }
}

void link_attach(ProgrammerLink& link, const SerialLine* line) {
    link.attached = line;
    if (!line) link.clock.simulated = false;
    link_forget_answers(link);
}

void link_report_to(ProgrammerLink& link, const Reporter* reporter) { link.reporter = reporter; }

const SerialLine* link_current_line(const ProgrammerLink& link) { return line(link); }

void link_set_port_path(ProgrammerLink& link, int port_index, const char* path) {
    if (port_index < 0 || port_index > 1) return;
    link.port_paths[port_index] = path ? path : "";
}

const char* link_port_path(const ProgrammerLink& link, int port_index) {
    port_index = port_index == 1 ? 1 : 0;
    const char* env = std::getenv(port_index == 0 ? "TAVOX_COM1" : "TAVOX_COM2");
    if (env && *env) {
        if (std::strchr(env, '/') || link.served.name == env) return env;
        // TAVOX_COM1=ttyUSB0: the device of that name, kept with the link for
        // the caller's pointer.
        link.env_paths[port_index] = serial_port_named(env);
        return link.env_paths[port_index].c_str();
    }
    const std::string& path = link.port_paths[port_index];
    if (!path.empty()) return path.c_str();
    return port_index == 0 ? "/dev/ttyS0" : "/dev/ttyS1";
}

void link_register_port(ProgrammerLink& link, const char* name, LinkPortServer server,
                        LinkSocketHook socket) {
    link.served = ServedPort{name ? name : "", server, socket};
}

void link_tell_socket(const ProgrammerLink& link, int type_index) {
    if (link.served.socket && link.on_served_port && !link.attached) link.served.socket(type_index);
}

const char* link_open_error(const ProgrammerLink& link) {
    return link.open_error.empty() ? nullptr : link.open_error.c_str();
}

void link_close(ProgrammerLink& link) {
    link_forget_answers(link);
    if (link.port_fd >= 0) signal_drop(link.port_fd);
    link.port_line.reset(); // its buffer goes with the port
    if (link.port_fd >= 0) serial_close(link.port_fd);
    link.port_fd = -1;
    link.on_served_port = false;
    link.port_busy = false;
    link.port_denied = false;
    link.open_error.clear();
}

void link_release_on_signal() {
    for (const volatile sig_atomic_t& fd : signal_port_fds) serial_release_exclusive(fd);
}

bool link_port_busy(const ProgrammerLink& link) { return link.port_busy; }

bool link_port_denied(const ProgrammerLink& link) { return link.port_denied; }

int link_open(ProgrammerLink& link) {
    if (link.attached) return 0;
    link_close(link);
    const char* path = link_port_path(link, link.port);
    const unsigned baud = link_baud(link.speed_code);
    const bool served = link.served.server && link.served.name == path;
    char reason[512] = "";
    if (served) {
        // The served programmer runs on its own pty; the host opens the slave like a port.
        const char* slave = link.served.server(reason, sizeof reason);
        if (slave) link.port_fd = serial_open(slave, baud, reason, sizeof reason);
    } else {
        link.port_fd = serial_open(path, baud, reason, sizeof reason);
    }
    if (link.port_fd < 0) {
        link.port_busy = link.port_fd == SERIAL_BUSY;
        link.port_denied = link.port_fd == SERIAL_DENIED;
        link.port_fd = -1;
        link.open_error = reason[0] ? reason : path;
        return -1;
    }
    signal_hold(link.port_fd);
    link.port_line = serial_line(link.port_fd);
    link.on_served_port = served;
    return 0;
}

void link_set_port(ProgrammerLink& link, int number) { link.port = ((number - 1) % 2 + 2) % 2; }

int link_port_number(const ProgrammerLink& link) { return link.port + 1; }

int link_send_byte(ProgrammerLink& link, uint8_t byte) {
    const SerialLine* l = line(link);
    if (l == &SILENT_LINE) tell_open_error(link);
    return l->send(l->context, byte);
}

int link_receive_byte(ProgrammerLink& link, int ticks) {
    const SerialLine* l = line(link);
    int b = l->ready(l->context);
    if (b < 0) {
        if (ticks < 0) ticks = 0;
        // Deadline D = C + T in ticks; the wait ends once the tick count passes D.
        int64_t tick = now_us(link) / TICK_US;
        int64_t deadline_us = (tick + ticks + 1) * TICK_US;
        b = l->receive(l->context, (deadline_us + 999) / 1000);
    }
    if (b >= 0) ++link.bytes_received;
    return b;
}

uint32_t link_received_count(const ProgrammerLink& link) { return link.bytes_received; }

void link_expect_bytes(ProgrammerLink& link, int n) {
    const SerialLine* l = line(link);
    if (l->expect) l->expect(l->context, n);
}

int link_send_bytes(ProgrammerLink& link, const uint8_t* bytes, int n) {
    const SerialLine* l = line(link);
    if (l == &SILENT_LINE && n > 0) tell_open_error(link);
    if (l->send_all) return l->send_all(l->context, bytes, n);
    // A line that only sends single bytes gets the packet through the same rule.
    for (int i = 0; i < n; ++i)
        if (l->send(l->context, bytes[i]) != 0 && i < 2) return 1;
    return 0;
}

bool link_clear_line(ProgrammerLink& link, int64_t quiet_us) {
    const SerialLine* l = line(link);
    link_expect_bytes(link, 0); // nothing to gather: every byte goes
    const int64_t give_up = now_us(link) + CLEAR_SPANS * quiet_us;
    int64_t quiet_from = now_us(link);
    for (int dropped = 0; dropped < CLEAR_BYTES; ++dropped) {
        int b = l->ready(l->context);
        if (b < 0) {
            int64_t until = std::min(quiet_from + quiet_us, give_up);
            b = l->receive(l->context, (until + 999) / 1000);
        }
        if (b < 0) return now_us(link) - quiet_from >= quiet_us;
        quiet_from = now_us(link);
        if (quiet_from >= give_up) return false;
    }
    return false;
}

bool link_quiet_for_us(ProgrammerLink& link, int64_t span_us) {
    const SerialLine* l = line(link);
    int b = l->ready(l->context);
    if (b < 0 && span_us > 0) {
        // Slept whole (passed at once on the simulated clock), then looked
        // at: a byte that ends it early would only save a part of a frame.
        const int64_t until = now_us(link) + span_us;
        if (link.clock.simulated && link.attached) {
            link_clock_advance(link.clock, until);
        } else {
            for (int64_t left = span_us; left > 0; left = until - now_us(link)) {
                timespec ts{static_cast<time_t>(left / 1000000),
                            static_cast<long>(left % 1000000) * 1000};
                nanosleep(&ts, nullptr);
            }
        }
        b = l->ready(l->context);
    }
    if (b >= 0) ++link.bytes_received;
    return b < 0;
}

int link_drain_byte(ProgrammerLink& link) {
    const SerialLine* l = line(link);
    int b = l->ready(l->context);
    if (b >= 0) ++link.bytes_received;
    return b;
}
