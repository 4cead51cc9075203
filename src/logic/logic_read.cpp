#include "logic/logic_read.h"

#include <algorithm>
#include <bit>
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "logic/logic_chip.h"
#include "logic/logic_eval.h"
#include "logic/logic_min.h"
#include "logic/logic_place.h"

namespace {

constexpr int PAL_CLOCK = 1, PAL_OE = 11;
constexpr int FPLA_FE = 1, FPLA_CE = 19;
// Paths through the known states that may lead elsewhere before the walk
// gives up on them.
constexpr long LOST_PATHS_MAX = 1000;

uint32_t bit(int pin) { return 1u << pin; }
std::string pin_name(int pin) { return "pin " + std::to_string(pin); }

// One answer turned into a table point of an output.
struct Point {
    uint16_t columns;
    bool low;    // the output read low (a register: it loads Q = 1)
    bool driven; // an I/O column came from a pin the host drove low
};

class Reader {
public:
    Reader(LogicDevice device, const ReadSend& send, const ReadProgress& progress)
        : device_(device), chip_(logic_chip(device)), send_(send), progress_(progress) {
        for (int g = 0; g < LOGIC_OUTPUTS; ++g) outputs_ |= bit(chip_.output_pins[g]);
        if (chip_.or_array) {
            for (int c = 0; c < LOGIC_COLUMNS; ++c) inputs_.push_back(chip_.column_pins[c]);
        } else if (chip_.registered) {
            for (int pin = 2; pin <= 9; ++pin) inputs_.push_back(pin);
            for (int g = 0; g < LOGIC_OUTPUTS; ++g)
                if (!logic_registered(chip_, g))
                    io_.push_back(chip_.output_pins[g]);
                else
                    registers_ |= bit(chip_.output_pins[g]);
        } else {
            for (int pin : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11}) inputs_.push_back(pin);
            for (int pin = 13; pin <= 18; ++pin) io_.push_back(pin);
        }
        result_.planes.device = device;
    }

    LogicRead run(int vectors_max) {
        if (chip_.or_array)
            sweep_fpla();
        else if (chip_.registered)
            walk_registered();
        else
            sweep_combinational();
        if (failed_) return finish_failed();
        build();
        if (result_.status != ReadStatus::done) return std::move(result_);
        const long bad = logic_read_replay(result_.planes, result_.observed);
        if (bad >= 0) {
            result_.status = ReadStatus::mismatch;
            result_.error =
                "the map found answers differently from the chip at vector " +
                std::to_string(bad + 1) + " of " + std::to_string(result_.observed.size()) + " (" +
                logic_read_text(device_, result_.observed[static_cast<size_t>(bad)]) + ")";
            return std::move(result_);
        }
        select_vectors(vectors_max);
        return std::move(result_);
    }

private:
    // ---- Sending ----

    // The vector of an input combination: bit k of inputs for inputs_[k],
    // the I/O pins in io_low driven low, every other output sensed.
    ReadVector vector_of(uint32_t inputs, uint32_t io_low, bool clock_high) const {
        ReadVector v;
        for (size_t k = 0; k < inputs_.size(); ++k)
            (inputs >> k & 1 ? v.high : v.low) |= bit(inputs_[k]);
        v.low |= io_low;
        if (chip_.or_array) {
            v.low |= bit(FPLA_CE) | bit(FPLA_FE);
        } else if (chip_.registered) {
            v.low |= bit(PAL_OE);
            (clock_high ? v.high : v.low) |= bit(PAL_CLOCK);
        }
        v.sensed = outputs_ & ~io_low;
        return v;
    }

    // False once the line failed or the user stopped: every caller unwinds.
    bool send(ReadVector v, uint32_t& levels) {
        if (failed_) return false;
        if (power_up_) v.flags |= VECTOR_FIRST;
        power_up_ = false;
        const int r = send_(v, levels);
        if (r != 0) {
            failed_ = r;
            return false;
        }
        levels &= v.sensed;
        result_.observed.push_back({v, levels});
        ++result_.sent;
        if (progress_) progress_(result_.sent, std::max(estimate_, result_.sent + 1));
        return true;
    }

