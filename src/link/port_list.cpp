// Finding the serial ports and telling why one cannot be opened. Nothing here
// opens a port: an open raises DTR, which resets many a USB board.
#include "link/port_list.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* PREFIXES[] = {"ttyUSB", "ttyACM", "ttyS"};
constexpr const char* BY_ID = "/dev/serial/by-id";

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (const dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    closedir(d);
    return names;
}

// The number after the prefix, or -1 when the rest is not all digits.
long number_after(const std::string& name, const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (name.compare(0, n, prefix) != 0 || name.size() == n || name.size() > n + 6) return -1;
    long v = 0;
    for (size_t i = n; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return -1;
        v = v * 10 + (name[i] - '0');
    }
    return v;
}

// The kernel makes ttyS0 to ttyS3 (or more) on every PC; a UART is behind one
// only when its sysfs type is not 0. Where sysfs says nothing, it counts.
bool has_uart(const std::string& root, const std::string& name) {
    FILE* f = std::fopen((root + "/sys/class/tty/" + name + "/type").c_str(), "r");
    if (!f) return true;
    int type = 0;
    const bool read = std::fscanf(f, "%d", &type) == 1;
    std::fclose(f);
    return !read || type != 0;
}

bool is_device(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

int rank_of(const std::string& device, long* number) {
    const std::string name = device.substr(device.rfind('/') + 1);
    for (int i = 0; i < 3; ++i)
        if ((*number = number_after(name, PREFIXES[i])) >= 0) return i;
    *number = 0;
    return 3;
}

bool user_has_group(gid_t group) {
    if (getegid() == group) return true;
    const int n = getgroups(0, nullptr);
    if (n <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    const int got = getgroups(n, groups.data());
    return got > 0 &&
           std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

// In the group database, whether or not this login has picked it up yet.
bool user_listed_in(gid_t group) {
    const passwd* pw = getpwuid(getuid());
    if (!pw) return false;
    if (pw->pw_gid == group) return true;
    const std::string name = pw->pw_name;
    const gid_t primary = pw->pw_gid;
    int n = 64;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    if (getgrouplist(name.c_str(), primary, groups.data(), &n) < 0) {
        groups.resize(static_cast<size_t>(n));
        if (getgrouplist(name.c_str(), primary, groups.data(), &n) < 0) return false;
    }
    return std::find(groups.begin(), groups.begin() + n, group) != groups.begin() + n;
}

} // namespace

std::vector<SerialPortEntry> serial_list_ports(const std::string& root) {
    std::vector<SerialPortEntry> ports;
    const std::string dev = root + "/dev";
    for (const std::string& name : names_in(dev)) {
        long number = 0;
        const int rank = rank_of(name, &number);
        if (rank == 3 || !is_device(dev + "/" + name)) continue;
        if (rank == 2 && !has_uart(root, name)) continue;
        ports.push_back({"/dev/" + name, {}, false, ""});
    }
    // Every by-id name is a serial port's, whatever its device is called.
    std::vector<std::string> by_id = names_in(root + BY_ID);
    std::sort(by_id.begin(), by_id.end());
    for (const std::string& name : by_id) {
        const std::string link = root + BY_ID + "/" + name;
        char target[4096];
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = 0;
        std::filesystem::path to = target;
        if (to.is_relative()) to = std::filesystem::path(root + BY_ID) / to;
        std::string device = to.lexically_normal().string();
        if (device.compare(0, root.size(), root) != 0 || !is_device(device)) continue;
        device.erase(0, root.size());
        auto it = std::find_if(ports.begin(), ports.end(),
                               [&](const SerialPortEntry& p) { return p.device == device; });
        if (it == ports.end()) {
            ports.push_back({device, {}, false, ""});
            it = ports.end() - 1;
        }
        it->by_id.push_back(std::string(BY_ID) + "/" + name);
    }
    std::sort(ports.begin(), ports.end(), [](const SerialPortEntry& a, const SerialPortEntry& b) {
        long na = 0, nb = 0;
        const int ra = rank_of(a.device, &na), rb = rank_of(b.device, &nb);
        if (ra != rb) return ra < rb;
        return ra < 3 ? na < nb : a.device < b.device;
    });
    for (SerialPortEntry& p : ports) {
        const std::string path = root + p.device;
        p.usable = access(path.c_str(), R_OK | W_OK) == 0;
        if (p.usable) continue;
        const int err = errno;
        p.why_not = err == EACCES || err == EPERM || err == EROFS
                        ? serial_denied_reason(path.c_str())
                        : std::strerror(err);
    }
    return ports;
}

std::string serial_port_named(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return name;
    if (access(name.c_str(), F_OK) == 0) return name;
    return "/dev/" + name;
}

std::string serial_denied_advice(const PortPermission& p) {
    const std::string group = p.group_name.empty() ? std::to_string(p.group) : p.group_name;
    const std::string the_group =
        p.group_name.empty() ? "group " + group : "the " + group + " group";
    if ((p.mode & 0060) == 0060 && !p.group_now) {
        if (p.group_listed)
            return "permission denied: you are in " + the_group +
                   " from your next login on (log in again)";
        return "permission denied: add yourself to " + the_group;
    }
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(p.mode & 07777));
    const std::string owner = p.owner_name.empty() ? std::to_string(p.owner) : p.owner_name;
    return "permission denied (owner " + owner + ", group " + group + ", mode " + mode + ")";
}

std::string serial_denied_reason(const char* path) {
    struct stat st {};
    if (stat(path, &st) != 0) return "permission denied";
    PortPermission p;
    p.mode = st.st_mode;
    p.owner = st.st_uid;
    p.group = st.st_gid;
    if (const passwd* pw = getpwuid(st.st_uid)) p.owner_name = pw->pw_name;
    if (const group* gr = getgrgid(st.st_gid)) p.group_name = gr->gr_name;
    p.group_now = user_has_group(st.st_gid);
    p.group_listed = user_listed_in(st.st_gid);
    return serial_denied_advice(p);
}
