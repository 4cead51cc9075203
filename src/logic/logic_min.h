// A two-level minimiser for the truth tables a logic read observes: points of
// the 16 input columns where a sum must hold (the on-set), must not (the
// off-set), and the rest, never seen, free. It expands each on-point against
// the off-set into a large product, keeps a greedy irredundant cover, and
// tries other expansion orders while the cover needs more terms than the
// output has. Heuristic: a function that fits may come out one term over.
#pragma once

#include <cstdint>
#include <vector>

// A product of columns: bit c of mask set, column c must read bit c of value.
struct LogicCube {
    uint16_t mask = 0, value = 0;
    bool contains(uint16_t point) const { return (point & mask) == value; }
};

// One output's table over the 65 536 column points.
struct LogicTable {
    std::vector<uint8_t> state = std::vector<uint8_t>(65536, 0); // 0 free, 1 on, 2 off

    void set_on(uint16_t p) { state[p] = 1; }
    void set_off(uint16_t p) { state[p] = 2; }
    bool on(uint16_t p) const { return state[p] == 1; }
    bool off(uint16_t p) const { return state[p] == 2; }
};

struct LogicCover {
    std::vector<LogicCube> cubes;
    bool fits = true; // within max_terms
};

// A cover of every on-point that meets no off-point, in at most max_terms
// cubes when the heuristic finds one (fits false otherwise, the smallest
// found given). An empty on-set gives no cube.
LogicCover logic_minimise(const LogicTable& table, int max_terms);

// The smallest single cube holding every on-point; false when there is no
// on-point or it meets an off-point.
bool logic_one_cube(const LogicTable& table, LogicCube& cube);
