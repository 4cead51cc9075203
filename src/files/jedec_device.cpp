// The device a JEDEC file is for, found where the tools that write them put
// it, and the type that follows from it or from the fuse count.
//
// Where the name stands, in the order looked at:
// - a DD or ND field ("DD PLS100*": Max Loader; "ND EP220PC-12*");
// - a header line "Device  name ..." (CUPL: "Device  p16l8  Library ...";
//   Lattice's converter: "Device G16V8 converted from ...");
// - "JEDEC file for: name" (ABEL, CUPL's CPLD fitters, this program's own
//   files, which name the catalogue name);
// - a first header line that is a part number and nothing else
//   ("16R4/B-2/B-4/A/A-2/A-4", "GAL16V8": programmer dumps, EQN2JED);
// - "Device: name" on a header line;
// - "for the device [maker/maker] name" (SPRINT programmers).
// Anything else in a header (dates, times, file names, titles, design
// names) is never taken for a device.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "devices/devices.h"
#include "files/logic_files.h"
#include "logic/pld_map.h"

namespace {

constexpr int ETX = 0x03;
// More than any header or field list a tool writes; a larger transmission
// is looked at up to here.
constexpr size_t TEXT_MAX = 4u << 20;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }
bool line_blank(char c) { return c == ' ' || c == '\t'; }
// Names are written in plain ASCII; any other byte ends one.
bool printable(char c) { return c >= ' ' && c <= '~'; }
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

struct Span {
    const char* p;
    size_t n;
};

// Whether s starts with word (any case) followed by something that is not a
// letter or digit.
bool starts_word(Span s, const char* word) {
    const size_t len = std::strlen(word);
    if (s.n < len) return false;
    for (size_t k = 0; k < len; ++k)
        if (lower(s.p[k]) != word[k]) return false;
    return s.n == len || !std::isalnum(static_cast<unsigned char>(s.p[len]));
}

Span skip_blanks(Span s) {
    while (s.n && line_blank(*s.p)) ++s.p, --s.n;
    return s;
}

// One name: up to a blank or the end; a closing "." or "," of a sentence is
// not part of it.
std::string token(Span s) {
    s = skip_blanks(s);
    size_t n = 0;
    while (n < s.n && printable(s.p[n]) && s.p[n] != ' ' && s.p[n] != '*') ++n;
    while (n && (s.p[n - 1] == '.' || s.p[n - 1] == ',' || s.p[n - 1] == ';')) --n;
    return std::string(s.p, n < JEDEC_DEVICE_NAME_MAX ? n : 0);
}

bool take(JedecDevice& d, const std::string& name, JedecNameSource source) {
    if (name.empty()) return false;
    std::snprintf(d.name, sizeof d.name, "%s", name.c_str());
    d.source = source;
    d.match = device_match_name(d.name);
    return true;
}

std::vector<Span> lines_of(Span s) {
    std::vector<Span> lines;
    while (s.n) {
        size_t n = 0;
        while (n < s.n && s.p[n] != '\n' && s.p[n] != '\r') ++n;
        lines.push_back({s.p, n});
        while (n < s.n && (s.p[n] == '\n' || s.p[n] == '\r')) ++n;
        s.p += n;
        s.n -= n;
    }
    return lines;
}

// "JEDEC file for: name" anywhere in the header.
// lower is the header in lower case.
std::string after_jedec_for(Span header, const std::string& lower) {
    static const char key[] = "jedec file for:";
    const size_t k = lower.find(key);
    if (k == std::string::npos) return "";
    const size_t from = k + sizeof key - 1;
    return token({header.p + from, header.n - from});
}

// "for the device [maker/maker] name": the first word on the line that is a
// part number, else the last word (the name of a part no family here knows).
std::string after_for_the_device(Span header, const std::string& lower) {
    static const char key[] = "for the device";
    const size_t len = sizeof key - 1;
    for (size_t k = 0; (k = lower.find(key, k)) != std::string::npos; ++k) {
        if (k && std::isalnum(static_cast<unsigned char>(lower[k - 1]))) continue;
        size_t end = k + len;
        if (end < header.n && !line_blank(header.p[end])) continue;
        size_t stop = end;
        while (stop < header.n && header.p[stop] != '\r' && header.p[stop] != '\n') ++stop;
        Span rest{header.p + end, stop - end};
        std::string last;
        while ((rest = skip_blanks(rest)).n) {
            std::string word = token(rest);
            size_t n = 0;
            while (n < rest.n && !line_blank(rest.p[n])) ++n;
            rest.p += n;
            rest.n -= n;
            if (word.empty()) continue;
            if (device_part_family(word.c_str()).name[0]) return word;
            last = word;
        }
        return last;
    }
    return "";
}

