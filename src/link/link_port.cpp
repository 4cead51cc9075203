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
#include "state/state.h"

namespace {

constexpr int64_t TICK_US = 54930;

// A line that never goes quiet (wrong speed, a noisy cable) is left after
// this many quiet spans or dropped bytes; the retry then fails as it must.
constexpr int CLEAR_SPANS = 4;
constexpr int CLEAR_BYTES = 8 * 1024;

// What the process runs its links over, whichever run they belong to: a line
// attached in-process (tests, the virtual programmer), counted so that a
// link can tell a new one; the port's descriptor for the signal path; the
// ports this build serves itself.
const SerialLine* attached_line = nullptr; // set by link_attach
uint32_t attach_count = 0;
volatile sig_atomic_t signal_port_fd = -1; // the open port's fd
std::string served_name;                   // link_register_port
LinkPortServer served_port = nullptr;
LinkSocketHook served_socket = nullptr;

// Told on the first use rather than at link_open: the start-up opens the port
// before it knows whether the run stays on the command line.
void tell_open_error(Context& ctx) {
    ProgrammerLink& link = ctx.link;
    if (!ctx.app.batch_mode() || link.open_error.empty() || link.error_printed == link.open_error)
        return;
    std::fprintf(stderr, "TAVOX : cannot open serial port %s\n", link.open_error.c_str());
    link.error_printed = link.open_error;
}

// What a port that could not be opened gives: every send fails, nothing arrives.
int silent_send(void*, uint8_t) { return 1; }
int silent_receive(void*, int64_t deadline_ms) {
    int64_t left = deadline_ms - link_now_ms();
    if (left > 0) poll(nullptr, 0, static_cast<int>(left));
    return -1;
}
int silent_ready(void*) { return -1; }
const SerialLine silent_line = {nullptr, silent_send, silent_receive, silent_ready};

const SerialLine* line(const Context& ctx) {
    if (attached_line) return attached_line;
    return ctx.link.port_line ? ctx.link.port_line.get() : &silent_line;
}

int64_t monotonic_us() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

bool simulated = false; // link_simulate_clock
int64_t simulated_us = 0;
// The same start every time, on a tick and on a millisecond, so that a run
// on the simulated clock goes the same way each time.
constexpr int64_t SIMULATED_START_US = 182 * 5493000LL;

int64_t now_us() { return simulated && attached_line ? simulated_us : monotonic_us(); }

} // namespace

int64_t link_now_us() { return now_us(); }
int64_t link_now_ms() { return now_us() / 1000; }

void link_simulate_clock() {
    if (simulated) return; // time never runs backwards for a line that goes on
    simulated = true;
    simulated_us = SIMULATED_START_US;
}

