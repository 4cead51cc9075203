/*
 * Converts fuse planes to equations and back. Decoding reads each term as a product from the lines
 * left intact and gathers the products of each output into a sum. Placing starts from a blank map:
 * a Placer checks and stores one equation after another, then settles what depends on the whole
 * list, namely the default enables and the order of the FPLA terms. Both ways share one form of
 * product, with pin numbers as bit positions, and the chip's table from column to pin.
 */
#include "logic/logic_place.h"

#include <bit>
#include <string>

#include "logic/logic_chip.h"

namespace {

std::string pin_name(int pin) { return "pin" + std::to_string(pin); }

// A product without literals asks nothing of any pin, so it always holds.
bool is_one(const LogicProduct& p) { return p.high == 0 && p.low == 0; }

// The form a fixed enable pin takes in an equation: decoding writes it, and the placer compares
// against it.
LogicProduct low_pin(int pin) {
    LogicProduct p;
    p.low = 1u << pin;
    return p;
}

// Only the same product twice is merged, and a constant 1 swallows the
// rest: the sum stays exactly equal to the OR of the terms.
void sum_add(std::vector<LogicProduct>& sum, const LogicProduct& p) {
    if (sum.size() == 1 && is_one(sum[0])) return;
    if (is_one(p)) {
        sum.assign(1, p);
        return;
    }
    for (const LogicProduct& q : sum)
        if (q == p) return;
    sum.push_back(p);
}

// The literals of term t; false when a column keeps both lines, which makes
// the term never true.
bool term_product(const LogicPlanes& planes, const LogicChip& chip, int t, LogicProduct& p) {
    // Cleared first because callers reuse p. After a false return it may hold only the columns
    // read so far, so it must not be used.
    p = LogicProduct{};
    for (int c = 0; c < LOGIC_COLUMNS; ++c) {
        const bool true_cut = planes.true_blown[t] >> c & 1;
        const bool complement_cut = planes.complement_blown[t] >> c & 1;
        if (!true_cut && !complement_cut) return false;
        const uint32_t bit = 1u << chip.column_pins[c];
        // An intact true line demands the pin high, an intact complement line demands it low; with
        // both cut the term ignores the pin.
        if (!true_cut) p.high |= bit;
        if (!complement_cut) p.low |= bit;
    }
    return true;
}

LogicEquation equation(int pin, LogicForm form, bool low, std::vector<LogicProduct> sum) {
    LogicEquation e;
    e.pin = pin;
    e.form = form;
    e.low = low;
    e.sum = std::move(sum);
    return e;
}

void decode_fpla(const LogicPlanes& planes, const LogicChip& chip, LogicEquations& out) {
    LogicProduct terms[FPLA_TERMS];
    bool live[FPLA_TERMS];
    // The terms are read once up front, as any output may link any of them.
    for (int t = 0; t < FPLA_TERMS; ++t) live[t] = term_product(planes, chip, t, terms[t]);
    for (int f = 0; f < LOGIC_OUTPUTS; ++f) {
        std::vector<LogicProduct> sum;
        for (int t = 0; t < FPLA_TERMS; ++t)
            if (live[t] && planes.or_links[t] >> f & 1) sum_add(sum, terms[t]);
        // An output that no live term reaches keeps an empty sum, the constant 0, and still gets
        // its equation.
        const int pin = chip.output_pins[f];
        // A blown polarity link inverts the sum.
        out.push_back(equation(pin, LogicForm::level, !(planes.polarity >> f & 1), std::move(sum)));
        out.push_back(equation(pin, LogicForm::enable, false, {low_pin(chip.enable_pin)}));
    }
}

void decode_pal(const LogicPlanes& planes, const LogicChip& chip, LogicEquations& out) {
    for (int g = 0; g < LOGIC_OUTPUTS; ++g) {
        const int pin = chip.output_pins[g];
        const LogicTerms terms = logic_output_terms(chip, g);
        LogicProduct p;
        // The index is negative where the enable is a pin, so that test must come first to keep
        // term_product from reading outside the planes.
        if (terms.enable >= 0 && !term_product(planes, chip, terms.enable, p)) {
            // Never enabled: the pin is an input.
            out.push_back(equation(pin, LogicForm::enable, false, {}));
            continue;
        }
        // Copied now because the loop below overwrites p. For a registered output it is the empty
        // product and goes unused.
        const LogicProduct oe = p;
        std::vector<LogicProduct> sum;
        // Terms that can never be true are left out, since they add nothing to the OR.
        for (int t = terms.first; t < terms.first + terms.count; ++t)
            if (term_product(planes, chip, t, p)) sum_add(sum, p);
        if (terms.enable < 0) {
            // The flip-flop takes the OR of all eight terms; the pin shows /Q.
            out.push_back(equation(pin, LogicForm::registered, true, std::move(sum)));
            out.push_back(equation(pin, LogicForm::enable, false, {low_pin(chip.enable_pin)}));
            continue;
        }
        out.push_back(equation(pin, LogicForm::level, true, std::move(sum)));
        // An always-true enable is left unsaid. Placing restores it, because run() gives an output
        // with an equation and no enable a term without literals.
        if (!is_one(oe)) out.push_back(equation(pin, LogicForm::enable, false, {oe}));
    }
}

// Places equations one by one into the blank chip of a device; the first
// that does not fit stops it.
class Placer {
public:
    explicit Placer(LogicDevice device) : chip_(logic_chip(device)) {
        planes_.device = device;
        // In the blank map each term is linked to all outputs. fpla_terms() clears the links of
        // the terms it fills; the rest stay linked, which changes no sum as long as a blank term
        // is never true.
        if (chip_.or_array)
            for (int t = 0; t < chip_.terms; ++t) planes_.or_links[t] = 0xFF;
    }