long qf_of(Span field) {
    if (field.n < 3 || lower(field.p[0]) != 'q' || field.p[1] != 'F') return -1;
    long v = 0;
    size_t k = 2;
    while (k < field.n && line_blank(field.p[k])) ++k;
    if (k >= field.n || !std::isdigit(static_cast<unsigned char>(field.p[k]))) return -1;
    for (; k < field.n && std::isdigit(static_cast<unsigned char>(field.p[k])); ++k)
        v = v > 100000000 ? v : v * 10 + (field.p[k] - '0');
    return v;
}

const char* article(const char* name) {
    // As the letters and numbers are spoken: "an 82S100", "an ATF1502AS", "a GAL16V8".
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return std::strchr("AEFHILMNORSX8", c) && c ? "an" : "a";
}

// The fields from at on, each without the blanks before it.
std::vector<Span> fields_from(const char* text, size_t at, size_t length) {
    std::vector<Span> fields;
    while (at < length) {
        while (at < length && blank(text[at])) ++at;
        size_t stop = at;
        while (stop < length && text[stop] != '*') ++stop;
        if (stop > at) fields.push_back({text + at, stop - at});
        at = stop + 1;
    }
    return fields;
}

// Each takes the device from where its source stands, in the order they are
// tried: true when one was taken.
bool take_device_field(JedecDevice& d, const std::vector<Span>& fields) {
    for (const Span& f : fields) {
        if (f.n < 3 || (lower(f.p[0]) != 'd' && lower(f.p[0]) != 'n') || lower(f.p[1]) != 'd' ||
            !line_blank(f.p[2]))
            continue;
        if (take(d, token({f.p + 2, f.n - 2}), JedecNameSource::device_field)) return true;
    }
    return false;
}

bool take_device_line(JedecDevice& d, const std::vector<Span>& lines) {
    for (const Span& line : lines) {
        Span s = skip_blanks(line);
        if (starts_word(s, "device") && s.n > 6 && line_blank(s.p[6]) &&
            skip_blanks({s.p + 6, s.n - 6}).n && skip_blanks({s.p + 6, s.n - 6}).p[0] != ':' &&
            take(d, token({s.p + 6, s.n - 6}), JedecNameSource::device_line))
            return true;
    }
    return false;
}

bool take_part_line(JedecDevice& d, const std::vector<Span>& lines) {
    for (const Span& line : lines) {
        Span s = skip_blanks(line);
        while (s.n && blank(s.p[s.n - 1])) --s.n;
        if (!s.n) continue;
        bool plain = s.n < 64;
        for (size_t k = 0; plain && k < s.n; ++k) plain = printable(s.p[k]) || s.p[k] == '\t';
        const std::string whole(s.p, plain ? s.n : 0);
        // Only the first line that holds anything.
        return !whole.empty() && device_part_family(whole.c_str()).name[0] &&
               take(d, whole, JedecNameSource::part_line);
    }
    return false;
}

bool take_device_label(JedecDevice& d, const std::vector<Span>& lines) {
    for (const Span& line : lines) {
        Span s = skip_blanks(line);
        if (!starts_word(s, "device")) continue;
        Span rest = skip_blanks({s.p + 6, s.n - 6});
        if (rest.n && rest.p[0] == ':' &&
            take(d, token({rest.p + 1, rest.n - 1}), JedecNameSource::device_label))
            return true;
    }
    return false;
}

} // namespace

const char* jedec_name_source_text(JedecNameSource source) {
    switch (source) {
    case JedecNameSource::none: return "";
    case JedecNameSource::device_field: return "its device field";
    case JedecNameSource::device_line: return "its Device line";
    case JedecNameSource::jedec_file_for: return "its \"JEDEC file for:\" line";
    case JedecNameSource::part_line: return "its first header line";
    case JedecNameSource::device_label: return "its \"Device:\" line";
    case JedecNameSource::for_the_device: return "its \"for the device\" line";
    }
    return "";
}

