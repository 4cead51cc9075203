// The monotonic clock of this machine: the one time base of timeouts and
// paced lines that no change of the wall clock can move.
#pragma once

#include <cstdint>

int64_t monotonic_us();
inline int64_t monotonic_ms() { return monotonic_us() / 1000; }