    // Places the equations in the order given and then does the work that needs all of them. It
    // moves the warnings out, so a Placer serves for one run.
    LogicPlacement run(const LogicEquations& equations) {
        for (const LogicEquation& e : equations) {
            if (!place(e)) {
                LogicPlacement failed;
                // A fresh Placer supplies the blank map, so nothing half placed is returned with
                // the error. Warnings gathered up to then are dropped.
                failed.planes = Placer(planes_.device).planes_;
                failed.error = error_;
                return failed;
            }
        }
        // An output with an equation and no enable drives its pin always.
        for (int g = 0; g < LOGIC_OUTPUTS; ++g) {
            // first_line_ is nonzero for an equation without a line too (-1), so those count here.
            // The empty product blows both lines of each column, which makes the enable term
            // always true.
            const LogicTerms terms = logic_output_terms(chip_, g);
            if (terms.enable >= 0 && first_line_[g][0] && !first_line_[g][1])
                put_term(terms.enable, LogicProduct{});
        }
        if (chip_.or_array) fpla_terms();
        return {planes_, {}, std::move(warnings_)};
    }

private:
    // Returns false so that a check can record its reason and give up in one statement.
    bool fail(int line, std::string reason) {
        error_ = {line, std::move(reason)};
        return false;
    }

    std::string part() const { return chip_.part; }

    // The inverse of term_product. A product asking only for column 2 high gives high = 0x0004, so
    // true_blown becomes 0xFFFB and complement_blown 0xFFFF. A pin that no column reads is dropped
    // without notice, so literals() has to run first on products from outside.
    void put_term(int t, const LogicProduct& p) {
        uint16_t high = 0, low = 0;
        for (int c = 0; c < LOGIC_COLUMNS; ++c) {
            if (p.high >> chip_.column_pins[c] & 1) high = static_cast<uint16_t>(high | 1u << c);
            if (p.low >> chip_.column_pins[c] & 1) low = static_cast<uint16_t>(low | 1u << c);
        }
        planes_.true_blown[t] = static_cast<uint16_t>(~high);
        planes_.complement_blown[t] = static_cast<uint16_t>(~low);
    }

