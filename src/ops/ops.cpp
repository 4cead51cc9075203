/*
 * Runs the operations on the chip in the programmer: reading, programming, comparing, blank and
 * write checks, and test vectors. An operation opens a progress box, connects through chip_connect
 * and then moves its data. Byte images go through chip_transfer, which cuts the range into blocks
 * and calls the operation's prepare, transfer and examine steps; their Step answers become a
 * Transfer and at last a ChipResult. Fuse maps are moved by the functions in FuseMapTransfers
 * instead, between the same connection and closing messages. Connecting has to come first, because
 * the block steps count on the programmer's address moving on from there by itself.
 */
#include "ops/ops.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "devices/devices.h"
#include "image/image.h"
#include "link/link.h"
#include "ops/test_vectors.h"
#include "state/state.h"

// A range the image can hold; anything else would touch memory beyond it.
static bool range_fits(const Context& ctx, uint32_t start, uint32_t end) {
    if (!has_byte_image(ctx.app.current_type)) return false;
    // The range is half open, so end may equal the chip size. An empty or reversed range is
    // refused too, which leaves the walks at least one byte to move.
    if (start >= end || end > current_device(ctx).size) return false;
    // An image that is not in the swap file has only IMAGE_BLOCK_SIZE bytes of memory to work on,
    // hence the second limit on end.
    return image_in_swap(ctx.design.image, current_device(ctx)) || end <= IMAGE_BLOCK_SIZE;
}

// The address is set only once the type has been accepted. It counts in the chip's own units, so
// PLD programming, with two bytes for each image byte, passes twice the start.
bool chip_connect(Context& ctx, uint32_t address) {
    if (link_select_type(ctx.link, ctx.app.current_type) == 0 &&
        link_set_address(ctx.link, address) == 0)
        return true;
    ctx.app.report().notice(Notice{"No answer from PROM programmer", 32, 7, Look::error});
    return false;
}

// Read by the signal handler, so of a type it may read.
static volatile sig_atomic_t chip_writing = 0;

// Remembers whether the mark was already set, so that marks can nest: an inner one going out of
// scope leaves the mark to the enclosing write, and only the outermost destructor clears it.
ChipWriting::ChipWriting() : outer_(chip_writing != 0) { chip_writing = 1; }
ChipWriting::~ChipWriting() {
    if (!outer_) chip_writing = 0;
}

bool chip_write_in_progress() { return chip_writing != 0; }

// The table below is indexed by ChipError, so its rows must keep the order of that enum; the
// assertion after it checks only their number. The width is the text plus two columns, as in 19 +
// 2 = 21 for "Communication error".
struct ChipMessage {
    const char* text;
    int width;
};
// clang-format off
constexpr ChipMessage chip_messages[] = {
    {"Communication error", 21},
    {"Can't write PROM",    18},
    {"PROM is not clear",   19},
};
// clang-format on

static_assert(std::size(chip_messages) == static_cast<size_t>(ChipError::not_clear) + 1);

// Any reply that is not one of the two refusals counts as a line failure, and that includes 0.
// Callers must therefore sort out success before they ask.
ChipError chip_write_error(int reply) {
    return reply == CANT_WRITE  ? ChipError::cant_write
           : reply == NOT_CLEAR ? ChipError::not_clear
                                : ChipError::link;
}

ChipResult show_chip_error(Context& ctx, ChipError kind) {
    const ChipMessage& m = chip_messages[static_cast<int>(kind)];
    const Notice notice{m.text, m.width, 8, Look::error};
    // Unattended runs must not go on after the line to the programmer failed:
    // the fatal line, and the caller ends the run.
    if (kind == ChipError::link) {
        ctx.app.report().fatal(notice);
        return ChipStatus::link_lost;
    }
    ctx.app.report().notice(notice);
    return ChipStatus::stopped;
}

// Meant for a walk that did not get through: whatever is not link_lost becomes stopped, even done
// and answered, so those two have to be handled by the caller first.
ChipResult chip_failure(Transfer t) {
    return t == Transfer::link_lost ? ChipStatus::link_lost : ChipStatus::stopped;
}

static Transfer transfer_of(ChipResult failure) {
    return failure.link_lost() ? Transfer::link_lost : Transfer::stopped;
}

