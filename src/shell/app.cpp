#include "shell/app.h"

#include <cstdio>
#include <unistd.h>

#include "devices/devices.h"
#include "editor/editor.h"
#include "image/image.h"
#include "link/link.h"
#include "logic/logic.h"
#include "ops/ops.h"
#include "shell/class_table.h"
#include "shell/file_items.h"
#include "shell/main_screen.h"
#include "state/state.h"
#include "ui/popup.h"
#include "ui/reporters.h"

namespace {

uint8_t attr(uint16_t v) { return static_cast<uint8_t>(v); }

void forget_file_name(Context& ctx) {
    ctx.app.file_name[0] = 0;
    show_file_field(ctx.app.file_name, false);
}

void write_question(Context& ctx) {
    PopupWindow* box =
        popup_open("Do you want to write ? [Enter - write]", 40, 1, attr(colors.info_box), 6);
    int key = read_key();
    popup_close(box);
    if (key == KEY_ENTER || key == 'Y')
        current_class_ops(ctx).program(ctx, 0, current_device(ctx).size);
}

void edit_item(Context& ctx) {
    PopupWindow* screen = save_rect(0, 0, SCREEN_COLS - 1, SCREEN_ROWS - 1);
    cursor_show();
    edit_buffer(ctx, print_equations_text);
    cursor_hide();
    popup_close(screen);
}

// True when the user confirmed leaving.
bool exit_question() {
    PopupWindow* box = popup_open("Exit from programmer ? [Y/N]", 30, 1, attr(colors.error_box), 8);
    int key = read_key();
    popup_close(box);
    return key == 'Y';
}

void shutdown_screen() {
    console_set_attr(15);
    console_set_window(1, 1, SCREEN_COLS, SCREEN_ROWS);
    console_clear();
    cursor_show();
    unlink(SWAP_FILE_NAME); // a directory of that name is not ours to remove
}

} // namespace

void app_run_item(Context& ctx, int choice) {
    switch (choice) {
    case 1: menu_type_select(ctx); break;
    case 2: edit_item(ctx); break;
    case 3:
        current_class_ops(ctx).read(ctx, 0, current_device(ctx).size);
        forget_file_name(ctx);
        ctx.design.vectors.count = 0;
        show_f4_hint(ctx);
        break;
    case 4: write_question(ctx); break;
    case 5: current_class_ops(ctx).compare(ctx, 0, current_device(ctx).size); break;
    case 6: menu_load_file(ctx); break;
    case 7: menu_save_file(ctx); break;
    case 8: current_class_ops(ctx).blank_check(ctx); break;
    case 9: current_class_ops(ctx).write_test(ctx, 0, current_device(ctx).size); break;
    case 10: menu_print_buffer(ctx); break;
    default: break;
    }
}

int app_interactive(Context& ctx, InteractiveStart start) {
    const bool from_batch = start != InteractiveStart::main_menu;
    // A negative position (cpos=-n) runs item n at once, without a key.
    int choice = ctx.app.menu_position < 0 ? -ctx.app.menu_position : ctx.app.menu_position;
    MenuStart how = ctx.app.menu_position < 0 ? MenuStart::at_once : MenuStart::wait;
    bool skip_menu = false;
    if (from_batch) {
        choice = 2;
        how = MenuStart::wait;
        skip_menu = true;
    }
    // The mask plane sits behind the data plane, so the type's size comes first.
    // The test vectors a command-line load brought stay (tavox -e file.jed).
    const uint16_t vectors = ctx.design.vectors.count;
    select_current_type(ctx.design, ctx.app.current_type);
    ctx.design.vectors.count = vectors;
    if (!from_batch && is_pld(ctx.app.current_type)) pld_setup(ctx);
    ctx.app.reporter = &screen_reporter();
    link_report_to(ctx.link, ctx.app.reporter);

    cursor_hide();
    console_set_window(1, 1, SCREEN_COLS, SCREEN_ROWS);
    console_set_attr(attr(colors.screen));
    console_clear();
    show_banner(ctx);
    show_type_field(current_device(ctx));
    show_file_field(ctx.app.file_name, true);

    bool first = true;
    for (;;) {
        MenuChoice chosen{choice, MenuKey::enter};
        if (!skip_menu) {
            chosen =
                main_menu(ctx, main_menu_items, choice, MENU_RECT, attr(colors.menu_select),
                          attr(colors.menu), attr(colors.menu_key), MAIN_MENU_ITEMS, first, how);
            first = false;
            how = MenuStart::wait;
        }
        skip_menu = false;
        choice = chosen.item;
        if (chosen.key == MenuKey::enter)
            app_run_item(ctx, choice);
        else if (exit_question())
            break;
    }
    shutdown_screen();
    return 0;
}
