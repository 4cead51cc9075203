// Fuzzes the raw image reader and JEDEC recognition: the first input byte
// picks the device type, the rest is the file. Runs in a working directory
// of its own (large types write the swap file there).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devices/devices.h"
#include "files/image_file.h"
#include "files/logic_files.h"
#include "image/image.h"
#include "shell/reset.h"
#include "state/state.h"
#include "ui/popup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* quiet = std::fopen("/dev/null", "w");
    if (size == 0) return 0;
    // Nothing of the previous input carries over: each input is a run of its
    // own. The start state is the command-line mode: messages become lines,
    // nothing waits for a key.
    Context ctx;
    program_reset(ctx);
    if (!image_allocate(ctx.design.image)) return 0;
    batch_set_stream(quiet);
    ctx.app.current_type = static_cast<uint16_t>(data[0] % device_count);
    select_current_type(ctx.design, ctx.app.current_type);
    const uint8_t* body = data + 1;
    size_t length = size - 1;

    FILE* file = length ? fmemopen(const_cast<uint8_t*>(body), length, "rb") : std::tmpfile();
    if (!file) return 0;
    jedec_detect(file);
    if (std::ftell(file) != 0) std::abort(); // recognition must rewind
    bool raw = !is_fpla(ctx.app.current_type) && !is_pal(ctx.app.current_type) &&
               !(is_pld(ctx.app.current_type) && jedec_detect(file));
    int result = image_load(ctx, file);
    std::fclose(file);
    if (raw && !current_device(ctx).large() && result == 0) {
        // The image is the file's bytes, then the blank value.
        size_t used = length < current_device(ctx).size ? length : current_device(ctx).size;
        if (std::memcmp(ctx.design.image.block(), body, used) != 0) std::abort();
        for (size_t a = used; a < current_device(ctx).size; ++a)
            if (ctx.design.image.block()[a] != current_device(ctx).blank) std::abort();
    }
    return 0;
}
