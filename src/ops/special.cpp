#include "ops/special.h"

#include <cstdio>
#include <cstring>

#include "devices/devices.h"
#include "link/link.h"
#include "ops/ops.h"
#include "state/state.h"
#include "ui/console.h"
#include "ui/file_chooser.h"
#include "ui/file_entry.h"
#include "ui/popup.h"

char encryption_file_name[FILE_NAME_CAPACITY] = "";

namespace {

uint8_t attr_of(uint16_t v) { return static_cast<uint8_t>(v); }

struct SecurityWrite {
    uint16_t fuse_word; // the chip address is twice this
    uint8_t data, mask;
};

// clang-format off
constexpr SecurityWrite security_85c220[] = {{0x240, 0x01, 0x01}, {0x241, 0x01, 0x01}, {0, 0, 0}};
constexpr SecurityWrite security_85c060[] = {{0x7E8, 0x80, 0x80}, {0x7A8, 0x80, 0x80}, {0, 0, 0}};
constexpr SecurityWrite security_85c090[] = {{0xFC8, 0x80, 0x80}, {0xF48, 0x80, 0x80}, {0, 0, 0}};
constexpr SecurityWrite security_5ac312[] = {{0x412, 0x10, 0x10}, {0, 0, 0}};
// clang-format on

const SecurityWrite* security_list(int type) {
    switch (type) {
    case TYPE_85C220:
    case TYPE_85C224: return security_85c220;
    case TYPE_85C060: return security_85c060;
    case TYPE_85C090: return security_85c090;
    case TYPE_5AC312: return security_5ac312;
    default: return nullptr;
    }
}

bool ask(const char* question, int width) {
    return app.report().confirm(question, width) == Answer::yes;
}

// "  Ok  " after a good write, the chip error otherwise.
void finish(int r) {
    if (r == 0)
        app.report().notice(Notice{"  Ok  ", 8, 7, Look::info});
    else
        show_chip_error(chip_write_error(r));
}

} // namespace

int write_pld_security() {
    if (link_select_type(app.current_type) != 0) return -1;
    if (app.current_type == TYPE_85C22V10) {
        static constexpr uint8_t fuses[] = {0x00, 0x00, 0x02, 0x02};
        if (link_set_address(0x1CB0) != 0) return -1;
        return link_write_block(fuses, sizeof fuses);
    }
    const SecurityWrite* list = security_list(app.current_type);
    if (!list) return -1;
    for (; list->fuse_word != 0; ++list) {
        if (link_set_address(2u * list->fuse_word) != 0) return -1;
        uint8_t pair[2] = {list->data, list->mask};
        int r = link_write_block(pair, 2);
        if (r != 0) return r;
    }
    return 0;
}

int special_function(uint8_t value) {
    const uint8_t caps = cur.capabilities;
    const char* question;
    const char* title;
    int width;
    if (caps & (CAP_SECRET_BIT | CAP_SECURITY_BLOCK)) {
        question = "Do you want to write secret bit? [Y/N]";
        width = 43;
        title = "  Programming secret bit";
    } else if (caps & (CAP_ERASE | CAP_BLOCK_ERASE)) {
        question = "Do you want to erase PROM? [Y/N]";
        width = 35;
        title = "       Erasing PROM";
    } else if (caps & CAP_POWER_OFF) {
        question = "Do you want to POWER OFF? [Y/N]";
        width = 33;
        title = "         Power OFF ";
    } else {
        return -1; // the type has no special function
    }
    if (!ask(question, width)) return -1;
    auto box = app.report().progress(title);
    if (chip_connect(cur.size) != 0) return -1;
    int r = is_pld() ? write_pld_security() : link_write_block(&value, 1);
    finish(r);
    return r == 0 ? 0 : -1;
}

int write_encryption_array() {
    PopupWindow* prompt = name_prompt_open("Encrypt file");
    if (encryption_file_name[0] == 0) std::strcpy(encryption_file_name, "*.enc");
    if (edit_file_name(encryption_file_name, true) != 0) {
        popup_close(prompt);
        return -1;
    }
    FILE* f = chooser_open_input(encryption_file_name);
    if (!f) {
        popup_close(prompt);
        return -1;
    }
    uint8_t array[ENCRYPTION_BYTES];
    size_t got = std::fread(array, 1, sizeof array, f);
    std::fclose(f);
    if (got < sizeof array) show_file_error(false);
    popup_close(prompt);
    if (got < sizeof array) return -1;

    if (!ask("Do you want to write encrypt array? [Y/N]", 45)) return -1;
    auto box = app.report().progress("  Programming encrypt array");
    if (chip_connect(cur.size + 1) != 0) return -1;
    int r = link_write_block(array, ENCRYPTION_BYTES);
    finish(r);
    return r == 0 ? 0 : -1;
}

void security_block_menu() {
    PopupWindow* menu = popup_open("Security block:", 30, 6, attr_of(colors.alert_box), 0);
    static const char* const lines[] = {"F1 - Write first lock bit", "F2 - Write second lock bit",
                                        "F3 - Write third lock bit", "F4 - Write encrypt array"};
    for (int i = 0; i < 4; ++i) {
        console_goto(5, 5 + i);
        console_write(lines[i]);
    }
    switch (read_key()) {
    case KEY_F1: special_function(LOCK_BIT_1); break;
    case KEY_F2: special_function(LOCK_BIT_2); break;
    case KEY_F3: special_function(LOCK_BIT_3); break;
    case KEY_F4: write_encryption_array(); break;
    default: break;
    }
    popup_close(menu);
}

void block_erase_menu() {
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
    const char* const* addresses = app.current_type == TYPE_28F001BX_T   ? top_boot
                                   : app.current_type == TYPE_28F001BX_B ? bottom_boot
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
    if (k >= KEY_F1 && k <= KEY_F5) special_function(values[k - KEY_F1]);
    popup_close(menu);
}

void special_function_key() {
    if (cur.capabilities & CAP_SECURITY_BLOCK)
        security_block_menu();
    else if (cur.capabilities & CAP_BLOCK_ERASE)
        block_erase_menu();
    else if (cur.capabilities & (CAP_SECRET_BIT | CAP_ERASE | CAP_POWER_OFF))
        special_function(SPECIAL_DEFAULT);
}