    // The left side: a pin of the type, one of its outputs, the form its
    // output takes, said once.
    bool left_side(const LogicEquation& e, int& g) {
        if (e.pin < 1 || e.pin > chip_.pins)
            return fail(e.line, "no " + pin_name(e.pin) + " on the " + part() +
                                    ": its pins are 1 to " + std::to_string(chip_.pins));
        // Negative where the pin is no output. Past this check g is a valid index into the
        // per-output arrays.
        g = logic_output_of(chip_, e.pin);
        if (g < 0)
            return fail(e.line, pin_name(e.pin) + " is no output of the " + part() +
                                    (chip_.or_array ? ": its outputs are pins 10 to 13 and 15 to 18"
                                                    : ": its outputs are pins 12 to 19"));
        const std::string pin = pin_name(e.pin);
        const bool enable = e.form == LogicForm::enable;
        if (enable && e.low) return fail(e.line, "an enable takes no \"!\": write " + pin + ".oe");
        if (!enable) {
            const bool registered = logic_registered(chip_, g);
            const char* write = e.form == LogicForm::registered ? " := ..." : " = ...";
            // The order of these checks picks the message: an FPLA is told that it has no
            // registers at all before the next check could blame this one pin.
            if (e.form == LogicForm::registered && chip_.or_array)
                return fail(e.line, "the " + part() + " has no registers: write " +
                                        (e.low ? "!" : "") + pin + " = ...");
            if (e.form == LogicForm::registered && !registered)
                return fail(e.line, pin + " has no register on the " + part() + ": write !" + pin +
                                        " = ...");
            if (e.form == LogicForm::level && registered)
                return fail(e.line, pin + " is a registered output of the " + part() + ": write !" +
                                        pin + " := ...");
            if (!chip_.or_array && !e.low)
                return fail(e.line, "the outputs of the " + part() + " are active low: write !" +
                                        pin + write);
        }
        // Level and enable are recorded apart, so an output may have one of each but not two of a
        // kind.
        int& first = first_line_[g][enable ? 1 : 0];
        if (first)
            return fail(e.line, pin + (enable ? ".oe" : "") + " is defined twice" +
                                    (first > 0 && e.line > 0
                                         ? " (first on line " + std::to_string(first) + ")"
                                         : ""));
        // The -1 keeps an equation without a line distinct from 0, which means not given; a second
        // one is then still refused, just without a line in the message.
        first = e.line > 0 ? e.line : -1;
        return true;
    }

    // A product's own line is preferred, as a sum may run over several lines; 0 falls back to the
    // equation's.
    int line_of(const LogicEquation& e, const LogicProduct& p) const {
        return p.line ? p.line : e.line;
    }

    // Every literal of the sum an input of the array.
    bool literals(const LogicEquation& e) {
        for (const LogicProduct& p : e.sum) {
            const uint32_t pins = p.high | p.low;
            // All 32 bits are looked at, not just the chip's pins, so that a pin number the chip
            // lacks is refused here and not lost in put_term().
            for (int pin = 0; pin < 32; ++pin) {
                if (!(pins >> pin & 1)) continue;
                if (pin < 1 || pin > chip_.pins)
                    return fail(line_of(e, p), "no " + pin_name(pin) + " on the " + part() +
                                                   ": its pins are 1 to " +
                                                   std::to_string(chip_.pins));
                if (logic_column_of(chip_, pin) < 0)
                    return fail(line_of(e, p),
                                pin_name(pin) + " is no input of the " + part() + "'s array");
            }
            if (p.never()) {
                // The lowest pin present in both masks: an overlap of 0b1100 names pin 2.
                const int pin = std::countr_zero(p.high & p.low);
                // This is a warning and not an error because the term can be written as asked:
                // both lines of that column stay intact. It still takes up a term.
                warnings_.push_back(
                    {line_of(e, p), "a product with " + pin_name(pin) + " and !" + pin_name(pin) +
                                        " is never true: its term is written never true"});
            }
        }
        return true;
    }

