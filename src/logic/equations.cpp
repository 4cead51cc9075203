#include "logic/equations.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "devices/devices.h"
#include "logic/fuse_map.h"
#include "logic/logic_chip.h"
#include "logic/logic_place.h"
#include "logic/logic_text.h"
#include "logic/pld_map.h"
#include "state/state.h"

namespace {

// A product of literals over up to 64 signals: the ones it needs high and the
// ones it needs low. No literal at all is the constant 1.
struct Product {
    uint64_t high = 0, low = 0;
    bool operator==(const Product&) const = default;
};

// A sum of products; false products never enter it. Only the same product
// twice is merged, and a constant 1 swallows the rest: both stay exactly equal.
struct Sum {
    std::vector<Product> products;
    bool always = false;
    void add(const Product& p) {
        if (always) return;
        if (p.high == 0 && p.low == 0) {
            always = true;
            products.clear();
            return;
        }
        for (const Product& q : products)
            if (q == p) return;
        products.push_back(p);
    }
    void add(const Sum& s) {
        if (s.always) add(Product{});
        for (const Product& p : s.products) add(p);
    }
};

// One AND-array cell: what it asks of its signal.
enum class Need { never, high, low, any };

// Builds the product of a term from its cells; false when a cell keeps both
// lines of its signal, which makes the term always false.
template <typename CellNeed> bool term_product(int signals, CellNeed need_of, Product& p) {
    p = Product{};
    for (int s = 0; s < signals; ++s) {
        switch (need_of(s)) {
        case Need::never: return false;
        case Need::high: p.high |= uint64_t{1} << s; break;
        case Need::low: p.low |= uint64_t{1} << s; break;
        case Need::any: break;
        }
    }
    return true;
}

// Writes equations with the signal names of a type; literals of a product
// come in the order of their pins, whatever the array's column order.
class Writer {
public:
    explicit Writer(std::vector<std::string> names, std::vector<int> pins)
        : names_(std::move(names)), order_(names_.size()) {
        std::iota(order_.begin(), order_.end(), 0);
        std::stable_sort(order_.begin(), order_.end(),
                         [&](int a, int b) { return pins[a] < pins[b]; });
    }
    void comment(const std::string& text) { out_ += "; " + text + "\n"; }
    void equation(const std::string& lhs, const char* op, const Sum& sum) {
        out_ += lhs;
        out_ += op;
        write_sum(sum);
        out_ += ";\n";
    }
    std::string take() { return std::move(out_); }

private:
    void write_sum(const Sum& sum) {
        if (sum.always) {
            out_ += '1';
            return;
        }
        if (sum.products.empty()) {
            out_ += '0';
            return;
        }
        for (size_t k = 0; k < sum.products.size(); ++k) {
            if (k) out_ += " | ";
            write_product(sum.products[k]);
        }
    }
    void write_product(const Product& p) {
        bool first = true;
        for (int s : order_) {
            const uint64_t bit = uint64_t{1} << s;
            if (!((p.high | p.low) & bit)) continue;
            if (!first) out_ += " & ";
            first = false;
            if (p.low & bit) out_ += '!';
            out_ += names_[static_cast<size_t>(s)];
        }
    }

    std::vector<std::string> names_;
    std::vector<int> order_;
    std::string out_;
};

std::string pin_name(int pin) { return "pin" + std::to_string(pin); }

// "1556hp4 (PAL16R4) design.jed": the type, its part, the map's source.
std::string heading_line(Context& ctx, const char* part, const std::string& source) {
    std::string line = device_type(ctx.app.current_type).name;
    if (part) line += std::string(" (") + part + ")";
    if (!source.empty()) line += " " + source;
    return line;
}

// ---- PAL16L8, 16R4, 16R6, 16R8, 82S100, 82S101: the logic model's decoder ----

std::string pal_fpla_text(Context& ctx, const std::string& source) {
    const LogicDevice device = logic_device(ctx);
    std::string text = "; " + heading_line(ctx, logic_chip(device).part, source) + "\n";
    return text + logic_format(logic_decode(logic_planes_of_map(ctx.design.fuse_map, device)));
}

// ---- PLD macrocell devices ----

Need pld_need(int code) {
    switch (code & 3) {
    case 0: return Need::never;
    case 1: return Need::high;
    case 2: return Need::low;
    default: return Need::any;
    }
}

// The literal of an AND-array input: the pin of an input or I/O cell, the
// latched input ("li") or the pin feedback ("pf") of the 5ac312.
std::string pld_signal_name(Context& ctx, int i) {
    const char* kind = pld_input_kind(ctx, i);
    const int pin = pld_input_pin(ctx, i);
    if (kind[0] == 'L') return "li" + std::to_string(pin);
    if (kind[0] == 'P') return "pf" + std::to_string(pin);
    return pin_name(pin);
}

bool is_sum_label(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F');
}

std::string control_name(char label) {
    if (label == 'O') return "oe";
    return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(label))));
}

