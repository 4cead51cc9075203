#include "shell/config.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "devices/devices.h"
#include "devices/part_numbers.h"
#include "devices/type_names.h"
#include "link/link.h"
#include "link/port_list.h"
#include "state/batch_output.h"
#include "state/state.h"

namespace {

// "%d" with leading digits counting (12abc gives 12); false when no number
// starts the text or it is out of range. whole, when given, tells whether
// the number was all of the text.
bool read_number(const char* text, int32_t& out, bool* whole = nullptr) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text ||
        (*text != '-' && *text != '+' && !std::isdigit(static_cast<unsigned char>(*text))))
        return false;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int32_t>(v);
    if (whole) *whole = *end == 0;
    return true;
}

constexpr const char* BLANKS = " \t";
// Characters of a line that are kept: enough for a port line with a full path.
constexpr size_t KEPT_MAX = CONFIG_PATH_MAX + 16;

// Where a line came from, for its warning.
struct LineSource {
    const char* name;
    long number;
};

// The port of a com1= or com2= line (0 or 1), else -1; value is set to just
// after the "=". Blanks around the key and the "=" are allowed here, as users
// write them: these keys are not in the old files whose "type = x" means
// nothing.
int port_key(const char* lower, const char** value) {
    const char* key = lower + std::strspn(lower, BLANKS);
    if (std::strncmp(key, "com", 3) != 0 || (key[3] != '1' && key[3] != '2')) return -1;
    const char* eq = key + 4 + std::strspn(key + 4, BLANKS);
    if (*eq != '=') return -1;
    *value = eq + 1;
    return key[3] - '1';
}

// The device of a port: "virtual" in any case, or a path, which keeps its case.
// Anything else is most likely a typing error, so it is named, not opened.
void read_port_value(int port, const char* value, size_t line_length, Settings& s,
                     const LineSource& from) {
    value += std::strspn(value, BLANKS);
    const std::string device(value, std::strcspn(value, BLANKS));
    if (device.empty()) {
        batch_report("warning : %s line %ld: com%d= names no device, the line is left out",
                     from.name, from.number, port + 1);
        return;
    }
    if (strcasecmp(device.c_str(), VIRTUAL_PORT_NAME) == 0) {
        std::snprintf(s.com_path[port], CONFIG_PATH_MAX, "%s", VIRTUAL_PORT_NAME);
        return;
    }
    // A device's own name (ttyUSB0) is the device under /dev, unless a file
    // here has that name; one a letter or two from "virtual" is a typing error.
    if (device.find('/') == std::string::npos &&
        (access(device.c_str(), F_OK) != 0 &&
         device_name_distance(device, VIRTUAL_PORT_NAME) <= 2)) {
        batch_report("warning : %s line %ld: com%d=%s is neither %s nor a device path such as "
                     "/dev/ttyUSB0, the line is left out",
                     from.name, from.number, port + 1, device.c_str(), VIRTUAL_PORT_NAME);
        return;
    }
    const std::string path = serial_port_named(device);
    if (line_length > KEPT_MAX || path.size() >= static_cast<size_t>(CONFIG_PATH_MAX)) {
        batch_report("warning : %s line %ld: the device path of com%d is longer than %d "
                     "characters, the line is left out",
                     from.name, from.number, port + 1, CONFIG_PATH_MAX - 1);
        return;
    }
    std::snprintf(s.com_path[port], CONFIG_PATH_MAX, "%s", path.c_str());
}

void warn(const LineSource& from, const std::string& text) {
    batch_report("warning : %s line %ld: %s", from.name, from.number, text.c_str());
}

bool is_speed(int32_t v) { return v == 4800 || v == 9600 || v == 19200 || v == 57600; }
bool is_bit(int32_t v) { return v == 0 || v == 1; }
bool is_cpos(int32_t v) { return v >= -10 && v <= 10; }

// The keys that take a number, what config_apply takes of them, and what to
// write instead.
struct Key {
    const char* name;
    int32_t Settings::*field;
    bool (*takes)(int32_t);
    const char* advice;
};
// clang-format off
const Key KEYS[] = {
    {"port", &Settings::port, is_bit,   "port is 0 (COM1) or 1 (COM2)"},
    {"cpos", &Settings::cpos, is_cpos,  "cpos is -10 to 10"},
    {"baud", &Settings::baud, is_speed, "baud is 4800, 9600, 19200 or 57600"},
    {"bios", &Settings::bios, is_bit,   "bios is 0 or 1"},
    {"mode", &Settings::mode, is_bit,   "mode is 0 (octal) or 1 (hexadecimal)"},
};
constexpr const char* KEY_NAMES[] = {"type", "port", "cpos", "baud", "bios", "mode", "com1", "com2"};
// clang-format on