JedecDevice jedec_find_device_text(const char* text, size_t length) {
    JedecDevice d;
    if (!text) return d;
    // The transmission ends at its ETX; its header runs to the first "*".
    const char* etx = static_cast<const char*>(std::memchr(text, ETX, length));
    if (etx) length = static_cast<size_t>(etx - text);
    const char* star = static_cast<const char*>(std::memchr(text, '*', length));
    const Span header{text, star ? static_cast<size_t>(star - text) : length};

    const std::vector<Span> fields =
        star ? fields_from(text, static_cast<size_t>(star - text) + 1, length)
             : std::vector<Span>{};
    for (const Span& f : fields)
        if (d.qf < 0 && (d.qf = qf_of(f)) >= 0) break;
    if (take_device_field(d, fields)) return d;
    const std::vector<Span> lines = lines_of(header);
    if (take_device_line(d, lines)) return d;
    std::string lower_header(header.p, header.n);
    for (char& c : lower_header) c = lower(c);
    if (take(d, after_jedec_for(header, lower_header), JedecNameSource::jedec_file_for)) return d;
    if (take_part_line(d, lines) || take_device_label(d, lines)) return d;
    take(d, after_for_the_device(header, lower_header), JedecNameSource::for_the_device);
    return d;
}

JedecDevice jedec_find_device(FILE* file) {
    return jedec_find_device(file, {jedec_scan(file), {}});
}

JedecDevice jedec_find_device(FILE* file, const JedecLook& look) {
    const JedecScan& scan = look.scan;
    if (scan.kind == JedecKind::jedec && !look.held.empty())
        return jedec_find_device_text(look.held.data() + 1, look.held.size() - 1);
    if (scan.kind != JedecKind::jedec || std::fseek(file, scan.stx + 1, SEEK_SET) != 0) {
        std::rewind(file);
        return {};
    }
    std::string text;
    char block[8192];
    for (size_t got; text.size() < TEXT_MAX && (got = std::fread(block, 1, sizeof block, file));) {
        text.append(block, got);
        if (std::memchr(block, ETX, got)) break;
    }
    std::rewind(file);
    return jedec_find_device_text(text.data(), text.size());
}

int jedec_type_fuse_count(int type) {
    if (type >= first_fpla && type < first_pal) return 1928;
    if (type >= first_pal && type < first_pld) return 2048;
    if (type >= first_pld && type < device_count) return pld_type_info(type).fuse_count;
    return 0;
}

JedecTypeChoice jedec_choose_type(const JedecDevice& d) {
    JedecTypeChoice c;
    if (d.name[0]) {
        c.found = std::string("names the device \"") + d.name + "\" in " +
                  jedec_name_source_text(d.source);
        const TypeNameMatch& m = d.match;
        if (m.match == NameMatch::one && m.type >= first_fpla) {
            c.type = m.type;
            return c;
        }
        const char* shown = m.family.name[0] ? m.family.name : d.name;
        if (m.match == NameMatch::one || m.match == NameMatch::several)
            c.problem = std::string("the file is for ") + article(shown) + " " + shown +
                        ", a memory type: a JEDEC file needs a logic type";
        else
            c.problem = std::string("the file is for ") + article(shown) + " " + shown +
                        ", which this programmer does not handle";
        c.named = true;
        return c;
    }
    c.found = "names no device";
    if (d.qf < 0) {
        c.problem = "no device named and no fuse count (QF) given: give the type with -s:type";
        return c;
    }
    std::string fits;
    int count = 0;
    for (int t = first_fpla; t < device_count; ++t)
        if (jedec_type_fuse_count(t) == d.qf) {
            fits += (count++ ? ", " : " ") + std::to_string(t) + " " + device_written_name(t);
            c.type = t;
        }
    if (count == 1) {
        c.found += ", QF" + std::to_string(d.qf) + " fits the " + device_written_name(c.type);
        return c;
    }
    c.type = -1;
    if (count == 0)
        c.problem = "no type has " + std::to_string(d.qf) + " fuses: give the type with -s:type";
    else
        c.problem = std::to_string(d.qf) + " fuses fit" + fits + ": give the type with -s:type";
    return c;
}

std::string jedec_named_device_problem(FILE* file, const JedecLook& look, int type) {
    const JedecDevice device = jedec_find_device(file, look);
    // The 85c22v10 takes a 22V10 map (PAL22V10, GAL22V10, ATF22V10, ...):
    // its first fuses are laid out as theirs; the reader asks about the count.
    const char* family = device.match.family.name;
    const size_t n = std::strlen(family);
    if (type == TYPE_85C22V10 && device.match.match == NameMatch::known_part && n >= 5 &&
        std::strcmp(family + n - 5, "22V10") == 0)
        return {};
    const JedecTypeChoice c = jedec_choose_type(device);
    return c.named ? c.problem : std::string();
}
