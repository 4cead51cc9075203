// Reads the equations text back and runs it as a chip: the parser of the text
// form, and a model of a PAL or FPLA built only from its equations, next to
// the virtual programmer's simulator on the same vectors.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "devices/devices.h"
#include "emu/logic_sim.h"
#include "logic/fuse_map.h"
#include "state/state.h"
#include "support/test_support.h"

namespace eqcheck {

struct Literal {
    int pin = 0; // 0: a constant
    bool low = false;
};
using Product = std::vector<Literal>;
struct Equation {
    int pin = 0;
    bool oe = false;
    bool low = false;        // "!pinN"
    bool registered = false; // ":="
    std::vector<Product> sum;
};

// The equations of a text; nullopt (and why) at the first line that breaks
// the form.
inline std::optional<std::vector<Equation>> parse(const std::string& text, std::string* why) {
    std::vector<Equation> out;
    size_t at = 0;
    int line_no = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        ++line_no;
        if (line.empty() || line[0] == ';') continue;
        size_t k = 0;
        auto fail = [&](const char* what) {
            *why = "line " + std::to_string(line_no) + ": " + what + ": " + line;
            return std::nullopt;
        };
        auto blanks = [&] {
            while (k < line.size() && line[k] == ' ') ++k;
        };
        auto pin = [&](int* n) {
            if (line.compare(k, 3, "pin") != 0) return false;
            k += 3;
            size_t digits = 0;
            *n = 0;
            while (k < line.size() && std::isdigit(static_cast<unsigned char>(line[k])))
                *n = *n * 10 + (line[k++] - '0'), ++digits;
            return digits > 0 && *n >= 1 && *n <= LOGIC_PINS_MAX;
        };
        Equation e;
        if (line[k] == '!') e.low = true, ++k;
        if (!pin(&e.pin)) return fail("no output pin");
        if (line.compare(k, 3, ".oe") == 0) {
            if (e.low) return fail("an inverted enable");
            e.oe = true, k += 3;
        }
        blanks();
        if (line.compare(k, 2, ":=") == 0)
            e.registered = true, k += 2;
        else if (line.compare(k, 1, "=") == 0)
            ++k;
        else
            return fail("no = or :=");
        if (e.oe && e.registered) return fail("a registered enable");
        for (;;) {
            Product p;
            for (;;) {
                blanks();
                Literal l;
                if (k < line.size() && line[k] == '!') l.low = true, ++k;
                if (k < line.size() && (line[k] == '0' || line[k] == '1')) {
                    if (l.low) return fail("an inverted constant");
                    if (line[k] == '0') l.low = true; // the constant 0: never true
                    ++k;
                } else if (!pin(&l.pin)) {
                    return fail("no literal");
                }
                p.push_back(l);
                blanks();
                if (k < line.size() && line[k] == '&') {
                    ++k;
                    continue;
                }
                break;
            }
            e.sum.push_back(p);
            if (k < line.size() && line[k] == '|') {
                ++k;
                continue;
            }
            break;
        }
        if (line.compare(k, std::string::npos, ";") != 0) return fail("no ; at the end");
        out.push_back(e);
    }
    return out;
}

// Pin levels 1 to 28, index 0 unused.
using Levels = std::array<bool, LOGIC_PINS_MAX + 1>;

inline bool eval(const std::vector<Product>& sum, const Levels& level) {
    for (const Product& p : sum) {
        bool all = true;
        for (const Literal& l : p) {
            const bool holds = l.pin ? level[static_cast<size_t>(l.pin)] != l.low : !l.low;
            if (!holds) all = false;
        }
        if (all) return true;
    }
    return false;
}

// The chip the equations describe, stepped vector by vector as the simulator
// steps its own: power-up with every register pin high, feedback settled
// pass by pass from the levels the previous vector left.
class Model {
public:
    Model(const Model&) = delete; // oe_ and level_ point into eqs_
    explicit Model(std::vector<Equation> eqs) : eqs_(std::move(eqs)) {
        // A pin never enabled is an output all the same: its level follows
        // the host's only pass by pass, as an enabled one's follows its sum.
        for (const Equation& e : eqs_)
            if (e.registered) registered_[static_cast<size_t>(e.pin)] = true;
        for (const Equation& e : eqs_)
            if (!registered_[static_cast<size_t>(e.pin)])
                output_[static_cast<size_t>(e.pin)] = true;
        for (const Equation& e : eqs_) {
            if (e.oe)
                oe_[static_cast<size_t>(e.pin)] = &e;
            else if (!e.registered)
                level_[static_cast<size_t>(e.pin)] = &e;
        }
        any_register_ =
            std::find(registered_.begin(), registered_.end(), true) != registered_.end();
    }

