#include "shell/reset.h"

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
    // The swap file, the stream buffer and the port go back first: a fresh
    // context no longer knows them.
    image_reset(ctx);
    link_close(ctx);
    ctx = Context{};
    console_reset();
    batch_output_reset();
    popup_reset();
    editor_reset(ctx);
    logic_reset(ctx);
    pld_reset(ctx);
}
