// What each device class does for the chip operations, the editor and the
// printout: one row of functions per class, chosen by the current type.
#pragma once

#include <cstdint>
#include <cstdio>

#include "devices/devices.h"
#include "logic/logic.h"

struct PopupWindow;

struct ClassOps {
    // The chip operations over [start, end); a fuse map always moves whole.
    int (*read)(uint32_t start, uint32_t end);
    int (*compare)(uint32_t start, uint32_t end);
    int (*program)(uint32_t start, uint32_t end);
    int (*write_test)(uint32_t start, uint32_t end);
    int (*blank_check)();
    // box is the progress box (to_device true) or the saved screen (the
    // printout goes to the screen). 0, or -1 when cancelled or failed (box
    // then closed).
    int (*print)(FILE* out, PopupWindow* box, bool to_device);
    // The logic editors print their equations page with print.
    void (*edit)(LogicTextPrinter print);
};

const ClassOps& class_ops(DeviceClass c);
// The row of the current type.
const ClassOps& current_class_ops();

// The main menu's "Edit buffer" (and -e), and its "Print buffer".
void edit_buffer(LogicTextPrinter print = nullptr);
int print_buffer(FILE* out, PopupWindow* box, bool to_device);
