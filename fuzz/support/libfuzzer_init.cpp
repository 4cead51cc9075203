// libFuzzer's start: the process enters its private working directory (see
// work_dir.h) before the first input. libFuzzer opens its corpus, seeds,
// dictionary and artifacts by the names given, after this runs, so those are
// first made absolute. A process that only starts others (-jobs, -fork,
// -merge, crash minimizing) runs no input and stays where it is, as it starts
// them by argv[0], which may be a relative path.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "work_dir.h"

namespace {

// The flags whose value names a file or a directory.
constexpr const char* PATH_FLAGS[] = {
    "artifact_prefix", "exact_artifact_path", "dict",
    "stop_file",       "merge_control_file",  "mutation_graph_file",
    "data_flow_trace", "collect_data_flow",   "features_dir",
};
// The flags that make the process start others instead of running inputs.
constexpr const char* STARTER_FLAGS[] = {
    "jobs", "fork", "merge", "set_cover_merge", "minimize_crash", "cleanse_crash"};

// The value of -name=value, or null.
const char* flag_value(const std::string& arg, const char* name) {
    const size_t n = std::strlen(name);
    if (arg.size() < n + 2 || arg[0] != '-' || arg.compare(1, n, name) != 0 || arg[n + 1] != '=')
        return nullptr;
    return arg.c_str() + n + 2;
}

// A comma-separated list of files, or @ and the file that holds one.
std::string absolute_list(const std::string& list) {
    if (!list.empty() && list[0] == '@') return "@" + fuzz_absolute_path(list.substr(1));
    std::string out;
    size_t from = 0;
    while (from <= list.size()) {
        size_t comma = list.find(',', from);
        if (comma == std::string::npos) comma = list.size();
        if (!out.empty()) out += ",";
        out += fuzz_absolute_path(list.substr(from, comma - from));
        from = comma + 1;
    }
    return out;
}

std::string absolute_arg(const std::string& arg, bool& has_prefix, bool& starter) {
    if (arg.empty() || arg[0] != '-') return fuzz_absolute_path(arg); // a corpus or an input
    for (const char* name : STARTER_FLAGS)
        if (const char* v = flag_value(arg, name)) starter = starter || std::atoi(v) > 0;
    if (const char* v = flag_value(arg, "seed_inputs")) return "-seed_inputs=" + absolute_list(v);
    for (const char* name : PATH_FLAGS) {
        const char* v = flag_value(arg, name);
        if (!v) continue;
        const bool prefix = std::strcmp(name, "artifact_prefix") == 0;
        has_prefix = has_prefix || prefix;
        // A prefix may end in "/" or in the start of a name; an empty one is
        // the current directory.
        if (!v[0]) return prefix ? "-artifact_prefix=" + fuzz_absolute_path(".") + "/" : arg;
        return std::string("-") + name + "=" + fuzz_absolute_path(v);
    }
    return arg;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::vector<std::string> args;
    static std::vector<char*> pointers;
    bool has_prefix = false, starter = false;
    args.push_back((*argv)[0]); // libFuzzer insists that argv[0] stays as it was
    for (int i = 1; i < *argc; ++i) args.push_back(absolute_arg((*argv)[i], has_prefix, starter));
    // Crashes are written where the run started, not in the directory that
    // goes with the process.
    if (!has_prefix) args.push_back("-artifact_prefix=" + fuzz_absolute_path(".") + "/");
    for (std::string& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    *argc = static_cast<int>(args.size());
    *argv = pointers.data();
    if (!starter) fuzz_enter_work_dir();
    return 0;
}