// The swap layer has shown its box; an unattended run also tells why, on
// standard error. err is errno as the failing call left it (0: the file
// simply ended).
static void report_swap_failure(Context& ctx, int err) {
    char text[160];
    std::snprintf(text, sizeof text, "swap file %s: %s", SWAP_FILE_NAME,
                  err ? std::strerror(err) : "shorter than the image");
    ctx.app.report().explain(text);
}

namespace {

// The swap-file stream a large image needs: false when it could not be opened (told).
bool open_stream(Context& ctx, const BlockPlan& plan) {
    // Cleared beforehand so that a failure which sets no errno reads as 0, which
    // report_swap_failure words as a file that is too short.
    errno = 0;
    if ((plan.stream == ImageStream::read && image_open_read(image_use(ctx), plan.start) != 0) ||
        (plan.stream == ImageStream::write && image_open_write(image_use(ctx), plan.start) != 0)) {
        report_swap_failure(ctx, errno);
        return false;
    }
    return true;
}

// A walk that ends before its range does. The stream goes before any
// message: nothing stays open while a box waits for a key.
Transfer stop_transfer(Context& ctx, const BlockPlan& plan, Step s) {
    // Saved at once, since closing the stream may change errno before the swap failure is
    // reported.
    int err = errno;
    if (plan.stream != ImageStream::none) image_close_stream(image_use(ctx));
    switch (s) {
    case Step::answer: return Transfer::answered;
    case Step::cancel: return Transfer::stopped;
    case Step::swap_failed: report_swap_failure(ctx, err); return Transfer::stopped;
    default: break;
    }
    // Reached only by the chip errors. The tone comes before the message, and only for plans that
    // ask for it, which here is programming.
    if (plan.error_tone) ctx.app.report().tone(Tone::error);
    return transfer_of(show_chip_error(ctx, s == Step::cant_write  ? ChipError::cant_write
                                            : s == Step::not_clear ? ChipError::not_clear
                                                                   : ChipError::link));
}

// Prepares a block and sends it across; skipping tells whether the blocks
// before it were skipped.
Step send_block(Context& ctx, const BlockPlan& plan, const BlockStep& step, ChipBlock& block,
                bool& skipping) {
    // Reset before each callback, so that the errno stop_transfer picks up after a swap failure
    // belongs to that callback and not to some earlier call.
    errno = 0;
    Step s = step.prepare ? step.prepare(ctx, step.context, block) : Step::next;
    if (s == Step::skip) {
        skipping = true;
        return s;
    }
    // A prepare that fails or cancels ends the block here, before the programmer is addressed or
    // sent anything.
    if (s != Step::next) return s;
    // The programmer's address stood still over the blocks not sent.
    if (skipping && link_set_address(ctx.link, block.address * plan.address_factor) != 0)
        s = Step::link_lost;
    skipping = false;
    errno = 0;
    if (s == Step::next && step.transfer) s = step.transfer(ctx, step.context, block);
    return s;
}

} // namespace

// The programmer must already stand at plan.start, because the address is set again only after
// skipped blocks. The caller owns the box and the step's context. For each block the order is
// prepare, transfer, percentage, Esc, examine, so a block that has been read is not examined when
// Esc was pressed.
Transfer chip_transfer(Context& ctx, Progress& box, const BlockPlan& plan, const BlockStep& step) {
    const bool streamed = plan.stream != ImageStream::none;
    box.forget_percent(); // its first figure shows whatever the last one was
    if (!open_stream(ctx, plan)) return Transfer::stopped;
    ChipBlock block{};
    bool skipping = false;
    // The first block is shortened to end on a multiple of the block size, and the last one is cut
    // at the end. With start 100, end 130 and blocks of 64, n is 64 - 36 = 28, giving 100 to 127,
    // and then 64 is cut to 2 for 128 and 129.
    uint32_t a = plan.start, n = plan.block - plan.start % plan.block;
    while (a < plan.end) {
        if (plan.end - a < n) n = plan.end - a;
        block.address = a;
        block.n = n;
        Step s = send_block(ctx, plan, step, block, skipping);
        if (s != Step::next && s != Step::skip) return stop_transfer(ctx, plan, s);
        // The percentage is drawn only when it changes, but Esc is looked at
        // after every block: on a large chip one percent takes seconds.
        box.percent(a + n - plan.start, plan.end - plan.start);
        if (box.stop_asked()) {
            if (streamed) image_close_stream(image_use(ctx));
            return Transfer::stopped;
        }
        if (step.examine) {
            // The transfer and the drawing of the box may have left a value in errno that has
            // nothing to do with the image read in examine.
            errno = 0;
            s = step.examine(ctx, step.context, block);
            if (s != Step::next) return stop_transfer(ctx, plan, s);
        }
        a += n;
        n = plan.block;
    }
    if (streamed) image_close_stream(image_use(ctx));
    return Transfer::done;
}

