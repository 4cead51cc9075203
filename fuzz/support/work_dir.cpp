#include "work_dir.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <ftw.h>
#include <unistd.h>

namespace {

std::string start_dir; // where the process started, before fuzz_enter_work_dir
std::string work_dir;  // the private one, once made

std::string current_dir() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
    std::remove(path);
    return 0;
}

void remove_work_dir() {
    if (work_dir.empty()) return;
    // Out of it first, so that nothing holds it.
    if (chdir(start_dir.empty() ? "/" : start_dir.c_str()) != 0) return;
    nftw(work_dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

} // namespace

std::string fuzz_absolute_path(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    if (start_dir.empty()) start_dir = current_dir();
    return path == "." ? start_dir : start_dir + "/" + path;
}

void fuzz_enter_work_dir() {
    if (!work_dir.empty()) return;
    if (start_dir.empty()) start_dir = current_dir();
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/tavox-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) {
        std::fprintf(stderr, "fuzz: no private working directory %s: %s\n", pattern.c_str(),
                     std::strerror(errno));
        std::exit(1);
    }
    work_dir = pattern;
    std::atexit(remove_work_dir);
}