    LogicRead finish_failed() {
        result_.status = failed_ == -2 ? ReadStatus::stopped : ReadStatus::line_lost;
        result_.error = failed_ == -2 ? "stopped" : "the line to the programmer failed";
        return std::move(result_);
    }

    // The answer's levels at the sensed outputs other than the pins given.
    static uint32_t seen(const ReadObservation& o, uint32_t except) {
        return o.levels & o.vector.sensed & ~except;
    }

    // ---- Combinational PAL: sweep, classify the I/O pins, sweep them ----

    void sweep_combinational() {
        const uint32_t n = 1u << inputs_.size();
        estimate_ = static_cast<long>(n) * static_cast<long>(1 + io_.size());
        power_up_ = true;
        std::vector<size_t> base(n);
        std::unordered_set<uint64_t> done;
        auto key = [](uint32_t d, uint32_t low) { return uint64_t{d} << 32 | low; };
        for (uint32_t d = 0; d < n; ++d) {
            uint32_t levels;
            if (!send(vector_of(d, 0, false), levels)) return;
            base[d] = result_.observed.size() - 1;
            done.insert(key(d, 0));
        }
        probe_history(base, n);
        if (failed_) return;
        // An I/O pin is an input where driving it low changes another output;
        // it is driven only where it reads high (driving a low pin low
        // shows nothing). A pin may show only while another is driven (an
        // enable that reads it back): the pins found are then held low
        // while the others are tried again.
        std::unordered_map<uint64_t, size_t> at;
        for (uint32_t d = 0; d < n; ++d) at[key(d, 0)] = base[d];
        uint32_t used = 0, held = 0;
        for (;;) {
            uint32_t found = 0;
            for (size_t k = 0; k < io_.size(); ++k) {
                const int pin = io_[k];
                if ((used | held) & bit(pin)) continue;
                for (uint32_t d = 0; d < n; ++d) {
                    uint32_t levels;
                    const auto known = at.find(key(d, held));
                    if (holds_ || known == at.end()) {
                        // Pins that hold state answer by what came before:
                        // the undriven answer right before is the one to
                        // compare.
                        if (!send(vector_of(d, held, false), levels)) return;
                        at[key(d, held)] = result_.observed.size() - 1;
                        done.insert(key(d, held));
                    }
                    const ReadObservation b = result_.observed[at[key(d, held)]];
                    if (!(b.levels & bit(pin))) continue;
                    if (!send(vector_of(d, held | bit(pin), false), levels)) return;
                    done.insert(key(d, held | bit(pin)));
                    if (seen(result_.observed.back(), held | bit(pin)) !=
                        seen(b, held | bit(pin))) {
                        found |= bit(pin);
                        break;
                    }
                }
                estimate_ =
                    result_.sent + static_cast<long>(n) * static_cast<long>(io_.size() - k - 1);
            }
            used |= found;
            if (!found || used == held) break;
            held = used;
        }
        used_io_ = used;
        std::vector<int> pins;
        for (int pin : io_)
            if (used & bit(pin)) pins.push_back(pin);
        const uint32_t subsets = 1u << pins.size();
        estimate_ = result_.sent + static_cast<long>(n) * (subsets - 1);
        for (uint32_t d = 0; d < n; ++d)
            for (uint32_t s = 1; s < subsets; ++s) {
                uint32_t low = 0;
                for (size_t k = 0; k < pins.size(); ++k)
                    if (s >> k & 1) low |= bit(pins[k]);
                if (done.count(key(d, low))) continue;
                uint32_t levels;
                if (!send(vector_of(d, low, false), levels)) return;
            }
    }