namespace {

// A stream is needed only when the image lies in the swap file; otherwise the plan carries none
// and chip_transfer neither opens nor closes anything.
ImageStream stream_of(const Context& ctx, ImageStream kind) {
    return image_in_swap(ctx.design.image, current_device(ctx)) ? kind : ImageStream::none;
}

struct ReadContext {
    uint32_t end;
};

Step read_transfer(Context& ctx, void* context, ChipBlock& b) {
    auto* c = static_cast<ReadContext*>(context);
    if (link_read_block(ctx.link, b.data, static_cast<int>(b.n)) != 0) return Step::link_lost;
    // The image layer is told which block is the final one, and this is why ReadContext carries
    // the end of the range.
    bool last = b.address + b.n == c->end;
    return image_write_next(image_use(ctx), b.address, b.data, static_cast<int>(b.n), last) == 0
               ? Step::next
               : Step::swap_failed;
}

struct ProgramContext {
    bool pld;
};

// Memory device: the image bytes; a block of blank bytes is not sent. PLD:
// data and mask byte of each pair; a PLD block is never blank.
Step program_prepare(Context& ctx, void* context, ChipBlock& b) {
    auto* c = static_cast<ProgramContext*>(context);
    const uint8_t* image = image_read_next(image_use(ctx), b.address, static_cast<int>(b.n));
    if (!image) return Step::swap_failed;
    // Starting from false for a PLD keeps its blocks from being skipped. For a memory device one
    // byte that differs from the blank value is enough to send the whole block. What the chip
    // itself holds under a skipped block is not looked at.
    bool blank = !c->pld;
    for (uint32_t i = 0; i < b.n; ++i) {
        if (c->pld) {
            // Two bytes go out for each unit, so image byte 3 of a block lands in data[6] and its
            // mask byte in data[7]. This is also why program_transfer sends 2 * n bytes.
            b.data[2 * i] = image[i];
            b.data[2 * i + 1] = image_mask_plane(image_use(ctx))[b.address + i];
        } else {
            b.data[i] = image[i];
            if (image[i] != current_device(ctx).blank) blank = false;
        }
    }
    return blank ? Step::skip : Step::next;
}

Step program_transfer(Context& ctx, void* context, ChipBlock& b) {
    auto* c = static_cast<ProgramContext*>(context);
    int r = link_write_block(ctx.link, b.data, static_cast<int>(c->pld ? 2 * b.n : b.n));
    if (r == 0) return Step::next;
    if (r == CANT_WRITE) return Step::cant_write;
    if (r == NOT_CLEAR) return Step::not_clear;
    return Step::link_lost;
}

} // namespace

ChipResult chip_read(Context& ctx, uint32_t start, uint32_t end) {
    if (!range_fits(ctx, start, end)) return ChipStatus::stopped;
    auto box = ctx.app.report().progress("       Reading PROM", current_device(ctx).name);
    if (!chip_connect(ctx, start)) return ChipStatus::stopped;
    ReadContext context{end};
    // Blocks of 256 fill ChipBlock::data exactly; a larger block would run past it.
    BlockPlan plan{start, end, 256, 1, stream_of(ctx, ImageStream::write), false};
    Transfer t =
        chip_transfer(ctx, *box, plan, BlockStep{&context, nullptr, read_transfer, nullptr});
    return t == Transfer::done ? ChipResult{} : chip_failure(t);
}