    bool enable(const LogicEquation& e, int g) {
        const LogicTerms terms = logic_output_terms(chip_, g);
        const std::string pin = pin_name(e.pin);
        if (terms.enable < 0) {
            // The enable is a pin of the chip: only that can be written.
            if (e.sum.size() == 1 && e.sum[0] == low_pin(chip_.enable_pin)) return true;
            const std::string what = chip_.or_array
                                         ? "the outputs of the " + part() + " are enabled by /CE"
                                         : "a register's output is enabled by /OE";
            return fail(e.line, what + ": write " + pin + ".oe = !" + pin_name(chip_.enable_pin));
        }
        if (!literals(e)) return false;
        if (e.sum.empty()) {
            // The clash is caught in either order: here when the level equation came first, and in
            // place() through input_line_ when the ".oe = 0" did.
            if (const int level = first_line_[g][0])
                return fail(e.line, pin + ".oe = 0 makes " + pin + " an input, but it has an " +
                                        "equation" + on_line(level));
            input_line_[g] = e.line > 0 ? e.line : -1;
        }
        if (e.sum.size() > 1)
            return fail(line_of(e, e.sum[1]), "an enable is one product: " + pin + ".oe has " +
                                                  std::to_string(e.sum.size()));
        // No product: never enabled, as the blank term is.
        if (e.sum.size() == 1) put_term(terms.enable, e.sum[0]);
        return true;
    }

    bool pal_sum(const LogicEquation& e, int g) {
        const LogicTerms terms = logic_output_terms(chip_, g);
        std::vector<LogicProduct> products;
        for (const LogicProduct& p : e.sum) {
            bool known = false;
            for (const LogicProduct& q : products) known = known || q == p;
            // Repeats are skipped before the limit is tested, so a combinational output takes
            // seven different products however often each is written.
            if (known) continue;
            if (static_cast<int>(products.size()) == terms.count)
                return fail(line_of(e, p),
                            pin_name(e.pin) + " has more than " + std::to_string(terms.count) +
                                " products: a " +
                                (logic_registered(chip_, g) ? "registered" : "combinational") +
                                " output of the " + part() + " has " + std::to_string(terms.count) +
                                " terms");
            products.push_back(p);
        }
        // Writing waits until the whole sum has passed. Terms after the last product keep their
        // blank fuses.
        for (size_t k = 0; k < products.size(); ++k)
            put_term(terms.first + static_cast<int>(k), products[k]);
        return true;
    }

    // The products are gathered first: their terms' order is known only
    // once every sum has been read.
    bool fpla_sum(const LogicEquation& e, int f) {
        for (const LogicProduct& p : e.sum) {
            // Ends at the index of an equal product, or at size() for a new one. Sharing the list
            // between outputs is what lets several sums use one term.
            size_t t = 0;
            while (t < fpla_products_.size() && !(fpla_products_[t] == p)) ++t;
            if (t == fpla_products_.size()) {
                // With 48 products stored, t = 48 means a 49th different one; a product already in
                // the list still passes.
                if (static_cast<int>(t) == chip_.terms)
                    return fail(line_of(e, p), "a " + std::to_string(chip_.terms + 1) +
                                                   "th product: the " + part() + " has " +
                                                   std::to_string(chip_.terms) + " terms");
                fpla_products_.push_back(p);
            }
            // Holds indices into fpla_products_, not term numbers, which do not exist until
            // fpla_terms() runs.
            std::vector<int>& sum = fpla_sums_[f];
            bool known = false;
            for (int q : sum) known = known || q == static_cast<int>(t);
            if (!known) sum.push_back(static_cast<int>(t));
        }
        const auto bit = static_cast<uint8_t>(1u << f);
        // A set bit means active high, as decode_fpla reads it. The bits of the other outputs are
        // preserved.
        planes_.polarity =
            static_cast<uint8_t>(e.low ? planes_.polarity & ~bit : planes_.polarity | bit);
        return true;
    }

