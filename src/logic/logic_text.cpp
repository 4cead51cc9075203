#include "logic/logic_text.h"

#include <bit>
#include <cctype>
#include <cstdio>

#include "logic/logic_chip.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_word(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool same_word(std::string_view w, const char* name) {
    size_t k = 0;
    for (; k < w.size() && name[k]; ++k)
        if (lower(w[k]) != name[k]) return false;
    return k == w.size() && !name[k];
}

std::string pin_name(int pin) { return "pin" + std::to_string(pin); }

// One pass over the text, one equation or comment at a time; the first
// error stops it.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    LogicText run() {
        for (skip(); !at_end(); skip()) {
            if (text_[at_] == ';')
                comment();
            else if (!equation())
                break;
        }
        return std::move(out_);
    }

private:
    bool at_end() const { return at_ >= text_.size(); }
    bool at(char c) const { return !at_end() && text_[at_] == c; }

    void skip() {
        for (; !at_end() && is_blank(text_[at_]); ++at_)
            if (text_[at_] == '\n') ++line_;
    }

    std::string_view word() const {
        size_t end = at_;
        while (end < text_.size() && is_word(text_[end])) ++end;
        return text_.substr(at_, end - at_);
    }

    // What stands at the cursor, for a message.
    std::string found() const {
        if (at_end()) return "the end of the text";
        const char c = text_[at_];
        if (is_word(c)) {
            const std::string_view w = word();
            constexpr size_t LONGEST = 16;
            if (w.size() > LONGEST) return "\"" + std::string(w.substr(0, LONGEST)) + "...\"";
            return "\"" + std::string(w) + "\"";
        }
        if (c == ':' && at_ + 1 < text_.size() && text_[at_ + 1] == '=') return "\":=\"";
        if (c > ' ' && c < 127) return std::string("\"") + c + "\"";
        char text[24];
        std::snprintf(text, sizeof text, "character 0x%02X", static_cast<unsigned char>(c));
        return text;
    }

    bool fail(int line, std::string reason) {
        out_.error = {line, std::move(reason)};
        return false;
    }

    void comment() {
        size_t end = text_.find('\n', at_);
        if (end == std::string_view::npos) end = text_.size();
        std::string_view body = text_.substr(at_ + 1, end - at_ - 1);
        while (!body.empty() && is_blank(body.front())) body.remove_prefix(1);
        while (!body.empty() && is_blank(body.back())) body.remove_suffix(1);
        out_.comments.push_back({line_, std::string(body)});
        at_ = end;
    }

    // "pinN" at the cursor; what tells what was expected when it is not.
    bool pin(int& n, const char* what) {
        const std::string_view w = word();
        bool digits = w.size() > 3;
        for (size_t k = 3; k < w.size(); ++k) digits = digits && is_digit(w[k]);
        if (!digits || !same_word(w.substr(0, 3), "pin"))
            return fail(line_, std::string(what) + ", found " + found());
        n = 0;
        for (size_t k = 3; k < w.size() && n <= LOGIC_PINS_MAX; ++k) n = n * 10 + (w[k] - '0');
        if (n < 1 || n > LOGIC_PINS_MAX)
            return fail(line_, "no pin " + std::string(w.substr(3)) + ": pins count from 1 to " +
                                   std::to_string(LOGIC_PINS_MAX));
        at_ += w.size();
        end_line_ = line_;
        return true;
    }

    // The left side up to its "=" or ":=".
    bool left_side(LogicEquation& e) {
        e.line = line_;
        if (at('!')) {
            e.low = true;
            ++at_;
            skip();
        }
        if (!pin(e.pin, "an equation starts with pinN or !pinN")) return false;
        skip();
        if (at('.')) {
            ++at_;
            if (!same_word(word(), "oe"))
                return fail(line_, "\".oe\" is the one word that follows a pin, found " + found());
            at_ += 2;
            if (e.low)
                return fail(e.line, "an enable takes no \"!\": write " + pin_name(e.pin) + ".oe");
            e.form = LogicForm::enable;
            skip();
        }
        const std::string lhs = pin_name(e.pin) + (e.form == LogicForm::enable ? ".oe" : "");
        if (at(':') && at_ + 1 < text_.size() && text_[at_ + 1] == '=') {
            if (e.form == LogicForm::enable)
                return fail(line_, "an enable is written " + lhs + " =, not :=");
            e.form = LogicForm::registered;
            at_ += 2;
        } else if (at('=')) {
            ++at_;
        } else {
            return fail(line_,
                        std::string(e.form == LogicForm::enable ? "\"=\"" : "\"=\" or \":=\"") +
                            " expected after " + lhs + ", found " + found());
        }
        end_line_ = line_;
        return true;
    }

    // One literal of a product; zero is set by the constant 0.
    bool literal(LogicProduct& p, bool& zero) {
        skip();
        const bool low = at('!');
        if (low) {
            ++at_;
            skip();
        }
        const char* expected = "a literal (pinN, !pinN, 0 or 1) expected";
        if (at_end() || !is_word(text_[at_]))
            return fail(line_, std::string(expected) + ", found " + found());
        if (is_digit(text_[at_])) {
            const std::string_view w = word();
            if (w != "0" && w != "1")
                return fail(line_, std::string(expected) + ", found " + found());
            if (low)
                return fail(line_,
                            "\"!\" goes before a pin, not before the constant " + std::string(w));
            zero = zero || w == "0";
            ++at_;
            end_line_ = line_;
            return true;
        }
        int n = 0;
        if (!pin(n, expected)) return false;
        (low ? p.low : p.high) |= 1u << n;
        return true;
    }

    bool equation() {
        LogicEquation e;
        if (!left_side(e)) return false;
        for (;;) {
            LogicProduct p;
            bool zero = false;
            skip();
            p.line = line_;
            for (;;) {
                if (!literal(p, zero)) return false;
                skip();
                if (!at('&')) break;
                ++at_;
            }
            if (!zero) e.sum.push_back(p);
            if (!at('|')) break;
            ++at_;
        }
        if (at(';')) {
            ++at_;
            out_.equations.push_back(std::move(e));
            return true;
        }
        const std::string lhs = pin_name(e.pin) + (e.form == LogicForm::enable ? ".oe" : "");
        if (at_end()) return fail(end_line_, "the equation of " + lhs + " has no \";\" at its end");
        return fail(line_, "\"&\", \"|\" or \";\" expected, found " + found());
    }

    std::string_view text_;
    size_t at_ = 0;
    int line_ = 1;     // of the cursor
    int end_line_ = 1; // where the last word read ends
    LogicText out_;
};

