#include "files/output_path.h"

#include <cerrno>
#include <climits>
#include <vector>

#include <unistd.h>

#include "state/file_names.h"

bool output_link_trusted(const struct stat& link, const struct stat& directory) {
    const bool open_to_all = (directory.st_mode & S_ISVTX) && (directory.st_mode & S_IWOTH);
    return !open_to_all || link.st_uid == geteuid() || link.st_uid == directory.st_uid;
}

namespace {

constexpr int LINKS_MAX = 40; // the kernel's own limit for one lookup

// The components of text go in front of those still to come (taken from the back).
void push_components(std::vector<std::string>& todo, const std::string& text) {
    std::vector<std::string> parts;
    for (size_t start = 0; start < text.size();) {
        size_t slash = text.find('/', start);
        if (slash == std::string::npos) slash = text.size();
        if (slash > start) parts.emplace_back(text, start, slash - start);
        start = slash + 1;
    }
    todo.insert(todo.end(), parts.rbegin(), parts.rend());
}

std::string joined(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

// The walk only ever stands in directories reached without a link, so the
// parent is the text before the last component.
std::string parent_of(const std::string& dir) {
    const size_t slash = dir.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : dir.substr(0, slash);
}

enum class Step { done, missing, failed };

struct Walk {
    std::string at; // where the walk stands: absolute, no links in it
    int links = 0;
    std::string foreign;
};

// The link at path, in the directory the walk stands in, is checked and then
// read: its target's components come next.
bool link_followed(Walk& w, const std::string& path, const struct stat& link,
                   std::vector<std::string>& todo) {
    struct stat dir {};
    if (stat(w.at.c_str(), &dir) != 0) return false;
    if (!output_link_trusted(link, dir)) {
        w.foreign = path;
        errno = EPERM;
        return false;
    }
    if (++w.links > LINKS_MAX) {
        errno = ELOOP;
        return false;
    }
    char target[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), target, sizeof target);
    if (n < 0) return false;
    if (n == 0 || static_cast<size_t>(n) >= sizeof target) {
        errno = n == 0 ? ENOENT : ENAMETOOLONG;
        return false;
    }
    if (target[0] == '/') w.at = "/";
    push_components(todo, std::string(target, static_cast<size_t>(n)));
    return true;
}

// Walks text from where w stands, following every link; st is what the walk
// reached. missing: all but the last component were found, and w.at names
// where the last would be.
Step walk(Walk& w, const std::string& text, struct stat& st) {
    std::vector<std::string> todo;
    if (!text.empty() && text[0] == '/') w.at = "/";
    push_components(todo, text);
    while (!todo.empty()) {
        const std::string part = todo.back();
        todo.pop_back();
        if (part == ".") continue;
        if (part == "..") {
            w.at = parent_of(w.at);
            continue;
        }
        const std::string path = joined(w.at, part);
        if (lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT || !todo.empty()) return Step::failed;
            w.at = path;
            return Step::missing;
        }
        if (S_ISLNK(st.st_mode)) {
            if (!link_followed(w, path, st, todo)) return Step::failed;
            continue;
        }
        if (!todo.empty() && !S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return Step::failed;
        }
        w.at = path;
    }
    return lstat(w.at.c_str(), &st) == 0 ? Step::done : Step::failed;
}

} // namespace

bool output_path_resolve(const char* name, OutputPath& out) {
    out = OutputPath{};
    Walk w;
    if (name[0] == '/') {
        w.at = "/";
    } else {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) return false;
        w.at = cwd;
    }
    // The directory first: every link on the way to it is followed or refused.
    const size_t dir_len = name_part(name);
    struct stat st {};
    const Step to_dir = walk(w, std::string(name, dir_len), st);
    out.foreign = w.foreign;
    if (to_dir != Step::done) {
        if (to_dir == Step::missing) errno = ENOENT;
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    const std::string place = joined(w.at, name + dir_len);
    if (lstat(place.c_str(), &out.st) != 0) {
        if (errno != ENOENT) return false;
        out.path = place; // a new file
        return true;
    }
    if (!S_ISLNK(out.st.st_mode)) {
        out.path = place;
        out.exists = true;
        return true;
    }
    const Step to_file = walk(w, name + dir_len, st);
    out.foreign = w.foreign;
    if (to_file == Step::done) {
        out.path = w.at;
        out.exists = true;
        out.st = st;
        return true;
    }
    if (!out.foreign.empty()) return false;
    // A dangling link is no file to follow: the save replaces the link itself.
    if (to_file == Step::missing || errno == ENOENT) {
        out.path = place;
        out.st = {};
        return true;
    }
    return false;
}
