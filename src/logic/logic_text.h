// The text form of a PAL's or FPLA's equations, read and written:
//
//   ; 1556hp4 (PAL16R4) design.jed
//   !pin19 = pin2 & !pin3 | pin4 & pin5 & !pin18;
//   pin19.oe = pin1 & !pin11;
//   !pin17 := !pin2 & pin17
//           | pin3;
//
// An equation is "[!]pinN = sum;", "[!]pinN := sum;" or "pinN.oe = sum;";
// a sum is products joined by "|", a product literals "pinN" or "!pinN"
// (and the constants 0 and 1) joined by "&", which binds first. Blanks,
// tabs and line breaks are free between the words, so an equation runs up
// to its ";"; a ";" where an equation would start begins a comment to the
// end of its line. Lines count from 1, and CR LF ends a line as LF does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "logic/logic_sums.h"

struct LogicComment {
    int line = 0;
    std::string text; // after the ";", without the blanks around it
};

struct LogicText {
    LogicEquations equations; // in the order written; pins 1-28
    std::vector<LogicComment> comments;
    LogicError error; // the first place the text breaks the form; nothing after it is read
};

// The equations of a text. Only the form is checked here; what a type can
// hold is the placer's to say. A product with the constant 0 in it is left
// out of its sum; the constant 1 adds no literal.
LogicText logic_parse(std::string_view text);

// The equations as lines of text, one equation a line, literals in the
// order of their pins; logic_parse reads them back the same.
std::string logic_format(const LogicEquations& equations);
