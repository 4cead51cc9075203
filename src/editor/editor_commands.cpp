// Byte editor: digit entry, line and whole-image commands, block commands.
#include <cstdio>
#include <cstdlib>

#include "devices/devices.h"
#include "editor/editor.h"
#include "image/image.h"
#include "image/swap_window.h"
#include "ops/ops.h"
#include "state/state.h"
#include "ui/popup.h"

namespace {

uint8_t attr_of(uint16_t v) { return static_cast<uint8_t>(v); }
int32_t image_size(Context& ctx) { return static_cast<int32_t>(current_device(ctx).size); }
uint8_t value_mask(Context& ctx) { return current_device(ctx).nibble ? 0x0F : 0xFF; }

// The byte at an image address, through the window in swap mode; null when
// the address is outside the image or its chunk could not be read.
uint8_t* byte_at(Context& ctx, int32_t address) {
    if (address < 0 || address >= image_size(ctx)) return nullptr;
    if (image_in_swap(ctx) && !ctx.image.window.holds(address)) {
        if (window_move(ctx, address & ~15) != 0 || !ctx.image.window.holds(address))
            return nullptr;
    }
    return ctx.image.block() + (address - static_cast<int32_t>(ctx.image.window.start));
}

int32_t line_address(Context& ctx) {
    return ctx.editors.bytes.top_address + 16 * ctx.editors.bytes.cursor_row;
}

// Range operations in both modes; the memory loops give what the swap-file
// operations give.
void fill_range(Context& ctx, int32_t from, int32_t to, uint8_t value) {
    if (image_in_swap(ctx)) {
        swap_fill(ctx, from, to, value);
        return;
    }
    for (int32_t a = from; a < to; ++a) ctx.image.block()[a] = value;
}

void invert_range(Context& ctx, int32_t from, int32_t to) {
    const uint8_t mask = value_mask(ctx);
    if (image_in_swap(ctx)) {
        swap_invert(ctx, from, to, mask);
        return;
    }
    for (int32_t a = from; a < to; ++a)
        ctx.image.block()[a] = static_cast<uint8_t>(~ctx.image.block()[a] & mask);
}

void reverse_image(Context& ctx) {
    if (image_in_swap(ctx)) {
        swap_reverse(ctx);
        return;
    }
    const int32_t size = image_size(ctx);
    for (int32_t a = 0; a < size / 2; ++a) {
        uint8_t t = ctx.image.block()[a];
        ctx.image.block()[a] = ctx.image.block()[size - 1 - a];
        ctx.image.block()[size - 1 - a] = t;
    }
}

void copy_range(Context& ctx, int32_t source, int32_t dest_begin, int32_t dest_end) {
    if (image_in_swap(ctx)) {
        swap_copy(ctx, source, dest_begin, dest_end);
        return;
    }
    const int32_t n = dest_end - dest_begin;
    // Backwards when moving up, so that overlapping ranges copy correctly.
    if (dest_begin > source) {
        for (int32_t i = n; i >= 0; --i)
            ctx.image.block()[dest_begin + i] = ctx.image.block()[source + i];
    } else {
        for (int32_t i = 0; i <= n; ++i)
            ctx.image.block()[dest_begin + i] = ctx.image.block()[source + i];
    }
}

int sum_range(Context& ctx, int32_t from, int32_t to, uint16_t& sum) {
    if (image_in_swap(ctx)) return swap_sum(ctx, from, to, sum);
    sum = 0;
    for (int32_t a = from; a <= to; ++a) sum = static_cast<uint16_t>(sum + ctx.image.block()[a]);
    return 0;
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
    if (image_in_swap(ctx)) window_load(ctx);
}

void copy_block(Context& ctx, int32_t begin, int32_t end) {
    const int32_t d = cursor_address(ctx);
    int32_t e = d + (end - begin);
    if (e > image_size(ctx) - 1) e = image_size(ctx) - 1;
    ctx.editors.bytes.block_begin = d;
    ctx.editors.bytes.block_end = e;
    copy_range(ctx, begin, d, e);
}

void run_block_command(Context& ctx, int key) {
    if (image_in_swap(ctx)) window_flush(ctx);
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
        const uint8_t* v = byte_at(ctx, cursor_address(ctx));
        if (v) fill_range(ctx, begin, end + 1, *v);
        break;
    }
    case 'I': invert_range(ctx, begin, end + 1); break;
    case 'S': {
        uint16_t sum = 0;
        if (sum_range(ctx, begin, end, sum) == 0) show_checksum(ctx, sum);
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
    uint8_t* p = byte_at(ctx, cursor_address(ctx));
    if (!p) return;
    std::snprintf(text, sizeof text, ctx.app.hex_display ? "%02x" : "%03o",
                  static_cast<unsigned>(*p));
    text[d] = static_cast<char>(key);
    *p = static_cast<uint8_t>(std::strtoul(text, nullptr, ctx.app.hex_display ? 16 : 8));
    ctx.image.window.dirty = true;
    scr_goto((ctx.app.hex_display ? 11 : 13) + ctx.editors.bytes.cursor_column,
             ctx.editors.bytes.first_data_row + ctx.editors.bytes.cursor_row);
    scr_putc(key);
    cursor_right(ctx);
}

void editor_function_key(Context& ctx, int key) {
    const int32_t size = image_size(ctx);
    switch (key) {
    case KEY_F4:
        invert_range(ctx, 0, size);
        editor_request_redraw(ctx);
        break;
    case KEY_F5: {
        uint8_t* p = byte_at(ctx, line_address(ctx));
        if (!p) break;
        ctx.image.window.dirty = true;
        for (int i = 0; i < 16; ++i) p[i] = static_cast<uint8_t>(~p[i] & value_mask(ctx));
        draw_data_line(ctx, ctx.editors.bytes.cursor_row, line_address(ctx));
        break;
    }
    case KEY_F6:
        reverse_image(ctx);
        editor_request_redraw(ctx);
        break;
    case KEY_F7: {
        const int32_t a = cursor_address(ctx);
        uint8_t* p = byte_at(ctx, a);
        if (!p) break;
        ctx.image.window.dirty = true;
        const uint8_t v = *p;
        for (int32_t i = 0; i < 16 - a % 16; ++i) p[i] = v;
        draw_data_line(ctx, ctx.editors.bytes.cursor_row, line_address(ctx));
        break;
    }
    case KEY_F8: {
        const uint8_t* p = byte_at(ctx, cursor_address(ctx));
        if (p) fill_range(ctx, cursor_address(ctx), size, *p);
        editor_request_redraw(ctx);
        break;
    }
    case KEY_F10:
        if (image_in_swap(ctx)) window_flush(ctx);
        image_clear(ctx, false);
        editor_select_data_window(ctx);
        if (image_in_swap(ctx))
            window_load(ctx); // show what the file holds, also after a failed clear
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
