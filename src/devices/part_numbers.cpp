#include "devices/part_numbers.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "devices/devices.h"

namespace {

// Makers' prefixes of memory part numbers, longest first so that "mbm" is
// not read as "m". One counts only where a digit follows it.
// clang-format off
constexpr const char* MAKER_PREFIXES[] = {
    "m5l", "m5m", "mbm", "nmc", "sst", "tmm", "tms", "upd", "cat",
    "am", "at", "hn", "hy", "km", "kr", "ks", "mc", "mx", "st", "tc",
    "c", "d", "e", "i", "k", "m", "n", "p", "w", "x",
};

// ST numbers its 1 to 8 Mbit EPROMs by their size in bits.
struct BitSizeName {
    const char* printed; // after "27C"
    const char* digits;  // of the catalogue name, after "27"
};
constexpr BitSizeName BIT_SIZE_NAMES[] = {
    {"1001", "010"},
    {"2001", "020"},
    {"4001", "040"},
    {"801",  "080"},
};
// clang-format on

constexpr size_t PART_TEXT_MAX = 40;

std::string lower(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The catalogue name in lower case, and its part before the voltage.
std::string row_name(int type) { return lower(device_written_name(type)); }
std::string row_base(int type) {
    const std::string name = row_name(type);
    return name.substr(0, name.find('_'));
}

// The text as part numbers are compared: trimmed, lower case, and cut at a
// "/" (the same part's other grades follow it). Empty for a text longer
// than any part number.
std::string part_text(const char* text) {
    std::string s = text ? text : "";
    const size_t from = s.find_first_not_of(" \t");
    if (from == std::string::npos) return "";
    s = s.substr(from, s.find_last_not_of(" \t") + 1 - from);
    if (s.size() > PART_TEXT_MAX) return "";
    return lower(s.substr(0, s.find('/')));
}

// The text, then the text without each maker's prefix that stands before a digit.
std::vector<std::string> unprefixed_forms(const std::string& t) {
    std::vector<std::string> forms{t};
    for (const char* p : MAKER_PREFIXES) {
        const size_t n = std::strlen(p);
        if (t.size() > n && t.compare(0, n, p) == 0 && is_digit(t[n])) forms.push_back(t.substr(n));
    }
    return forms;
}

// Speed, package and temperature letters: "-15", "-12F1", "B", "R-45PC".
// Letters may start them only where letters_first allows: after the
// micro-controller and bipolar names a letter makes another part (87C51FD,
// 556RT4A).
bool grade_suffix(const std::string& rest, bool letters_first) {
    if (rest.empty()) return true;
    const bool starts =
        rest[0] == '-' || (letters_first && std::isalpha(static_cast<unsigned char>(rest[0])));
    if (!starts) return false;
    for (char c : rest)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    return true;
}

TypeNameMatch one(int type) {
    TypeNameMatch m;
    m.match = NameMatch::one;
    m.type = type;
    m.count = 1;
    m.types[0] = type;
    return m;
}

TypeNameMatch several(const std::vector<int>& types) {
    if (types.size() == 1) return one(types[0]);
    TypeNameMatch m;
    if (types.empty()) return m;
    m.match = NameMatch::several;
    for (int t : types)
        if (m.count < NAME_MATCHES_MAX) m.types[m.count++] = t;
    return m;
}

// The EPROMs 27xxx: 27C parts and A parts are the 12.5v rows; a plain NMOS
// number fits every voltage of its size.
TypeNameMatch match_eprom(const std::string& t) {
    if (t.compare(0, 2, "27") != 0) return {};
    size_t p = 2;
    const bool cmos = t.size() > p && t[p] == 'c';
    if (cmos) ++p;
    size_t d = 0;
    while (p + d < t.size() && is_digit(t[p + d])) ++d;
    if (d == 0) return {};
    std::string digits = t.substr(p, d);
    const std::string rest = t.substr(p + d);
    if (!grade_suffix(rest, true)) return {};
    if (cmos)
        for (const BitSizeName& b : BIT_SIZE_NAMES)
            if (digits == b.printed) digits = b.digits;
    const std::string base = "27" + digits;
    std::vector<int> rows;
    for (int i = 0; i < device_count; ++i)
        if (row_name(i) != row_base(i) && row_base(i) == base) rows.push_back(i);
    if (rows.empty()) return {};
    const bool a_part = !cmos && !rest.empty() && rest[0] == 'a';
    if (!cmos && !a_part) return several(rows);
    for (int i : rows)
        if (row_name(i) == base + "_12.5v") return one(i);
    return {};
}

// A catalogue name (the part before its voltage, for a name that has one)
// followed by grade letters: 28C256-15PC, 2864AP-25, 28F010-150, P8751BH.
TypeNameMatch match_catalogue(const std::string& t) {
    std::vector<int> best;
    size_t best_length = 0;
    for (int i = 0; i < device_count; ++i) {
        const std::string key = row_base(i);
        if (key.empty() || t.compare(0, key.size(), key) != 0) continue;
        const std::string rest = t.substr(key.size());
        // Grade letters follow the memory numbers of the 27 and 28 families;
        // a name with its own "-T" or "-B" takes any digits after it.
        const bool letters = key[0] == '2';
        const bool own_dash = key.find('-') != std::string::npos;
        bool fits = grade_suffix(rest, letters);
        if (own_dash && !fits) {
            fits = true;
            for (char c : rest)
                fits = fits && (std::isalnum(static_cast<unsigned char>(c)) || c == '-');
        }
        if (!fits || key.size() < best_length) continue;
        if (key.size() > best_length) best.clear();
        best_length = key.size();
        best.push_back(i);
    }
    return several(best);
}

// Every form a printed part number of the type may take, in upper case as
// chips carry them: "27C256" for the 27256 12.5v, "27C010" and "27C1001" for
// the 27010 12.5v.
std::vector<std::string> printed_names(int type) {
    std::vector<std::string> names;
    const std::string name = row_name(type), base = row_base(type);
    if (name != base + "_12.5v" || base.compare(0, 2, "27") != 0) return names;
    const std::string digits = base.substr(2);
    names.push_back("27C" + digits);
    for (const BitSizeName& b : BIT_SIZE_NAMES)
        if (digits == b.digits) names.push_back(std::string("27C") + b.printed);
    return names;
}

// The names a text is measured against for the nearest ones.
std::vector<std::string> row_keys(int type) {
    std::vector<std::string> keys{row_name(type), row_base(type)};
    for (const std::string& p : printed_names(type)) keys.push_back(lower(p));
    return keys;
}

size_t common_start(const std::string& a, const std::string& b) {
    size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
    return n;
}

} // namespace

int device_name_distance(const std::string& a_text, const std::string& b_text) {
    const std::string a = lower(a_text), b = lower(b_text);
    std::vector<int> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (size_t j = 1; j <= b.size(); ++j) {
            const int up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = up;
        }
    }
    return row[b.size()];
}