    // host: the levels the host leaves (driven 0 low, all else high);
    // clock_edge when pin 1 rose since the previous vector.
    Levels step(const Levels& host, bool power_up, bool clock_edge) {
        if (power_up || !powered_) {
            powered_ = true;
            shown_.fill(true);
            pins_.fill(true);
        }
        settle(host);
        // Without a register a clock is just another input level.
        if (clock_edge && any_register_) {
            const Levels now = literals(host);
            Levels next = shown_;
            for (const Equation& e : eqs_)
                if (e.registered) next[static_cast<size_t>(e.pin)] = eval(e.sum, now) != e.low;
            shown_ = next;
            settle(host);
        }
        Levels out = host;
        for (int p = 1; p <= LOGIC_PINS_MAX; ++p)
            if (driven(p)) out[static_cast<size_t>(p)] = pins_[static_cast<size_t>(p)];
        return out;
    }
    bool driven(int pin) const {
        return output_[static_cast<size_t>(pin)] || registered_[static_cast<size_t>(pin)];
    }

private:
    // What a literal reads: a register's own level (whatever its enable
    // says), an output pin as it settled, an input as the host leaves it.
    Levels literals(const Levels& host) const {
        Levels l = host;
        for (int p = 1; p <= LOGIC_PINS_MAX; ++p) {
            const auto i = static_cast<size_t>(p);
            if (registered_[i])
                l[i] = shown_[i];
            else if (output_[i])
                l[i] = pins_[i];
        }
        return l;
    }
    bool enabled(int pin, const Levels& now) const {
        const Equation* oe = oe_[static_cast<size_t>(pin)];
        return !oe || eval(oe->sum, now);
    }
    void settle(const Levels& host) {
        for (int pass = 0; pass < 17; ++pass) {
            const Levels now = literals(host);
            Levels next = pins_;
            for (int p = 1; p <= LOGIC_PINS_MAX; ++p) {
                const auto i = static_cast<size_t>(p);
                if (!driven(p)) continue;
                bool high = host[i];
                if (enabled(p, now)) {
                    const Equation* e = level_[i];
                    high = e ? eval(e->sum, now) != e->low : shown_[i];
                }
                next[i] = high;
            }
            if (next == pins_) break;
            pins_ = next;
        }
    }

    std::vector<Equation> eqs_;
    std::array<bool, LOGIC_PINS_MAX + 1> output_{}, registered_{};
    std::array<const Equation*, LOGIC_PINS_MAX + 1> oe_{}, level_{};
    bool any_register_ = false;
    Levels shown_, pins_; // register levels; output pins as they settled
    bool powered_ = false;
};

// The planes the host's transfers hand the programmer: word t and word
// 256 + t of the map.
inline LogicPlanes planes_of_map(Context& ctx) {
    LogicPlanes planes;
    const bool pal = is_pal(ctx);
    planes.device = static_cast<LogicDevice>(pal ? ctx.app.current_type - first_pal + 0
                                                 : ctx.app.current_type - first_fpla + 4);
    const int terms = pal ? PAL_TERMS : FPLA_TERMS;
    for (int t = 0; t < terms; ++t) {
        planes.complement_blown[t] =
            pal ? pal_word_get(ctx.design.fuse_map, t) : fpla_word_get(ctx.design.fuse_map, t);
        planes.true_blown[t] = pal ? pal_word_get(ctx.design.fuse_map, 256 + t)
                                   : fpla_word_get(ctx.design.fuse_map, 256 + t);
        if (!pal)
            planes.or_links[t] = static_cast<uint8_t>(fpla_word_get(ctx.design.fuse_map, 512 + t));
    }
    if (!pal) planes.polarity = static_cast<uint8_t>(fpla_word_get(ctx.design.fuse_map, 1024));
    return planes;
}

// One vector: a character per pin, "0"/"1" driven, "H" sensed.
struct SimRun {
    Context& ctx; // the run whose map the chip holds
    LogicPlanes planes;
    LogicState state;
    Model model;
    bool clock_high = false;
    bool first = true;
    int pins;
    std::string mismatch; // the first difference, empty while they agree

    SimRun(Context& run, std::vector<Equation> eqs, int pin_count)
        : ctx(run), planes(planes_of_map(run)), model(std::move(eqs)), pins(pin_count) {}

    void vector(const std::string& v) {
        std::string answer(v.size(), '?');
        logic_apply(planes, state, first ? VECTOR_FIRST : 0, v.data(), pins, answer.data());
        Levels host;
        host.fill(true);
        for (int p = 1; p <= pins; ++p) host[static_cast<size_t>(p)] = v[p - 1] != '0';
        const bool high = host[1];
        const bool edge = !first && high && !clock_high;
        const Levels got = model.step(host, first, edge && is_pal(ctx));
        first = false;
        clock_high = high;
        for (int p = 1; p <= pins; ++p) {
            if (v[p - 1] != 'H' || !model.driven(p)) continue;
            const char want = got[static_cast<size_t>(p)] ? 'H' : 'L';
            if (answer[p - 1] != want && mismatch.empty())
                mismatch = "vector " + v + ": the chip shows " + answer +
                           ", the equations give pin " + std::to_string(p) + " " + want;
        }
    }
};

} // namespace eqcheck
