#include "ui/file_names.h"

#include <cstring>

#include "devices/devices.h"
#include "shell/state.h"

void add_default_extension(char* name) {
    if (std::strchr(name, '.')) return;
    const char* ext = device_type(app.current_type).extension;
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
