// Sums of products over the pins of a PAL or FPLA: what a map's equations
// say, between the text form (logic_text.h) and the fuse map (logic_place.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A product of pin literals: bit p of high needs pin p high, bit p of low
// needs it low. No literal at all is the constant 1; a pin in both is a
// product that is never true.
struct LogicProduct {
    uint32_t high = 0, low = 0;
    int line = 0; // where a text wrote it; 0 when it comes from a map

    bool never() const { return (high & low) != 0; }
    // A product is its literals, wherever it was written.
    bool operator==(const LogicProduct& o) const { return high == o.high && low == o.low; }
};

enum class LogicForm : uint8_t {
    level,      // "pinN = sum": the pin's level
    registered, // "pinN := sum": the level a register shows after the clock
    enable,     // "pinN.oe = sum": when the output drives its pin
};

struct LogicEquation {
    int pin = 0;
    LogicForm form = LogicForm::level;
    bool low = false;              // "!pinN": the pin is low exactly while the sum holds
    std::vector<LogicProduct> sum; // no product: the constant 0
    int line = 0;                  // of the left side; 0 when from a map
};

using LogicEquations = std::vector<LogicEquation>;

// Why a text or a set of equations was refused: the physical line (from 1;
// 0 where no text says it) and a reason that reads on its own.
struct LogicError {
    int line = 0;
    std::string reason;
    bool failed() const { return !reason.empty(); }
};
