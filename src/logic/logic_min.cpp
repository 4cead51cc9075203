/*
 * Turns an output's truth table into a small set of product terms. A Minimiser lists the on- and
 * off-points, then each attempt grows cubes around on-points still uncovered, removes the
 * redundant ones and reshapes the rest. logic_minimise repeats this with other orders, keeps the
 * smallest cover and stops as soon as one fits; logic_one_cube needs just the off-set check. Two
 * rules hold for the cubes throughout: none meets the off-set, and value has no bit outside mask.
 */
#include "logic/logic_min.h"

#include <algorithm>
#include <bit>
#include <random>

namespace {

// Tries enough expansion orders to find a fit where a first greedy pass
// needs a term or two more, without taking seconds on a full table.
constexpr int ATTEMPTS = 24;

// Holds the table by reference, so the table must outlive it and stay unchanged: the point lists
// are filled once here and would not follow a later edit.
struct Minimiser {
    const LogicTable& table;
    std::vector<uint16_t> on, off;

    explicit Minimiser(const LogicTable& t) : table(t) {
        for (int p = 0; p < 65536; ++p) {
            if (t.on(static_cast<uint16_t>(p))) on.push_back(static_cast<uint16_t>(p));
            if (t.off(static_cast<uint16_t>(p))) off.push_back(static_cast<uint16_t>(p));
        }
    }

    // Walks the cube's points or the off-set, whichever is smaller.
    bool meets_off(const LogicCube& cube) const {
        const auto free = static_cast<uint16_t>(~cube.mask);
        const int k = std::popcount(free);
        // A cube with k free columns holds 2^k points. The shift is done in size_t because k = 16
        // gives 65 536, one more than a uint16_t holds.
        if ((size_t{1} << k) <= off.size()) {
            uint16_t s = 0;
            do {
                if (table.off(static_cast<uint16_t>(cube.value | s))) return true;
                // Steps s to the next subset of the free columns, the borrow running through the
                // bits outside them. With free = 0b0101, s goes 0, 1, 4, 5 and back to 0, which
                // ends the loop; with no free column only the cube's single point is tested.
                s = static_cast<uint16_t>((s - free) & free);
            } while (s != 0);
            return false;
        }
        for (uint16_t p : off)
            if (cube.contains(p)) return true;
        return false;
    }

    // Starts from the point alone and tries each column once, in the given order, which decides
    // the literals that survive. One pass is enough: a literal that could not go from a smaller
    // cube cannot go from the larger one grown out of it.
    LogicCube expand(uint16_t point, const int* order) const {
        LogicCube cube{0xFFFF, point};
        for (int k = 0; k < 16; ++k) {
            const auto bit = static_cast<uint16_t>(1u << order[k]);
            // The value bit must go with the mask bit: contains() compares the masked point with
            // the whole value, so a bit left behind would match no point.
            LogicCube wider{static_cast<uint16_t>(cube.mask & ~bit),
                            static_cast<uint16_t>(cube.value & ~bit)};
            if (!meets_off(wider)) cube = wider;
        }
        return cube;
    }

    // Widens the cube one literal at a time, each time dropping the literal
    // whose removal takes in the most on-points not yet covered.
    LogicCube expand_best(uint16_t point, const std::vector<uint16_t>& uncovered) const {
        LogicCube cube{0xFFFF, point};
        for (;;) {
            int best = -1;
            size_t best_count = 0;
            for (int c = 0; c < 16; ++c) {
                const auto bit = static_cast<uint16_t>(1u << c);
                if (!(cube.mask & bit)) continue;
                LogicCube wider{static_cast<uint16_t>(cube.mask & ~bit),
                                static_cast<uint16_t>(cube.value & ~bit)};
                if (meets_off(wider)) continue;
                // Starting at 1 lets a literal go even when that takes in no uncovered point. From
                // 0 such a widening could not beat best_count, and the cube would keep literals it
                // does not need.
                size_t count = 1;
                for (uint16_t p : uncovered) count += wider.contains(p);
                // On a tie the lowest column stays chosen, as only a larger count replaces it.
                if (count > best_count) best = c, best_count = count;
            }
            if (best < 0) return cube;
            const auto bit = static_cast<uint16_t>(1u << best);
            cube.mask = static_cast<uint16_t>(cube.mask & ~bit);
            cube.value = static_cast<uint16_t>(cube.value & ~bit);
        }
    }

    // Drops cubes whose on-points all have another cube, the ones covering
    // fewest first.
    void irredundant(std::vector<LogicCube>& cubes) const {
        // count[i] is how many of the cubes still kept hold on-point i; size[c] is how many
        // on-points cube c holds, and is not updated as cubes go.
        std::vector<int> count(on.size(), 0);
        std::vector<size_t> size(cubes.size(), 0);
        for (size_t i = 0; i < on.size(); ++i)
            for (size_t c = 0; c < cubes.size(); ++c)
                if (cubes[c].contains(on[i])) ++count[i], ++size[c];
        std::vector<size_t> by_size(cubes.size());
        for (size_t c = 0; c < cubes.size(); ++c) by_size[c] = c;
        std::sort(by_size.begin(), by_size.end(),
                  [&](size_t a, size_t b) { return size[a] < size[b]; });
        std::vector<bool> keep(cubes.size(), true);
        for (size_t c : by_size) {
            bool needed = false;
            for (size_t i = 0; i < on.size() && !needed; ++i)
                needed = cubes[c].contains(on[i]) && count[i] == 1;
            if (needed) continue;
            keep[c] = false;
            // Lowering the counts at once protects the cubes that are left. Where two equal cubes
            // are the only ones on some points, the first goes, the counts fall from 2 to 1, and
            // the second is then needed.
            for (size_t i = 0; i < on.size(); ++i)
                if (cubes[c].contains(on[i])) --count[i];
        }
        std::vector<LogicCube> kept;
        for (size_t c = 0; c < cubes.size(); ++c)
            if (keep[c]) kept.push_back(cubes[c]);
        cubes = std::move(kept);
    }

