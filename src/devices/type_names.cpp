#include "devices/type_names.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devices/devices.h"

namespace {

// Which core a prefix may stand before, and how the family is written.
enum class Core { pal, bipolar, pls, ep, any };

struct Prefix {
    const char* text;
    Core core;
    const char* shown; // the family's own prefix
};
// Longest first, so that "palce" is not read as "pal" and "tibpal" not as "t".
// clang-format off
constexpr Prefix prefixes[] = {
    {"tibpal", Core::pal,     "PAL"},
    {"ampal",  Core::pal,     "PAL"},
    {"palce",  Core::pal,     "PALCE"},
    {"pal",    Core::pal,     "PAL"},
    {"gal",    Core::pal,     "GAL"},
    {"g",      Core::pal,     "GAL"},  // CUPL's names: g16v8ma, g22v10
    {"atf",    Core::pal,     "ATF"},
    {"pls",    Core::pls,     "82S"},  // Philips' names of the Signetics 82S parts
    {"ep",     Core::ep,      "EP"},
    {"p",      Core::pal,     "PAL"},  // JEDEC files: p16l8
    {"n",      Core::bipolar, ""},     // the Signetics package letter: N82S100N
    {"f",      Core::bipolar, ""},     // JEDEC files: f82s100
    {"s",      Core::bipolar, ""},
    {"",       Core::any,     ""},
};

struct FamilyType {
    const char* family;
    int type;
};
constexpr FamilyType family_types[] = {
    // As the PLM menu pairs them: the 556rt1 is the open-collector 82S101,
    // the 556rt2 the three-state 82S100.
    {"82S101",   TYPE_556RT1},
    {"82S100",   TYPE_556RT2},
    {"PAL16L8",  TYPE_1556HL8},
    {"PAL16R4",  TYPE_1556HP4},
    {"PAL16R6",  TYPE_1556HP6},
    {"PAL16R8",  TYPE_1556HP8},
    {"85C220",   TYPE_85C220},
    {"85C060",   TYPE_85C060},
    {"85C090",   TYPE_85C090},
    {"85C224",   TYPE_85C224},
    {"85C22V10", TYPE_85C22V10},
    {"5AC312",   TYPE_5AC312},
    // The PLD menu names these as the same chips.
    {"EP300",    TYPE_85C220},
    {"EP600",    TYPE_85C060},
    {"EP900",    TYPE_85C090},
    // Second sources sold as the same parts: one board's files name one
    // socket both ways, and the fuse count is the 85c220's alone.
    {"EP220",    TYPE_85C220},
    {"EP224",    TYPE_85C224},
};
// clang-format on

size_t digits(const char* s) { return std::strspn(s, "0123456789"); }
size_t letters(const char* s) { return std::strspn(s, "abcdefghijklmnopqrstuvwxyz"); }

// What may follow a core: nothing, or grade, speed, power, temperature and
// package letters (A, B, D, CN, ACN, LP), which start with a letter.
bool grade_only(const char* s) {
    if (*s == 0) return true;
    if (!std::isalpha(static_cast<unsigned char>(*s))) return false;
    return std::strspn(s, "abcdefghijklmnopqrstuvwxyz0123456789") == std::strlen(s);
}

// Each gives the length of its core at s, 0 for none.

// 16L8, 16R4, 22V10, 20RA10, 8L14: one or two digits, one or two letters,
// one or two digits. Without a maker's prefix only two-digit PAL sizes and
// the output kinds count, so that 28C64 or 27C16 are not taken for PALs.
size_t pal_core(const char* s, bool bare) {
    const size_t lead = digits(s);
    if (lead != 2 && (bare || lead != 1)) return 0;
    if (lead == 1) {
        // 8L14, 6L16: the small PALs, in the same form.
        size_t n = letters(s + 1);
        size_t d = n >= 1 && n <= 2 ? digits(s + 1 + n) : 0;
        return d >= 1 && d <= 2 ? 1 + n + d : 0;
    }
    size_t n = letters(s + 2);
    if (n < 1 || n > 2) return 0;
    if (bare) {
        static const char* const kinds[] = {"l", "h", "r", "p", "v", "x", "ra", "rp", "rs"};
        const int inputs = (s[0] - '0') * 10 + (s[1] - '0');
        bool kind = false;
        for (const char* k : kinds)
            kind = kind || (std::strlen(k) == n && !std::strncmp(k, s + 2, n));
        if (inputs < 10 || inputs > 26 || !kind) return 0;
    }
    size_t d = digits(s + 2 + n);
    if (d < 1 || d > 2) return 0;
    if (bare && std::atoi(s + 2 + n) > 10) return 0;
    return 2 + n + d;
}

// 82S100, 82S153.
size_t bipolar_core(const char* s) {
    if (std::strncmp(s, "82s", 3) != 0 || digits(s + 3) != 3) return 0;
    return 6;
}

// 85C220, 85C22V10, 5AC312.
size_t pld_core(const char* s) {
    size_t lead = std::strncmp(s, "85c", 3) == 0 ? 3 : std::strncmp(s, "5ac", 3) == 0 ? 3 : 0;
    if (!lead || digits(s + lead) < 2) return 0;
    size_t n = lead + digits(s + lead);
    if (s[n] == 'v' && digits(s + n + 1) == 2) n += 3;
    return n;
}

size_t ep_core(const char* s) {
    size_t d = digits(s);
    return d >= 3 && d <= 4 ? d : 0;
}

// A catalogue name against typed text: any case, "_" (or a blank) for the
// name's blank. With base_only, only the part of the name before its blank
// counts, and only names that have a blank.
bool name_fits(const char* name, const char* text, bool base_only) {
    if (base_only && !std::strchr(name, ' ')) return false;
    for (; *name && *text; ++name, ++text) {
        if (*name == ' ') {
            if (base_only) return false;
            if (*text != '_' && *text != ' ') return false;
            continue;
        }
        if (std::tolower(static_cast<unsigned char>(*name)) !=
            std::tolower(static_cast<unsigned char>(*text)))
            return false;
    }
    if (*text) return false;
    return *name == 0 || (base_only && *name == ' ');
}

void collect(TypeNameMatch& m, bool base_only, const char* text) {
    for (int i = 0; i < device_count; ++i)
        if (name_fits(device_type(i).name, text, base_only) && m.count < NAME_MATCHES_MAX)
            m.types[m.count++] = i;
    if (m.count == 1) {
        m.match = NameMatch::one;
        m.type = m.types[0];
    } else if (m.count > 1) {
        m.match = NameMatch::several;
    }
}

} // namespace

