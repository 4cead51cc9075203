// Fuzzes the link and the block loop against the virtual programmer on the
// simulated clock, with a fault for every packet taken from the input: a
// read, compare or program of a memory, FPLA, PAL or PLD type ends with the
// exact result or with an error, never with success and wrong data.
//
// Byte 0: the operation (bits 0-1: read, compare, program) and the speed
// (bits 2-4). Byte 1: the type (low nibble) and which end of the range is
// cut (bits 4-5). Bytes 2-3: where it is cut. Byte 4: the seed of the chip
// and image contents. Then runs of the packets the host sends, three bytes
// each: the fault (kind in the low nibble, 9 and above on time), its delay
// (0 to 3 s) and the packets in the run (low nibble plus one).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "devices/devices.h"
#include "emu/vprog.h"
#include "image/image.h"
#include "link/link.h"
#include "logic/fuse_map.h"
#include "ops/ops.h"
#include "shell/class_table.h"
#include "shell/reset.h"
#include "state/state.h"
#include "ui/console.h"
#include "ui/popup.h"

namespace {

// 2716 and 2732, the two FPLAs, the four PALs, the 85c220 and 85c060 PLDs;
// the last four repeat some of them.
constexpr int TYPES[16] = {22, 75, 22, 75, 90, 91, 92, 93, 94, 95, 96, 97, 96, 22, 92, 90};

enum Kind : uint8_t {
    on_time,
    late_ack,   // the whole answer late
    late_reply, // the ACK on time, the rest late
    both_late,  // the ACK late, and the rest as late again behind it
    wrong_code, // carried out, the ACK as another reply code
    not_done,   // ACKed, not carried out, nothing more
    silent,
    garbage,      // noise before the answer
    bad_checksum, // the data frame's checksum off by one (nothing for other answers)
};

constexpr int WRONG_CODES[] = {0x41, DATA, BLANK, NOT_BLANK, WRITTEN, CANT_WRITE, NOT_CLEAR, 0x00};

int no_key() { return -1; }
const ConsoleBackend quiet_console = {nullptr, no_key, nullptr, nullptr, nullptr};

VirtualProgrammer vp;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_link: %s\n", what);
    std::abort();
}

struct Input {
    const uint8_t* data;
    size_t size;
    uint8_t at(size_t i) const { return i < size ? data[i] : 0; }
};

uint32_t next(uint32_t& seed) {
    seed = seed * 1103515245 + 12345;
    return seed >> 8;
}

int code(const Context& ctx) { return device_type(ctx.app.current_type).programmer_code; }

// The chip in the socket: contents from the seed, on every address a
// transfer of the class can reach.
void fill_chip(Context& ctx, uint32_t seed) { vprog_fill_random(vprog_chip(vp, code(ctx)), seed); }

void blank_chip(Context& ctx) {
    VprogChip& chip = vprog_chip(vp, code(ctx));
    for (uint32_t a = 0; a < chip.size; ++a) chip.data[a] = vprog_blank_at(chip, a);
    if (chip.kind == ChipKind::pld) std::fill(chip.mask.begin(), chip.mask.end(), 0);
}

// A fresh line and programmer; the simulated clock starts anew, so that an
// input always runs the same way.
void attach(Context& ctx) {
    link_attach(ctx.link, nullptr);
    std::map<int, VprogChip> chips = std::move(vp.chips);
    vprog_attach(vp, ctx.link);
    vp.chips = std::move(chips);
    vp.keep_log = false;
    vp.line_baud = link_baud(ctx.link.speed_code);
}

// Runs of packets: three bytes each, the fault, its delay and how many
// packets in a row it hits (1 to 16).
void add_faults(const Input& in, size_t from) {
    int packet = 0;
    for (size_t i = from; i + 2 < in.size; i += 3) {
        const int kind = in.data[i] & 0x0F;
        const int ms = in.data[i + 1] * 3000 / 255;
        const int run = 1 + (in.data[i + 2] & 0x0F);
        auto add = [&](FaultKind k, int delay = 0) {
            vprog_add_fault(vp, k, -1, packet, run, delay);
        };
        switch (kind) {
        case late_ack: add(FaultKind::delay, ms); break;
        case late_reply: add(FaultKind::late_answer, ms); break;
        case both_late:
            add(FaultKind::delay, ms);
            add(FaultKind::late_answer, ms);
            break;
        case wrong_code:
            add(FaultKind::wrong_code);
            vp.faults.back().code = WRONG_CODES[in.data[i + 1] % 8];
            break;
        case not_done: add(FaultKind::not_done); break;
        case silent: add(FaultKind::silent); break;
        case garbage: add(FaultKind::garbage); break;
        case bad_checksum: add(FaultKind::corrupt_checksum); break;
        default: break;
        }
        packet += run;
    }
}

std::vector<uint8_t> chip_state(Context& ctx) {
    VprogChip& chip = vprog_chip(vp, code(ctx));
    std::vector<uint8_t> s = chip.data;
    s.insert(s.end(), chip.mask.begin(), chip.mask.end());
    return s;
}

