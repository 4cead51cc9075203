#include "logic/logic.h"

#include "devices/devices.h"
#include "logic/fuse_map.h"
#include "logic/logic_views.h"
#include "logic/pld_view.h"

void pld_view_reset(Context& ctx) { ctx.editors.pld = PldEditorState{}; }

void clear_fuse_map(Context& ctx) {
    if (is_fpla(ctx))
        fpla_blank(ctx.design.fuse_map);
    else if (is_pal(ctx))
        pal_clear_table(ctx.design.fuse_map);
}

void logic_reset(Context& ctx) {
    for (uint8_t& cell : ctx.design.fuse_map) cell = 0;
    ctx.editors.pal = PalView{};
    ctx.editors.pal_lines[0] = ctx.editors.pal_lines[1] = 0;
    ctx.editors.plm = PlmView{};
    ctx.editors.plm_lines[0] = ctx.editors.plm_lines[1] = ctx.editors.plm_lines[2] = 0;
}
