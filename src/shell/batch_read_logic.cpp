#include "shell/batch_read_logic.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/image_file.h"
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
    // The file is opened before the read, which may take minutes: a name that
    // cannot be written ends the run before the chip is touched. It is
    // written beside the target and renamed over it once complete, so a read
    // that fails or is stopped (a signal's handler drops the temporary
    // file) leaves the old file as it was.
    SafeOutput out;
    if (!output_open(out, file_name.c_str(), "wb")) {
        batch_report("cannot create %s: %s", file_name.c_str(),
                     out.why[0] ? out.why : std::strerror(errno));
        fatal_error((" Can't open file " + file_name).c_str());
        return batch_exit_with(1);
    }
    // Scripts run it without a question: the warning is a line of its own.
    batch_report("warning: %s", LOGIC_READ_WARNING);
    const LogicRead read = chip_read_logic(ctx);
    batch_end_line();
    if (read.status != ReadStatus::done) {
        output_abort(out);
        fatal_error(("logic not read: " + read.error).c_str());
        return batch_exit_with(1);
    }
    if (jedec_write(ctx, out.stream, read.notes) != 0) {
        output_abort(out);
        fatal_error(("cannot write " + file_name).c_str());
        return batch_exit_with(1);
    }
    if (output_commit(out) != 0) {
        fatal_error(("cannot write " + file_name).c_str());
        return batch_exit_with(1);
    }
    batch_print("TAVOX : Logic read: %ld vectors sent, %zu kept as V fields; %s written\n",
                read.sent, read.vectors.size(), file_name.c_str());
    for (const std::string& note : read.notes) batch_print("  %s\n", note.c_str());
    return batch_exit_with(0);
}
