// What each device class does for the chip operations, the editor and the
// printout: one row of functions per class, chosen by the current type.
#pragma once

#include <cstdint>
#include <cstdio>

#include "devices/devices.h"
#include "logic/logic.h"
#include "ops/ops.h"

#include "state/reporter.h"

struct Context;

// One function of a row. It has no empty state: a row that leaves an entry
// out does not compile.
template <class Signature> struct ClassEntry;
template <class R, class... Args> struct ClassEntry<R(Args...)> {
    R (*function)(Args...);
    template <class F> constexpr ClassEntry(F f) : function(f) {}
    R operator()(Args... args) const { return function(args...); }
};

struct ClassOps {
    // The chip operations over [start, end); a fuse map always moves whole.
    ClassEntry<ChipResult(Context&ctx, uint32_t start, uint32_t end)> read, compare, program,
        write_test;
    ClassEntry<ChipResult(Context& ctx)> blank_check;
    // box is the progress box (to_device true) or the saved screen (the
    // printout goes to the screen). 0, or -1 when cancelled or failed (box
    // then closed).
    ClassEntry<int(Context& ctx, FILE* out, Progress& box, bool to_device)> print;
    // The logic editors print their equations page with print.
    ClassEntry<void(Context& ctx, LogicTextPrinter print)> edit;
};

const ClassOps& class_ops(DeviceClass c);
// The row of the current type.
const ClassOps& current_class_ops(Context& ctx);

// The main menu's "Edit buffer" (and -e), and its "Print buffer".
void edit_buffer(Context& ctx, LogicTextPrinter print = nullptr);
int print_buffer(Context& ctx, FILE* out, Progress& box, bool to_device);
