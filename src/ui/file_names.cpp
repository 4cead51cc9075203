#include "ui/file_names.h"

#include <cstring>

#include "state/state.h"

void add_default_extension(char* name) {
    if (std::strchr(name, '.')) return;
    const char* ext = cur.extension;
    size_t len = std::strlen(name);
    if (len + 1 + std::strlen(ext) >= FILE_NAME_CAPACITY) return; // no room: keep the name
    name[len] = '.';
    std::strcpy(name + len + 1, ext);
}

bool has_wildcards(const char* name) { return std::strpbrk(name, "*?") != nullptr; }

const char* strip_path(const char* path) { return path + name_part(path); }

size_t name_part(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? static_cast<size_t>(slash - path + 1) : 0;
}

void leave_parent_step(char* path) {
    char* step = std::strstr(path, "../");
    if (!step) return;
    if (step == path) return; // nothing named before the step
    // The directory before the step starts after the separator preceding it.
    char* dir_end = step - 1; // the "/" that ends the directory name
    if (*dir_end != '/') return;
    char* p = dir_end;
    while (p > path && *(p - 1) != '/') --p;
    if (p == path) {
        // "sub/../rest" becomes "rest": no separator precedes, the step stays as given
        return;
    }
    std::memmove(p, step + 3, std::strlen(step + 3) + 1);
}

namespace {

// Length of the UTF-8 sequence that starts at p (1 when none starts there).
size_t sequence_length(const unsigned char* p, size_t left) {
    size_t n = *p >= 0xF0 && *p <= 0xF4 ? 4 : *p >= 0xE0 ? 3 : *p >= 0xC2 && *p <= 0xDF ? 2 : 1;
    if (*p >= 0xF5 || n > left) return 1;
    for (size_t i = 1; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80) return 1;
    return n;
}

} // namespace

std::string name_for_screen(const std::string& name) {
    std::string shown;
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    for (size_t i = 0; i < name.size();) {
        if (p[i] >= 0x20 && p[i] < 0x7F) {
            shown += static_cast<char>(p[i++]);
            continue;
        }
        shown += NAME_REPLACEMENT;
        i += p[i] >= 0x80 ? sequence_length(p + i, name.size() - i) : 1;
    }
    return shown;
}
