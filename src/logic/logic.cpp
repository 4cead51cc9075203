#include "logic/logic.h"

#include "ops/ops.h"
#include "ui/popup.h"

// Until the fuse-map classes land, their operations refuse politely.
static int not_available(PopupWindow* box) {
    PopupWindow* msg =
        popup_open("Not supported for this type", 29, 1, static_cast<uint8_t>(colors.error_box), 8);
    close_after_key(box, msg);
    return -1;
}

void clear_fuse_map() {}
void fpla_blank() {}
int fpla_read_compare(PopupWindow* box, int) { return not_available(box); }
int fpla_program(PopupWindow* box) { return not_available(box); }
int pal_read_compare(PopupWindow* box, int) { return not_available(box); }
int pal_program(PopupWindow* box) { return not_available(box); }

void logic_register_transfers() {
    static constexpr FuseMapTransfers fpla = {fpla_read_compare, fpla_program};
    static constexpr FuseMapTransfers pal = {pal_read_compare, pal_program};
    chip_set_fuse_map_transfers(&fpla, &pal);
}