ChipResult chip_program(Context& ctx, uint32_t start, uint32_t end) {
    if (!range_fits(ctx, start, end)) return ChipStatus::stopped;
    auto box = ctx.app.report().progress("     Programming PROM", current_device(ctx).name);
    const bool pld = is_pld(ctx.app.current_type);
    // Image addresses count bytes while the chip counts both halves of a PLD pair, so PLD image
    // address 32 is chip address 64. The same factor goes into the plan for readdressing after a
    // skip.
    const uint32_t m = pld ? 2 : 1;
    if (!chip_connect(ctx, start * m)) return ChipStatus::stopped;
    ProgramContext context{pld};
    // Either way a full block is 64 bytes on the line: 32 pairs for a PLD, 64 single bytes for a
    // memory device.
    BlockPlan plan{start, end, pld ? 32u : 64u, m, stream_of(ctx, ImageStream::read), true};
    ctx.link.programming_run = true;
    Transfer t;
    {
        // The mark is held for the walk alone. A run that ends while still connecting, or after
        // the last block, is not reported as a half-written chip.
        ChipWriting writing;
        t = chip_transfer(ctx, *box, plan,
                          BlockStep{&context, program_prepare, program_transfer, nullptr});
    }
    ctx.link.programming_run = false;
    if (t != Transfer::done) return chip_failure(t);
    ctx.app.report().tone(Tone::done);
    return ChipStatus::ok;
}

namespace {

// What has to survive from block to block: total counts over the whole range, while count is only
// the fill of the current page. toned keeps the error tone to one sounding per compare.
struct CompareContext {
    Progress* box;
    bool pld;
    bool page_printed; // the figures then go on after the listing
    bool toned;
    uint32_t total;
    int count;
    Difference entries[DIFFERENCE_PAGE];
};

Step compare_transfer(Context& ctx, void* context, ChipBlock& b) {
    auto* c = static_cast<CompareContext*>(context);
    if (link_read_block(ctx.link, b.data, static_cast<int>(b.n)) != 0) return Step::link_lost;
    // A listing page shown while examining the previous block has interrupted the box, so it is
    // resumed before the next percentage is drawn.
    if (c->page_printed) c->box->resume();
    c->page_printed = false;
    return Step::next;
}

Step compare_examine(Context& ctx, void* context, const ChipBlock& b) {
    auto* c = static_cast<CompareContext*>(context);
    const uint8_t* image = image_read_next(image_use(ctx), b.address, static_cast<int>(b.n));
    if (!image) return Step::swap_failed;
    for (uint32_t i = 0; i < b.n; ++i) {
        uint8_t d = image[i], chip = b.data[i];
        if (c->pld) {
            // Only the fuses set in the mask plane are compared. With mask 0x0F, image 0x35 and
            // chip 0xA5 both become 0x05 and count as equal, and the listing shows the masked
            // values.
            uint8_t mask = image_mask_plane(image_use(ctx))[b.address + i];
            d &= mask;
            chip &= mask;
        }
        if (d == chip) continue;
        ++c->total;
        // A page is shown as soon as it is full, so count stays below DIFFERENCE_PAGE between
        // bytes and the index stays in range. With 20 differences, 16 are shown here and
        // compare_finish shows the other 4 with a total of 20.
        c->entries[c->count++] = Difference{b.address + i, d, chip};
        if (c->count < DIFFERENCE_PAGE) continue;
        if (!c->toned) {
            ctx.app.report().tone(Tone::error);
            c->toned = true;
        }
        if (!ctx.app.report().difference_page(c->total, c->count, c->entries, true,
                                              ctx.app.radix()))
            return Step::cancel;
        c->count = 0;
        c->page_printed = true;
    }
    return Step::next;
}

} // namespace

namespace {

// The end of a compare: the differences left to show, or "No difference found".
ChipResult compare_finish(Context& ctx, CompareContext& c) {
    // When the total is an exact multiple of the page size, the closing page is called with a
    // count of 0, as it is for fuse maps, which bring only a total.
    if (c.total > 0) {
        if (!c.toned) ctx.app.report().tone(Tone::error);
        ctx.app.report().difference_page(c.total, c.count, c.entries, false, ctx.app.radix());
    } else {
        ctx.app.report().notice(Notice{"No difference found", 21, 8, Look::info, Tone::done});
    }
    return ChipResult::found(static_cast<int>(c.total));
}

} // namespace

ChipResult chip_compare(Context& ctx, uint32_t start, uint32_t end) {
    if (!range_fits(ctx, start, end)) return ChipStatus::stopped;
    auto box = ctx.app.report().progress("    Comparing with PROM", current_device(ctx).name);
    if (!chip_connect(ctx, start)) return ChipStatus::stopped;
    CompareContext c{};
    c.box = box.get();
    c.pld = is_pld(ctx.app.current_type);
    BlockPlan plan{start, end, 256, 1, stream_of(ctx, ImageStream::read), false};
    Transfer t =
        chip_transfer(ctx, *box, plan, BlockStep{&c, nullptr, compare_transfer, compare_examine});
    if (t != Transfer::done) return chip_failure(t);
    return compare_finish(ctx, c);
}

