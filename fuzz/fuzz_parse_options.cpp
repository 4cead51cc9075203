// Fuzzes the command-line parser: the input split at zero bytes gives the
// arguments. Only the parse and the plan, which decide before anything runs,
// are driven.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "devices/devices.h"
#include "shell/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args(1, "tavox");
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    args.push_back(current);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // The parse reads and the plan decides; neither acts, so both answer the
    // same twice, and whatever the arguments the plan names a type and a
    // first step.
    const CommandRequest request = parse_command_line(static_cast<int>(args.size()), argv.data());
    if (!(parse_command_line(static_cast<int>(args.size()), argv.data()) == request)) std::abort();
    if (request.letters & ~0x3FF) std::abort(); // ten option letters
    if (request.type >= device_count || request.port > 1) std::abort();
    const CommandPlan plan = plan_command_line(request, 0);
    if (!(plan_command_line(request, 0) == plan)) std::abort();
    if (plan.type < 0 || plan.type >= device_count || plan.steps.empty()) std::abort();
    // The listings, and their refusal, are the whole plan, and exactly what
    // main answers before the directory is locked.
    const RunStep first = plan.steps.front();
    const bool listing =
        first == RunStep::usage || first == RunStep::version || first == RunStep::ports;
    const bool mixed = first == RunStep::refuse_info_mixed;
    const bool word_list = first == RunStep::type_list; // -h WORD
    if ((listing || mixed || word_list) && plan.steps.size() != 1) std::abort();
    if ((listing || mixed || word_list) != asks_info_only(request)) std::abort();
    // A listing runs alone, a port aside; anything more is refused. -h takes
    // a word, and nothing else.
    const bool more = (request.letters & ~(OPT_H | OPT_P)) || request.type >= 0 ||
                      request.equations || !request.file_name.empty();
    const bool word_only = request.letters == (OPT_H | (request.letters & OPT_P)) &&
                           !request.long_help && !request.version && !request.ports &&
                           !request.equations && !request.file_name.empty();
    if ((listing && more) || (mixed && !more) || word_list != word_only) std::abort();
    return 0;
}