    // An output that holds its state through its feedback answers an input
    // combination by what came before: each combination is sent once more
    // after one that left the pin at the other level, unless the sweep
    // already had it so. Only pins that read both ways can hold.
    void probe_history(const std::vector<size_t>& base, uint32_t n) {
        for (int pin : io_) {
            const uint32_t b = bit(pin);
            auto low_at = [&](uint32_t d) { return !(result_.observed[base[d]].levels & b); };
            int64_t to_low = -1, to_high = -1;
            for (uint32_t d = 0; d < n && (to_low < 0 || to_high < 0); ++d)
                (low_at(d) ? to_low : to_high) = d;
            if (to_low < 0 || to_high < 0) continue;
            estimate_ = std::max(estimate_, result_.sent + static_cast<long>(n));
            for (uint32_t d = 0; d < n; ++d) {
                const bool other_before = d > 0 ? low_at(d - 1) != low_at(d) : low_at(d);
                if (other_before) continue;
                uint32_t levels;
                const auto before = static_cast<uint32_t>(low_at(d) ? to_high : to_low);
                if (!send(vector_of(before, 0, false), levels)) return;
                if (!(levels & b) == low_at(d)) continue; // did not get to the other level
                if (!send(vector_of(d, 0, false), levels)) return;
                if (((levels ^ result_.observed[base[d]].levels) & b) != 0) holds_ |= b;
            }
        }
    }

    // ---- FPLA: every input combination ----

    void sweep_fpla() {
        const uint32_t n = 1u << inputs_.size();
        estimate_ = n;
        power_up_ = true;
        for (uint32_t d = 0; d < n; ++d) {
            uint32_t levels;
            if (!send(vector_of(d, 0, false), levels)) return;
        }
    }

    // ---- Registered PAL: classify at power-up, then walk the states ----

    struct State {
        uint32_t key;                        // the register pins' levels
        std::vector<int> next;               // by input index; -1 unexplored
        std::vector<std::pair<int, int>> to; // distinct successors and one input to each
        size_t unexplored_from = 0;
    };

    uint32_t x_count() const {
        return static_cast<uint32_t>(1u << inputs_.size()) << walk_io_.size();
    }
    void x_drive(uint32_t x, uint32_t& inputs, uint32_t& io_low) const {
        inputs = x & ((1u << inputs_.size()) - 1);
        io_low = 0;
        for (size_t k = 0; k < walk_io_.size(); ++k)
            if (x >> (inputs_.size() + k) & 1) io_low |= bit(walk_io_[k]);
    }

    int state_of(uint32_t key) {
        for (size_t s = 0; s < states_.size(); ++s)
            if (states_[s].key == key) return static_cast<int>(s);
        states_.push_back({key, std::vector<int>(x_count(), -1), {}, 0});
        estimate_ += static_cast<long>(x_count()) * 5 / 2;
        return static_cast<int>(states_.size()) - 1;
    }

    // Clock low, then high, with the same inputs: the observation before
    // the edge and the state after it.
    bool step(uint32_t inputs, uint32_t io_low, uint32_t& after) {
        uint32_t levels;
        if (!send(vector_of(inputs, io_low, false), levels)) return false;
        const size_t before = result_.observed.size() - 1;
        if (!send(vector_of(inputs, io_low, true), after)) return false;
        edges_.push_back(before);
        return true;
    }

    void record(int from, uint32_t x, int to) {
        State& s = states_[static_cast<size_t>(from)];
        if (s.next[x] < 0) ++explored_;
        s.next[x] = to;
        for (const auto& [t, via] : s.to)
            if (t == to) return;
        s.to.emplace_back(to, static_cast<int>(x));
    }

