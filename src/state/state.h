// The state of one run: the data every subsystem works on, in one Context.
// The subsystems keep the code that works on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "state/design.h"
#include "state/editor_views.h"
#include "state/reporter.h"

constexpr int FILE_NAME_MAX = 79; // characters, without the terminator

struct ProgramState {
    uint16_t current_type = 0;
    char file_name[FILE_NAME_MAX + 1] = "";
    char print_target[FILE_NAME_MAX + 1] = "";
    // Where the operations report: the screen's boxes, or a command-line
    // run's lines (as at start-up).
    Reporter* reporter = &batch_reporter();
    bool pld_map_editor = true;
    bool hex_display = true;
    int16_t menu_position = 1;
    char encryption_file_name[FILE_NAME_MAX + 1] = ""; // the last one, kept between uses

    Reporter& report() const { return *reporter; }
    bool batch_mode() const { return reporter->unattended(); }
    Radix radix() const { return hex_display ? Radix::hex : Radix::octal; }
};

constexpr int CONFIG_PATH_MAX = 256;

// What tavox.cfg asked for; -1: not given.
struct Settings {
    int32_t type = -1, port = -1, cpos = -1, baud = -1, bios = -1, mode = -1;
    bool cpos_given = false;
    // type= was taken only by its leading digits (27C256 as 27): shown, but no
    // type anybody named for writing a chip.
    bool type_by_digits = false;
    // com1=, com2=: a path, kept in its case, or VIRTUAL_PORT_NAME
    char com_path[2][CONFIG_PATH_MAX] = {"", ""};
};

struct SerialLine;

// The link's simulated clock: while it runs, the link's time stands still but
// where its in-process line moves it on.
struct LinkClock {
    bool simulated = false;
    int64_t now_us = 0;
};

// A port the program serves itself (the built-in virtual programmer): the
// path that opens it, what gives the device to open (null with the reason in
// error), and who is told the type before each SELECT_TYPE goes out.
struct ServedPort {
    std::string name;
    const char* (*server)(char* error, size_t error_size) = nullptr;
    void (*socket)(int type_index) = nullptr;
};

struct ProgrammerLink {
    int port = 0;        // 0 = COM1, 1 = COM2
    int speed_code = 8;  // 6..10
    bool direct = false; // stored only: one serial device serves both access modes
    uint32_t address_counter = 0;
    bool programming_run = false;
    // Answers the host gave up on: one may still be on its way (until the
    // line is cleared), and until suspect_until_us (link clock) an answer
    // must prove it is the one asked for.
    bool answers_pending = false;
    int64_t suspect_until_us = 0;
    uint32_t bytes_received = 0; // by link_receive_byte and link_drain_byte
    // The opened port: its descriptor and line, or -1 and none.
    int port_fd = -1;
    std::shared_ptr<const SerialLine> port_line;
    bool on_served_port = false; // the open port is the served one
    bool port_busy = false;      // another program holds the port
    bool port_denied = false;    // this user may not open it
    std::string open_error;      // why the last link_open failed; empty once open
    std::string error_printed;   // the open error told last, told only once
    std::string port_paths[2];   // com1=, com2= of the configuration
    // TAVOX_COM1=ttyUSB0 as the device path it names; filled as it is asked for.
    mutable std::string env_paths[2];
    // What the link is wired to, which a program reset keeps: a line
    // attached in place of the port (tests, the in-process virtual
    // programmer), the clock it may run on, the port the program serves.
    const SerialLine* attached = nullptr;
    LinkClock clock;
    ServedPort served;
    // Who hears an open error on the link's first use (link_report_to); null:
    // the command line's lines, as at start-up.
    const Reporter* reporter = nullptr;
};

// The print destination "PRN": a spooler program that takes the printout on
// its standard input (searched in PATH; tests point it at a stand-in). One
// that takes no part of the printout for stall_ms (or does not end that long
// after it has it all) is given up: the print fails, nothing hangs.
constexpr const char* DEFAULT_PRINT_SPOOLER = "lp";
constexpr int DEFAULT_PRINT_STALL_MS = 10000;
struct PrintSpooler {
    const char* program = DEFAULT_PRINT_SPOOLER;
    int stall_ms = DEFAULT_PRINT_STALL_MS;
};

// One run of the program, built by main (tests build one per case). A fresh
// Context is a fresh start; the design's image gives back its swap file and
// stream buffer itself, while the port must be closed (link_close, as
// program_reset does) before a Context is replaced or goes.
struct Context {
    ProgramState app;
    Settings settings;
    ProgrammerLink link;
    LoadedDesign design; // what is loaded
    PrintSpooler spooler;
    EditorViews editors;
};
