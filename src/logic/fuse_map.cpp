#include "logic/fuse_map.h"

#include "devices/devices.h"
#include "state/state.h"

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

LogicDevice logic_device_of_type(int type) {
    static_assert(first_pld - first_fpla == LOGIC_DEVICES);
    return LOGIC_TYPE_DEVICES[type - first_fpla];
}

LogicDevice logic_device(const Context& ctx) { return logic_device_of_type(ctx.app.current_type); }
