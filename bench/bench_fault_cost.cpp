// What one recovered fault costs: a 27512 read and program at 57600 bit/s,
// each round a clean run, a run with one silent answer and a run with one
// answer a second late (the whole answer), the fault on one block packet
// a quarter, a half and three quarters of the way through. Prints each
// run's time, the time the fault added against the round's clean run, and
// the spacing of the block packets, with the host's own wait in it (last
// answer byte in to next packet out): over the clean run, and in the three
// seconds after the line was cleared (the first SET_ADDRESS after the
// fault), where every answer must stand alone. Then the means per
// operation and fault.
//
//   bench_fault_cost [--simulated] [--rounds N] [--baud B] [--type T]
//
// By default the host talks over a real pseudo-terminal to the paced virtual
// programmer (wall time, about 5 minutes); --simulated runs the same on the
// in-process line on the link's simulated clock (under a second). --type
// takes a memory type of up to 64 KB.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/pty_server.h"
#include "devices/devices.h"
#include "emu/vprog.h"
#include "image/image.h"
#include "link/link.h"
#include "link/serial_posix.h"
#include "ops/ops.h"
#include "shell/reset.h"
#include "state/batch_output.h"
#include "state/state.h"

namespace {

constexpr int64_t WINDOW_US = 3000000; // answers stand alone this long after a clearing

// The command of every packet the host sends, with the link clock's time
// and how long the host waited since the last answer byte came in.
struct Sent {
    uint8_t command;
    int64_t at_us;
    int64_t wait_us; // -1: nothing came since the packet before
};

struct Logger {
    const SerialLine* inner = nullptr;
    std::vector<Sent> sent;
    int64_t last_in_us = -1;
    const ProgrammerLink* link = nullptr; // whose clock the times are on
};
Logger logger;
FILE* quiet = nullptr; // the operations' progress lines go here

int log_send(void*, uint8_t b) { return logger.inner->send(logger.inner->context, b); }
int log_send_all(void*, const uint8_t* bytes, int n) {
    const int64_t now = link_now_us(*logger.link);
    if (n >= 2)
        logger.sent.push_back(
            {bytes[1], now, logger.last_in_us < 0 ? -1 : now - logger.last_in_us});
    logger.last_in_us = -1;
    if (logger.inner->send_all) return logger.inner->send_all(logger.inner->context, bytes, n);
    for (int i = 0; i < n; ++i)
        if (logger.inner->send(logger.inner->context, bytes[i]) != 0 && i < 2) return 1;
    return 0;
}
int came(int b) {
    if (b >= 0) logger.last_in_us = link_now_us(*logger.link);
    return b;
}
int log_receive(void*, int64_t deadline_ms) {
    return came(logger.inner->receive(logger.inner->context, deadline_ms));
}
int log_ready(void*) { return came(logger.inner->ready(logger.inner->context)); }
void log_expect(void*, int n) {
    if (logger.inner->expect) logger.inner->expect(logger.inner->context, n);
}
const SerialLine logging_line = {nullptr,   log_send,     log_receive,
                                 log_ready, log_send_all, log_expect};

uint8_t pattern(uint32_t a) { return static_cast<uint8_t>((a * 2654435761u) >> 24); }

enum class Fault { none, silent, late_1s };
const char* fault_name(Fault f) {
    return f == Fault::none ? "clean" : f == Fault::silent ? "silent" : "1 s late";
}

struct Setup {
    bool simulated;
    int type;
    unsigned baud;
    int speed_code;
};

struct Run {
    bool ok = false;
    double seconds = 0;
    std::vector<Sent> sent;
};

void add_fault(VirtualProgrammer& vp, Fault fault, uint8_t command, int skip) {
    if (fault == Fault::silent) vprog_add_fault(vp, FaultKind::silent, command, skip, 1);
    if (fault == Fault::late_1s) vprog_add_fault(vp, FaultKind::delay, command, skip, 1, 1000);
}

// One operation with a fresh programmer; the chip holds the pattern for a
// read and is blank for a program.
Run run_once(const Setup& s, bool read, Fault fault, int skip) {
    Context ctx;
    program_reset(ctx);
    batch_set_stream(quiet);
    ctx.link.speed_code = s.speed_code;
    ctx.app.current_type = static_cast<uint16_t>(s.type);
    select_current_type(ctx.design, ctx.app.current_type);
    Run run;
    if (!image_allocate(ctx.design.image)) return run;
    const uint32_t size = current_device(ctx).size;
    const uint8_t command = read ? READ_BLOCK : WRITE_BLOCK;
    auto prepare = [&](VirtualProgrammer& vp) {
        VprogChip& chip = vprog_chip_of_type(vp, s.type);
        if (read)
            for (uint32_t a = 0; a < size; ++a) chip.data[a] = pattern(a);
        add_fault(vp, fault, command, skip);
    };
    if (read)
        std::memset(ctx.design.image.block(), 0x5A, size);
    else
        for (uint32_t a = 0; a < size; ++a) ctx.design.image.block()[a] = pattern(a);

    static VirtualProgrammer vp; // in-process: large, kept off the stack
    PtyServer* server = nullptr;
    std::shared_ptr<const SerialLine> port;
    int fd = -1;
    if (s.simulated) {
        vprog_reset(vp);
        vp.keep_log = false;
        vp.line_baud = s.baud;
        prepare(vp);
        vp.clock = &ctx.link.clock;
        logger.inner = vprog_line(vp);
    } else {
        server = new PtyServer;
        prepare(server->vp);
        if (!server->start(true)) return run;
        char error[256] = "";
        fd = serial_open(server->path(), s.baud, error, sizeof error);
        if (fd < 0) {
            std::fprintf(stderr, "%s\n", error);
            delete server;
            return run;
        }
        port = serial_line(fd);
        logger.inner = port.get();
    }
    logger.sent.clear();
    logger.link = &ctx.link;
    link_attach(ctx.link, &logging_line);
    if (s.simulated) link_simulate_clock(ctx.link);
    const int64_t t0 = link_now_us(*logger.link);
    ChipResult r = read ? chip_read(ctx, 0, size) : chip_program(ctx, 0, size);
    run.seconds = static_cast<double>(link_now_us(*logger.link) - t0) / 1e6;
    link_attach(ctx.link, nullptr);
    run.sent = logger.sent;
    if (s.simulated) {
        run.ok =
            r.clean() && (read ? std::memcmp(ctx.design.image.block(),
                                             vprog_chip_of_type(vp, s.type).data.data(), size) == 0
                               : vprog_chip_of_type(vp, s.type).data ==
                                     std::vector<uint8_t>(ctx.design.image.block(),
                                                          ctx.design.image.block() + size));
    } else {
        serial_close(fd);
        server->stop();
        VprogChip& chip = vprog_chip_of_type(server->vp, s.type);
        run.ok = r.clean() &&
                 (read ? std::memcmp(ctx.design.image.block(), chip.data.data(), size) == 0
                       : chip.data == std::vector<uint8_t>(ctx.design.image.block(),
                                                           ctx.design.image.block() + size));
        delete server;
    }
    return run;
}

struct Spacing {
    double ms = 0;      // from one block packet to the next
    double wait_us = 0; // of it, the host's: from the last answer byte in to the packet out
};

// Means over consecutive block packets that both go out in [from_us, until_us).
Spacing spacing(const std::vector<Sent>& sent, uint8_t command, int64_t from_us, int64_t until_us) {
    int64_t last = -1, total = 0, waited = 0;
    int gaps = 0;
    for (const Sent& p : sent) {
        if (p.command != command || p.at_us < from_us || p.at_us >= until_us) continue;
        if (last >= 0 && p.wait_us >= 0) {
            total += p.at_us - last;
            waited += p.wait_us;
            ++gaps;
        }
        last = p.at_us;
    }
    if (!gaps) return {};
    return {static_cast<double>(total) / gaps / 1000.0, static_cast<double>(waited) / gaps};
}

// When the suspect window starts: the first SET_ADDRESS after the faulted
// block packet (the skip + 1st of its command).
int64_t window_start_us(const std::vector<Sent>& sent, uint8_t command, int skip) {
    int seen = 0;
    bool after = false;
    for (const Sent& p : sent) {
        if (!after && p.command == command && ++seen == skip + 1) after = true;
        if (after && p.command == SET_ADDRESS) return p.at_us;
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    Setup s{false, TYPE_27512, 57600, 10};
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--simulated") {
            s.simulated = true;
        } else if (a == "--rounds" && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
        } else if (a == "--baud" && i + 1 < argc) {
            s.baud = static_cast<unsigned>(std::atoi(argv[++i]));
        } else if (a == "--type" && i + 1 < argc) {
            s.type = vprog_find_type(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: bench_fault_cost [--simulated] [--rounds N] [--baud B] "
                                 "[--type T]\n");
            return 2;
        }
    }
    s.speed_code = 0;
    for (int code = 6; code <= 10; ++code)
        if (link_baud(code) == s.baud) s.speed_code = code;
    // The image is compared in memory: types that need the swap file are left out.
    if (s.speed_code == 0 || s.type < 0 || device_type(s.type).large() ||
        device_class(s.type) != DeviceClass::memory || rounds < 1) {
        std::fprintf(stderr, "bench_fault_cost: speed 4800..57600, a memory type of up to 64 KB, "
                             "rounds >= 1\n");
        return 2;
    }
    quiet = std::fopen("/dev/null", "w");
    if (!quiet) return 1;
    batch_set_error_stream(quiet);
    std::printf("%s, %s at %u bit/s, %d rounds\n", s.simulated ? "simulated clock" : "paced pty",
                device_type(s.type).name, s.baud, rounds);
    std::printf("block spacing, and of it the host's wait after an answer: over the clean run, "
                "and in the 3 s after the clearing\n");
    std::printf("%-7s %-9s %5s %9s %9s %22s %22s  %s\n", "op", "fault", "round", "time", "added",
                "spacing (wait) clean", "spacing (wait) after", "result");
    bool all_ok = true;
    for (bool read : {true, false}) {
        const uint8_t command = read ? READ_BLOCK : WRITE_BLOCK;
        const int blocks = static_cast<int>(device_type(s.type).size / (read ? 256 : 64));
        double added_sum[3] = {}, after_sum[3] = {}, after_wait_sum[3] = {};
        double clean_sum = 0, clean_wait_sum = 0;
        for (int round = 0; round < rounds; ++round) {
            const int skip = blocks * (round % 3 + 1) / 4;
            Run clean = run_once(s, read, Fault::none, skip);
            const Spacing base = spacing(clean.sent, command, 0, INT64_MAX);
            clean_sum += base.ms;
            clean_wait_sum += base.wait_us;
            all_ok = all_ok && clean.ok;
            std::printf("%-7s %-9s %5d %7.2f s %9s %8.2f ms (%5.0f us) %22s  %s\n",
                        read ? "read" : "program", "clean", round + 1, clean.seconds, "", base.ms,
                        base.wait_us, "", clean.ok ? "exact" : "WRONG");
            for (Fault f : {Fault::silent, Fault::late_1s}) {
                Run r = run_once(s, read, f, skip);
                const int64_t from = window_start_us(r.sent, command, skip);
                const Spacing after =
                    from < 0 ? Spacing{} : spacing(r.sent, command, from, from + WINDOW_US);
                const double added = r.seconds - clean.seconds;
                const int k = static_cast<int>(f);
                added_sum[k] += added;
                after_sum[k] += after.ms;
                after_wait_sum[k] += after.wait_us;
                all_ok = all_ok && r.ok;
                std::printf(
                    "%-7s %-9s %5d %7.2f s %7.2f s %8.2f ms (%5.0f us) %8.2f ms (%5.0f us)  "
                    "%s\n",
                    read ? "read" : "program", fault_name(f), round + 1, r.seconds, added, base.ms,
                    base.wait_us, after.ms, after.wait_us, r.ok ? "exact" : "WRONG");
                std::fflush(stdout);
            }
        }
        for (Fault f : {Fault::silent, Fault::late_1s}) {
            const int k = static_cast<int>(f);
            std::printf("mean: %-7s %-9s added %.2f s; block spacing %.2f ms (wait %.0f us) clean, "
                        "%.2f ms (wait %.0f us) in the 3 s after the clearing\n",
                        read ? "read" : "program", fault_name(f), added_sum[k] / rounds,
                        clean_sum / rounds, clean_wait_sum / rounds, after_sum[k] / rounds,
                        after_wait_sum[k] / rounds);
        }
    }
    batch_set_error_stream(stderr);
    std::fclose(quiet);
    return all_ok ? 0 : 1;
}