    // Inputs on the shortest known path from a state to one with inputs left
    // to try; false when no such state is reachable from there.
    bool path_to_work(int from, std::vector<uint32_t>& path) {
        std::vector<int> prev(states_.size(), -2), via(states_.size(), -1);
        std::deque<int> queue{from};
        prev[static_cast<size_t>(from)] = -1;
        while (!queue.empty()) {
            const int s = queue.front();
            queue.pop_front();
            if (has_work(s)) {
                path.clear();
                for (int t = s; prev[static_cast<size_t>(t)] >= 0; t = prev[static_cast<size_t>(t)])
                    path.push_back(static_cast<uint32_t>(via[static_cast<size_t>(t)]));
                std::reverse(path.begin(), path.end());
                return true;
            }
            for (const auto& [t, x] : states_[static_cast<size_t>(s)].to)
                if (prev[static_cast<size_t>(t)] == -2) {
                    prev[static_cast<size_t>(t)] = s;
                    via[static_cast<size_t>(t)] = x;
                    queue.push_back(t);
                }
        }
        return false;
    }

    bool has_work(int s) {
        State& st = states_[static_cast<size_t>(s)];
        while (st.unexplored_from < st.next.size() && st.next[st.unexplored_from] >= 0)
            ++st.unexplored_from;
        return st.unexplored_from < st.next.size();
    }

    void walk_registered() {
        const uint32_t n = 1u << inputs_.size();
        estimate_ = static_cast<long>(n) * 2 * static_cast<long>(1 + io_.size());
        const uint32_t power_key = registers_; // Q = 0 shows every register pin high
        // Which I/O pins the logic takes as inputs, seen from the power-up
        // state: driving one low changes an output or the next state.
        std::vector<std::pair<uint32_t, uint32_t>> from_power; // (inputs, io_low) -> after
        std::vector<uint32_t> after_power;
        // A pin that shows only while another is driven (an enable that
        // reads it back) is found once the pins found are held low.
        uint32_t used = 0, held = 0;
        for (;;) {
            uint32_t found = 0;
            for (uint32_t d = 0; d < n; ++d) {
                power_up_ = true;
                uint32_t after;
                if (!step(d, held, after)) return;
                const ReadObservation base = result_.observed[result_.observed.size() - 2];
                from_power.emplace_back(d, held);
                after_power.push_back(after & registers_);
                for (int pin : io_) {
                    const uint32_t b = bit(pin);
                    if (((used | held | found) & b) || !(base.levels & b)) continue;
                    power_up_ = true;
                    uint32_t after_low;
                    if (!step(d, held | b, after_low)) return;
                    const ReadObservation& low = result_.observed[result_.observed.size() - 2];
                    from_power.emplace_back(d, held | b);
                    after_power.push_back(after_low & registers_);
                    if (seen(low, held | b) != seen(base, held | b) ||
                        ((after_low ^ after) & registers_) != 0)
                        found |= b;
                }
            }
            used |= found;
            if (!found || used == held) break;
            held = used;
        }
        used_io_ = used;
        for (int pin : io_)
            if (used & bit(pin)) walk_io_.push_back(pin);
        estimate_ = result_.sent;
        const int start = state_of(power_key);
        for (size_t k = 0; k < from_power.size(); ++k) {
            uint32_t x = from_power[k].first;
            bool in_walk = true;
            for (int pin : io_)
                if (from_power[k].second & bit(pin)) {
                    const auto at = std::find(walk_io_.begin(), walk_io_.end(), pin);
                    if (at == walk_io_.end())
                        in_walk = false;
                    else
                        x |= 1u << (inputs_.size() + static_cast<size_t>(at - walk_io_.begin()));
                }
            if (in_walk) record(start, x, state_of(after_power[k]));
        }
        // From wherever the chip is, try the next input of a state with
        // inputs left: the nearest one, or from power-up when that is nearer.
        power_up_ = true;
        int at = start;
        std::vector<uint32_t> here, fresh;
        for (;;) {
            if (!has_work(at)) {
                const bool near = path_to_work(at, here);
                const bool cycled = path_to_work(start, fresh);
                if (!near && !cycled) break;
                if (!near || (cycled && fresh.size() < here.size())) {
                    power_up_ = true;
                    at = start;
                    here = fresh;
                }
                bool lost = false;
                for (uint32_t x : here) {
                    uint32_t inputs, io_low, after;
                    x_drive(x, inputs, io_low);
                    if (!step(inputs, io_low, after)) return;
                    const int expected = states_[static_cast<size_t>(at)].next[x];
                    const int got = state_of(after & registers_);
                    if (got != expected) {
                        // The same inputs from the same state led elsewhere:
                        // something holds state outside the registers.
                        history_ = true;
                        at = got;
                        lost = true;
                        break;
                    }
                    at = got;
                }
                if (lost) {
                    // Paths that keep leading elsewhere would never end the
                    // walk: it ends, and the check says what disagrees.
                    if (++lost_paths_ > LOST_PATHS_MAX) break;
                    continue;
                }
            }
            const auto x = static_cast<uint32_t>(states_[static_cast<size_t>(at)].unexplored_from);
            uint32_t inputs, io_low, after;
            x_drive(x, inputs, io_low);
            if (!step(inputs, io_low, after)) return;
            const int to = state_of(after & registers_);
            record(at, x, to);
            at = to;
            estimate_ =
                result_.sent + (static_cast<long>(states_.size()) * x_count() - explored_) * 5 / 2;
        }
    }

