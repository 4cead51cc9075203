#include "ui/file_chooser.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "state/file_names.h"
#include "ui/console.h"
#include "ui/file_entry.h"
#include "ui/popup.h"

namespace {

constexpr int PAGE_SLOTS = 32;
constexpr int SLOT_PITCH = 14;
constexpr int SLOT_CHARS = 12; // a name is padded to this many characters
constexpr int SLOT_MAX = 13;   // longer names are cut so they don't run into the next slot
constexpr size_t PATTERN_MAX = 20;
constexpr int PATH_COLUMN = 14;

bool pattern_matches(const std::string& pattern, const char* name) {
    // "*.*" means every name to the people who type it, dot or no dot.
    if (pattern == "*.*") return true;
    return fnmatch(pattern.c_str(), name, 0) == 0;
}

bool is_directory(const std::string& dir, const dirent* d) {
    if (d->d_type == DT_DIR) return true;
    if (d->d_type != DT_UNKNOWN && d->d_type != DT_LNK) return false;
    struct stat st;
    std::string full = dir + "/" + d->d_name;
    return stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void split(const char* path, std::string& dir, std::string& pattern) {
    size_t n = name_part(path);
    dir.assign(path, n);
    pattern.assign(path + n);
    if (dir.empty())
        dir = ".";
    else if (dir.size() > 1)
        dir.pop_back(); // keep "/" for the root
}

// Cell writes relative to the console window, clipped to it: a page never
// scrolls the box it is drawn in.
void put_text(int x, int y, const std::string& text, uint8_t attr) {
    int width = console.win_right - console.win_left + 1;
    int height = console.win_bottom - console.win_top + 1;
    if (y < 1 || y > height) return;
    for (size_t i = 0; i < text.size(); ++i) {
        int c = x + static_cast<int>(i);
        if (c < 1 || c > width) continue;
        console_cell(console.win_left + c - 2, console.win_top + y - 2) =
            Cell{static_cast<uint8_t>(text[i]), attr};
    }
}

// Cut by what the slot shows: a name that is not ASCII shows its marks.
std::string slot_label(const FileEntry& e) {
    std::string shown = name_for_screen(e.name);
    if (static_cast<int>(shown.size()) <= SLOT_MAX) return shown;
    bool dir = e.attribute & ATTR_DIRECTORY;
    return shown.substr(0, SLOT_MAX - (dir ? 2 : 1)) + (dir ? "~/" : "~");
}

void draw_slot(const std::vector<FileEntry>& list, int a, int top, uint8_t attr, bool padded) {
    int x = (a % 4) * SLOT_PITCH + 1;
    int y = (a - top) / 4 + 2;
    std::string label = a < static_cast<int>(list.size()) ? slot_label(list[a]) : "";
    if (padded && static_cast<int>(label.size()) < SLOT_CHARS) label.resize(SLOT_CHARS, ' ');
    put_text(x, y, label, attr);
}

void draw_page(const std::vector<FileEntry>& list, int top, uint8_t attr) {
    for (int a = top; a < top + PAGE_SLOTS; ++a) draw_slot(list, a, top, attr, true);
}

void draw_path(const std::string& path) {
    const std::string shown = name_for_screen(path);
    int width = console.win_right - console.win_left + 1;
    int room = std::min(50, width - PATH_COLUMN + 1);
    if (room <= 0) return;
    // A long path shows its end: the directory the user is in.
    std::string text =
        static_cast<int>(shown.size()) > room ? shown.substr(shown.size() - room) : shown;
    text.resize(static_cast<size_t>(room), ' ');
    put_text(PATH_COLUMN, 1, text, console.attr);
}

bool can_list(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    closedir(d);
    return true;
}

// The parent of an absolute directory "/a/b/" is "/a/"; the root stays.
std::string parent_of(const std::string& dir) {
    std::string with_step = dir + "../";
    std::vector<char> buf(with_step.begin(), with_step.end());
    buf.push_back(0);
    leave_parent_step(buf.data());
    std::string r(buf.data());
    if (r.find("../") != std::string::npos) return "/";
    return r;
}

// The chosen file's name in the 79 characters the buffer has: the full path,
// or else the path relative to the current directory.
bool fit_name(const std::string& dir, const std::string& name, char* path) {
    std::string full = dir + name;
    if (full.size() < FILE_NAME_CAPACITY) {
        std::memcpy(path, full.c_str(), full.size() + 1);
        return true;
    }
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return false;
    std::string base = std::string(cwd) + "/";
    if (full.compare(0, base.size(), base) != 0) return false;
    std::string rel = full.substr(base.size());
    if (rel.size() >= FILE_NAME_CAPACITY) return false;
    std::memcpy(path, rel.c_str(), rel.size() + 1);
    return true;
}

} // namespace

std::vector<FileEntry> list_directory(const char* path) {
    std::vector<FileEntry> files, dirs;
    std::string dir, pattern;
    split(path, dir, pattern);
    DIR* d = opendir(dir.c_str());
    if (!d) return files;
    while (const dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0) continue;
        if (is_directory(dir, e)) {
            dirs.push_back({ATTR_DIRECTORY, std::string(e->d_name) + "/"});
        } else if (pattern_matches(pattern, e->d_name)) {
            files.push_back({0, e->d_name});
        }
    }
    closedir(d);
    auto by_name = [](const FileEntry& a, const FileEntry& b) { return a.name < b.name; };
    std::sort(files.begin(), files.end(), by_name);
    std::sort(dirs.begin(), dirs.end(), by_name);
    files.insert(files.end(), dirs.begin(), dirs.end());
    return files;
}

