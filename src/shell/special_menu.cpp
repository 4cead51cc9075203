#include "shell/special_menu.h"

#include <cstdio>
#include <cstring>

#include "devices/devices.h"
#include "ops/special.h"
#include "state/state.h"
#include "ui/console.h"
#include "ui/file_chooser.h"
#include "ui/file_entry.h"
#include "ui/popup.h"

namespace {

uint8_t attr_of(uint16_t v) { return static_cast<uint8_t>(v); }

// F4 of the security block: a 64-byte file written at size + 1. 0 when written.
int choose_encryption_array(Context& ctx) {
    PopupWindow* prompt = name_prompt_open("Encrypt file");
    if (ctx.app.encryption_file_name[0] == 0) std::strcpy(ctx.app.encryption_file_name, "*.enc");
    if (edit_file_name(ctx.app.encryption_file_name, current_device(ctx).extension) != 0) {
        popup_close(prompt);
        return -1;
    }
    FILE* f = chooser_open_input(ctx.app.encryption_file_name);
    if (!f) {
        popup_close(prompt);
        return -1;
    }
    uint8_t array[ENCRYPTION_BYTES];
    size_t got = std::fread(array, 1, sizeof array, f);
    std::fclose(f);
    if (got < sizeof array) ctx.app.report().file_error(false);
    popup_close(prompt);
    if (got < sizeof array) return -1;
    return write_encryption_array(ctx, array);
}

void security_block_menu(Context& ctx) {
    PopupWindow* menu = popup_open("Security block:", 30, 6, attr_of(colors.alert_box), 0);
    static const char* const lines[] = {"F1 - Write first lock bit", "F2 - Write second lock bit",
                                        "F3 - Write third lock bit", "F4 - Write encrypt array"};
    for (int i = 0; i < 4; ++i) {
        console_goto(5, 5 + i);
        console_write(lines[i]);
    }
    switch (read_key()) {
    case KEY_F1: special_function(ctx, LOCK_BIT_1); break;
    case KEY_F2: special_function(ctx, LOCK_BIT_2); break;
    case KEY_F3: special_function(ctx, LOCK_BIT_3); break;
    case KEY_F4: choose_encryption_array(ctx); break;
    default: break;
    }
    popup_close(menu);
}

void block_erase_menu(Context& ctx) {
    PopupWindow* menu =
        popup_open("              Erasing FLASH memory:", 51, 9, attr_of(colors.alert_box), 0);
    // clang-format off
    static const char* const keys[] = {
        "F1 - ALL ARRAY", "F2 - BOOT  block", "F3 - Parameter   block",
        "F4 - Parameter   block", "F5 - first  MAIN block"};
    static const char* const top_boot[] = {
        "1FFFF - 00000    128", "1FFFF - 1E000      8", "1DFFF - 1D000      4",
        "1CFFF - 1C000      4", "1BFFF - 00000    112"};
    static const char* const bottom_boot[] = {
        "00000 - 1FFFF    128", "00000 - 01FFF      8", "02000 - 02FFF      4",
        "03000 - 03FFF      4", "04000 - 1FFFF    112"};
    // clang-format on
    const char* const* addresses = ctx.app.current_type == TYPE_28F001BX_T   ? top_boot
                                   : ctx.app.current_type == TYPE_28F001BX_B ? bottom_boot
                                                                             : nullptr;
    console_goto(30, 5);
    console_write("ADRESS  (hex)  Size (kb)");
    for (int i = 0; i < 5; ++i) {
        console_goto(5, 6 + i);
        console_write(keys[i]);
        if (addresses) {
            console_goto(30, 6 + i);
            console_write(addresses[i]);
        }
    }
    static constexpr uint8_t values[] = {ERASE_ALL, ERASE_BOOT, ERASE_PARAMETER_1,
                                         ERASE_PARAMETER_2, ERASE_MAIN};
    int k = read_key();
    if (k >= KEY_F1 && k <= KEY_F5) special_function(ctx, values[k - KEY_F1]);
    popup_close(menu);
}

} // namespace

void special_function_key(Context& ctx) {
    if (current_device(ctx).capabilities & CAP_SECURITY_BLOCK)
        security_block_menu(ctx);
    else if (current_device(ctx).capabilities & CAP_BLOCK_ERASE)
        block_erase_menu(ctx);
    else if (current_device(ctx).capabilities & (CAP_SECRET_BIT | CAP_ERASE | CAP_POWER_OFF))
        special_function(ctx, SPECIAL_DEFAULT);
}