    // ---- From the answers to the map ----

    // The input columns an observation shows: a driven pin its drive, a
    // sensed one its level (a register's pin shows /Q with /OE low).
    Point point_of(const ReadObservation& o, int pin, bool level_of_pin) const {
        Point p{0, false, false};
        for (int c = 0; c < LOGIC_COLUMNS; ++c) {
            const uint32_t b = bit(chip_.column_pins[c]);
            const bool high = (o.vector.low & b)      ? false
                              : (o.vector.sensed & b) ? (o.levels & b) != 0
                                                      : true;
            if (high) p.columns = static_cast<uint16_t>(p.columns | 1u << c);
            if ((o.vector.low & b) && (outputs_ & b)) p.driven = true;
        }
        if (level_of_pin) p.low = !(o.levels & bit(pin));
        return p;
    }

    // A table from points; an answer that came with an I/O pin driven low
    // yields to one that did not (a pin driven low may have been held high
    // by the chip). merge: the output's own feedback column. A settled
    // answer shows the sum only at the level the pin settled to; at the
    // other level it is taken to be the same, unless an answer settled there
    // too: then the output holds its state (held is set).
    LogicTable table_of(const std::vector<Point>& points, int merge, bool guess_driven,
                        bool& conflict, bool& held) const {
        LogicTable t;
        std::vector<uint8_t> priority(65536, 0);
        conflict = held = false;
        for (const Point& p : points) {
            const int copies = merge >= 0 && (guess_driven || !p.driven) ? 2 : 1;
            for (int copy = 0; copy < copies; ++copy) {
                uint16_t c = p.columns;
                if (copy) c = static_cast<uint16_t>(c ^ 1u << merge);
                const auto pr = static_cast<uint8_t>((copy ? 0 : 2) + (p.driven ? 1 : 2));
                const uint8_t want = p.low ? 1 : 2;
                if (priority[c] == 0 || pr > priority[c]) {
                    if (priority[c] != 0 && priority[c] <= 2 && !copy && t.state[c] != want)
                        held = true;
                    t.state[c] = want;
                    priority[c] = pr;
                } else if (pr == priority[c] && t.state[c] != want) {
                    conflict = true;
                } else if (copy && priority[c] > 2 && t.state[c] != want) {
                    held = true;
                }
            }
        }
        return t;
    }

    LogicProduct product_of(const LogicCube& cube) const {
        LogicProduct p;
        for (int c = 0; c < LOGIC_COLUMNS; ++c) {
            if (!(cube.mask >> c & 1)) continue;
            (cube.value >> c & 1 ? p.high : p.low) |= bit(chip_.column_pins[c]);
        }
        return p;
    }

