// Fuzzes the configuration reader: any bytes as tavox.cfg content.
#include <cstdint>
#include <cstdio>

#include "devices/devices.h"
#include "link/link.h"
#include "shell/config.h"
#include "shell/reset.h"
#include "state/batch_output.h"
#include "state/state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The warning lines about bad com lines would fill the log.
    static FILE* quiet = std::fopen("/dev/null", "w");
    batch_set_error_stream(quiet);
    FILE* f = size ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : std::tmpfile();
    if (!f) return 0;
    Settings s;
    config_read_stream(f, s);
    std::fclose(f);
    Context ctx; // each input a run of its own
    program_reset(ctx);
    config_apply(ctx, s);
    // What the rest of the program relies on after applying.
    if (ctx.app.current_type >= device_count) __builtin_trap();
    if (ctx.link.port != 0 && ctx.link.port != 1) __builtin_trap();
    if (ctx.link.speed_code < 6 || ctx.link.speed_code > 10 || ctx.link.speed_code == 9)
        __builtin_trap();
    if (ctx.app.menu_position < -10 || ctx.app.menu_position > 10 || ctx.app.menu_position == 0)
        __builtin_trap();
    return 0;
}
