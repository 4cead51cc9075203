// The JEDEC fuse numbering of each logic class over its store: the FPLA and
// PAL cells of the fuse map, the data plane of a PLD.
#include <iterator>

#include "devices/devices.h"
#include "files/logic_files.h"
#include "logic/fuse_map.h"
#include "logic/pld_map.h"
#include "state/state.h"

namespace {

constexpr int FPLA_FUSES = 1928;
constexpr int FPLA_TERM_FUSES = 40; // 32 AND fuses, then 8 OR fuses
constexpr int FPLA_AND_FUSES = FPLA_TERMS * FPLA_TERM_FUSES;
constexpr int PAL_FUSES = 2048;

// Input column of each fuse pair of a PAL term.
constexpr int PAL_JEDEC_COLUMNS[16] = {0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15};

// clang-format off
constexpr int PLD_FUSES_PER_LINE[] = {
    36, // 85c220
    40, // 85c060
    72, // 85c090
    44, // 85c224
    44, // 85c22v10
    68, // 5ac312
};
// clang-format on
static_assert(std::size(PLD_FUSES_PER_LINE) == PLD_TYPES);

// The OR and polarity fuses are links: "1" (blown) is the cell 0.
uint8_t* fpla_cell(FuseMap& map, int n, int* bit) {
    if (n >= FPLA_AND_FUSES) {
        *bit = -1;
        return &fpla_polarity_cell(map, 7 - (n - FPLA_AND_FUSES));
    }
    const int t = n / FPLA_TERM_FUSES, k = n % FPLA_TERM_FUSES;
    if (k >= 32) {
        *bit = -1;
        return &fpla_or_cell(map, t, 7 - (k - 32));
    }
    *bit = n & 1;
    return &fpla_and_cell(map, t, 15 - k / 2);
}

uint8_t& pal_fuse_cell(FuseMap& map, int n) {
    return pal_cell(map, n / 32, PAL_JEDEC_COLUMNS[n % 32 / 2]);
}

} // namespace

JedecClass jedec_class(Context& ctx) {
    if (is_fpla(ctx.app.current_type)) return {FPLA_FUSES, 28, 40, 1};
    if (is_pal(ctx.app.current_type)) return {PAL_FUSES, 20, 32, 1};
    if (is_pld(ctx.app.current_type)) {
        int pins = 0;
        const int count = pld_params(ctx, &pins);
        return {count, pins, PLD_FUSES_PER_LINE[ctx.app.current_type - first_pld], 0};
    }
    return {0, 0, 1, 0};
}

int jedec_fuse_get(Context& ctx, int n) {
    if (is_fpla(ctx.app.current_type)) {
        int bit;
        const uint8_t cell = *fpla_cell(ctx.design.fuse_map, n, &bit);
        return bit < 0 ? cell == 0 : cell >> bit & 1;
    }
    if (is_pal(ctx.app.current_type)) return pal_fuse_cell(ctx.design.fuse_map, n) >> (n & 1) & 1;
    return pld_fuse_get(ctx, n) ? 1 : 0;
}

void jedec_fuse_set(Context& ctx, int n, int state) {
    state = state ? 1 : 0;
    if (is_fpla(ctx.app.current_type)) {
        int bit;
        uint8_t& cell = *fpla_cell(ctx.design.fuse_map, n, &bit);
        if (bit < 0)
            cell = static_cast<uint8_t>(!state);
        else
            cell = static_cast<uint8_t>((cell & ~(1 << bit)) | state << bit);
    } else if (is_pal(ctx.app.current_type)) {
        uint8_t& cell = pal_fuse_cell(ctx.design.fuse_map, n);
        const int bit = n & 1;
        cell = static_cast<uint8_t>((cell & ~(1 << bit)) | state << bit);
    } else {
        pld_fuse_set(ctx, state, n);
    }
}

void jedec_fuse_fill(Context& ctx, int state) {
    if (is_pld(ctx.app.current_type)) {
        pld_fill(ctx, PldPlane::data, state ? 0xFF : 0x00);
        return;
    }
    const int count = is_fpla(ctx.app.current_type) ? FPLA_FUSES : PAL_FUSES;
    for (int n = 0; n < count; ++n) jedec_fuse_set(ctx, n, state);
}
