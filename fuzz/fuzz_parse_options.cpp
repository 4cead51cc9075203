// Fuzzes the command-line parser: the input split at zero bytes gives the
// arguments. Only the parts that decide before anything runs are driven.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devices/devices.h"
#include "shell/batch.h"
#include "shell/reset.h"
#include "state/state.h"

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

    program_reset();
    int set = parse_options(static_cast<int>(args.size()), argv.data());
    if (set >= 0) type_from_extension();
    if (std::strlen(ctx.app.file_name) > static_cast<size_t>(FILE_NAME_MAX)) std::abort();
    if (ctx.app.current_type >= device_count) std::abort();
    if (set >= 0 && (set & ~0x3FF)) std::abort(); // ten option letters
    return 0;
}
