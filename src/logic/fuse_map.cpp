#include "logic/fuse_map.h"

#include "devices/devices.h"
#include "state/state.h"

uint16_t pal_word_get(FuseMap& map, int index) {
    const int bit = index >= 256 ? 0 : 1;
    const int term = index & 0xFF;
    uint16_t word = 0;
    for (int c = 0; c < PAL_COLUMNS; ++c)
        if (pal_cell(map, term, c) >> bit & 1) word |= static_cast<uint16_t>(1u << c);
    return word;
}

void pal_word_set(FuseMap& map, int index, uint16_t word) {
    const int bit = index >= 256 ? 0 : 1;
    const int term = index & 0xFF;
    for (int c = 0; c < PAL_COLUMNS; ++c) {
        uint8_t& cell = pal_cell(map, term, c);
        cell = static_cast<uint8_t>((cell & ~(1 << bit)) | ((word >> c & 1) << bit));
    }
}

void pal_clear_table(FuseMap& map) {
    for (int i = 0; i < PAL_CELLS; ++i) map[i] = 0;
}

namespace {

struct PalNames {
    const char* outputs;
    const char* inputs;
    const char* pins;
};

// clang-format off
constexpr PalNames pal_names[] = {
    {"B0B1B2B3B4B5B6B7", " A8 B1 B2 B3 B4 B5 B6 A9", " 02 03 04 05 06 07 08 09 01 18 17 16 15 14 13 11"}, // 1556hl8
    {"B0B1T2T3T4T5B6B7", " B0 B1 T2 T3 T4 T5 B6 B7", " 02 03 04 05 06 07 08 09 19 18 17 16 15 14 13 12"}, // 1556hp4
    {"B0T1T2T3T4T5T6B7", " B0 T1 T2 T3 T4 T5 T6 B7", " 02 03 04 05 06 07 08 09 19 18 17 16 15 14 13 12"}, // 1556hp6
    {"T0T1T2T3T4T5T6T7", " T0 T1 T2 T3 T4 T5 T6 T7", " 02 03 04 05 06 07 08 09 19 18 17 16 15 14 13 12"}, // 1556hp8
};
// clang-format on
static_assert(sizeof pal_names / sizeof pal_names[0] == first_pld - first_pal);
constexpr char OUTPUT_PINS[] = "1918171615141312";

const PalNames& names(const Context& ctx) {
    return pal_names[(ctx.app.current_type - first_pal) % 4];
}

} // namespace

const char* pal_output_names(const Context& ctx) { return names(ctx).outputs; }
const char* pal_output_pins() { return OUTPUT_PINS; }
const char* pal_input_names(const Context& ctx) { return names(ctx).inputs; }
const char* pal_pin_numbers(const Context& ctx) { return names(ctx).pins; }

std::string pal_term_label(const Context& ctx, int term) {
    const int k = term % 8, g = term / 8;
    if (k == 0 && pal_output_names(ctx)[2 * g] == 'B') return "OE";
    if (k == 3) return std::string(pal_output_names(ctx) + 2 * g, 2);
    if (k == 4) return std::string(pal_output_pins() + 2 * g, 2);
    return "  ";
}

uint16_t fpla_word_get(FuseMap& map, int index) {
    uint16_t word = 0;
    if (index == 1024) {
        for (int f = 0; f < FPLA_OUTPUTS; ++f)
            if (fpla_link(fpla_polarity_cell(map, 7 - f))) word |= static_cast<uint16_t>(1u << f);
    } else if (index >= 512) {
        for (int f = 0; f < FPLA_OUTPUTS; ++f)
            if (fpla_link(fpla_or_cell(map, index - 512, 7 - f)))
                word |= static_cast<uint16_t>(1u << f);
    } else {
        const int bit = index >= 256 ? 0 : 1;
        const int term = index & 0xFF;
        for (int i = 0; i < FPLA_INPUTS; ++i)
            if (fpla_and_cell(map, term, 15 - i) >> bit & 1) word |= static_cast<uint16_t>(1u << i);
    }
    return word;
}

void fpla_word_set(FuseMap& map, int index, uint16_t word) {
    if (index == 1024) {
        for (int f = 0; f < FPLA_OUTPUTS; ++f) fpla_polarity_cell(map, 7 - f) = word >> f & 1;
    } else if (index >= 512) {
        for (int f = 0; f < FPLA_OUTPUTS; ++f)
            fpla_or_cell(map, index - 512, 7 - f) = word >> f & 1;
    } else {
        const int bit = index >= 256 ? 0 : 1;
        const int term = index & 0xFF;
        for (int i = 0; i < FPLA_INPUTS; ++i) {
            uint8_t& cell = fpla_and_cell(map, term, 15 - i);
            cell = static_cast<uint8_t>((cell & ~(1 << bit)) | ((word >> i & 1) << bit));
        }
    }
}

void fpla_blank(FuseMap& map) {
    for (uint8_t& cell : map) cell = 0;
    for (int t = 0; t < FPLA_TERMS; ++t) {
        fpla_word_set(map, t, 0);
        fpla_word_set(map, 256 + t, 0);
        fpla_word_set(map, 512 + t, 0xFF);
    }
    fpla_word_set(map, 1024, 0xFF);
}