std::vector<uint8_t> image_state(Context& ctx, uint32_t start, uint32_t end) {
    if (!has_byte_image(ctx.app.current_type))
        return {ctx.design.fuse_map, ctx.design.fuse_map + FUSE_MAP_CELLS};
    return {ctx.design.image.block() + start, ctx.design.image.block() + end};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* quiet = std::fopen("/dev/null", "w");
    static bool ready = false;
    if (!ready) {
        console_attach(&quiet_console);
        ready = true;
    }
    const Input in{data, size};
    Context ctx;
    program_reset(ctx);
    if (!image_allocate(ctx.design.image)) std::abort();
    // The trace goes to standard output, which stays open for the next input.
    batch_set_stream(std::getenv("FUZZ_LINK_TRACE") ? stdout : quiet);
    batch_set_error_stream(batch_stream());
    ctx.app.current_type = static_cast<uint16_t>(TYPES[in.at(1) & 0x0F]);
    select_current_type(ctx.design, ctx.app.current_type);
    const int op = (in.at(0) & 3) % 3;
    ctx.link.speed_code = 6 + (in.at(0) >> 2 & 7) % 5;
    uint32_t start = 0, end = current_device(ctx).size;
    if (has_byte_image(ctx.app.current_type) && (in.at(1) & 0x10))
        start = in.at(2) * 8u % current_device(ctx).size;
    if (has_byte_image(ctx.app.current_type) && (in.at(1) & 0x20))
        end -= in.at(3) * 4u % (current_device(ctx).size - start);
    const uint32_t seed = in.at(4) * 2654435761u + 1;

    vprog_reset(vp);
    attach(ctx);
    fill_chip(ctx, seed);
    // The image: what a clean read of the chip gives, the PLD mask plane from the seed.
    check(!current_class_ops(ctx).read(ctx, 0, current_device(ctx).size).failed(),
          "clean read failed");
    if (is_pld(ctx.app.current_type)) {
        uint32_t s = seed ^ 0x5555;
        for (uint32_t a = 0; a < current_device(ctx).size; ++a)
            ctx.design.image.block()[current_device(ctx).size + a] = static_cast<uint8_t>(next(s));
    }
    if (op == 0) {
        // The image holds other contents before the read.
        if (has_byte_image(ctx.app.current_type))
            std::memset(ctx.design.image.block() + start, 0x5A, end - start);
        else
            std::memset(ctx.design.fuse_map, 0, FUSE_MAP_CELLS);
    } else if (op == 1) {
        // A few differences between chip and image.
        uint32_t s = seed ^ 0xA5A5;
        for (int k = 0; k < 3; ++k) {
            if (has_byte_image(ctx.app.current_type))
                ctx.design.image.block()[start + next(s) % (end - start)] ^= 0x10;
            else
                ctx.design.fuse_map[next(s) % 64 * 16] ^= 0x01;
        }
    } else {
        // Blank blocks are skipped when programming: leave some.
        uint32_t s = seed ^ 0x3C3C;
        if (has_byte_image(ctx.app.current_type) && !is_pld(ctx.app.current_type))
            for (uint32_t a = start; a < end; a += 64)
                if (next(s) % 3 == 0)
                    std::memset(ctx.design.image.block() + a, current_device(ctx).blank,
                                std::min<uint32_t>(64, end - a));
    }
    const std::vector<uint8_t> image_before(
        ctx.design.image.block(), ctx.design.image.block() + 2 * current_device(ctx).size);
    const std::vector<uint8_t> map_before(ctx.design.fuse_map,
                                          ctx.design.fuse_map + FUSE_MAP_CELLS);

    auto run = [&]() {
        switch (op) {
        case 0: return current_class_ops(ctx).read(ctx, start, end);
        case 1: return current_class_ops(ctx).compare(ctx, start, end);
        default: return current_class_ops(ctx).program(ctx, start, end);
        }
    };
    // The clean run tells what the faulty one must give.
    if (op == 2) blank_chip(ctx);
    attach(ctx);
    const ChipResult want = run();
    const std::vector<uint8_t> want_image = image_state(ctx, start, end);
    const std::vector<uint8_t> want_chip = chip_state(ctx);
    check(!want.failed(), "clean run failed");

    std::memcpy(ctx.design.image.block(), image_before.data(), image_before.size());
    std::memcpy(ctx.design.fuse_map, map_before.data(), FUSE_MAP_CELLS);
    if (op == 0) {
        if (has_byte_image(ctx.app.current_type))
            std::memset(ctx.design.image.block() + start, 0x5A, end - start);
        else
            std::memset(ctx.design.fuse_map, 0, FUSE_MAP_CELLS);
    }
    if (op == 2) blank_chip(ctx);
    attach(ctx);
    add_faults(in, 5);
    const ChipResult got = run();
    link_attach(ctx.link, nullptr);
    batch_set_stream(stdout);
    batch_set_error_stream(stderr);
    if (got.failed()) return 0; // an error, said so
    switch (op) {
    case 0: check(image_state(ctx, start, end) == want_image, "read gave wrong data"); break;
    case 1: check(got.count() == want.count(), "compare gave a wrong number of differences"); break;
    default: check(chip_state(ctx) == want_chip, "program left wrong chip contents"); break;
    }
    return 0;
}
