// Printouts of the fuse maps: the PAL fuse table and the FPLA program table.
#include <cstdio>

#include "logic/fuse_map.h"
#include "logic/logic.h"
#include "ops/ops.h"

namespace {

void repeat(FILE* out, char c, int n) {
    for (int i = 0; i < n; ++i) std::fputc(c, out);
}

} // namespace

int pal_print(Context& ctx, FILE* out, Progress& box, bool to_device) {
    box.forget_percent();
    std::fputc('\n', out);
    repeat(out, '-', 59);
    std::fprintf(out, "\n| Pins | %s |", pal_pin_numbers(ctx));
    std::fprintf(out, "\n|   NO | %s%s |\n|", PAL_FIXED_INPUTS, pal_input_names(ctx));
    repeat(out, '-', 57);
    std::fputs("|\n", out);
    for (int t = 0; t < PAL_TERMS; ++t) {
        if (box.stop_asked()) return -1;
        if (t % 8 == 0 && t != 0) {
            std::fputc('|', out);
            repeat(out, '=', 57);
            std::fputs("|\n", out);
        }
        std::fprintf(out, "| %s %02d|", pal_term_label(ctx, t).c_str(), t);
        for (int c = 0; c < PAL_COLUMNS; ++c)
            std::fprintf(out, "  %c", PAL_CELL_CHARS[pal_cell(ctx.design.fuse_map, t, c) & 3]);
        if (to_device) box.percent(16 * (t + 1), PAL_CELLS);
        std::fputs("  |\n", out);
    }
    repeat(out, '-', 59);
    std::fputc('\n', out);
    return 0;
}

int fpla_print(Context& ctx, FILE* out, Progress& box, bool to_device) {
    box.forget_percent();
    std::fputc('\n', out);
    repeat(out, '-', 56);
    std::fputs("\n|             Product term           |   Active level  |\n|", out);
    repeat(out, '-', 54);
    std::fputs("|\n|            Input variable          | ", out);
    for (int k = 0; k < FPLA_OUTPUTS; ++k)
        std::fprintf(out, "%c ", fpla_link(fpla_polarity_cell(ctx.design.fuse_map, k)) ? 'H' : 'L');
    std::fputs("|\n|", out);
    repeat(out, '-', 54);
    std::fputs("|\n|NO| 1 1 1 1 1 1                     | OUTPUT FUNCTION |\n|  | ", out);
    for (int n = 15; n >= 0; --n) std::fprintf(out, "%01d ", n % 10);
    std::fputc('|', out);
    for (int n = 7; n >= 0; --n) std::fprintf(out, " %01d", n);
    std::fputs(" |\n|", out);
    repeat(out, '-', 54);
    std::fputs("|\n", out);
    for (int t = 0; t < FPLA_TERMS; ++t) {
        if (box.stop_asked()) return -1;
        std::fprintf(out, "|%02d|", t);
        for (int j = 0; j < FPLA_INPUTS; ++j)
            std::fprintf(out, " %c", FPLA_AND_CHARS[fpla_and_cell(ctx.design.fuse_map, t, j) & 3]);
        std::fputs(" | ", out);
        for (int k = 0; k < FPLA_OUTPUTS; ++k)
            std::fprintf(out, "%c ",
                         fpla_link(fpla_or_cell(ctx.design.fuse_map, t, k)) ? 'A' : '.');
        if (to_device) box.percent(static_cast<uint32_t>(t + 5), 52);
        std::fputs("|\n", out);
    }
    repeat(out, '-', 56);
    std::fputc('\n', out);
    return 0;
}
