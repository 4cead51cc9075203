#include "files/image_file.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "devices/devices.h"
#include "files/eqn_file.h"
#include "files/logic_files.h"
#include "files/output_path.h"
#include "image/image.h"
#include "image/image_load.h"
#include "logic/logic.h"
#include "state/file_names.h"
#include "state/state.h"

namespace {

constexpr const char* JEDEC_CUT_TEXT = "the JEDEC file ends before its end of transmission";

// Refuses a name that cannot be held in a SafeOutput path field.
bool copy_path(char* dest, const char* src) {
    size_t len = std::strlen(src);
    if (len >= OUTPUT_PATH_MAX) return false;
    std::memcpy(dest, src, len + 1);
    return true;
}

mode_t creation_mode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Syncs the directory that holds path, so the rename itself is durable.
void sync_directory_of(const char* path) {
    char dir[OUTPUT_PATH_MAX];
    std::strcpy(dir, path);
    char* slash = std::strrchr(dir, '/');
    if (!slash)
        std::strcpy(dir, ".");
    else if (slash == dir)
        dir[1] = 0;
    else
        *slash = 0;
    int fd = open(dir, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Only /dev/null is written in place; the check is made again on the open
// descriptor, so nothing else slips in between.
FILE* open_direct(SafeOutput& out, const char* name, const char* mode) {
    if (!copy_path(out.target, name)) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    const char* refused = nullptr;
    struct stat st {};
    int fd = file_open_checked(name, O_WRONLY, &refused, &st);
    if (fd >= 0 && !is_dev_null(st)) {
        close(fd);
        fd = -1;
        refused = "it changed while it was being opened";
        errno = EAGAIN;
    }
    if (fd < 0) {
        if (refused) std::snprintf(out.why, sizeof out.why, "%s", refused);
        return nullptr;
    }
    out.direct = true;
    out.temp[0] = 0;
    out.stream = fdopen(fd, mode);
    if (!out.stream) {
        int err = errno;
        close(fd);
        errno = err;
    }
    return out.stream;
}

// A save's temporary file is named ".NAME.tavox-" and six letters or digits
// (mkstemp's): a mark no file of the user's carries, so that only the
// program's own leftovers are ever taken for stale.
constexpr const char* TEMP_MARK = ".tavox-";
constexpr size_t TEMP_RANDOM = 6;

bool is_temp_random(const char* text) {
    for (size_t k = 0; k < TEMP_RANDOM; ++k) {
        const char c = text[k];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return text[TEMP_RANDOM] == 0;
}

// Temporary files of earlier saves of the same target that a killed run left:
// named as output_open names them, ours, a regular file, and locked by no
// live save. temp is this save's own, which is kept.
void drop_stale_temps(const char* temp) {
    const size_t dir_len = name_part(temp);
    const std::string dir = dir_len ? std::string(temp, dir_len) : std::string("./");
    const char* own = temp + dir_len;
    const size_t length = std::strlen(own);
    if (length < TEMP_RANDOM + 1) return;
    const size_t prefix = length - TEMP_RANDOM; // ".NAME.tavox-"
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (const dirent* e = readdir(d)) {
        const char* n = e->d_name;
        if (std::strncmp(n, own, prefix) != 0 || !is_temp_random(n + prefix) ||
            std::strcmp(n, own) == 0)
            continue;
        const std::string path = dir + n;
        int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) continue;
        struct stat st {
        }, now{};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 && lstat(path.c_str(), &now) == 0 &&
            now.st_dev == st.st_dev && now.st_ino == st.st_ino)
            unlink(path.c_str());
        close(fd);
    }
    closedir(d);
}

// The temporary file being written, for the signal path. The name is complete
// before it is marked as set.
char pending_temp[OUTPUT_PATH_MAX];
volatile sig_atomic_t pending_set = 0;

void pending_remember(const char* temp) {
    pending_set = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(pending_temp, temp, std::strlen(temp) + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    pending_set = 1;
}

// Called once the temporary name is gone (renamed or unlinked); a signal just
// before this finds nothing left to remove.
void pending_forget() { pending_set = 0; }

} // namespace

int image_load(Context& ctx, FILE* file, HexFault* fault, bool jedec_only) {
    return image_load(ctx, file, JedecLook{jedec_scan(file), {}}, fault, jedec_only);
}

int image_load(Context& ctx, FILE* file, const JedecLook& look, HexFault* fault, bool jedec_only) {
    HexFault ignored;
    if (!fault) fault = &ignored;
    *fault = HexFault{};
    if (is_fpla(ctx.app.current_type) || is_pal(ctx.app.current_type)) {
        // The map counts as loaded from here on; a short file leaves blank cells, not zeros.
        if (!ctx.design.map_ready) clear_fuse_map(ctx);
        ctx.design.map_ready = true;
    }
    const JedecScan& scan = look.scan;
    const bool logic = is_logic(ctx.app.current_type);
    // A memory type has no fuse file to mistake: 02 ... 2A ... 03 is chance in
    // a ROM image, whatever surrounds it. Only a .jed name says otherwise.
    if (!logic && !jedec_only) return image_load_raw(image_use(ctx), file);
    if (scan.kind == JedecKind::jedec && !logic) {
        fault->kind = HexFaultKind::logic_file;
        std::snprintf(fault->reason, sizeof fault->reason,
                      "a JEDEC fuse file does not fit the %s, a memory type",
                      current_device(ctx).name);
        return -1;
    }
    if (logic && scan.kind == JedecKind::jedec) {
        const int r = jedec_read(ctx, file, look);
        fault->kind = r == 0 ? HexFaultKind::none : HexFaultKind::content;
        std::snprintf(fault->reason, sizeof fault->reason, "%s",
                      r == -2 ? "the load was cancelled at the warning" : JEDEC_CUT_TEXT);
        return r;
    }
    if (scan.kind == JedecKind::damaged) {
        // Text with a failed checksum is neither a fuse file nor an image.
        fault->kind = HexFaultKind::content;
        jedec_damage_text(scan, fault->reason, sizeof fault->reason);
        return -1;
    }
    if (jedec_only) {
        fault->kind = HexFaultKind::content;
        std::snprintf(fault->reason, sizeof fault->reason, "%s",
                      scan.cut ? JEDEC_CUT_TEXT
                               : "no JEDEC transmission in it: a .jed file loads only as JEDEC");
        return -1;
    }
    if (is_fpla(ctx.app.current_type) || is_pal(ctx.app.current_type)) {
        const long limit = is_fpla(ctx.app.current_type) ? FPLA_BINARY_SIZE : PAL_BINARY_SIZE;
        const long length = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
        std::rewind(file);
        if (length < 0 || length > limit) {
            fault->kind = HexFaultKind::content;
            std::snprintf(fault->reason, sizeof fault->reason,
                          "no JEDEC file, and longer than a fuse file of the %s (%ld bytes)",
                          current_device(ctx).name, limit);
            return -1;
        }
        if ((is_fpla(ctx.app.current_type) ? fpla_read_binary(ctx.design.fuse_map, file)
                                           : pal_read_binary(ctx.design.fuse_map, file)) == 0)
            return 0;
        fault->kind = HexFaultKind::content;
        std::snprintf(fault->reason, sizeof fault->reason,
                      "the fuse file ends before its %ld bytes", limit);
        return -1;
    }
    return image_load_raw(image_use(ctx), file);
}

int image_save(Context& ctx, FILE* file) {
    if (!is_fpla(ctx.app.current_type) && !is_pal(ctx.app.current_type) &&
        !is_pld(ctx.app.current_type))
        return image_save_raw(image_use(ctx), file);
    return jedec_write(ctx, file);
}

namespace {

// What output_open learns of the name before anything is made.
struct OutputTarget {
    struct stat st {};
    bool exists = false;
    mode_t file_mode = 0;
    OutputPath where;
    const char* path = nullptr; // the file that gets the new contents
};

// An existing regular file, writable, through any link a save follows; false
// with errno set when it is refused. direct: no regular file, but one
// written in place.
bool output_target_checked(SafeOutput& out, const char* name, OutputTarget& t, bool& direct) {
    direct = false;
    t.file_mode = creation_mode();
    if (!output_path_resolve(name, t.where)) {
        if (!t.where.foreign.empty())
            std::snprintf(out.why, sizeof out.why,
                          "the symbolic link %s is another user's, in a sticky directory anyone "
                          "may write: a save does not follow it",
                          t.where.foreign.c_str());
        return false;
    }
    // The resolved name from here on: a link put in the file's place after
    // the check is replaced by the rename, never followed.
    t.path = t.where.path.c_str();
    t.exists = t.where.exists;
    t.st = t.where.st;
    if (!t.exists) return true;
    if (!S_ISREG(t.st.st_mode)) {
        const char* refused = file_kind_refused(t.st);
        if (!refused) {
            direct = true;
            return true;
        }
        std::snprintf(out.why, sizeof out.why, "%s", refused);
        errno = EINVAL;
        return false;
    }
    // A write-protected file stays protected: the rename must not get around it.
    if (access(t.path, W_OK) != 0) return false;
    // Setuid, setgid and sticky bits stay behind: the new contents are
    // not what they were granted to.
    t.file_mode = t.st.st_mode & 0777;
    return true;
}

// The temporary file in the target's directory (so rename stays atomic),
// open and locked; -1 with errno set.
int output_temp_made(SafeOutput& out, const OutputTarget& t) {
    if (!copy_path(out.target, t.path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    size_t dir_len = name_part(t.path);
    std::memcpy(out.temp, t.path, dir_len);
    const int n = std::snprintf(out.temp + dir_len, OUTPUT_PATH_MAX - dir_len, ".%s%sXXXXXX",
                                t.path + dir_len, TEMP_MARK);
    if (n < 0 || static_cast<size_t>(n) >= OUTPUT_PATH_MAX - dir_len) {
        errno = ENAMETOOLONG;
        return -1;
    }
    int fd = mkstemp(out.temp);
    if (fd < 0) {
        // Never in place instead, even where the file itself is writable: a
        // write that then failed would leave neither the old file nor the new.
        int err = errno;
        if (t.exists)
            std::snprintf(out.why, sizeof out.why,
                          "no temporary file can be made in its directory (%s)",
                          std::strerror(err));
        out.temp[0] = 0;
        errno = err;
        return -1;
    }
    pending_remember(out.temp);
    // Held until the rename: a later save of the same file removes only the
    // temporary files nobody holds, those a killed run left.
    flock(fd, LOCK_EX);
    drop_stale_temps(out.temp);
    return fd;
}

// The old file's owner and mode for the temporary file, then its stream.
FILE* output_temp_opened(SafeOutput& out, const OutputTarget& t, int fd, const char* mode) {
    if (t.exists && (t.st.st_uid != geteuid() || t.st.st_gid != getegid())) {
        // The old owner where the process may give it, else at least the group.
        bool kept = fchown(fd, t.st.st_uid, t.st.st_gid) == 0 ||
                    fchown(fd, static_cast<uid_t>(-1), t.st.st_gid) == 0;
        (void)kept;
    }
    fchmod(fd, t.file_mode);
    out.stream = fdopen(fd, mode);
    if (!out.stream) {
        int err = errno;
        close(fd);
        unlink(out.temp);
        pending_forget();
        out.temp[0] = 0;
        errno = err;
    }
    return out.stream;
}

} // namespace

FILE* output_open(SafeOutput& out, const char* name, const char* mode) {
    out = SafeOutput{};
    if (!name[0] || name[std::strlen(name) - 1] == '/') {
        errno = ENOENT; // no file name
        return nullptr;
    }
    OutputTarget target;
    bool direct = false;
    if (!output_target_checked(out, name, target, direct)) return nullptr;
    if (direct) return open_direct(out, target.path, mode);
    int fd = output_temp_made(out, target);
    if (fd < 0) return nullptr;
    return output_temp_opened(out, target, fd, mode);
}

int output_commit(SafeOutput& out) {
    if (!out.stream) return -1;
    bool ok = std::fflush(out.stream) == 0 && !std::ferror(out.stream);
    if (!out.direct) ok = ok && fsync(fileno(out.stream)) == 0;
    // The temporary file's lock outlives the stream until the name is gone.
    const int hold = out.direct ? -1 : dup(fileno(out.stream));
    ok = (std::fclose(out.stream) == 0) && ok;
    out.stream = nullptr;
    if (out.direct) return ok ? 0 : -1;
    if (ok && std::rename(out.temp, out.target) == 0) {
        pending_forget();
        out.temp[0] = 0;
        if (hold >= 0) close(hold);
        sync_directory_of(out.target);
        return 0;
    }
    int err = errno;
    unlink(out.temp);
    pending_forget();
    out.temp[0] = 0;
    if (hold >= 0) close(hold);
    errno = err;
    return -1;
}

void output_abort(SafeOutput& out) {
    if (out.stream) std::fclose(out.stream);
    out.stream = nullptr;
    if (!out.direct && out.temp[0]) {
        unlink(out.temp);
        pending_forget();
    }
    out.temp[0] = 0;
}

void output_drop_on_signal() {
    if (pending_set) unlink(pending_temp);
}

bool output_in_progress() { return pending_set != 0; }

int image_load_as(Context& ctx, FILE* file, ImageFormat format, HexFault* fault) {
    return format == ImageFormat::raw ? image_load(ctx, file, fault)
                                      : hex_load(ctx, file, format, fault);
}

bool is_jedec_name(const char* name) {
    const char* dot = std::strrchr(strip_path(name), '.');
    return dot && strcasecmp(dot + 1, "jed") == 0;
}

namespace {

// The warnings of a design that loads are for callers that show them
// (eqn_load); here only its error travels.
int load_equations(Context& ctx, FILE* file, HexFault* fault) {
    const EqnLoad loaded = eqn_load(ctx, file);
    if (!loaded.failed()) return 0;
    if (fault) {
        fault->kind = loaded.error.line > 0 ? HexFaultKind::line : HexFaultKind::content;
        fault->line = loaded.error.line;
        std::snprintf(fault->reason, sizeof fault->reason, "%s", loaded.error.reason.c_str());
    }
    return -1;
}

} // namespace

int image_load_file(Context& ctx, FILE* file, const char* name, HexFault* fault) {
    if (is_eqn_name(name)) return load_equations(ctx, file, fault);
    const ImageFormat format = image_format_of(name);
    if (format != ImageFormat::raw) return hex_load(ctx, file, format, fault);
    return image_load(ctx, file, fault, is_jedec_name(name));
}

int image_load_file(Context& ctx, FILE* file, const JedecLook& look, const char* name,
                    HexFault* fault) {
    if (is_eqn_name(name)) return load_equations(ctx, file, fault);
    const ImageFormat format = image_format_of(name);
    if (format != ImageFormat::raw) return hex_load(ctx, file, format, fault);
    return image_load(ctx, file, look, fault, is_jedec_name(name));
}

int image_save_as(Context& ctx, FILE* file, ImageFormat format) {
    return format == ImageFormat::raw ? image_save(ctx, file) : hex_save(ctx, file, format);
}

int image_save_file(Context& ctx, const char* name) {
    if (is_eqn_name(name)) {
        // Refused before anything is made where the type has no equations to load back.
        if (!is_pal(ctx.app.current_type) && !is_fpla(ctx.app.current_type)) return SAVE_FAILED;
        SafeOutput out;
        if (!output_open(out, name, "w")) return SAVE_CANT_OPEN;
        if (eqn_save(ctx, out.stream, name) != 0) {
            output_abort(out);
            return SAVE_FAILED;
        }
        return output_commit(out) == 0 ? SAVE_OK : SAVE_FAILED;
    }
    const ImageFormat format = image_format_of(name);
    if (!image_format_fits(ctx, format)) return SAVE_FAILED;
    SafeOutput out;
    if (!output_open(out, name, "wb")) return SAVE_CANT_OPEN;
    if (image_save_as(ctx, out.stream, format) != 0) {
        output_abort(out);
        return SAVE_FAILED;
    }
    return output_commit(out) == 0 ? SAVE_OK : SAVE_FAILED;
}
