#include "logic/logic.h"

#include "devices/devices.h"
#include "logic/fuse_map.h"
#include "logic/logic_views.h"
#include "logic/pld_view.h"

PalView pal_view;
uint16_t pal_line_store[2];
PlmView plm_view;
uint16_t plm_line_store[3];
PldEditorState pld_view;

void pld_view_reset() { pld_view = PldEditorState{}; }

void clear_fuse_map() {
    if (is_fpla())
        fpla_blank();
    else if (is_pal())
        pal_clear_table();
}

void logic_reset() {
    for (uint8_t& cell : ctx.fuse_map) cell = 0;
    pal_view = PalView{};
    pal_line_store[0] = pal_line_store[1] = 0;
    plm_view = PlmView{};
    plm_line_store[0] = plm_line_store[1] = plm_line_store[2] = 0;
}
