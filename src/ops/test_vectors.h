// The test vectors of a loaded JEDEC file and how one goes to the chip.
//
// The vectors live in the image block above every plane a logic type uses:
// vector v (numbered from 1, as the file's V fields number them) is
// app.vector_pins characters from VECTOR_STORE_OFFSET + (v - 1) * vector_pins;
// character k is the test character for pin k + 1.
#pragma once

#include <cstdint>

struct Context;

constexpr uint32_t VECTOR_STORE_OFFSET = 16384;
constexpr uint32_t VECTOR_STORE_SIZE = 49152; // to the end of the 64 KB block
constexpr int VECTOR_PINS_MAX = 40;

// The most vectors the store holds at the current pin count.
inline int vector_max(int pins) { return static_cast<int>(VECTOR_STORE_SIZE) / pins; }
// Vector v (1-based); v must be 1..vector_max(app.vector_pins).
uint8_t* vector_store(Context& ctx, int v);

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