// "pinN" without a string of its own: the printer writes thousands.
void write_pin(std::string& out, int pin) {
    out += "pin";
    if (pin >= 10) out += static_cast<char>('0' + pin / 10 % 10);
    out += static_cast<char>('0' + pin % 10);
}

void write_product(std::string& out, const LogicProduct& p) {
    const uint32_t pins = p.high | p.low;
    if (!pins) out += '1';
    for (uint32_t rest = pins; rest; rest &= rest - 1) {
        const int pin = std::countr_zero(rest);
        if (p.high >> pin & 1) {
            if (rest != pins) out += " & ";
            write_pin(out, pin);
        }
        if (p.low >> pin & 1) {
            if (rest != pins || p.high >> pin & 1) out += " & ";
            out += '!';
            write_pin(out, pin);
        }
    }
}

} // namespace

LogicText logic_parse(std::string_view text) { return Parser(text).run(); }

std::string logic_format(const LogicEquations& equations) {
    std::string out;
    out.reserve(64 * equations.size());
    for (const LogicEquation& e : equations) {
        if (e.low) out += '!';
        write_pin(out, e.pin);
        if (e.form == LogicForm::enable) out += ".oe";
        out += e.form == LogicForm::registered ? " := " : " = ";
        if (e.sum.empty()) out += '0';
        for (size_t k = 0; k < e.sum.size(); ++k) {
            if (k) out += " | ";
            write_product(out, e.sum[k]);
        }
        out += ";\n";
    }
    return out;
}
