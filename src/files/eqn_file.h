// Designs written as equations (*.eqn): the text the equations printer
// writes (logic_text.h gives the form), compiled by the logic model's placer
// into the fuse map of a PAL or FPLA type, and written back as that text.
// Such a file names its type on its first comment line, as the printer
// writes it ("; 1556hp4 (PAL16R4) counter.jed") or by a part number
// ("; PAL16R4"); s: or the type chosen on the screen wins over it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "logic/logic_sums.h"

struct Context;

// Whether the name ends in ".eqn" (any case): such a file loads as equations
// or not at all.
bool is_eqn_name(const char* name);

// The longest file taken: a design of every term holds well under it.
constexpr long EQN_FILE_MAX = 1L << 20;

// The whole file, read from its start; false (why says it) when it can't be
// read or is longer than EQN_FILE_MAX.
bool eqn_read_text(FILE* file, std::string& text, std::string& why);

// The type the text names: the catalogue type (a PAL or FPLA one) of the
// first word of its first comment line; -1 and the error, on that line (line
// 1 when there is none, or the line of a form error before any comment), that
// asks for s:.
struct EqnType {
    int type = -1;
    std::string word; // the word read; empty when none
    LogicError error;
};
EqnType eqn_named_type(const std::string& text);

// A load: the error (line 0 when it is no line's), and the warnings of a
// design that loaded.
struct EqnLoad {
    LogicError error;
    std::vector<LogicError> warnings;
    bool failed() const { return error.failed(); }
};
// Compiles the text into the fuse map of the current type, which must be a
// PAL or FPLA type; the test vectors go (the text holds none). On an error
// nothing of the design changes.
EqnLoad eqn_compile(Context& ctx, const std::string& text);
// The same for an open file.
EqnLoad eqn_load(Context& ctx, FILE* file);

// The equations of the current map as the printer writes them, with source
// on the heading line; 0, or -1 when the type is no PAL or FPLA type (a file
// no load would take back) or a write failed.
int eqn_save(Context& ctx, FILE* file, const char* source);
