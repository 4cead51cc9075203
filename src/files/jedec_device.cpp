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
// names) is never taken for a device. Names may be written in Cyrillic
// letters (556РТ2 in CP1251, CP866 or UTF-8).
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
// Of a first header line, as much as a message shows.
constexpr size_t FIRST_LINE_MAX = 80;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }
bool line_blank(char c) { return c == ' ' || c == '\t'; }
bool printable(char c) { return c >= ' ' && c <= '~'; }
// A name is printable ASCII, or bytes above it: the letters of a code page.
bool name_byte(char c) { return printable(c) || static_cast<unsigned char>(c) >= 0x80; }
bool has_high_bytes(const char* s) {
    for (; *s; ++s)
        if (static_cast<unsigned char>(*s) >= 0x80) return true;
    return false;
}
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
    while (n < s.n && name_byte(s.p[n]) && s.p[n] != ' ' && s.p[n] != '*') ++n;
    while (n && (s.p[n - 1] == '.' || s.p[n - 1] == ',' || s.p[n - 1] == ';')) --n;
    return std::string(s.p, n < JEDEC_DEVICE_NAME_MAX ? n : 0);
}

bool take(JedecDevice& d, const std::string& name, JedecNameSource source) {
    if (name.empty()) return false;
    std::snprintf(d.name, sizeof d.name, "%s", name.c_str());
    d.source = source;
    d.match = device_match_name(d.name);
    if (has_high_bytes(d.name)) {
        d.national = device_national_name(d.name);
        if (d.national.latin[0]) d.match = d.national.match;
    }
    return true;
}