    // Makes one complete cover. Attempt 0 takes the on-points in ascending order and later ones
    // shuffle them; even attempts pick literals by the points gained, odd ones by the column
    // order.
    std::vector<LogicCube> attempt(std::mt19937& random, int n) const {
        int order[16];
        for (int k = 0; k < 16; ++k) order[k] = k;
        std::vector<size_t> seeds(on.size());
        for (size_t i = 0; i < on.size(); ++i) seeds[i] = i;
        if (n > 0) {
            std::shuffle(order, order + 16, random);
            std::shuffle(seeds.begin(), seeds.end(), random);
        }
        std::vector<LogicCube> cubes;
        std::vector<bool> covered(on.size(), false);
        const bool best = n % 2 == 0;
        std::vector<uint16_t> uncovered;
        for (size_t s : seeds) {
            if (covered[s]) continue;
            if (best) {
                uncovered.clear();
                // Gathered anew for each seed, since the cube before it has covered more points.
                for (size_t i = 0; i < on.size(); ++i)
                    if (!covered[i]) uncovered.push_back(on[i]);
            }
            const LogicCube cube = best ? expand_best(on[s], uncovered) : expand(on[s], order);
            cubes.push_back(cube);
            for (size_t i = 0; i < on.size(); ++i)
                if (!covered[i] && cube.contains(on[i])) covered[i] = true;
            // Rotating the order spreads the literals the cubes keep.
            if (n > 0) std::rotate(order, order + 1, order + 16);
        }
        irredundant(cubes);
        improve(cubes);
        return cubes;
    }

    // Reduce and expand again: each cube shrinks to the on-points no other
    // cube holds, then grows toward the points the others hold, which lets
    // a later irredundant pass drop one of them.
    void improve(std::vector<LogicCube>& cubes) const {
        for (int round = 0; round < 4; ++round) {
            const size_t before = cubes.size();
            for (size_t c = 0; c < cubes.size(); ++c) {
                uint16_t all_and = 0xFFFF, all_or = 0;
                bool any = false;
                std::vector<uint16_t> others;
                for (uint16_t p : on) {
                    if (!cubes[c].contains(p)) continue;
                    bool elsewhere = false;
                    for (size_t d = 0; d < cubes.size() && !elsewhere; ++d)
                        elsewhere = d != c && cubes[d].contains(p);
                    if (elsewhere) continue;
                    any = true;
                    all_and = static_cast<uint16_t>(all_and & p);
                    all_or = static_cast<uint16_t>(all_or | p);
                }
                // After irredundant each cube has a point of its own, but a cube regrown earlier
                // in this round may have taken it over. Such a cube is left as it is, for the pass
                // below to drop.
                if (!any) continue;
                for (uint16_t p : on)
                    for (size_t d = 0; d < cubes.size(); ++d)
                        if (d != c && cubes[d].contains(p)) {
                            others.push_back(p);
                            break;
                        }
                // Start from the smallest cube of its own points, grown
                // toward the points the other cubes hold.
                LogicCube cube = expand_best(all_and, others);
                // Columns where its own points differ must end up without a literal. Own points
                // 0b0110 and 0b0011 give all_and 0b0010, all_or 0b0111 and spread 0b0101, so a
                // cube still testing column 0 or 2 misses one of them.
                const auto spread = static_cast<uint16_t>(all_and ^ all_or);
                if ((cube.mask & spread) != 0) continue; // does not hold its own points
                // The cover stays whole: the new cube holds the points that were its alone, and
                // any other point it gives up lies in another cube.
                cubes[c] = cube;
            }
            irredundant(cubes);
            if (cubes.size() == before) break;
        }
    }
};

} // namespace

LogicCover logic_minimise(const LogicTable& table, int max_terms) {
    const Minimiser m(table);
    LogicCover best;
    if (m.on.empty()) return best;
    // A constant seed makes the same table give the same cover on each run of a build.
    std::mt19937 random(1);
    for (int n = 0; n < ATTEMPTS; ++n) {
        std::vector<LogicCube> cubes = m.attempt(random, n);
        // Attempt 0 is taken unconditionally because best is still empty, and its size of 0 could
        // not be beaten.
        if (n == 0 || cubes.size() < best.cubes.size()) best.cubes = std::move(cubes);
        if (static_cast<int>(best.cubes.size()) <= max_terms) break;
    }
    best.fits = static_cast<int>(best.cubes.size()) <= max_terms;
    return best;
}

bool logic_one_cube(const LogicTable& table, LogicCube& cube) {
    uint16_t all_and = 0xFFFF, all_or = 0;
    bool any = false;
    for (int p = 0; p < 65536; ++p) {
        if (!table.on(static_cast<uint16_t>(p))) continue;
        any = true;
        all_and = static_cast<uint16_t>(all_and & p);
        all_or = static_cast<uint16_t>(all_or | p);
    }
    if (!any) return false;
    // Columns every on-point agrees on stay literals.
    cube.mask = static_cast<uint16_t>(~(all_and ^ all_or));
    // On-points 0b1100 and 0b1000 differ in column 2 alone, so that column becomes free and value
    // keeps 0b1000. The cube is written even when the check below returns false; only an empty
    // on-set leaves it untouched.
    cube.value = static_cast<uint16_t>(all_and & cube.mask);
    const Minimiser m(table);
    return !m.meets_off(cube);
}
