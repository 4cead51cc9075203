// Program-wide state: one instance for the whole run.
#pragma once

#include <cstdint>

#include "state/reporter.h"

constexpr int FILE_NAME_MAX = 79; // characters, without the terminator

struct ProgramState {
    uint16_t current_type = 0;
    char file_name[FILE_NAME_MAX + 1] = "";
    char print_target[FILE_NAME_MAX + 1] = "";
    // Where the operations report: the screen's boxes, or a command-line
    // run's lines (as at start-up).
    Reporter* reporter = &batch_reporter();
    uint16_t vector_count = 0; // test vectors held in the vector store; 0: none
    uint8_t vector_pins = 20;  // characters per test vector, 1..40
    uint8_t x_default = 0;     // what an X test character sends: 0 or 1
    bool pld_map_editor = true;
    bool hex_display = true;
    bool logic_map_ready = false;
    uint8_t logic_map_class = 0; // the fuse-map class selected last (DeviceClass), 0: none yet
    int16_t menu_position = 1;

    Reporter& report() const { return *reporter; }
    bool batch_mode() const { return reporter->unattended(); }
};

extern ProgramState app;
