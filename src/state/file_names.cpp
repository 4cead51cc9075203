#include "state/file_names.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "state/state.h"

void add_default_extension(char* name, const char* ext) {
    if (std::strchr(name, '.')) return;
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

bool is_dev_null(const struct stat& st) {
    struct stat null {};
    return S_ISCHR(st.st_mode) && stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) &&
           st.st_rdev == null.st_rdev;
}

const char* file_kind_refused(const struct stat& st) {
    if (S_ISREG(st.st_mode) || is_dev_null(st)) return nullptr;
    if (S_ISFIFO(st.st_mode)) return "a FIFO, not a regular file";
    if (S_ISDIR(st.st_mode)) return "a directory, not a regular file";
    if (S_ISCHR(st.st_mode)) return "a character device, not a regular file";
    if (S_ISBLK(st.st_mode)) return "a block device, not a regular file";
    if (S_ISSOCK(st.st_mode)) return "a socket, not a regular file";
    return "not a regular file";
}

int file_open_checked(const char* name, int flags, const char** refused, struct stat* st) {
    if (refused) *refused = nullptr;
    // Without O_NONBLOCK a FIFO would hold the open itself until the other side came.
    int fd = open(name, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        // A FIFO without a reader, or a socket, fails to open for writing: say what it is.
        int err = errno;
        struct stat there {};
        if (err == ENXIO && refused && stat(name, &there) == 0) *refused = file_kind_refused(there);
        errno = err;
        return -1;
    }
    struct stat got {};
    const char* kind = nullptr;
    int err = 0;
    if (fstat(fd, &got) != 0)
        err = errno;
    else if ((kind = file_kind_refused(got)))
        err = EINVAL;
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        err = errno;
    if (err) {
        close(fd);
        if (refused) *refused = kind;
        errno = err;
        return -1;
    }
    if (st) *st = got;
    return fd;
}

FILE* file_open_input(const char* name, const char** refused) {
    int fd = file_open_checked(name, O_RDONLY, refused);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "rb");
    if (!f) {
        int err = errno;
        close(fd);
        errno = err;
    }
    return f;
}
