// Reads the equations text back and runs it as a chip: the text parsed and
// placed by the logic model, and the map it was printed from, side by side
// on the same vectors of the evaluator.
#pragma once

#include <string>

#include "logic/fuse_map.h"
#include "logic/logic_eval.h"
#include "logic/logic_place.h"
#include "logic/logic_text.h"
#include "state/state.h"

namespace eqcheck {

// The planes the equations of a text give on the current type; blank ones
// and why (with the line) where the text does not parse or place.
inline LogicPlanes placed(Context& ctx, const std::string& text, std::string* why) {
    const LogicText parsed = logic_parse(text);
    if (parsed.error.failed()) {
        *why = "line " + std::to_string(parsed.error.line) + ": " + parsed.error.reason;
        return LogicPlanes{logic_device(ctx)};
    }
    const LogicPlacement placement = logic_place(parsed.equations, logic_device(ctx));
    if (placement.error.failed())
        *why = "line " + std::to_string(placement.error.line) + ": " + placement.error.reason;
    return placement.planes;
}

// One vector at a time, a character per pin ("0"/"1" driven, "H" sensed),
// on the chip of the run's map and on the chip the equations make.
struct SimRun {
    LogicPlanes planes, from_text;
    LogicState state, text_state;
    bool first = true;
    int pins;
    std::string mismatch; // the first difference, empty while they agree

    SimRun(Context& run, const LogicPlanes& text_planes, int pin_count)
        : planes(logic_planes_of_map(run.design.fuse_map, logic_device(run))),
          from_text(text_planes), pins(pin_count) {}

    void vector(const std::string& v) {
        std::string answer(v.size(), '?'), text_answer(v.size(), '?');
        const uint8_t flags = first ? VECTOR_FIRST : 0;
        logic_apply(planes, state, flags, v.data(), pins, answer.data());
        logic_apply(from_text, text_state, flags, v.data(), pins, text_answer.data());
        first = false;
        if (answer != text_answer && mismatch.empty())
            mismatch = "vector " + v + ": the chip shows " + answer + ", the equations give " +
                       text_answer;
    }
};

} // namespace eqcheck