// The key a line starts with, when it is one of ours: "baud" for "baud 9600"
// or "baud = 9600". Lines that start otherwise (comments) are nobody's.
std::string first_key(const char* lower) {
    const char* p = lower + std::strspn(lower, BLANKS);
    const size_t n = std::strspn(p, "abcdefghijklmnopqrstuvwxyz0123456789");
    const std::string word(p, n);
    for (const char* k : KEY_NAMES)
        if (word == k) return word;
    return "";
}

// What to write for a type value that names none.
std::string type_advice(const char* value) {
    std::string advice = "type takes a name of the type table (its blank as _) or an index 0 to " +
                         std::to_string(device_count - 1);
    const TypeNameMatch m = device_match_part(value);
    if (m.match == NameMatch::one)
        advice += "; " + std::string(value) + " is type=" + device_written_name(m.type) +
                  " or type=" + std::to_string(m.type);
    return advice;
}

// A line with "=" whose key is none of ours: blanks around the "=", or a
// key spelt wrong, most likely. Lines that start with no letter (comments)
// are left alone.
void warn_unknown_key(const char* key, const std::string& original, const LineSource& from) {
    if (!std::isalpha(static_cast<unsigned char>(key[0]))) return;
    std::string trimmed = key;
    trimmed.erase(trimmed.find_last_not_of(BLANKS) + 1);
    for (const char* k : KEY_NAMES)
        if (trimmed == k) {
            warn(from, "\"" + original + "\" is not taken: no blanks before the \"=\" of " + k);
            return;
        }
    std::string why = "the keys are type, port, cpos, baud, bios, mode, com1 and com2";
    if (trimmed.compare(0, 3, "com") == 0 && trimmed.size() > 3 &&
        std::strspn(trimmed.c_str() + 3, "0123456789") == trimmed.size() - 3) {
        why = "the ports are com1 and com2";
    } else {
        for (const char* k : KEY_NAMES)
            if (device_name_distance(trimmed, k) <= 2) {
                why = std::string("did you mean ") + k + "?";
                break;
            }
    }
    warn(from, trimmed + " is no key (" + why + "), the line is left out");
}

// original: the line as written, without its line end, cut to KEPT_MAX;
// length: how long the line was.
void read_line(const std::string& original, size_t length, Settings& s, const LineSource& from) {
    std::string lowered = original;
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    char* line = lowered.data();

    const char* port_value = nullptr;
    const int port = port_key(line, &port_value);
    if (port >= 0) {
        read_port_value(port, original.c_str() + (port_value - line), length, s, from);
        return;
    }
    const std::string key_word = first_key(line);
    if (length > CONFIG_LINE_MAX) {
        // Only a port line may be longer; a long comment says nothing.
        if (!key_word.empty())
            warn(from, key_word + "= stands on a line longer than " +
                           std::to_string(CONFIG_LINE_MAX) + " characters, the line is left out");
        return;
    }

    char* eq = std::strchr(line, '=');
    if (!eq) {
        if (!key_word.empty())
            warn(from, "\"" + original + "\" has no \"=\" (" + key_word +
                           "=value), the line is left out");
        return;
    }
    *eq = 0;
    const char* key = line;
    char* value = eq + 1;
    value[std::strcspn(value, BLANKS)] = 0;
    // The value as written, for the warnings.
    const std::string written =
        original.substr(static_cast<size_t>(value - line), std::strlen(value));

    if (std::strcmp(key, "type") == 0) {
        s.type = -1;
        s.type_by_digits = false;
        int found = device_find_name(value);
        bool whole = true;
        if (found >= 0)
            s.type = found;
        else if (!read_number(value, s.type, &whole) || s.type < 0 || s.type >= device_count)
            warn(from, "type=" + written + " is not taken: " + type_advice(written.c_str()));
        else if (!whole) {
            // Taken, as the file's rules say, but 27C256 is no 27: no chip is
            // written with it unless s: names the type.
            s.type_by_digits = true;
            warn(from, "type=" + written + " is taken as type " + std::to_string(s.type) +
                           ", the " + device_written_name(s.type) +
                           " (its leading digits), and no chip is written on it without s:; " +
                           type_advice(written.c_str()));
        }
        return;
    }
    for (const Key& k : KEYS) {
        if (std::strcmp(key, k.name) != 0) continue;
        int32_t v = 0;
        bool whole = true;
        const bool number = read_number(value, v, &whole);
        if (number) s.*k.field = v;
        if (number && k.field == &Settings::cpos) s.cpos_given = true;
        if (!number || !k.takes(v))
            warn(from, std::string(k.name) + "=" + written + " is not taken: " + k.advice);
        else if (!whole)
            warn(from, std::string(k.name) + "=" + written + " is taken as " + std::to_string(v) +
                           " (its leading digits)");
        return;
    }
    warn_unknown_key(key, original, from);
}