namespace {

struct CheckContext {
    bool pld;
    CheckMode mode;
};

Step check_transfer(Context& ctx, void*, ChipBlock& b) {
    return link_read_block(ctx.link, b.data, static_cast<int>(b.n)) == 0 ? Step::next
                                                                         : Step::link_lost;
}

// The first byte that fails answers the check: the rest is not read.
Step check_examine(Context& ctx, void* context, const ChipBlock& b) {
    auto* c = static_cast<CheckContext*>(context);
    // The PLD blank rule looks at the mask plane, the write rule at the data plane.
    const uint32_t plane = c->pld && c->mode == CheckMode::blank ? current_device(ctx).size : 0;
    // (A PLD is never kept in the swap file.)
    const uint8_t* image =
        image_read_next(image_use(ctx), b.address + plane, static_cast<int>(b.n));
    if (!image) return Step::swap_failed;
    const uint8_t blank = current_device(ctx).blank;
    for (uint32_t i = 0; i < b.n; ++i) {
        uint8_t chip = b.data[i], d = image[i];
        bool fails;
        // Masks the bits that stand in the way. A PLD cannot be written where a used fuse is 1 in
        // the chip but 0 in the image. For memory, a bit that has left its blank state must be
        // wanted that way: with blank 0xFF, chip 0xFE and image 0x01, bit 0 is already 0 but
        // should be 1, so (0x01 & 0x01) fails.
        if (c->pld && c->mode == CheckMode::write)
            fails = (image_mask_plane(image_use(ctx))[b.address + i] & chip & ~d) != 0;
        else if (c->pld)
            fails = (chip & d) != 0;
        else if (c->mode == CheckMode::write)
            fails = ((chip ^ blank) & (d ^ static_cast<uint8_t>(~blank))) != 0;
        else
            fails = chip != blank;
        if (fails) return Step::answer;
    }
    return Step::next;
}

} // namespace

ChipResult check_writable(Context& ctx, Progress& box, uint32_t start, uint32_t end,
                          CheckMode mode) {
    CheckContext c{is_pld(ctx.app.current_type), mode};
    BlockPlan plan{start, end, 256, 1, stream_of(ctx, ImageStream::read), false};
    Transfer t =
        chip_transfer(ctx, box, plan, BlockStep{&c, nullptr, check_transfer, check_examine});
    // A completed walk means that no byte failed. An early answer is a finding as well, not a
    // failure, and has to be told apart before chip_failure would turn it into stopped.
    if (t == Transfer::done) return ChipResult::found(0);
    return t == Transfer::answered ? ChipResult::found(1) : chip_failure(t);
}

namespace {

// mask: the PLD rule, the mask plane read against the chip; otherwise the
// programmer's own check.
ChipResult blank_check(Context& ctx, bool mask) {
    auto box = ctx.app.report().progress(" Checking ROM on clearness", current_device(ctx).name);
    if (!chip_connect(ctx, 0)) return ChipStatus::stopped;
    int r;
    // Both ways give 0 for clear and 1 for not clear. The programmer's own check may also return
    // something else, which is shown as a communication error.
    if (mask) {
        const ChipResult check =
            check_writable(ctx, *box, 0, current_device(ctx).size, CheckMode::blank);
        if (check.failed()) return check;
        r = check.count();
    } else {
        r = link_blank_check(ctx.link);
    }
    if (r == 0)
        ctx.app.report().notice(Notice{"ROM is clear", 14, 7, Look::info});
    else if (r == 1)
        ctx.app.report().notice(Notice{"ROM is not clear", 18, 7, Look::alert});
    else
        return show_chip_error(ctx, ChipError::link);
    return ChipResult::found(r);
}

} // namespace

ChipResult chip_blank_check(Context& ctx) { return blank_check(ctx, false); }
ChipResult chip_blank_check_mask(Context& ctx) { return blank_check(ctx, true); }

