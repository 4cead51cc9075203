// How one test vector of the design (state/design.h) goes to the chip.
#pragma once

#include <cstdint>

struct Context;

// What sending one vector gave.
enum class VectorResult {
    passed,    // the chip answered as the vector expects
    none,      // there is no such vector: the check is through
    failed,    // the vector failed or is malformed (its message has been shown)
    link_lost, // the line failed
};

// Sends vector v (0-based) with its clock steps and compares the answer.
VectorResult apply_test_vector(Context& ctx, int v);
// Sends the vector of "0" as the last one, which ends the programmer's test
// session; nobody is told when it could not be ended.
void end_test_session(Context& ctx);
