// tavox-emu's fault options, as its command line gives them: in the library,
// so that a test can hit the in-process programmer with the same text.
#include <cstdlib>
#include <cstring>
#include <string>

#include "emu/vprog.h"

namespace {

int command_code(const std::string& name) {
    static const struct {
        const char* name;
        int code;
    } names[] = {{"select", SELECT_TYPE}, {"address", SET_ADDRESS},
                 {"vector", TEST_VECTOR}, {"read", READ_BLOCK},
                 {"write", WRITE_BLOCK},  {"blank", BLANK_CHECK},
                 {"version", VERSION},    {"any", -1}};
    for (const auto& n : names)
        if (name == n.name) return n.code;
    char* end = nullptr;
    long v = std::strtol(name.c_str(), &end, 0);
    if (!name.empty() && *end == 0 && v > 0 && v < 256) return static_cast<int>(v);
    return -2;
}

// Reads "CMD[:SKIP[:COUNT]]"; false on a malformed value.
bool parse_fault(const char* text, VprogFault& f) {
    std::string s = text;
    std::string parts[3];
    int n = 0;
    size_t start = 0;
    for (;;) {
        size_t colon = s.find(':', start);
        if (n == 3) return false;
        parts[n++] =
            s.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    f.command = command_code(parts[0]);
    if (f.command == -2) return false;
    for (int i = 1; i < n; ++i) {
        char* end = nullptr;
        long v = std::strtol(parts[i].c_str(), &end, 10);
        if (parts[i].empty() || *end != 0 || v < 0 || v > 1000000000) return false;
        (i == 1 ? f.skip : f.count) = static_cast<int>(v);
    }
    return true;
}

} // namespace

VprogTaken vprog_fault_option(VirtualProgrammer& vp, const std::string& a, const char* value) {
    auto plain = [&](FaultKind kind) {
        VprogFault f;
        f.kind = kind;
        if (!value || !parse_fault(value, f)) return VprogTaken::bad;
        vp.faults.push_back(f);
        return VprogTaken::taken;
    };
    if (a == "--silent") return plain(FaultKind::silent);
    if (a == "--corrupt") return plain(FaultKind::corrupt_checksum);
    if (a == "--garbage") return plain(FaultKind::garbage);
    if (a == "--broken-escape") return plain(FaultKind::broken_escape);
    if (a == "--not-done") return plain(FaultKind::not_done);
    if (a == "--delay" || a == "--late-answer" || a == "--wrong-code") {
        // MS:CMD[:SKIP[:COUNT]], CODE:CMD[:SKIP[:COUNT]]
        const char* colon = value ? std::strchr(value, ':') : nullptr;
        char* end = nullptr;
        long ms = value ? std::strtol(value, &end, 10) : -1;
        VprogFault f;
        const bool code = a == "--wrong-code";
        f.kind = code             ? FaultKind::wrong_code
                 : a == "--delay" ? FaultKind::delay
                                  : FaultKind::late_answer;
        if (!colon || end != colon || ms < 0 || ms > (code ? 255 : 600000) ||
            !parse_fault(colon + 1, f))
            return VprogTaken::bad;
        (code ? f.code : f.delay_ms) = static_cast<int>(ms);
        vp.faults.push_back(f);
        return VprogTaken::taken;
    }
    if (a == "--dead-after") {
        char* end = nullptr;
        long n = value ? std::strtol(value, &end, 10) : -1;
        if (!value || *end || n < 0) return VprogTaken::bad;
        vprog_add_fault(vp, FaultKind::dead, -1, static_cast<int>(n));
        return VprogTaken::taken;
    }
    return VprogTaken::not_mine;
}
