// The logic a PAL, FPLA or PLD map implements, as sum-of-products equations
// in one fixed text form that people read and tools parse:
//
//   ; 1556hp4 (PAL16R4) design.jed
//   !pin19 = pin2 & !pin3 | pin4 & pin5 & !pin18;
//   pin19.oe = pin1 & !pin11;
//   !pin17 := !pin2 & pin17 | pin3;
//
// Literals are pin levels ("!" low), "&" binds before "|", no parentheses,
// "0" and "1" the constants, one equation a line ending in ";", lines that
// start with ";" are comments. "=" gives a combinational level, ":=" the level
// a register shows after the clock, "!pinN" that the pin is low exactly when
// the right side holds, "pinN.oe" its enable (left out when always on).
// PAL and FPLA maps are written by the logic model (logic_place.h decodes
// them, logic_text.h writes and reads the text, logic_place.h places it
// back); PLD maps here.
#pragma once

#include <string>

struct Context;

// The equations of the current type's map (the FuseMap, or the data plane of
// a PLD); source names the map on the heading comment line (may be empty).
std::string logic_equations(Context& ctx, const std::string& source);
