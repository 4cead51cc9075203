// Byte editor: digit entry, line and whole-image commands, block commands.
#include <cstdio>
#include <cstdlib>

#include "devices/devices.h"
#include "editor/editor.h"
#include "image/image.h"
#include "image/image_window.h"
#include "ops/ops.h"
#include "state/state.h"
#include "ui/popup.h"

namespace {

uint8_t attr_of(uint16_t v) { return static_cast<uint8_t>(v); }
int32_t image_size(Context& ctx) { return static_cast<int32_t>(current_device(ctx).size); }
uint8_t value_mask(Context& ctx) { return current_device(ctx).nibble ? 0x0F : 0xFF; }

int32_t line_address(Context& ctx) {
    return ctx.editors.bytes.top_address + 16 * ctx.editors.bytes.cursor_row;
}

void show_checksum(Context& ctx, uint16_t sum) {
    PopupWindow* box =
        popup_open("Check summ : ", ctx.app.hex_display ? 19 : 21, 1, attr_of(colors.info_box), 3);
    if (!ctx.app.batch_mode()) {
        console_printf(ctx.app.hex_display ? "%04X" : "%06o", static_cast<unsigned>(sum));
        read_key();
    }
    popup_close(box);
    editor_select_data_window(ctx);
}

void set_block_colour(Context& ctx) {
    ctx.editors.bytes.block_colour = attr_of(
        ctx.editors.bytes.block_flags == BLOCK_VALID ? colors.editor_block : colors.editor_data);
}

void mark_block(Context& ctx, bool begin) {
    if (begin) {
        ctx.editors.bytes.block_begin = cursor_address(ctx);
        ctx.editors.bytes.block_flags |= BLOCK_BEGIN_MARKED;
    } else {
        ctx.editors.bytes.block_end = cursor_address(ctx);
        ctx.editors.bytes.block_flags |= BLOCK_END_MARKED;
    }
    if (ctx.editors.bytes.block_end >= ctx.editors.bytes.block_begin)
        ctx.editors.bytes.block_flags |= BLOCK_IN_ORDER;
    else
        ctx.editors.bytes.block_flags &= static_cast<uint8_t>(~BLOCK_IN_ORDER);
    set_block_colour(ctx);
}

// After a chip operation: its boxes are gone and the file may have changed.
void after_chip_operation(Context& ctx) {
    editor_select_data_window(ctx);
    window_reload(image_use(ctx));
}

void copy_block(Context& ctx, int32_t begin, int32_t end) {
    const int32_t d = cursor_address(ctx);
    int32_t e = d + (end - begin);
    if (e > image_size(ctx) - 1) e = image_size(ctx) - 1;
    ctx.editors.bytes.block_begin = d;
    ctx.editors.bytes.block_end = e;
    image_copy(image_use(ctx), begin, d, e);
}

void run_block_command(Context& ctx, int key) {
    window_sync(image_use(ctx));
    if (key == 'H') {
        ctx.editors.bytes.block_colour = attr_of(colors.editor_data);
        ctx.editors.bytes.block_flags &= static_cast<uint8_t>(~BLOCK_IN_ORDER);
        return;
    }
    // Marks set for a larger type may lie beyond this image: use only the part inside.
    const int32_t begin = ctx.editors.bytes.block_begin < 0 ? 0 : ctx.editors.bytes.block_begin;
    const int32_t end = ctx.editors.bytes.block_end > image_size(ctx) - 1
                            ? image_size(ctx) - 1
                            : ctx.editors.bytes.block_end;
    if (begin > end) return;
    const uint32_t from = static_cast<uint32_t>(begin), to = static_cast<uint32_t>(end) + 1;
    switch (key) {
    case 'R':
        chip_read(ctx, from, to);
        after_chip_operation(ctx);
        break;
    case 'W':
        chip_program(ctx, from, to);
        after_chip_operation(ctx);
        break;
    case 'V':
        chip_compare(ctx, from, to);
        after_chip_operation(ctx);
        break;
    case 'T':
        chip_write_test(ctx, from, to);
        after_chip_operation(ctx);
        break;
    case 'C': copy_block(ctx, begin, end); break;
    case 'F': {
        const uint8_t* v = window_byte(image_use(ctx), cursor_address(ctx));
        if (v) image_fill(image_use(ctx), begin, end + 1, *v);
        break;
    }
    case 'I': image_invert(image_use(ctx), begin, end + 1, value_mask(ctx)); break;
    case 'S': {
        uint16_t sum = 0;
        if (image_sum(image_use(ctx), begin, end, sum) == 0) show_checksum(ctx, sum);
        break;
    }
    default: break;
    }
}

} // namespace

