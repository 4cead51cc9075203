// The programmer link: the serial port (bytes with tick timeouts) and the
// packet protocol spoken with the programmer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "state/state.h"

// One tick of the PC timer, the unit of every receive timeout.
constexpr double TICK_MS = 54.93;

// The serial line seam: the termios backend, the built-in virtual programmer
// and the scripted test peer all provide these.
struct SerialLine {
    void* context;
    int (*send)(void* context, uint8_t byte); // 0, or nonzero on a send failure
    int (*receive)(void* context,
                   int64_t deadline_ms); // byte 0..255, or -1 at deadline_ms (the link's time)
    int (*ready)(void* context);         // a byte waiting (0..255) is read, else -1
    // Optional. Sends a whole packet in one go: 0, or nonzero when its start
    // or command byte could not be sent. The reply deadline starts once the
    // packet has left the line at its speed; the call may return before
    // that. Lines without it get the bytes one by one.
    int (*send_all)(void* context, const uint8_t* bytes, int n) = nullptr;
    // Optional. n more bytes are on their way (a data frame): the line may let
    // them gather before it wakes the host, within each byte's deadline.
    void (*expect)(void* context, int n) = nullptr;
};

// Reply codes
constexpr int ACK = 64;
constexpr int DATA = 73;
constexpr int BLANK = 74;
constexpr int NOT_BLANK = 75;
constexpr int WRITTEN = 76;
constexpr int CANT_WRITE = 77;
constexpr int NOT_CLEAR = 78;

// Command codes
constexpr uint8_t SELECT_TYPE = 1;
constexpr uint8_t SET_ADDRESS = 2;
constexpr uint8_t TEST_VECTOR = 4;
constexpr uint8_t READ_BLOCK = 8;
constexpr uint8_t WRITE_BLOCK = 16;
constexpr uint8_t BLANK_CHECK = 32;
constexpr uint8_t VERSION = 64;

unsigned link_baud(int speed_code); // bit/s of a speed code

int link_open(ProgrammerLink& link);
void link_set_port(ProgrammerLink& link, int number);
int link_port_number(const ProgrammerLink& link);
int link_send_byte(ProgrammerLink& link, uint8_t byte);
// A whole packet onto the line: 0, or nonzero when its start or command byte
// could not be sent (failures after those count as line noise).
int link_send_bytes(ProgrammerLink& link, const uint8_t* bytes, int n);
int link_receive_byte(ProgrammerLink& link, int ticks);
void link_expect_bytes(ProgrammerLink& link, int n); // hint before a data frame of n bytes
// Drops a waiting byte: the byte, or -1 when none waited.
int link_drain_byte(ProgrammerLink& link);
// Bytes link_receive_byte and link_drain_byte have given.
uint32_t link_received_count(const ProgrammerLink& link);
// Whether nothing arrives for span_us from now, to the microsecond: a wait
// shorter than the millisecond line deadlines count in (a frame's line time
// at high speed) costs no more than itself. A byte that came is dropped.
bool link_quiet_for_us(ProgrammerLink& link, int64_t span_us);
// Reads and drops everything until nothing has come for quiet_us: true, or
// false when the line did not go quiet within a few such spans.
bool link_clear_line(ProgrammerLink& link, int64_t quiet_us);
// Forgets the answers given up on: on a new line or port none of them can come.
void link_forget_answers(ProgrammerLink& link);

int link_wait_reply(ProgrammerLink& link, int ticks);
int link_send_packet(ProgrammerLink& link, uint8_t command, const uint8_t* payload, int length);
int link_select_type(ProgrammerLink& link, int type_index);
int link_set_address(ProgrammerLink& link, uint32_t address);
int link_read_block(ProgrammerLink& link, uint8_t* destination, int n);
int link_write_block(ProgrammerLink& link, const uint8_t* source, int n);
int link_blank_check(ProgrammerLink& link);
int link_test_vector(ProgrammerLink& link, const char* vector, char* response, int n,
                     uint8_t flags);
int link_query_version(ProgrammerLink& link, uint8_t* destination, int n);

// The link's clock, the time base of SerialLine deadlines: the monotonic
// clock, or the simulated one while an attached line runs on it.
int64_t link_now_ms(const ProgrammerLink& link);
int64_t link_now_us(const ProgrammerLink& link);

// Uses line instead of the serial port until detached with nullptr (tests, the
// in-process virtual programmer); the answers given up on go with the line
// before. link_open leaves an attached line alone. Detaching also ends a
// simulated clock.
void link_attach(ProgrammerLink& link, const SerialLine* line);

// In-process lines can run the link on a simulated clock: it stands still but
// where the line moves it on (to when a byte arrives, to a deadline that
// passed, to when a packet has left the line), so waits cost no wall time and
// late answers arrive where they would on a real line. Such a line is given
// the link's clock (link.clock) to read and move on.
void link_simulate_clock(ProgrammerLink& link);
int64_t link_clock_now_us(const LinkClock& clock);        // the monotonic clock unless simulated
void link_clock_advance(LinkClock& clock, int64_t to_us); // no effect unless simulated

// The line the byte operations use now: attached, opened port, or the silent
// line of a port that could not be opened.
const SerialLine* link_current_line(const ProgrammerLink& link);

// Port paths: COM1/COM2 from TAVOX_COM1/TAVOX_COM2, else the path given here
// (configuration keys com1=/com2=), else /dev/ttyS0 and /dev/ttyS1.
void link_set_port_path(ProgrammerLink& link, int port,
                        const char* path); // port 0 = COM1, 1 = COM2
const char* link_port_path(const ProgrammerLink& link, int port);

// A programmer the program serves itself on a terminal of its own (the
// built-in virtual programmer): gives the device to open, or null with the
// reason in error.
using LinkPortServer = const char* (*)(char* error, size_t error_size);

// Told the type index before each SELECT_TYPE goes out on the served port,
// so that its programmer can hold a chip of the type the user chose.
using LinkSocketHook = void (*)(int type_index);

// Makes the port path `name` open what server gives instead of a device of
// that name. The program registers its server before the first link_open.
void link_register_port(ProgrammerLink& link, const char* name, LinkPortServer server,
                        LinkSocketHook socket = nullptr);
// Tells the served port's hook the type about to be selected (link_select_type).
void link_tell_socket(const ProgrammerLink& link, int type_index);

// Lets go of the port; the link is silent until the next link_open. A
// link's port must be closed before the link is replaced: everything else of
// it (settings, paths, errors told) goes with it. An attached line stays
// attached.
void link_close(ProgrammerLink& link);

// Why the port could not be opened ("path: reason"), or null when it is open.
const char* link_open_error(const ProgrammerLink& link);
// True when the last link_open found the port held by another program (a
// run on the same programmer): nothing was sent and no setting touched.
bool link_port_busy(const ProgrammerLink& link);
// True when the last link_open found that this user may not open the port;
// link_open_error says why and what to do.
bool link_port_denied(const ProgrammerLink& link);
// For a signal handler that ends the run: releases the exclusive hold on the
// ports of every link, which a pty's other side would otherwise keep.
// Async-signal-safe.
void link_release_on_signal();

// Where the link tells an open error on its first use: a run on the command
// line tells it on standard error, the screen shows it in its own field.
void link_report_to(ProgrammerLink& link, const Reporter* reporter);