PartFamily device_part_family(const char* text) {
    PartFamily none{};
    char s[40];
    size_t n = 0;
    while (*text == ' ' || *text == '\t') ++text;
    for (; *text && n + 1 < sizeof s; ++text)
        s[n++] = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
    if (*text) return none; // longer than any part number
    s[n] = 0;
    // After "/" come more grades or the same part's other names; after "-"
    // the speed grade.
    s[std::strcspn(s, "/-")] = 0;
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t')) s[--n] = 0;
    for (const Prefix& p : prefixes) {
        size_t len = std::strlen(p.text);
        if (std::strncmp(s, p.text, len) != 0) continue;
        const char* core = s + len;
        size_t c = 0;
        const char* shown = p.shown;
        switch (p.core) {
        case Core::pal: c = pal_core(core, false); break;
        case Core::bipolar: c = bipolar_core(core); break;
        case Core::pls: c = digits(core) == 3 ? 3 : 0; break;
        case Core::ep: c = ep_core(core); break;
        case Core::any:
            if ((c = pld_core(core)) != 0) break;
            if ((c = bipolar_core(core)) != 0) break;
            if ((c = pal_core(core, true)) != 0) shown = "PAL";
            break;
        }
        if (!c || !grade_only(core + c)) continue;
        PartFamily f{};
        std::snprintf(f.name, sizeof f.name, "%s%.*s", shown, static_cast<int>(c), core);
        for (char* q = f.name; *q; ++q)
            *q = static_cast<char>(std::toupper(static_cast<unsigned char>(*q)));
        return f;
    }
    return none;
}

int device_type_of_family(const char* family) {
    for (const FamilyType& f : family_types)
        if (std::strcmp(f.family, family) == 0) return f.type;
    return -1;
}

const char* device_family_of_type(int type) {
    for (const FamilyType& f : family_types)
        if (f.type == type) return f.family;
    return "";
}

TypeNameMatch device_match_name(const char* text) {
    TypeNameMatch m;
    if (!text || !*text) return m;
    collect(m, false, text);
    if (m.match != NameMatch::unknown) return m;
    collect(m, true, text);
    m.family = device_part_family(text);
    if (m.match != NameMatch::unknown || !m.family.name[0]) return m;
    m.type = device_type_of_family(m.family.name);
    m.match = m.type >= 0 ? NameMatch::one : NameMatch::known_part;
    return m;
}

std::string device_written_name(int type) {
    std::string name = device_type(type).name;
    for (char& c : name)
        if (c == ' ') c = '_';
    return name;
}

std::string device_match_problem(const char* text, const TypeNameMatch& found) {
    std::string line = text;
    switch (found.match) {
    case NameMatch::one: return "";
    case NameMatch::several:
        line += " fits";
        for (int k = 0; k < found.count; ++k)
            line += (k ? ", " : " ") + std::to_string(found.types[k]) + " " +
                    device_written_name(found.types[k]);
        return line;
    case NameMatch::known_part:
        return line + " is a " + found.family.name + ", which this programmer does not handle";
    case NameMatch::unknown: break;
    }
    return line + " is no type name";
}
