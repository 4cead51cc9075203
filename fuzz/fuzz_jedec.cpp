// Fuzzes the logic-file readers: JEDEC recognition, the JEDEC reader with
// each class's fuse setter, the binary fuse readers and the device lookup.
//
// Byte 0 picks the type (bits 0-3), whether the rest is wrapped into a
// transmission with a right checksum (bit 4, so the reader sees more than
// recognition does), whether questions are answered from the keys of byte 1
// (bit 5; else the command-line answer, cancel) and whether the binary fuse
// readers get the bytes directly (bit 6) and whether the file is loaded as
// one named .jed (bit 7). Byte 1: one bit per question, set for Esc. What
// loads must save, load back and keep its fuses and vectors; a damaged file
// and a .jed file that is no JEDEC file load as nothing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devices/devices.h"
#include "files/image_file.h"
#include "files/logic_files.h"
#include "image/image.h"
#include "ops/test_vectors.h"
#include "shell/reset.h"
#include "state/state.h"
#include "ui/console.h"
#include "ui/popup.h"
#include "ui/reporters.h"

namespace {

constexpr int TYPES[16] = {90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100, 101, 0, 22, 92, 98};

uint8_t answers = 0;
int asked = 0;

int answer_key() {
    const bool esc = asked < 8 && (answers >> asked & 1);
    ++asked;
    return esc ? KEY_ESC : ' ';
}
int no_key() { return -1; }
const ConsoleBackend keys = {answer_key, no_key, nullptr, nullptr, nullptr};

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_jedec: %s\n", what);
    std::abort();
}

FILE* open_bytes(const std::string& bytes) {
    return bytes.empty() ? std::tmpfile()
                         : fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
}

std::vector<uint8_t> fuses(Context& ctx) {
    const int count = jedec_class(ctx).fuse_count;
    std::vector<uint8_t> states(static_cast<size_t>(count));
    for (int n = 0; n < count; ++n) states[static_cast<size_t>(n)] = jedec_fuse_get(ctx, n) ? 1 : 0;
    return states;
}

std::string vectors(Context& ctx) {
    if (ctx.design.vectors.count == 0) return "";
    return std::string(reinterpret_cast<const char*>(vector_store(ctx.design.vectors, 1)),
                       static_cast<size_t>(ctx.design.vectors.count) * ctx.design.vectors.pins);
}

void check_state(Context& ctx, int result) {
    check(ctx.design.vectors.pins >= 1 && ctx.design.vectors.pins <= VECTOR_PINS_MAX,
          "pin count out of range");
    check(ctx.design.vectors.x_default <= 1, "x_default is not 0 or 1");
    check(ctx.design.vectors.count <= vector_max(ctx.design.vectors.pins),
          "more vectors than the store holds");
    check(result == 0 || ctx.design.vectors.count == 0, "vectors left by a failed load");
}