void editor_type_digit(Context& ctx, int key) {
    const int d = ctx.editors.bytes.cursor_column % columns_per_byte(ctx);
    char text[4];
    if (!ctx.app.hex_display) {
        if (key < '0' || key > '7') return;
        if (d == 0) key &= 0x33; // the first octal digit is 0 to 3
        if (current_device(ctx).nibble && d == 1)
            key &= 0x31; // 4-bit values: the middle digit is 0 or 1
    } else {
        if (!((key >= '0' && key <= '9') || (key >= 'A' && key <= 'F'))) return;
    }
    uint8_t* p = window_byte(image_use(ctx), cursor_address(ctx));
    if (!p) return;
    std::snprintf(text, sizeof text, ctx.app.hex_display ? "%02x" : "%03o",
                  static_cast<unsigned>(*p));
    text[d] = static_cast<char>(key);
    *p = static_cast<uint8_t>(std::strtoul(text, nullptr, ctx.app.hex_display ? 16 : 8));
    window_changed(ctx.design.image);
    scr_goto((ctx.app.hex_display ? 11 : 13) + ctx.editors.bytes.cursor_column,
             ctx.editors.bytes.first_data_row + ctx.editors.bytes.cursor_row);
    scr_putc(key);
    cursor_right(ctx);
}

void editor_function_key(Context& ctx, int key) {
    const int32_t size = image_size(ctx);
    switch (key) {
    case KEY_F4:
        image_invert(image_use(ctx), 0, size, value_mask(ctx));
        editor_request_redraw(ctx);
        break;
    case KEY_F5: {
        uint8_t* p = window_byte(image_use(ctx), line_address(ctx));
        if (!p) break;
        window_changed(ctx.design.image);
        for (int i = 0; i < 16; ++i) p[i] = static_cast<uint8_t>(~p[i] & value_mask(ctx));
        draw_data_line(ctx, ctx.editors.bytes.cursor_row, line_address(ctx));
        break;
    }
    case KEY_F6:
        image_reverse(image_use(ctx));
        editor_request_redraw(ctx);
        break;
    case KEY_F7: {
        const int32_t a = cursor_address(ctx);
        uint8_t* p = window_byte(image_use(ctx), a);
        if (!p) break;
        window_changed(ctx.design.image);
        const uint8_t v = *p;
        for (int32_t i = 0; i < 16 - a % 16; ++i) p[i] = v;
        draw_data_line(ctx, ctx.editors.bytes.cursor_row, line_address(ctx));
        break;
    }
    case KEY_F8: {
        const uint8_t* p = window_byte(image_use(ctx), cursor_address(ctx));
        if (p) image_fill(image_use(ctx), cursor_address(ctx), size, *p);
        editor_request_redraw(ctx);
        break;
    }
    case KEY_F10:
        window_sync(image_use(ctx));
        image_clear(image_use(ctx), false);
        editor_select_data_window(ctx);
        window_reload(image_use(ctx)); // show what the file holds, also after a failed clear
        editor_request_redraw(ctx);
        break;
    default: break;
    }
}

void editor_block_command(Context& ctx) {
    scr_goto(0, 0);
    scr_putc_attr('B', attr_of(colors.editor_data));
    const int key = read_key();
    if (key == 'B' || key == 'E')
        mark_block(ctx, key == 'B');
    else if (ctx.editors.bytes.block_flags == BLOCK_VALID)
        run_block_command(ctx, key);
    draw_data_lines(ctx);
    scr_goto(0, 0);
    scr_putc_attr(' ', attr_of(colors.screen));
}
