#include "ops/special.h"

#include <cstdio>
#include <cstring>

#include "devices/devices.h"
#include "link/link.h"
#include "ops/ops.h"
#include "state/state.h"

namespace {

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

bool ask(Context& ctx, const char* question, int width) {
    return ctx.app.report().confirm(question, width) == Answer::yes;
}

// "  Ok  " after a good write, the chip error otherwise.
void finish(Context& ctx, int r) {
    if (r == 0)
        ctx.app.report().notice(Notice{"  Ok  ", 8, 7, Look::info});
    else
        show_chip_error(ctx, chip_write_error(r));
}

} // namespace

int write_pld_security(Context& ctx) {
    if (link_select_type(ctx.link, ctx.app.current_type) != 0) return -1;
    if (ctx.app.current_type == TYPE_85C22V10) {
        static constexpr uint8_t fuses[] = {0x00, 0x00, 0x02, 0x02};
        if (link_set_address(ctx.link, 0x1CB0) != 0) return -1;
        return link_write_block(ctx.link, fuses, sizeof fuses);
    }
    const SecurityWrite* list = security_list(ctx.app.current_type);
    if (!list) return -1;
    for (; list->fuse_word != 0; ++list) {
        if (link_set_address(ctx.link, 2u * list->fuse_word) != 0) return -1;
        uint8_t pair[2] = {list->data, list->mask};
        int r = link_write_block(ctx.link, pair, 2);
        if (r != 0) return r;
    }
    return 0;
}

int special_function(Context& ctx, uint8_t value) {
    const uint8_t caps = current_device(ctx).capabilities;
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
    if (!ask(ctx, question, width)) return -1;
    auto box = ctx.app.report().progress(title, current_device(ctx).name);
    if (!chip_connect(ctx, current_device(ctx).size)) return -1;
    int r;
    {
        ChipWriting writing;
        r = is_pld(ctx.app.current_type) ? write_pld_security(ctx)
                                         : link_write_block(ctx.link, &value, 1);
    }
    finish(ctx, r);
    return r == 0 ? 0 : -1;
}

int write_encryption_array(Context& ctx, const uint8_t* array) {
    if (!ask(ctx, "Do you want to write encrypt array? [Y/N]", 45)) return -1;
    auto box = ctx.app.report().progress("  Programming encrypt array", current_device(ctx).name);
    if (!chip_connect(ctx, current_device(ctx).size + 1)) return -1;
    int r;
    {
        ChipWriting writing;
        r = link_write_block(ctx.link, array, ENCRYPTION_BYTES);
    }
    finish(ctx, r);
    return r == 0 ? 0 : -1;
}
