#include "shell/config.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "devices/devices.h"
#include "link/link.h"
#include "state/state.h"
#include "ui/popup.h"

Settings settings;

namespace {

// "%d" with leading digits counting (12abc gives 12); false when no number
// starts the text or it is out of range.
bool read_number(const char* text, int32_t& out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text ||
        (*text != '-' && *text != '+' && !std::isdigit(static_cast<unsigned char>(*text))))
        return false;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int32_t>(v);
    return true;
}

void read_line(char* line, Settings& s) {
    line[std::strcspn(line, "\n\r")] = 0;
    char original[CONFIG_LINE_MAX + 1];
    std::snprintf(original, sizeof original, "%s", line);
    for (char* p = line; *p; ++p)
        *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));

    char* eq = std::strchr(line, '=');
    if (!eq) return;
    *eq = 0;
    const char* key = line;
    char* value = eq + 1;
    value[std::strcspn(value, " \t")] = 0;

    if (std::strcmp(key, "com1") == 0 || std::strcmp(key, "com2") == 0) {
        const char* v = original + (value - line);
        size_t n = std::strcspn(v, " \t");
        int port = key[3] - '1';
        std::snprintf(s.com_path[port], CONFIG_PATH_MAX, "%.*s", static_cast<int>(n), v);
        return;
    }
    if (std::strcmp(key, "type") == 0) {
        s.type = -1;
        int found = device_find_name(value);
        if (found >= 0)
            s.type = found;
        else
            read_number(value, s.type);
        return;
    }
    struct Key {
        const char* name;
        int32_t Settings::*field;
    };
    static const Key keys[] = {{"port", &Settings::port},
                               {"cpos", &Settings::cpos},
                               {"baud", &Settings::baud},
                               {"bios", &Settings::bios},
                               {"mode", &Settings::mode}};
    for (const Key& k : keys) {
        if (std::strcmp(key, k.name) != 0) continue;
        if (read_number(value, s.*k.field) && k.field == &Settings::cpos) s.cpos_given = true;
        return;
    }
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

ConfigFile load_beside_program(const char* program_path, std::string& text) {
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
    return config_load((dir + CONFIG_FILE_NAME).c_str(), text);
}

} // namespace

void config_read_stream(FILE* file, Settings& into) {
    // A line longer than the buffer is read to its end and left out as a
    // whole: its tail must not count as a line of its own, or the end of a
    // long comment could set a key.
    char line[CONFIG_LINE_MAX + 1];
    for (;;) {
        size_t length = 0; // however long the line is
        int c, last = 0;
        while ((c = std::fgetc(file)) != EOF && c != '\n') {
            if (length < CONFIG_LINE_MAX) line[length] = static_cast<char>(c);
            ++length;
            last = c;
        }
        if (c == EOF && length == 0) return;
        if (last == '\r') --length; // a DOS line end is no part of the line
        if (length <= CONFIG_LINE_MAX) {
            line[length] = 0;
            read_line(line, into);
        }
        if (c == EOF) return;
    }
}

void config_apply(const Settings& s) {
    if (s.bios == 0 || s.bios == 1) prog_link.direct = s.bios == 0;
    if (s.mode == 0 || s.mode == 1) app.hex_display = s.mode == 1;
    if (s.port == 0 || s.port == 1) prog_link.port = static_cast<int>(s.port);
    if (s.type >= 0 && s.type < device_count) app.current_type = static_cast<uint16_t>(s.type);
    if (s.cpos_given) {
        int cpos = s.cpos == 0 ? 1 : s.cpos;
        if (cpos >= -10 && cpos <= 10) app.menu_position = static_cast<int16_t>(cpos);
    }
    switch (s.baud) {
    case 4800: prog_link.speed_code = 6; break;
    case 9600: prog_link.speed_code = 7; break;
    case 19200: prog_link.speed_code = 8; break;
    case 57600: prog_link.speed_code = 10; break;
    default: break;
    }
}

int read_config(const char* program_path) {
    std::string text;
    ConfigFile found = config_load(CONFIG_FILE_NAME, text);
    // One that is there but refused is the user's file all the same: the
    // copy beside the program does not stand in for it.
    if (found == ConfigFile::missing) found = load_beside_program(program_path, text);
    if (found != ConfigFile::read) return -1;
    if (!text.empty()) {
        FILE* f = fmemopen(text.data(), text.size(), "r");
        if (!f) return -1;
        config_read_stream(f, settings);
        std::fclose(f);
    }
    config_apply(settings);
    return 0;
}