TypeNameMatch device_match_memory_part(const char* text) {
    const std::string t = part_text(text);
    if (t.empty()) return {};
    for (const std::string& form : unprefixed_forms(t)) {
        TypeNameMatch m = match_eprom(form);
        if (m.match == NameMatch::unknown) m = match_catalogue(form);
        if (m.match != NameMatch::unknown) return m;
    }
    return {};
}

TypeNameMatch device_match_part(const char* text) {
    TypeNameMatch m = device_match_name(text);
    if (m.match != NameMatch::unknown) return m;
    TypeNameMatch part = device_match_memory_part(text);
    return part.match == NameMatch::unknown ? m : part;
}

std::vector<int> device_nearest_types(const char* text) {
    const std::string t = part_text(text);
    if (t.empty()) return {};
    std::vector<std::string> forms;
    for (const std::string& f : unprefixed_forms(t)) {
        forms.push_back(f);
        const size_t dash = f.find('-');
        if (dash != std::string::npos && dash > 0) forms.push_back(f.substr(0, dash));
    }
    struct Near {
        int type, distance;
        size_t shared; // letters at the start in common: the family
    };
    std::vector<Near> near;
    for (int i = 0; i < device_count; ++i) {
        Near best{i, 1 << 20, 0};
        for (const std::string& f : forms)
            for (const std::string& key : row_keys(i)) {
                const int d = device_name_distance(f, key);
                // A few letters off, and fewer than half of what was typed.
                if (d > 2 || 2 * d >= static_cast<int>(f.size())) continue;
                const size_t shared = common_start(f, key);
                if (d < best.distance || (d == best.distance && shared > best.shared))
                    best = {i, d, shared};
            }
        if (best.distance <= 2) near.push_back(best);
    }
    std::stable_sort(near.begin(), near.end(), [](const Near& a, const Near& b) {
        if (a.distance != b.distance) return a.distance < b.distance;
        return a.shared > b.shared;
    });
    std::vector<int> types;
    for (const Near& n : near)
        if (types.size() < static_cast<size_t>(NEAREST_MAX)) types.push_back(n.type);
    return types;
}

std::string device_part_problem(const char* text, const TypeNameMatch& found) {
    if (found.match == NameMatch::several && found.count > NEAREST_MAX) {
        TypeNameMatch shown = found;
        shown.count = NEAREST_MAX;
        return device_match_problem(text, shown) + ", ...";
    }
    const std::string line = device_match_problem(text, found);
    return found.match == NameMatch::unknown ? line + device_nearest_text(text) : line;
}

std::string device_nearest_text(const char* text) {
    const std::vector<int> near = device_nearest_types(text);
    std::string line;
    for (size_t k = 0; k < near.size(); ++k)
        line += (k                  ? ", "
                 : near.size() == 1 ? "; the nearest is "
                                    : "; the nearest are ") +
                std::to_string(near[k]) + " " + device_written_name(near[k]);
    return line;
}

std::vector<TypeListing> device_types_matching(const char* word) {
    std::string w = part_text(word);
    std::replace(w.begin(), w.end(), ' ', '_');
    std::vector<TypeListing> found;
    if (w.empty()) return found;
    const TypeNameMatch named = device_match_part(w.c_str());
    const std::vector<std::string> forms = unprefixed_forms(w);
    for (int i = 0; i < device_count; ++i) {
        const std::vector<std::string> printed = printed_names(i);
        bool match = false;
        for (const std::string& f : forms)
            match = match || row_name(i).find(f) != std::string::npos;
        match = match || (named.match == NameMatch::one && named.type == i);
        for (int k = 0; named.match == NameMatch::several && k < named.count; ++k)
            match = match || named.types[k] == i;
        for (const std::string& f : forms)
            for (const std::string& p : printed) match = match || lower(p).rfind(f, 0) == 0;
        if (!match) continue;
        std::string shown;
        for (const std::string& p : printed) shown += (shown.empty() ? "" : ", ") + p;
        found.push_back({i, shown});
    }
    return found;
}