    // Each product's term: the first product (in order of appearance) that
    // no sum lists after one still unplaced; where the sums disagree (a
    // cycle) the first unplaced one.
    void fpla_terms() {
        const size_t n = fpla_products_.size();
        std::vector<std::vector<int>> before(n); // products some sum lists before it
        // Linking neighbours is enough, since the pairs chain through the sum. Say F0 is A + B and
        // F1 is C + A: A, B, C get indices 0, 1, 2, then before[1] = {0} and before[0] = {2}. Only
        // C is ready at first, so the terms come out as C, A, B.
        for (const std::vector<int>& sum : fpla_sums_)
            for (size_t k = 1; k < sum.size(); ++k)
                before[static_cast<size_t>(sum[k])].push_back(sum[k - 1]);
        std::vector<int> term_of(n, -1);
        for (int t = 0; t < static_cast<int>(n); ++t) {
            size_t pick = n;
            for (size_t i = 0; i < n && pick == n; ++i) {
                if (term_of[i] >= 0) continue;
                bool ready = true;
                for (int b : before[i]) ready = ready && term_of[static_cast<size_t>(b)] >= 0;
                if (ready) pick = i;
            }
            // Nothing was ready, so the sums disagree. With sums {0, 1} and {1, 0} product 0 is
            // taken here, and product 1 is ready in the next round. As t < n, an unplaced product
            // exists and pick ends up valid.
            for (size_t i = 0; i < n && pick == n; ++i)
                if (term_of[i] < 0) pick = i;
            term_of[pick] = t;
            put_term(t, fpla_products_[pick]);
            // Removes the blank map's links, or outputs whose sums lack this product would take it
            // in as well.
            planes_.or_links[t] = 0;
        }
        for (int f = 0; f < LOGIC_OUTPUTS; ++f)
            for (int i : fpla_sums_[f]) {
                // Goes from product index to term number; the OR lets several outputs link the
                // same term.
                uint8_t& links = planes_.or_links[term_of[static_cast<size_t>(i)]];
                links = static_cast<uint8_t>(links | 1u << f);
            }
    }

    static std::string on_line(int line) {
        return line > 0 ? " (line " + std::to_string(line) + ")" : "";
    }

    bool place(const LogicEquation& e) {
        int g = 0;
        // Has to come first, as it sets g, which the rest uses as an index.
        if (!left_side(e, g)) return false;
        if (e.form == LogicForm::enable) return enable(e, g);
        if (const int input = input_line_[g])
            return fail(e.line, pin_name(e.pin) + " is an input by its .oe = 0" + on_line(input) +
                                    ": it takes no equation");
        // Runs before anything is stored, so the sums below hold only pins that the array reads.
        if (!literals(e)) return false;
        return chip_.or_array ? fpla_sum(e, g) : pal_sum(e, g);
    }

    const LogicChip& chip_;
    LogicPlanes planes_;
    // Per output, where its level (0) and enable (1) equations were given:
    // a line, -1 for one without a line, 0 while not given.
    int first_line_[LOGIC_OUTPUTS][2] = {};
    int input_line_[LOGIC_OUTPUTS] = {};        // where ".oe = 0" made the output an input
    // An index into this list must stay valid until fpla_terms() runs, so products are only
    // appended.
    std::vector<LogicProduct> fpla_products_;   // in order of first appearance
    std::vector<int> fpla_sums_[LOGIC_OUTPUTS]; // per output, its products' indices
    std::vector<LogicError> warnings_;
    // Set by fail() and read by run() once place() has returned false.
    LogicError error_;
};

} // namespace

LogicEquations logic_decode(const LogicPlanes& planes) {
    const LogicChip& chip = logic_chip(planes.device);
    LogicEquations out;
    if (chip.or_array)
        decode_fpla(planes, chip, out);
    else
        decode_pal(planes, chip, out);
    return out;
}

LogicPlacement logic_place(const LogicEquations& equations, LogicDevice device) {
    return Placer(device).run(equations);
}