void link_clock_advance(int64_t to_us) {
    if (simulated && to_us > simulated_us) simulated_us = to_us;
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

void link_attach(const SerialLine* line) {
    attached_line = line;
    if (!line) simulated = false;
    ++attach_count;
}

void link_follow_line(Context& ctx) {
    if (ctx.link.attached_seen == attach_count) return;
    ctx.link.attached_seen = attach_count;
    link_forget_answers(ctx);
}

const SerialLine* link_current_line(const Context& ctx) { return line(ctx); }

void link_set_port_path(Context& ctx, int port_index, const char* path) {
    if (port_index < 0 || port_index > 1) return;
    ctx.link.port_paths[port_index] = path ? path : "";
}

const char* link_port_path(const Context& ctx, int port_index) {
    port_index = port_index == 1 ? 1 : 0;
    const char* env = std::getenv(port_index == 0 ? "TAVOX_COM1" : "TAVOX_COM2");
    if (env && *env) {
        if (std::strchr(env, '/') || served_name == env) return env;
        // TAVOX_COM1=ttyUSB0: the device of that name. Kept for the process,
        // as the environment it comes from is.
        static std::string named[2];
        named[port_index] = serial_port_named(env);
        return named[port_index].c_str();
    }
    const std::string& path = ctx.link.port_paths[port_index];
    if (!path.empty()) return path.c_str();
    return port_index == 0 ? "/dev/ttyS0" : "/dev/ttyS1";
}

void link_register_port(const char* name, LinkPortServer server, LinkSocketHook socket) {
    served_name = name ? name : "";
    served_port = server;
    served_socket = socket;
}

void link_tell_socket(const Context& ctx, int type_index) {
    if (served_socket && ctx.link.on_served_port && !attached_line) served_socket(type_index);
}

const char* link_open_error(const Context& ctx) {
    return ctx.link.open_error.empty() ? nullptr : ctx.link.open_error.c_str();
}

void link_close(Context& ctx) {
    ProgrammerLink& link = ctx.link;
    link_forget_answers(ctx);
    if (link.port_fd >= 0 && signal_port_fd == link.port_fd) signal_port_fd = -1;
    link.port_line.reset(); // its buffer goes with the port
    if (link.port_fd >= 0) serial_close(link.port_fd);
    link.port_fd = -1;
    link.on_served_port = false;
    link.port_busy = false;
    link.port_denied = false;
    link.open_error.clear();
}

void link_release_on_signal() { serial_release_exclusive(signal_port_fd); }

bool link_port_busy(const Context& ctx) { return ctx.link.port_busy; }

bool link_port_denied(const Context& ctx) { return ctx.link.port_denied; }

int link_open(Context& ctx) {
    if (attached_line) return 0;
    link_close(ctx);
    ProgrammerLink& link = ctx.link;
    const char* path = link_port_path(ctx, link.port);
    const unsigned baud = link_baud(link.speed_code);
    const bool served = served_port && served_name == path;
    char reason[512] = "";
    if (served) {
        // The served programmer runs on its own pty; the host opens the slave like a port.
        const char* slave = served_port(reason, sizeof reason);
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
    signal_port_fd = link.port_fd;
    link.port_line = serial_line(link.port_fd);
    link.on_served_port = served;
    return 0;
}

void link_set_port(Context& ctx, int number) { ctx.link.port = ((number - 1) % 2 + 2) % 2; }

int link_port_number(const Context& ctx) { return ctx.link.port + 1; }

int link_send_byte(Context& ctx, uint8_t byte) {
    const SerialLine* l = line(ctx);
    if (l == &silent_line) tell_open_error(ctx);
    return l->send(l->context, byte);
}

int link_receive_byte(Context& ctx, int ticks) {
    const SerialLine* l = line(ctx);
    int b = l->ready(l->context);
    if (b < 0) {
        if (ticks < 0) ticks = 0;
        // Deadline D = C + T in ticks; the wait ends once the tick count passes D.
        int64_t tick = now_us() / TICK_US;
        int64_t deadline_us = (tick + ticks + 1) * TICK_US;
        b = l->receive(l->context, (deadline_us + 999) / 1000);
    }
    if (b >= 0) ++ctx.link.bytes_received;
    return b;
}

uint32_t link_received_count(const Context& ctx) { return ctx.link.bytes_received; }

void link_expect_bytes(Context& ctx, int n) {
    const SerialLine* l = line(ctx);
    if (l->expect) l->expect(l->context, n);
}

int link_send_bytes(Context& ctx, const uint8_t* bytes, int n) {
    const SerialLine* l = line(ctx);
    if (l == &silent_line && n > 0) tell_open_error(ctx);
    if (l->send_all) return l->send_all(l->context, bytes, n);
    // A line that only sends single bytes gets the packet through the same rule.
    for (int i = 0; i < n; ++i)
        if (l->send(l->context, bytes[i]) != 0 && i < 2) return 1;
    return 0;
}

bool link_clear_line(Context& ctx, int64_t quiet_us) {
    const SerialLine* l = line(ctx);
    link_expect_bytes(ctx, 0); // nothing to gather: every byte goes
    const int64_t give_up = now_us() + CLEAR_SPANS * quiet_us;
    int64_t quiet_from = now_us();
    for (int dropped = 0; dropped < CLEAR_BYTES; ++dropped) {
        int b = l->ready(l->context);
        if (b < 0) {
            int64_t until = std::min(quiet_from + quiet_us, give_up);
            b = l->receive(l->context, (until + 999) / 1000);
        }
        if (b < 0) return now_us() - quiet_from >= quiet_us;
        quiet_from = now_us();
        if (quiet_from >= give_up) return false;
    }
    return false;
}

bool link_quiet_for_us(Context& ctx, int64_t span_us) {
    const SerialLine* l = line(ctx);
    int b = l->ready(l->context);
    if (b < 0 && span_us > 0) {
        // Slept whole (passed at once on the simulated clock), then looked
        // at: a byte that ends it early would only save a part of a frame.
        const int64_t until = now_us() + span_us;
        if (simulated && attached_line) {
            link_clock_advance(until);
        } else {
            for (int64_t left = span_us; left > 0; left = until - now_us()) {
                timespec ts{static_cast<time_t>(left / 1000000),
                            static_cast<long>(left % 1000000) * 1000};
                nanosleep(&ts, nullptr);
            }
        }
        b = l->ready(l->context);
    }
    if (b >= 0) ++ctx.link.bytes_received;
    return b < 0;
}

int link_drain_byte(Context& ctx) {
    const SerialLine* l = line(ctx);
    int b = l->ready(l->context);
    if (b >= 0) ++ctx.link.bytes_received;
    return b;
}