bool chooser_move(int key, int& top, int& current, int last) {
    switch (key) {
    case KEY_LEFT:
        if (current != top) {
            --current;
        } else if (top > 0) {
            current = top - 1;
            top -= 4;
            return true;
        }
        return false;
    case KEY_RIGHT:
        if (current >= last) return false;
        if (current == top + PAGE_SLOTS - 1) {
            top += 4;
            ++current;
            return true;
        }
        ++current;
        return false;
    case KEY_UP:
        if (current < 4) return false;
        if (current < top + 4) {
            top -= 4;
            current -= 4;
            return true;
        }
        current -= 4;
        return false;
    case KEY_DOWN: {
        if ((current / 4 + 1) * 4 > last) return false;
        bool scroll = current >= top + PAGE_SLOTS - 4;
        current = std::min(current + 4, last);
        if (scroll) top += 4;
        return scroll;
    }
    default: return false;
    }
}

namespace {

// The directory the name's path names, resolved (never entered: the
// program's current directory stays as it is) and ending in "/", and the
// pattern after it. False, the message shown, when there is none to list.
bool start_directory(const char* path, std::string& dir, std::string& pattern) {
    // A drive letter means nothing here, and must not be taken for a directory.
    if (((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
        path[1] == ':') {
        show_invalid_dir();
        return false;
    }
    split(path, dir, pattern);
    if (pattern.size() > PATTERN_MAX) pattern.resize(PATTERN_MAX);
    char resolved[PATH_MAX];
    if (!realpath(dir.c_str(), resolved) || !can_list(resolved)) {
        show_invalid_dir();
        return false;
    }
    dir = resolved;
    if (dir.empty() || dir.back() != '/') dir += '/';
    return true;
}

enum class Picked { directory, file, failed };

// Enter on an entry: a directory becomes dir, a file's name goes to path.
Picked pick_entry(const FileEntry& e, std::string& dir, char* path) {
    if (e.attribute & ATTR_DIRECTORY) {
        std::string next = e.name == "../" ? parent_of(dir) : dir + e.name;
        if (!can_list(next)) {
            show_invalid_dir();
            return Picked::failed;
        }
        dir = next;
        return Picked::directory;
    }
    if (!fit_name(dir, e.name, path)) {
        show_invalid_dir();
        return Picked::failed;
    }
    return Picked::file;
}

} // namespace

int choose_file(char* path, uint8_t normal_attr, uint8_t select_attr) {
    std::string dir, pattern;
    if (!start_directory(path, dir, pattern)) return -1;
    for (;;) {
        draw_path(dir + pattern);
        std::vector<FileEntry> list = list_directory((dir + pattern).c_str());
        int top = 0, current = 0;
        int last = static_cast<int>(list.size()) - 1;
        draw_page(list, top, normal_attr);
        if (last < 0) {
            read_raw_key();
            return -1;
        }
        for (;;) {
            draw_slot(list, current, top, select_attr, false);
            int k = read_raw_key();
            if (k == KEY_ESC) return -1;
            if (k == KEY_ENTER) {
                const Picked picked = pick_entry(list[current], dir, path);
                if (picked == Picked::directory) break; // list the new one
                return picked == Picked::file ? 0 : -1;
            }
            int old = current;
            if (chooser_move(k, top, current, last)) {
                draw_page(list, top, normal_attr);
            } else if (current != old) {
                draw_slot(list, old, top, normal_attr, false);
            }
        }
    }
}

PopupWindow* chooser_box_open() {
    PopupWindow* box = popup_open("Choose file: ", 58, 9, static_cast<uint8_t>(colors.chooser), 6);
    box_window(box, 5, 3, 61, 11);
    return box;
}

FILE* chooser_open_input(char* name) {
    PopupWindow* chooser = nullptr;
    if (has_wildcards(name)) {
        chooser = chooser_box_open();
        if (choose_file(name, static_cast<uint8_t>(colors.chooser),
                        static_cast<uint8_t>(colors.chooser_select)) != 0) {
            popup_close(chooser);
            return nullptr;
        }
    }
    // A directory, a FIFO or a device is refused rather than read or waited on.
    FILE* f = file_open_input(name, nullptr);
    if (!f) show_cant_open(name);
    popup_close(chooser);
    return f;
}