namespace {

// "Writing PROM is possible" or not, after the check found what it found
// (nothing: possible).
ChipResult write_test_finish(Context& ctx, ChipResult check) {
    const bool possible = check.count() == 0;
    ctx.app.report().notice(possible ? Notice{"Writing PROM is possible", 26, 8, Look::info}
                                     : Notice{"Writing PROM is not possible", 31, 8, Look::alert});
    return ChipResult::found(possible ? 0 : 1);
}

} // namespace

ChipResult chip_write_test(Context& ctx, uint32_t start, uint32_t end) {
    if (!range_fits(ctx, start, end)) return ChipStatus::stopped;
    auto box = ctx.app.report().progress("Testing on write possibility", current_device(ctx).name);
    if (!chip_connect(ctx, start)) return ChipStatus::stopped;
    const ChipResult r = check_writable(ctx, *box, start, end, CheckMode::write);
    if (r.failed()) return r;
    return write_test_finish(ctx, r);
}

namespace {

// Opens the box of an operation and connects at address 0; null when the
// programmer did not answer (shown).
std::unique_ptr<Progress> open_connected(Context& ctx, const char* title) {
    // The box is opened before connecting, so a missing answer is reported while it is up;
    // resetting the pointer then releases it.
    auto box = ctx.app.report().progress(title, current_device(ctx).name);
    if (!chip_connect(ctx, 0)) box.reset();
    return box;
}

} // namespace

ChipResult chip_read_map(Context& ctx, const FuseMapTransfers& map) {
    auto box = open_connected(ctx, "       Reading PROM");
    if (!box) return ChipStatus::stopped;
    // A map already held is not cleared, and map_ready is set before the pass, so it stays set
    // even when the read fails.
    if (!ctx.design.map_ready) map.clear(ctx);
    ctx.design.map_ready = true;
    const ChipResult r = map.read_compare(ctx, *box, MapPass::read);
    return r.failed() ? r : ChipResult{};
}

ChipResult chip_program_map(Context& ctx, const FuseMapTransfers& map) {
    auto box = open_connected(ctx, "     Programming PROM");
    if (!box) return ChipStatus::stopped;
    ChipResult r;
    {
        ChipWriting writing;
        r = map.program(ctx, *box);
    }
    if (r.failed()) return r;
    ctx.app.report().tone(Tone::done);
    return ChipStatus::ok;
}

ChipResult chip_compare_map(Context& ctx, const FuseMapTransfers& map) {
    auto box = open_connected(ctx, "    Comparing with PROM");
    if (!box) return ChipStatus::stopped;
    const ChipResult r = map.read_compare(ctx, *box, MapPass::compare);
    if (r.failed()) return r;
    // Only the total is known here. The entries stay empty and toned stays false, so the error
    // tone sounds if there are differences.
    CompareContext c{};
    c.box = box.get();
    c.total = static_cast<uint32_t>(r.count());
    return compare_finish(ctx, c);
}

ChipResult chip_write_test_map(Context& ctx, const FuseMapTransfers& map) {
    auto box = open_connected(ctx, "Testing on write possibility");
    if (!box) return ChipStatus::stopped;
    const ChipResult r = map.read_compare(ctx, *box, MapPass::write_test);
    if (r.failed()) return r;
    return write_test_finish(ctx, r);
}

ChipResult chip_test_vectors(Context& ctx) {
    auto box = ctx.app.report().progress("  Checking on test vectors", current_device(ctx).name);
    // The test pins are reached one past the chip's last address.
    if (!chip_connect(ctx, current_device(ctx).size)) return ChipStatus::stopped;
    // The loop has no bound of its own: it ends when apply_test_vector reports that there is no
    // vector v, on a failure, or on Esc. The figure shown counts from 1.
    for (int v = 0;; ++v) {
        char text[16];
        std::snprintf(text, sizeof text, "\r%d", v + 1);
        box->figure(text);
        const VectorResult r = apply_test_vector(ctx, v);
        if (r == VectorResult::none) {
            ctx.app.report().tone(Tone::done);
            ctx.app.report().notice(Notice{"  Ok  ", 8, 7, Look::info});
            return ChipResult::found(0);
        }
        if (r == VectorResult::link_lost) return show_chip_error(ctx, ChipError::link);
        // The vector's own message has been shown.
        if (r == VectorResult::failed) return ChipResult::found(1);
        // Esc is looked at between vectors, and the session is closed here because no further
        // vector will be applied.
        if (box->stop_asked()) {
            end_test_session(ctx);
            return ChipStatus::stopped;
        }
    }
}