// What loaded saves as a JEDEC file that loads back the same.
void round_trip(Context& ctx) {
    const std::vector<uint8_t> before = fuses(ctx);
    const std::string held = vectors(ctx);
    const uint16_t count = ctx.design.vectors.count;
    const uint8_t pins = ctx.design.vectors.pins;
    char* saved = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&saved, &length);
    check(out && jedec_write(ctx, out) == 0, "save failed");
    std::fclose(out);
    const std::string text(saved, length);
    std::free(saved);
    FILE* in = open_bytes(text);
    check(jedec_detect(in), "a saved file is not recognised");
    // A pin count the user accepted is asked about again: go on.
    ctx.app.reporter = &screen_reporter();
    answers = 0;
    asked = 0;
    jedec_fuse_fill(ctx, 0);
    check(jedec_read(ctx, in) == 0, "a saved file does not load");
    std::fclose(in);
    check(fuses(ctx) == before, "the round trip changed the fuses");
    check(ctx.design.vectors.count == count, "the round trip lost vectors");
    check(count == 0 || ctx.design.vectors.pins == pins, "the round trip changed the pin count");
    // Characters no field can hold come back as "?": both are malformed.
    const std::string again = vectors(ctx);
    check(again.size() == held.size(), "the round trip changed the vector store");
    for (size_t i = 0; i < held.size(); ++i) {
        const uint8_t c = static_cast<uint8_t>(held[i]);
        const bool plain = c > ' ' && c < 0x7F && c != '*';
        check(again[i] == (plain ? held[i] : '?'), "the round trip changed a vector");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* quiet = std::fopen("/dev/null", "w");
    if (size < 2) return 0;
    Context ctx;
    program_reset(ctx);
    if (!image_allocate(ctx.design.image)) return 0;
    batch_set_stream(quiet);
    batch_set_error_stream(quiet);
    console_attach(&keys);
    ctx.app.reporter = (data[0] & 0x20) ? &screen_reporter() : &batch_reporter();
    answers = data[1];
    asked = 0;
    ctx.app.current_type = static_cast<uint16_t>(TYPES[data[0] & 15]);
    select_current_type(ctx.design, ctx.app.current_type);

    std::string body(reinterpret_cast<const char*>(data + 2), size - 2);
    if (data[0] & 0x10) {
        std::string wrapped = "\x02" + body + "\x03";
        unsigned sum = 0;
        for (unsigned char c : wrapped) sum += c;
        char tail[8];
        std::snprintf(tail, sizeof tail, "%04X", sum & 0xFFFF);
        body = wrapped + tail;
    }

    FILE* file = open_bytes(body);
    check(file != nullptr, "no stream");
    const JedecScan scan = jedec_scan(file);
    check(std::ftell(file) == 0, "recognition must rewind");
    check(
        scan.kind == JedecKind::none ||
            (scan.stx >= 0 && scan.stx < static_cast<long>(body.size()) && body[scan.stx] == 0x02),
        "a transmission without its STX");
    const int type = jedec_device_lookup(file);
    check(std::ftell(file) == 0, "the lookup must rewind");
    check(type == -1 || (type >= first_fpla && type < device_count),
          "the lookup named no logic type");

    // The device finder on the text as it stands, and what it makes of it.
    const JedecDevice device = jedec_find_device_text(body.data(), body.size());
    check(std::memchr(device.name, 0, sizeof device.name) != nullptr, "an unended name");
    check((device.name[0] == 0) == (device.source == JedecNameSource::none),
          "a name without its place, or a place without a name");
    const JedecTypeChoice choice = jedec_choose_type(device);
    check(choice.type == -1 || (choice.type >= first_fpla && choice.type < device_count),
          "the file chose no logic type");
    check((choice.type < 0) == !choice.problem.empty(), "no type and no reason, or both");
    check(!choice.named || device.name[0], "refused for a name it does not have");
    check(choice.advice.empty() || choice.named, "advice for a file refused for no name");
    // What the messages show of the file is whole and holds no control byte.
    for (const std::string* text : {&choice.found, &choice.problem, &choice.advice})
        for (char c : *text) check(static_cast<unsigned char>(c) >= ' ', "a control byte shown");
    const std::string shown = jedec_device_shown(device);
    check(shown.size() >= std::strlen(device.name), "a name shown cut");
    for (int type = first_fpla; type < device_count; type += 3)
        for (char c : jedec_other_device(device, type))
            check(static_cast<unsigned char>(c) >= ' ', "a control byte in the s: line");
    if (scan.kind == JedecKind::jedec &&
        (is_fpla(ctx.app.current_type) || is_pal(ctx.app.current_type) ||
         is_pld(ctx.app.current_type))) {
        const JedecFit fit = jedec_check_fit(ctx, file, scan.stx);
        check(std::ftell(file) == 0, "the fit check must rewind");
        check(fit.fits == !fit.reason[0], "a fit with a reason, or a misfit without one");
    }

    if ((data[0] & 0x40) && (is_fpla(ctx.app.current_type) || is_pal(ctx.app.current_type))) {
        const int r = is_fpla(ctx.app.current_type) ? fpla_read_binary(ctx.design.fuse_map, file)
                                                    : pal_read_binary(ctx.design.fuse_map, file);
        check(r == 0 || (is_fpla(ctx.app.current_type) && body.size() < FPLA_BINARY_SIZE),
              "a whole fuse file failed");
        std::rewind(file);
    }

    HexFault fault;
    const bool jedec_name = data[0] & 0x80;
    const int result = image_load(ctx, file, &fault, jedec_name);
    std::fclose(file);
    check_state(ctx, result);
    const bool logic = is_fpla(ctx.app.current_type) || is_pal(ctx.app.current_type) ||
                       is_pld(ctx.app.current_type);
    // A memory type takes any file but a .jed one as its raw image.
    if (scan.kind == JedecKind::damaged && (logic || jedec_name))
        check(result != 0, "a damaged file loaded");
    if (jedec_name) check(result != 0 || scan.kind == JedecKind::jedec, "a .jed file loaded raw");
    if (!logic) {
        check(result != 0 || !jedec_name, "a memory type took a .jed file");
        return 0;
    }
    if (result == 0 && scan.kind == JedecKind::jedec) round_trip(ctx);
    return 0;
}
