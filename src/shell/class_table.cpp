#include "shell/class_table.h"

#include <iterator>

#include "editor/editor.h"
#include "editor/logic_editors.h"
#include "files/print.h"
#include "logic/fuse_map.h"
#include "logic/logic.h"
#include "ops/ops.h"
#include "state/state.h"

namespace {

// The fuse-map editors and printouts start from a blank chip when no map has
// been read or loaded yet.
void hold_fuse_map(Context& ctx) {
    if (ctx.design.map_ready) return;
    clear_fuse_map(ctx);
    ctx.design.map_ready = true;
}

void pld_edit(Context& ctx, LogicTextPrinter print) {
    if (ctx.app.pld_map_editor)
        pld_editor(ctx, print);
    else
        rom_editor(ctx);
}

constexpr FuseMapTransfers FPLA_MAP = {fpla_read_compare, fpla_program,
                                       [](Context& ctx) { fpla_blank(ctx.design.fuse_map); }};
constexpr FuseMapTransfers PAL_MAP = {pal_read_compare, pal_program, clear_fuse_map};

// clang-format off
constexpr ClassOps CLASS_TABLE[] = {
    { // memory
        .read        = chip_read,
        .compare     = chip_compare,
        .program     = chip_program,
        .write_test  = chip_write_test,
        .blank_check = chip_blank_check,
        .print       = print_image,
        .edit        = [](Context& ctx, LogicTextPrinter) { rom_editor(ctx); },
    },
    { // fpla
        .read        = [](Context& ctx, uint32_t, uint32_t) { return chip_read_map(ctx, FPLA_MAP); },
        .compare     = [](Context& ctx, uint32_t, uint32_t) { return chip_compare_map(ctx, FPLA_MAP); },
        .program     = [](Context& ctx, uint32_t, uint32_t) { return chip_program_map(ctx, FPLA_MAP); },
        .write_test  = [](Context& ctx, uint32_t, uint32_t) { return chip_write_test_map(ctx, FPLA_MAP); },
        .blank_check = chip_blank_check,
        .print       = [](Context& ctx, FILE* out, Progress& box, bool to_device) {
                           hold_fuse_map(ctx);
                           return fpla_print(ctx, out, box, to_device);
                       },
        .edit        = [](Context& ctx, LogicTextPrinter print) { hold_fuse_map(ctx); plm_editor(ctx, print); },
    },
    { // pal
        .read        = [](Context& ctx, uint32_t, uint32_t) { return chip_read_map(ctx, PAL_MAP); },
        .compare     = [](Context& ctx, uint32_t, uint32_t) { return chip_compare_map(ctx, PAL_MAP); },
        .program     = [](Context& ctx, uint32_t, uint32_t) { return chip_program_map(ctx, PAL_MAP); },
        .write_test  = [](Context& ctx, uint32_t, uint32_t) { return chip_write_test_map(ctx, PAL_MAP); },
        .blank_check = chip_blank_check,
        .print       = [](Context& ctx, FILE* out, Progress& box, bool to_device) {
                           hold_fuse_map(ctx);
                           return pal_print(ctx, out, box, to_device);
                       },
        .edit        = [](Context& ctx, LogicTextPrinter print) { hold_fuse_map(ctx); pal_editor(ctx, print); },
    },
    { // pld: a data plane and a mask plane, moved as bytes
        .read        = chip_read,
        .compare     = chip_compare,
        .program     = chip_program,
        .write_test  = chip_write_test,
        .blank_check = chip_blank_check_mask,
        .print       = print_image,
        .edit        = pld_edit,
    },
};
// clang-format on

static_assert(std::size(CLASS_TABLE) == static_cast<size_t>(DeviceClass::pld) + 1);

} // namespace

const ClassOps& class_ops(DeviceClass c) { return CLASS_TABLE[static_cast<int>(c)]; }

const ClassOps& current_class_ops(Context& ctx) {
    return class_ops(device_class(ctx.app.current_type));
}

void edit_buffer(Context& ctx, LogicTextPrinter print) { current_class_ops(ctx).edit(ctx, print); }

int print_buffer(Context& ctx, FILE* out, Progress& box, bool to_device) {
    return current_class_ops(ctx).print(ctx, out, box, to_device);
}
