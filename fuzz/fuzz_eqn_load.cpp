// Fuzzes the loader of designs written as equations (.eqn): the type its
// comment line names, the parser and the placer through image_load_file.
//
// Byte 0 picks the type (bits 0-2: the six PAL and FPLA types, a memory and
// a PLD type) and whether the rest is taken as bytes or as tokens (bit 3:
// each byte one of the words equations are made of, so that most inputs get
// past the parser to the placer). What loads must print as equations that
// load back to a map printing the same and driving the same; what fails
// leaves the map as it was and names a line of the text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "devices/devices.h"
#include "files/eqn_file.h"
#include "files/image_file.h"
#include "image/image.h"
#include "logic/equations.h"
#include "logic/fuse_map.h"
#include "logic/logic_eval.h"
#include "shell/reset.h"
#include "state/state.h"
#include "ui/reporters.h"

namespace {

constexpr int TYPES[8] = {90, 91, 92, 93, 94, 95, 0, 96};

// clang-format off
constexpr const char* TOKENS[] = {
    "pin1", "pin2", "pin3", "pin4", "pin9", "pin10", "pin11", "pin12", "pin13", "pin14", "pin15",
    "pin16", "pin17", "pin18", "pin19", "pin20", "pin21", "pin27", "pin28", "pin29", "pin0",
    "!", " & ", " | ", " = ", " := ", ".oe", ";", "\n", "\r\n", "; ", " ", "\t", "0", "1",
    "; 1556hp4\n", "; PAL16L8\n", "; 82S100\n", "; 556rt1\n", "; 85c220\n", "; x\n", ":", "=",
    "!pin19 = ", "!pin17 := ", "pin18.oe = ", "pin18 = ", "pin19.oe = !pin11;\n",
    "pin12.oe = !pin19;\n", "pin12 = pin2 & !pin20 | pin27;\n", "!pin13 = pin2 & !pin2;\n",
};
// clang-format on
constexpr size_t TOKEN_COUNT = sizeof TOKENS / sizeof TOKENS[0];

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_eqn_load: %s\n", what);
    std::abort();
}

int lines_of(const std::string& text) {
    int n = 1;
    for (char c : text) n += c == '\n';
    return n;
}

void check_message(const std::string& reason) {
    check(!reason.empty(), "an error without a reason");
    for (char c : reason)
        check(static_cast<unsigned char>(c) >= ' ' && static_cast<unsigned char>(c) < 0x7F,
              "a message byte outside printable ASCII");
}

FILE* open_bytes(const std::string& bytes) {
    return bytes.empty() ? std::tmpfile()
                         : fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
}

// Loaded once, the map's equations load again to the same text and drive.
void round_trip(Context& ctx, uint32_t seed) {
    const std::string text = logic_equations(ctx, "f.eqn");
    const LogicPlanes first = logic_planes_of_map(ctx.design.fuse_map, logic_device(ctx));
    const EqnLoad again = eqn_compile(ctx, text);
    check(!again.failed(), "printed equations do not load");
    check(again.warnings.empty(), "printed equations warn");
    check(logic_equations(ctx, "f.eqn") == text, "printed equations print otherwise");
    const LogicPlanes second = logic_planes_of_map(ctx.design.fuse_map, logic_device(ctx));
    for (int k = 0; k < 256; ++k) {
        seed = seed * 1103515245u + 12345u;
        const auto columns = static_cast<uint16_t>(seed >> 8);
        const LogicDrive a = logic_drive(first, columns), b = logic_drive(second, columns);
        check(a.enabled == b.enabled && ((a.levels ^ b.levels) & a.enabled) == 0,
              "printed equations drive otherwise");
    }
    char* saved = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&saved, &length);
    check(out && eqn_save(ctx, out, "f.eqn") == 0, "save failed");
    std::fclose(out);
    check(std::string(saved, length) == text, "the saved file is not the printed text");
    std::free(saved);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Context ctx;
    program_reset(ctx);
    ctx.app.reporter = &batch_reporter();
    ctx.app.current_type = static_cast<uint16_t>(TYPES[data[0] & 7]);
    select_current_type(ctx.design, ctx.app.current_type);

    std::string text;
    if (data[0] & 8) {
        for (size_t k = 1; k < size; ++k) text += TOKENS[data[k] % TOKEN_COUNT];
    } else {
        text.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    }
    const int lines = lines_of(text);

    const EqnType named = eqn_named_type(text);
    check((named.type < 0) == named.error.failed(), "no type and no error, or both");
    if (named.type >= 0) {
        const DeviceClass c = device_class(named.type);
        check(c == DeviceClass::pal || c == DeviceClass::fpla, "a type equations do not load into");
    } else {
        check(named.error.line >= 1 && named.error.line <= lines, "the type's error names no line");
        check_message(named.error.reason);
    }

    uint8_t before[FUSE_MAP_CELLS];
    std::memset(ctx.design.fuse_map, 0xA5, sizeof ctx.design.fuse_map);
    std::memcpy(before, ctx.design.fuse_map, sizeof before);
    FILE* file = open_bytes(text);
    check(file != nullptr, "no stream");
    HexFault fault;
    const int result = image_load_file(ctx, file, "f.eqn", &fault);
    std::fclose(file);
    const bool takes = is_pal(ctx.app.current_type) || is_fpla(ctx.app.current_type);
    check(takes || result != 0, "a type without equations took some");
    if (result != 0) {
        check(std::memcmp(before, ctx.design.fuse_map, sizeof before) == 0,
              "a failed load changed the map");
        check(fault.line >= 0 && fault.line <= lines, "an error on no line of the text");
        check(fault.line > 0 || fault.kind != HexFaultKind::line, "a line error without its line");
        check_message(fault.reason);
        return 0;
    }
    check(ctx.design.vectors.count == 0, "vectors left after equations loaded");
    round_trip(ctx, static_cast<uint32_t>(size) * 2654435761u);
    return 0;
}