// An option bit by its name, or -1 when the type has none of that name.
int option_value(Context& ctx, int m, const char* name) {
    const PldTypeInfo& t = pld_info(ctx);
    for (int r = 0; r < t.option_bits; ++r)
        if (std::string(t.option_names[r]) == name)
            return pld_option_get(ctx, m, t.option_bits - 1 - r);
    return -1;
}

// The sum of products of global term row g.
Sum pld_row(Context& ctx, int g) {
    Product p;
    Sum s;
    if (term_product(
            pld_info(ctx).inputs, [&ctx, g](int i) { return pld_need(pld_cell_get(ctx, g, i)); },
            p))
        s.add(p);
    return s;
}

void pld_turbo_comment(Context& ctx, Writer& w) {
    const PldTypeInfo& t = pld_info(ctx);
    std::string turbo =
        "Turbo1 " + std::to_string(pld_fuse_get(ctx, pld_turbo_fuse(ctx, 0)) ? 1 : 0);
    if (t.turbo_bits > 1)
        turbo += ", Turbo2 " + std::to_string(pld_fuse_get(ctx, pld_turbo_fuse(ctx, 1)) ? 1 : 0);
    w.comment(turbo);
}

// Macrocell m: its options, its output, and its control terms after it.
// shared: the first two terms are the device's, written once before.
void pld_macrocell(Context& ctx, Writer& w, int m, bool shared) {
    const PldTypeInfo& t = pld_info(ctx);
    const std::string mc = "mc" + std::to_string(m + 1);
    std::string options = mc + ":";
    for (int r = 0; r < t.option_bits; ++r)
        options += std::string(r ? ", " : " ") + t.option_names[r] + " " +
                   std::to_string(pld_option_get(ctx, m, t.option_bits - 1 - r) ? 1 : 0);
    w.comment(options);
    const int terms = pld_terms_of(ctx, m);
    Sum sum;
    for (int k = shared ? 2 : 0; k < terms; ++k)
        if (is_sum_label(t.term_labels[k])) sum.add(pld_row(ctx, pld_term_row(ctx, m, k)));
    // The option names read "first / second": 0 is the first, 1 the second.
    const bool registered = option_value(ctx, m, "Comb. / Reg.") == 1;
    const bool inverted = option_value(ctx, m, "Inv /Dir") == 0;
    w.equation((inverted ? "!" : "") + mc, registered ? " := " : " = ", sum);
    for (int k = shared ? 2 : 0; k < terms; ++k) {
        const char label = t.term_labels[k];
        if (is_sum_label(label)) continue;
        // A label that comes twice (the 5ac312's pairs) numbers its terms.
        int count = 0, index = 0;
        for (int j = 0; j < terms; ++j)
            if (t.term_labels[j] == label) {
                ++count;
                if (j < k) ++index;
            }
        std::string name = mc + "." + control_name(label);
        if (count > 1) name += std::to_string(index + 1);
        w.equation(name, " = ", pld_row(ctx, pld_term_row(ctx, m, k)));
    }
}

// The 5ac312 inputs page: its bits, then its input terms.
void pld_input_terms(Context& ctx, Writer& w) {
    std::string bits[2];
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 8; ++k)
            bits[r] += pld_fuse_get(ctx, pld_page_bit_fuse(ctx, r, k)) ? '1' : '0';
    w.comment("input terms: Letch/Reg " + bits[0] + ", Asyn/Sync " + bits[1] + " (bits 0-7)");
    for (int k = 0; k < PLD_INPUT_TERMS; ++k)
        w.equation("in" + std::to_string(k), " = ",
                   pld_row(ctx, pld_term_row(ctx, pld_info(ctx).macrocells, k)));
}

std::string pld_text(Context& ctx, const std::string& heading) {
    const PldTypeInfo& t = pld_info(ctx);
    std::vector<std::string> names;
    std::vector<int> pins;
    for (int i = 0; i < t.inputs; ++i) {
        names.push_back(pld_signal_name(ctx, i));
        pins.push_back(pld_input_pin(ctx, i));
    }
    Writer w(names, pins);
    w.comment(heading_line(ctx, nullptr, heading));
    if (t.turbo_bits) pld_turbo_comment(ctx, w);
    const bool shared = ctx.app.current_type == TYPE_85C22V10;
    if (shared) {
        // Terms R and P are the same rows for every macrocell.
        w.comment("terms shared by all macrocells");
        w.equation(control_name(t.term_labels[0]), " = ", pld_row(ctx, pld_term_row(ctx, 0, 0)));
        w.equation(control_name(t.term_labels[1]), " = ", pld_row(ctx, pld_term_row(ctx, 0, 1)));
    }
    for (int m = 0; m < t.macrocells; ++m) pld_macrocell(ctx, w, m, shared);
    if (ctx.app.current_type == TYPE_5AC312) pld_input_terms(ctx, w);
    return w.take();
}

} // namespace

std::string logic_equations(Context& ctx, const std::string& source) {
    if (is_pal(ctx.app.current_type) || is_fpla(ctx.app.current_type))
        return pal_fpla_text(ctx, source);
    if (is_pld(ctx.app.current_type)) return pld_text(ctx, source);
    return {};
}
