#include "logic/logic.h"

#include "devices/devices.h"
#include "logic/fuse_map.h"
#include "logic/pld_view.h"

void pld_view_reset(Context& ctx) { ctx.editors.pld = PldEditorState{}; }

void clear_fuse_map(Context& ctx) {
    if (is_fpla(ctx.app.current_type))
        fpla_blank(ctx.design.fuse_map);
    else if (is_pal(ctx.app.current_type))
        pal_clear_table(ctx.design.fuse_map);
}

void logic_reset(LoadedDesign& design) {
    for (uint8_t& cell : design.fuse_map) cell = 0;
}
