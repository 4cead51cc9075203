#include "shell/batch_read_logic.h"

#include <cstdio>

#include "files/logic_files.h"
#include "logic/logic_read_chip.h"
#include "state/batch_output.h"
#include "state/state.h"

BatchResult batch_read_logic(Context& ctx, const std::string& file_name) {
    const std::string refusal = logic_read_refusal(ctx);
    if (!refusal.empty()) {
        fatal_error(refusal.c_str());
        return batch_exit_with(1);
    }
    // Scripts run it without a question: the warning is a line of its own.
    batch_report("warning: %s", LOGIC_READ_WARNING);
    const LogicRead read = chip_read_logic(ctx);
    batch_end_line();
    if (read.status != ReadStatus::done) {
        fatal_error(("logic not read: " + read.error).c_str());
        return batch_exit_with(1);
    }
    // Written whole into a temporary name first: a stopped run leaves no file.
    const std::string temp = file_name + ".tmp";
    FILE* out = std::fopen(temp.c_str(), "wb");
    if (!out) {
        fatal_error((" Can't open file " + file_name).c_str());
        return batch_exit_with(1);
    }
    const bool written = jedec_write(ctx, out, read.notes) == 0;
    if (std::fclose(out) != 0 || !written || std::rename(temp.c_str(), file_name.c_str()) != 0) {
        std::remove(temp.c_str());
        fatal_error(("cannot write " + file_name).c_str());
        return batch_exit_with(1);
    }
    batch_print("Logic read: %ld vectors sent, %zu kept as V fields; %s written\n", read.sent,
                read.vectors.size(), file_name.c_str());
    for (const std::string& note : read.notes) batch_print("  %s\n", note.c_str());
    return batch_exit_with(0);
}