// Whether the name, in whatever letters, is one a family or the catalogue knows.
bool known_name(const std::string& name) {
    if (device_part_family(name.c_str()).name[0]) return true;
    return has_high_bytes(name.c_str()) && device_national_name(name.c_str()).latin[0];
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

// The highest fuse an L field sets, or -1: its number, then "0" and "1"
// across blanks, line ends and zero bytes, as the reader takes them.
long last_fuse_of(Span field) {
    if (field.n < 2 || lower(field.p[0]) != 'l') return -1;
    size_t k = 1;
    while (k < field.n && blank(field.p[k])) ++k;
    if (k >= field.n || !std::isdigit(static_cast<unsigned char>(field.p[k]))) return -1;
    long first = 0;
    for (; k < field.n && std::isdigit(static_cast<unsigned char>(field.p[k])); ++k)
        first = first > 100000000 ? first : first * 10 + (field.p[k] - '0');
    long count = 0;
    for (; k < field.n; ++k) {
        const char c = field.p[k];
        if (c == '0' || c == '1')
            ++count;
        else if (!blank(c) && c != 0)
            break;
    }
    return count ? first + count - 1 : -1;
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
        for (size_t k = 0; plain && k < s.n; ++k) plain = name_byte(s.p[k]) || s.p[k] == '\t';
        const std::string whole(s.p, plain ? s.n : 0);
        // Only the first line that holds anything.
        return !whole.empty() && known_name(whole) && take(d, whole, JedecNameSource::part_line);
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
    for (const Span& f : fields) {
        if (d.qf < 0) d.qf = qf_of(f);
        const long last = last_fuse_of(f);
        if (last > d.last_fuse) d.last_fuse = last;
    }
    const std::vector<Span> lines = lines_of(header);
    for (const Span& line : lines) {
        Span s = skip_blanks(line);
        while (s.n && blank(s.p[s.n - 1])) --s.n;
        if (!s.n) continue;
        d.first_line.assign(s.p, s.n < FIRST_LINE_MAX ? s.n : FIRST_LINE_MAX);
        break;
    }
    if (take_device_field(d, fields)) return d;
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

namespace {

// Valid UTF-8 without the C1 controls (U+0080 to U+009F), which a terminal
// may take for commands.
bool valid_utf8(const std::string& t) {
    for (size_t k = 0; k < t.size(); ++k) {
        const unsigned char c = static_cast<unsigned char>(t[k]);
        const size_t more = c < 0x80                 ? 0
                            : c >= 0xC2 && c <= 0xDF ? 1
                            : c >= 0xE0 && c <= 0xEF ? 2
                            : c >= 0xF0 && c <= 0xF4 ? 3
                                                     : 4;
        if (more > 3 || t.size() - k <= more) return false;
        if (c == 0xC2 && static_cast<unsigned char>(t[k + 1]) < 0xA0) return false;
        for (size_t m = 0; m < more; ++m)
            if ((static_cast<unsigned char>(t[++k]) & 0xC0) != 0x80) return false;
    }
    return true;
}

// Text from a file for a message: ASCII and UTF-8 as they stand, any other
// byte outside ASCII, and control characters, as \xNN.
std::string shown_text(const std::string& text) {
    const bool utf8 = valid_utf8(text);
    std::string out;
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 0x80 && utf8) || (c >= ' ' && c < 0x7F)) {
            out += ch;
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// The logic types of a fuse count, in index order.
std::vector<int> types_with_fuse_count(long count) {
    std::vector<int> types;
    for (int t = first_fpla; t < device_count; ++t)
        if (jedec_type_fuse_count(t) == count) types.push_back(t);
    return types;
}

// For a name refused: the one type whose fuse count the file gives (its QF,
// else the end of its fuses), as a way to go on.
std::string advice_for_count(const JedecDevice& d) {
    const bool qf = d.qf >= 0;
    const std::vector<int> types = types_with_fuse_count(qf ? d.qf : d.last_fuse + 1);
    if (types.size() != 1 || (!qf && d.last_fuse < 0)) return "";
    const std::string type = device_written_name(types[0]);
    const std::string seen = qf ? "QF" + std::to_string(d.qf) + " fits only the " + type
                                : "its fuses end at " + std::to_string(d.last_fuse) +
                                      ", the last of the " + type + " alone";
    return "; " + seen + ": give -s:" + type + " to load the map as one";
}

// "names the device ... in ...", or "names no device" with the first
// header line where there is one.
std::string what_was_found(const JedecDevice& d, bool with_first_line) {
    if (d.name[0]) {
        std::string found = "names the device \"" + jedec_device_shown(d) + "\"";
        if (d.national.latin[0]) found += std::string(" (") + d.national.code_page + ")";
        return found + " in " + jedec_name_source_text(d.source);
    }
    std::string found = "names no device";
    if (with_first_line && !d.first_line.empty())
        found += "; its first header line reads \"" + shown_text(d.first_line) +
                 (d.first_line.size() >= FIRST_LINE_MAX ? "...\"" : "\"");
    return found;
}

// A file with fuses but no name and no QF, whose fuses end at the last fuse
// of some types: those types, and the s: of each.
std::string problem_of_fuse_end(const JedecDevice& d) {
    const std::string seen = "no device named and no fuse count (QF) given; its fuses end at " +
                             std::to_string(d.last_fuse);
    const std::vector<int> types = types_with_fuse_count(d.last_fuse + 1);
    std::string text = seen + ", the last of " +
                       (types.size() == 1 ? "the " + device_written_name(types[0])
                                          : "a " + std::to_string(d.last_fuse + 1) + "-fuse type") +
                       ": give";
    for (size_t k = 0; k < types.size(); ++k) {
        const char* family = device_family_of_type(types[k]);
        text += std::string(k ? ", " : " ") + "-s:" + device_written_name(types[k]) + " for " +
                article(family) + " " + family;
    }
    return text;
}

} // namespace

std::string jedec_device_shown(const JedecDevice& d) {
    return d.national.latin[0] ? std::string(d.national.utf8) : shown_text(d.name);
}

JedecTypeChoice jedec_choose_type(const JedecDevice& d) {
    JedecTypeChoice c;
    if (d.name[0]) {
        c.found = what_was_found(d, false);
        const TypeNameMatch& m = d.match;
        if (m.match == NameMatch::one && m.type >= first_fpla) {
            c.type = m.type;
            return c;
        }
        const std::string shown =
            m.family.name[0] && !d.national.latin[0] ? m.family.name : jedec_device_shown(d);
        const char* a = article(shown.c_str());
        if (m.match == NameMatch::one || m.match == NameMatch::several)
            c.problem = std::string("the file is for ") + a + " " + shown +
                        ", a memory type: a JEDEC file needs a logic type";
        else
            c.problem = std::string("the file is for ") + a + " " + shown +
                        ", which this programmer does not handle";
        c.advice = advice_for_count(d);
        c.named = true;
        return c;
    }
    c.found = what_was_found(d, true);
    if (d.qf < 0) {
        // Where the fuses end at a type's last fuse, the types and their s:;
        // otherwise only where they end.
        if (d.last_fuse >= 0 && !types_with_fuse_count(d.last_fuse + 1).empty()) {
            c.problem = problem_of_fuse_end(d);
            return c;
        }
        if (d.last_fuse >= 0) c.found += "; its fuses end at " + std::to_string(d.last_fuse);
        c.problem = "no device named and no fuse count (QF) given: give the type with -s:type";
        return c;
    }
    const std::vector<int> types = types_with_fuse_count(d.qf);
    std::string fits;
    for (size_t k = 0; k < types.size(); ++k)
        fits += (k ? ", " : " ") + std::to_string(types[k]) + " " + device_written_name(types[k]);
    if (types.size() == 1) {
        c.type = types[0];
        c.found = "names no device, QF" + std::to_string(d.qf) + " fits the " +
                  device_written_name(c.type);
        return c;
    }
    if (types.empty())
        c.problem = "no type has " + std::to_string(d.qf) + " fuses: give the type with -s:type";
    else
        c.problem = std::to_string(d.qf) + " fuses fit" + fits + ": give the type with -s:type";
    return c;
}

namespace {

// The 85c22v10 takes a 22V10 map (PAL22V10, GAL22V10, ATF22V10, ...): its
// first fuses are laid out as theirs; the reader asks about the count.
bool v10_map_for_85c22v10(const JedecDevice& device, int type) {
    const char* family = device.match.family.name;
    const size_t n = std::strlen(family);
    return type == TYPE_85C22V10 && device.match.match == NameMatch::known_part && n >= 5 &&
           std::strcmp(family + n - 5, "22V10") == 0;
}

} // namespace

std::string jedec_other_device(const JedecDevice& d, int type) {
    if (!d.name[0] || v10_map_for_85c22v10(d, type)) return "";
    const TypeNameMatch& m = d.match;
    if (m.match == NameMatch::one && m.type == type) return "";
    std::string maps;
    if (m.match == NameMatch::one && m.type >= first_fpla)
        maps = device_written_name(m.type);
    else if (m.match == NameMatch::one || m.match == NameMatch::several)
        maps = "a memory type";
    else if (m.match == NameMatch::known_part)
        maps = std::string(article(m.family.name)) + " " + m.family.name + ", no type here";
    else
        maps = "no type here";
    const std::string page =
        d.national.latin[0] ? std::string(d.national.code_page) + ": " : std::string();
    return "names the device \"" + jedec_device_shown(d) + "\" (" + page + maps + ") in " +
           jedec_name_source_text(d.source);
}

std::string jedec_named_device_problem(FILE* file, const JedecLook& look, int type) {
    const JedecDevice device = jedec_find_device(file, look);
    if (v10_map_for_85c22v10(device, type)) return {};
    const JedecTypeChoice c = jedec_choose_type(device);
    return c.named ? c.problem : std::string();
}