    void note(std::string text) { result_.notes.push_back(std::move(text)); }

    bool fail(std::string why) {
        result_.status = ReadStatus::no_fit;
        result_.error = std::move(why);
        return false;
    }

    // The sum of an output within terms; merge for a combinational output,
    // whose own feedback shows only the level it settled to.
    bool sum_of(const std::vector<Point>& points, int pin, int terms, bool merge, LogicCover& cover,
                bool& holds) {
        const int own = merge ? logic_column_of(chip_, pin) : -1;
        bool conflict = false;
        // A pin seen holding its state was tried from both levels only
        // without I/O pins driven: elsewhere its other level is unknown.
        const bool guess_driven = !(holds_ & bit(pin));
        const LogicTable table = table_of(points, own, guess_driven, conflict, holds);
        if (conflict) history_ = true;
        cover = logic_minimise(table, terms);
        return cover.fits;
    }

    void build() {
        LogicEquations equations;
        if (chip_.or_array)
            build_fpla(equations);
        else
            build_pal(equations);
        if (result_.status != ReadStatus::done) return;
        const LogicPlacement placed = logic_place(equations, device_);
        if (placed.error.failed()) {
            fail("the map found does not place: " + placed.error.reason);
            return;
        }
        result_.planes = placed.planes;
        write_notes();
    }

    void build_pal(LogicEquations& equations) {
        std::unordered_map<uint64_t, size_t> by_drive;
        // The same drive from the same state, clock pin alike.
        const uint32_t registers = registers_;
        auto key = [registers](const ReadObservation& o) {
            return uint64_t{o.vector.low} << 32 | (o.levels & registers) |
                   (o.vector.high & bit(PAL_CLOCK));
        };
        for (size_t i = 0; i < result_.observed.size(); ++i)
            by_drive.emplace(key(result_.observed[i]), i);
        for (int g = 0; g < LOGIC_OUTPUTS; ++g) {
            const int pin = chip_.output_pins[g];
            const uint32_t b = bit(pin);
            LogicEquation level, enable;
            level.pin = enable.pin = pin;
            level.low = true;
            enable.form = LogicForm::enable;
            std::vector<Point> points;
            bool ever_low = false;
            if (logic_registered(chip_, g)) {
                for (size_t before : edges_) {
                    const ReadObservation& o = result_.observed[before];
                    Point p = point_of(o, pin, false);
                    p.low = !(result_.observed[before + 1].levels & b);
                    ever_low = ever_low || p.low;
                    points.push_back(p);
                }
                level.form = LogicForm::registered;
                LogicCover cover;
                bool holds;
                if (!sum_of(points, pin, 8, false, cover, holds))
                    return void(fail(pin_name(pin) + " needs more than the 8 terms of a register"));
                for (const LogicCube& c : cover.cubes) level.sum.push_back(product_of(c));
                equations.push_back(level);
                continue;
            }
            for (const ReadObservation& o : result_.observed) {
                if (!(o.vector.sensed & b)) continue;
                points.push_back(point_of(o, pin, true));
                ever_low = ever_low || points.back().low;
            }
            if (!ever_low) {
                // Never drove low: an input, or an output that is off or high.
                equations.push_back(enable);
                if (!(used_io_ & b)) quiet_.push_back(pin);
                continue;
            }
            LogicCube oe{0, 0};
            bool folded = true;
            const int own = logic_column_of(chip_, pin);
            if (used_io_ & b) {
                // Off where driving the pin low changed another output.
                LogicTable e;
                for (const ReadObservation& o : result_.observed) {
                    if (!(o.vector.sensed & b)) continue;
                    const Point p = point_of(o, pin, true);
                    if (p.low) {
                        e.set_on(static_cast<uint16_t>(p.columns | 1u << own));
                        e.set_on(static_cast<uint16_t>(p.columns & ~(1u << own)));
                        continue;
                    }
                    ReadObservation twin_key = o;
                    twin_key.vector.low |= b;
                    const auto twin = by_drive.find(key(twin_key));
                    if (twin == by_drive.end()) continue;
                    const ReadObservation& t = result_.observed[twin->second];
                    if (seen(t, b) == seen(o, b)) continue;
                    e.set_off(p.columns);
                    e.set_off(point_of(t, pin, false).columns);
                }
                if (!logic_one_cube(e, oe))
                    return void(fail(pin_name(pin) + "'s enable needs more than its one product"));
                folded = false;
                // Where the copy is off its level does not matter.
                std::vector<Point> inside;
                for (const Point& p : points)
                    if (oe.contains(p.columns)) inside.push_back(p);
                points = inside;
                enable.sum.push_back(product_of(oe));
            } else {
                unseen_enable_.push_back(pin);
            }
            LogicCover cover;
            bool holds;
            if (!sum_of(points, pin, 7, true, cover, holds))
                return void(fail(pin_name(pin) + " needs more than the 7 sum terms of its output"));
            if (holds) holding_.push_back(pin);
            for (const LogicCube& c : cover.cubes) level.sum.push_back(product_of(c));
            equations.push_back(level);
            if (!folded) equations.push_back(enable);
        }
    }

