// Between a map's planes and its equations, both ways: the decoder gives the
// sums of products a map implements (the equations printer writes them), the
// placer puts sums of products into the terms of a type, within what the
// type can hold. Placing what the decoder gives makes a map that evaluates
// the same as the one decoded (logic_eval.h), on every vector.
#pragma once

#include <vector>

#include "logic/fuse_layout.h"
#include "logic/logic_sums.h"

// Per output in pin order of the outputs (19 down to 12 on a PAL, F0 to F7
// on an FPLA): its level or register equation and its enable.
// - PAL combinational: "!pinN = sum", then "pinN.oe = product" unless the
//   enable term always holds; an enable term that never holds gives
//   "pinN.oe = 0" alone (the pin is an input).
// - PAL registered: "!pinN := sum" and "pinN.oe = !pin11".
// - FPLA: "pinN = sum" ("!pinN" with the polarity link blown) and
//   "pinN.oe = !pin19".
// Terms that are never true drop out, a product that comes twice in a sum
// is written once, and an always-true one makes the sum the constant 1.
LogicEquations logic_decode(const LogicPlanes& planes);

struct LogicPlacement {
    LogicPlanes planes; // the blank chip's where placing failed
    LogicError error;
    // What was placed as written but is likely not what was meant: a product
    // that holds a pin and its complement (its term is never true).
    std::vector<LogicError> warnings;
};

// The planes of the equations on a device. A PAL output takes its products
// in the order written (a product twice in one sum takes one term), 7 on a
// combinational output after its enable term, 8 on a registered one; a
// combinational output with an equation and no ".oe" is always enabled, one
// with neither keeps a blank enable term (an input). An FPLA product takes
// one term however many sums use it, terms in the order of the products'
// first appearance. Refused, with the line and the reason: a pin the type
// does not have or no output of it, "=" on a register or ":=" without one,
// an active-high PAL output, a literal that is no input of the array, more
// products than the output (or the FPLA's 48 terms) holds, an enable other
// than the type can have, and a pin given the same kind of equation twice.
LogicPlacement logic_place(const LogicEquations& equations, LogicDevice device);
