// Reading a PAL's or FPLA's logic through its test vectors, for a chip whose
// fuses cannot be read (its secret bit is written): the chip is driven, its
// answers become each output's truth table, the tables are minimised and
// placed into a fuse map, and the map is checked against every answer. Pure
// of the run's state: the chip is a function that sends one vector.
//
// What the read assumes: a pin nothing drives floats high, so a disabled
// output reads like one driving high; registered types start from power-up
// with every register at 0; the PAL types and the FPLA types cannot be told
// apart on the line, so the device is given.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "logic/fuse_layout.h"

// One vector as the read sends it: each pin driven "0", driven "1", sensed
// ("H": the answer gives its level) or left alone ("N").
struct ReadVector {
    uint8_t flags = 0;   // VECTOR_FIRST powers the chip up before it
    uint32_t low = 0;    // bit p: pin p driven 0
    uint32_t high = 0;   // bit p: pin p driven 1
    uint32_t sensed = 0; // bit p: pin p sensed
};

struct ReadObservation {
    ReadVector vector;
    uint32_t levels = 0; // bit p set: pin p read high (at sensed pins)
};

// Sends a vector: 0 with the levels, -1 when the line failed, -2 when the
// user stopped the read.
using ReadSend = std::function<int(const ReadVector& vector, uint32_t& levels)>;
// Vectors sent so far and the estimate of the whole read.
using ReadProgress = std::function<void(long sent, long estimate)>;

enum class ReadStatus { done, line_lost, stopped, no_fit, mismatch };

struct LogicRead {
    ReadStatus status = ReadStatus::done;
    std::string error;              // why not done, in a sentence
    LogicPlanes planes;             // the copy
    std::vector<std::string> notes; // what could not be observed, what was assumed
    std::vector<ReadObservation> observed;
    std::vector<std::string> vectors; // a selection of the answers as JEDEC V characters
    long sent = 0;
};

// Reads the chip of the device; at most vectors_max vectors are selected.
LogicRead logic_read(LogicDevice device, const ReadSend& send, const ReadProgress& progress,
                     int vectors_max);

// The JEDEC test characters of an observation: 0 and 1 where driven, H or
// L where sensed, N elsewhere; pins 1 to 20 or 28.
std::string logic_read_text(LogicDevice device, const ReadObservation& o);

// Replays observations on planes from power-up, in order: the index of the
// first whose sensed levels differ, or -1 when all agree.
long logic_read_replay(const LogicPlanes& planes, const std::vector<ReadObservation>& observed);
