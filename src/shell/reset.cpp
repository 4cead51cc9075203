#include "shell/reset.h"

#include <utility>

#include "editor/editor.h"
#include "image/image.h"
#include "link/link.h"
#include "logic/logic.h"
#include "logic/pld_map.h"
#include "ops/ops.h"
#include "ops/special.h"
#include "shell/config.h"
#include "shell/print_spooler.h"
#include "shell/special_menu.h"
#include "state/batch_output.h"
#include "state/state.h"
#include "ui/console.h"
#include "ui/popup.h"

void program_reset(Context& ctx) {
    // The port goes back first: the link's state cannot close it (the swap
    // file and the stream buffer go with the image).
    link_close(ctx.link);
    // What the link is wired to stays: the line attached, its clock, the
    // port the program serves.
    const SerialLine* attached = ctx.link.attached;
    const LinkClock clock = ctx.link.clock;
    ServedPort served = std::move(ctx.link.served);
    ctx = Context{};
    ctx.link.attached = attached;
    ctx.link.clock = clock;
    ctx.link.served = std::move(served);
    console_reset();
    batch_output_reset();
    popup_reset();
    editor_reset(ctx);
    logic_reset(ctx.design);
    pld_reset();
}