    void build_fpla(LogicEquations& equations) {
        std::vector<LogicProduct> all;
        for (int f = 0; f < LOGIC_OUTPUTS; ++f) {
            const int pin = chip_.output_pins[f];
            std::vector<Point> low_points, high_points;
            for (const ReadObservation& o : result_.observed) {
                Point p = point_of(o, pin, true);
                low_points.push_back(p);
                p.low = !p.low;
                high_points.push_back(p);
            }
            bool conflict, held;
            const LogicCover low =
                logic_minimise(table_of(low_points, -1, true, conflict, held), FPLA_TERMS);
            const LogicCover high =
                logic_minimise(table_of(high_points, -1, true, conflict, held), FPLA_TERMS);
            // The polarity that needs fewer products, counting those already used.
            auto cost = [&](const LogicCover& c) {
                size_t extra = 0;
                for (const LogicCube& cube : c.cubes)
                    if (std::find(all.begin(), all.end(), product_of(cube)) == all.end()) ++extra;
                return extra;
            };
            const bool active_low = cost(low) < cost(high);
            const LogicCover& cover = active_low ? low : high;
            LogicEquation e;
            e.pin = pin;
            e.low = active_low;
            for (const LogicCube& cube : cover.cubes) {
                e.sum.push_back(product_of(cube));
                if (std::find(all.begin(), all.end(), e.sum.back()) == all.end())
                    all.push_back(e.sum.back());
            }
            equations.push_back(e);
        }
        if (all.size() > static_cast<size_t>(FPLA_TERMS))
            fail("the outputs need " + std::to_string(all.size()) + " products: the " +
                 std::string(chip_.part) + " has " + std::to_string(FPLA_TERMS));
    }

    // "pin 13", "pins 19, 12".
    static std::string pin_list(const std::vector<int>& pins) {
        std::string s = pins.size() == 1 ? "pin " : "pins ";
        for (size_t k = 0; k < pins.size(); ++k) s += (k ? ", " : "") + std::to_string(pins[k]);
        return s;
    }