enum class ConfigFile { read, missing, refused };

// Takes the file's text, when it is a regular file of at most CONFIG_SIZE_MAX
// bytes. Opened without blocking, so a FIFO cannot hold the start-up, and read
// to a limit, so a link to an endless device or a growing file cannot either.
// A file that is there but refused gets a warning line.
ConfigFile config_load(const char* path, std::string& text) {
    // A file that cannot be opened counts as none: the next place is tried.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return ConfigFile::missing;
    const char* why = nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) why = "not a regular file";
    // One byte more than allowed shows a file that is too long.
    text.assign(CONFIG_SIZE_MAX + 1, '\0');
    size_t got = 0;
    while (!why && got < text.size()) {
        ssize_t n = read(fd, &text[got], text.size() - got);
        if (n == 0) break;
        if (n > 0)
            got += static_cast<size_t>(n);
        else if (errno != EINTR)
            why = std::strerror(errno);
    }
    close(fd);
    if (!why && got > CONFIG_SIZE_MAX) why = "longer than 64 KB";
    if (why) {
        batch_report("warning : %s: %s, the configuration is left out", path, why);
        text.clear();
        return ConfigFile::refused;
    }
    text.resize(got);
    return ConfigFile::read;
}

ConfigFile load_beside_program(const char* program_path, std::string& text, std::string& path) {
    // The real location of the executable, also when it was found through PATH.
    std::string dir;
    char exe[CONFIG_PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = 0;
        dir.assign(exe);
    } else if (program_path) {
        dir.assign(program_path);
    }
    size_t cut = dir.find_last_of('/');
    if (cut == std::string::npos) return ConfigFile::missing;
    dir.resize(cut + 1);
    path = dir + CONFIG_FILE_NAME;
    return config_load(path.c_str(), text);
}

} // namespace

void config_read_stream(FILE* file, Settings& into, const char* source) {
    // A line longer than CONFIG_LINE_MAX is read to its end and left out as
    // a whole: its tail must not count as a line of its own, or the end of a
    // long comment could set a key. Port lines may be longer, for the long
    // stable names of USB adapters.
    std::string line;
    LineSource from{source, 0};
    for (;;) {
        line.clear();
        size_t length = 0; // however long the line is
        int c, last = 0;
        while ((c = std::fgetc(file)) != EOF && c != '\n') {
            if (length < KEPT_MAX) line.push_back(static_cast<char>(c));
            ++length;
            last = c;
        }
        if (c == EOF && length == 0) return;
        ++from.number;
        if (last == '\r') { // a DOS line end is no part of the line
            --length;
            if (line.size() > length) line.resize(length);
        }
        // The text ends at a NUL or a lone carriage return.
        line.resize(std::strcspn(line.c_str(), "\r"));
        read_line(line, length, into, from);
        if (c == EOF) return;
    }
}

void config_apply(Context& ctx, const Settings& s) {
    if (s.bios == 0 || s.bios == 1) ctx.link.direct = s.bios == 0;
    if (s.mode == 0 || s.mode == 1) ctx.app.hex_display = s.mode == 1;
    if (s.port == 0 || s.port == 1) ctx.link.port = static_cast<int>(s.port);
    if (s.type >= 0 && s.type < device_count) ctx.app.current_type = static_cast<uint16_t>(s.type);
    if (s.cpos_given) {
        int cpos = s.cpos == 0 ? 1 : s.cpos;
        if (cpos >= -10 && cpos <= 10) ctx.app.menu_position = static_cast<int16_t>(cpos);
    }
    switch (s.baud) {
    case 4800: ctx.link.speed_code = 6; break;
    case 9600: ctx.link.speed_code = 7; break;
    case 19200: ctx.link.speed_code = 8; break;
    case 57600: ctx.link.speed_code = 10; break;
    default: break;
    }
}

int read_config(Context& ctx, const char* program_path) {
    std::string text, found_path = CONFIG_FILE_NAME;
    ConfigFile found = config_load(CONFIG_FILE_NAME, text);
    // One that is there but refused is the user's file all the same: the
    // copy beside the program does not stand in for it.
    if (found == ConfigFile::missing) found = load_beside_program(program_path, text, found_path);
    if (found != ConfigFile::read) return -1;
    if (!text.empty()) {
        FILE* f = fmemopen(text.data(), text.size(), "r");
        if (!f) return -1;
        config_read_stream(f, ctx.settings, found_path.c_str());
        std::fclose(f);
    }
    config_apply(ctx, ctx.settings);
    return 0;
}