    void write_notes() {
        note(std::string("Logic read through test vectors of a ") + chip_.part + ": " +
             std::to_string(result_.sent) + " vectors sent");
        note("Assumed: a pin nothing drives floats high, so a disabled output reads like one "
             "driving high");
        if (chip_.or_array) {
            note("/CE (pin 19) and FE (pin 1) held low throughout: the outputs off with /CE high "
                 "were not observed");
        } else if (chip_.registered) {
            const int regs = std::popcount(registers_);
            note("Registers start from power-up at Q = 0 (every register pin high), as the virtual "
                 "programmer starts them; a real chip's power-up state is not defined, and the V "
                 "fields start from that state too");
            note("/OE (pin 11) held low and pin 1 clocked throughout: " +
                 std::to_string(states_.size()) + " of " + std::to_string(1L << regs) +
                 " register states reached; the others are free in this map");
            note("I/O pins taken as inputs, found from the power-up state: " +
                 (walk_io_.empty() ? std::string("none") : pin_list(walk_io_)));
        }
        if (!unseen_enable_.empty())
            note("Enable not observable at " + pin_list(unseen_enable_) +
                 ": this map drives them high where the original may leave them off");
        if (!quiet_.empty())
            note("Never driven low, taken as unused and left off: " + pin_list(quiet_));
        if (!holding_.empty())
            note("Holding their own state through their feedback: " + pin_list(holding_) +
                 ", settled as the vectors from power-up left them");
        if (history_)
            note("Some answers depended on the vectors before them (a latch or a loop): this map "
                 "follows the order in which they came");
    }

    // A spread of the answers that this map gives the same way when sent
    // alone, in order, from power-up.
    void select_vectors(int vectors_max) {
        const std::vector<ReadObservation>& all = result_.observed;
        if (vectors_max <= 0 || all.empty()) return;
        // Registered: a run from power-up keeps its clock edges.
        const size_t stride =
            chip_.registered ? 1
                             : std::max<size_t>(1, all.size() / static_cast<size_t>(vectors_max));
        LogicState state;
        bool first = true;
        for (size_t i = 0; i < all.size() && static_cast<int>(result_.vectors.size()) < vectors_max;
             i += stride) {
            LogicState trial = state;
            const uint32_t levels =
                logic_step(result_.planes, trial, first ? VECTOR_FIRST : 0, all[i].vector.low);
            if (((levels ^ all[i].levels) & all[i].vector.sensed) != 0) continue;
            state = trial;
            first = false;
            result_.vectors.push_back(logic_read_text(device_, all[i]));
        }
    }

    LogicDevice device_;
    const LogicChip& chip_;
    const ReadSend& send_;
    const ReadProgress& progress_;
    LogicRead result_;
    std::vector<int> inputs_, io_, walk_io_;
    uint32_t outputs_ = 0, registers_ = 0, used_io_ = 0, holds_ = 0;
    int failed_ = 0;
    bool power_up_ = true;
    long estimate_ = 0, explored_ = 0, lost_paths_ = 0;
    std::vector<State> states_;
    std::vector<size_t> edges_; // observation before each clock edge; the one after follows it
    std::vector<int> unseen_enable_, quiet_, holding_;
    bool history_ = false;
};

} // namespace

LogicRead logic_read(LogicDevice device, const ReadSend& send, const ReadProgress& progress,
                     int vectors_max) {
    return Reader(device, send, progress).run(vectors_max);
}

std::string logic_read_text(LogicDevice device, const ReadObservation& o) {
    const int pins = logic_chip(device).pins;
    std::string text(static_cast<size_t>(pins), 'N');
    for (int p = 1; p <= pins; ++p) {
        const uint32_t b = bit(p);
        char& c = text[static_cast<size_t>(p - 1)];
        if (o.vector.low & b)
            c = '0';
        else if (o.vector.high & b)
            c = '1';
        else if (o.vector.sensed & b)
            c = o.levels & b ? 'H' : 'L';
    }
    return text;
}

long logic_read_replay(const LogicPlanes& planes, const std::vector<ReadObservation>& observed) {
    LogicState state;
    for (size_t i = 0; i < observed.size(); ++i) {
        const ReadObservation& o = observed[i];
        const uint32_t levels = logic_step(planes, state, o.vector.flags, o.vector.low);
        if (((levels ^ o.levels) & o.vector.sensed) != 0) return static_cast<long>(i);
    }
    return -1;
}
