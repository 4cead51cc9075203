#include "ops/ops.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "devices/devices.h"
#include "image/image.h"
#include "link/link.h"
#include "ops/test_vectors.h"
#include "state/state.h"
#include "ui/popup.h"

int progress_shown_last = -1;

static uint8_t attr_of(uint16_t v) { return static_cast<uint8_t>(v); }

// A range the image can hold; anything else would touch memory beyond it.
static bool range_fits(uint32_t start, uint32_t end) {
    if (!has_byte_image()) return false;
    if (start >= end || end > current_device().size) return false;
    return image_in_swap() || end <= IMAGE_BLOCK_SIZE;
}

// The output line of the progress box, where the percentage goes.
static void progress_line(PopupWindow* box) {
    if (!box) return;
    console_set_window(box->left + 17, box->top + 5, box->left + 34, box->top + 5);
    console_set_attr(attr_of(colors.progress));
}

int chip_connect(uint32_t address) {
    if (link_select_type(ctx.app.current_type) == 0 && link_set_address(address) == 0) return 0;
    PopupWindow* message =
        popup_open("No answer from PROM programmer", 32, 1, attr_of(colors.error_box), 7);
    if (!ctx.app.batch_mode) read_key();
    popup_close(message);
    return CHIP_STOPPED;
}

namespace {

// A figure of the progress box (the percentage, the vector counter), text
// starting with "\r": in batch mode the line is rewritten in place.
void show_figure(PopupWindow* box, const char* text) {
    if (ctx.app.batch_mode) {
        batch_print_figure(text);
    } else if (box) {
        progress_line(box);
        console_goto(1, 1);
        console_write(text + 1);
    }
}

} // namespace

bool show_progress(PopupWindow* box, uint32_t done, uint32_t total) {
    if (total > 32768) {
        done >>= 8;
        total >>= 8;
    }
    int percent = total ? static_cast<int>(done * 100 / total) : 100;
    if (percent == progress_shown_last) return false;
    char text[16];
    std::snprintf(text, sizeof text, "\r%02d %%", percent);
    show_figure(box, text);
    progress_shown_last = percent;
    return true;
}

// A command-line run has no one at the speaker to hear it (the terminal is
// not even asked): it rings nothing and so waits for nothing.
void beep_error() {
    if (ctx.app.batch_mode) return;
    constexpr int tones[] = {90, 150, 70};
    for (int hz : tones) {
        console_tone(hz);
        console_delay_ms(150);
    }
    console_tone(0);
}

void beep_done() {
    if (ctx.app.batch_mode) return;
    console_tone(500);
    console_delay_ms(150);
    console_tone(0);
}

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

ChipError chip_write_error(int reply) {
    return reply == CANT_WRITE  ? ChipError::cant_write
           : reply == NOT_CLEAR ? ChipError::not_clear
                                : ChipError::link;
}

int show_chip_error(PopupWindow* box, ChipError kind) {
    const ChipMessage& m = chip_messages[static_cast<int>(kind)];
    const int result = kind == ChipError::link ? CHIP_LINK_LOST : CHIP_STOPPED;
    // Unattended runs must not go on after the line to the programmer failed:
    // the fatal line, and the caller ends the run.
    if (kind == ChipError::link && ctx.app.batch_mode) {
        fatal_error(m.text);
        popup_close(box);
        return result;
    }
    PopupWindow* message = popup_open(m.text, m.width, 1, attr_of(colors.error_box), 8);
    close_after_key(box, message);
    return result;
}

// The swap layer has shown its box; an unattended run also tells why, on
// standard error. err is errno as the failing call left it (0: the file
// simply ended).
static void report_swap_failure(int err) {
    if (!ctx.app.batch_mode) return;
    batch_report("swap file %s: %s", SWAP_FILE_NAME,
                 err ? std::strerror(err) : "shorter than the image");
}

int chip_transfer(PopupWindow* box, const BlockPlan& plan, const BlockStep& step) {
    const bool streamed = plan.stream != ImageStream::none;
    progress_shown_last = -1; // a new box: its first figure shows whatever the last one was
    errno = 0;
    if ((plan.stream == ImageStream::read && swap_open_read(box, plan.start) != 0) ||
        (plan.stream == ImageStream::write && swap_open_write(box, plan.start) != 0)) {
        report_swap_failure(errno);
        return CHIP_STOPPED;
    }
    // The stream goes before any message: nothing stays open while a box waits for a key.
    auto stop = [&](Step s) {
        int err = errno;
        if (streamed) swap_close();
        switch (s) {
        case Step::answer: return CHIP_ANSWER;
        case Step::cancel: popup_close(box); return CHIP_STOPPED;
        case Step::swap_failed: report_swap_failure(err); return CHIP_STOPPED;
        default: break;
        }
        if (plan.error_tone) beep_error();
        return show_chip_error(box, s == Step::cant_write  ? ChipError::cant_write
                                    : s == Step::not_clear ? ChipError::not_clear
                                                           : ChipError::link);
    };
    ChipBlock block{};
    bool skipping = false;
    uint32_t a = plan.start, n = plan.block - plan.start % plan.block;
    while (a < plan.end) {
        if (plan.end - a < n) n = plan.end - a;
        block.address = a;
        block.n = n;
        errno = 0;
        Step s = step.prepare ? step.prepare(step.context, block) : Step::next;
        if (s == Step::skip) {
            skipping = true;
        } else if (s == Step::next) {
            // The programmer's address stood still over the blocks not sent.
            if (skipping && link_set_address(a * plan.address_factor) != 0) s = Step::link_lost;
            skipping = false;
            errno = 0;
            if (s == Step::next && step.transfer) s = step.transfer(step.context, block);
        }
        if (s != Step::next && s != Step::skip) return stop(s);
        // The percentage is drawn only when it changes, but Esc is looked at
        // after every block: on a large chip one percent takes seconds.
        show_progress(box, a + n - plan.start, plan.end - plan.start);
        if (poll_escape(box)) {
            if (streamed) swap_close();
            return CHIP_STOPPED;
        }
        if (step.examine) {
            errno = 0;
            s = step.examine(step.context, block);
            if (s != Step::next) return stop(s);
        }
        a += n;
        n = plan.block;
    }
    if (streamed) swap_close();
    return CHIP_OK;
}

namespace {

ImageStream stream_of(ImageStream kind) { return image_in_swap() ? kind : ImageStream::none; }

struct ReadContext {
    PopupWindow* box;
    uint32_t end;
};

Step read_transfer(void* context, ChipBlock& b) {
    auto* c = static_cast<ReadContext*>(context);
    if (link_read_block(b.data, static_cast<int>(b.n)) != 0) return Step::link_lost;
    if (!image_in_swap()) {
        std::memcpy(image_block + b.address, b.data, b.n);
        return Step::next;
    }
    bool last = b.address + b.n == c->end;
    return swap_put(c->box, b.data, static_cast<int>(b.n), last) == 0 ? Step::next
                                                                      : Step::swap_failed;
}

struct ProgramContext {
    PopupWindow* box;
    bool pld;
};

// Memory device: the image bytes; a block of blank bytes is not sent. PLD:
// data and mask byte of each pair; a PLD block is never blank.
Step program_prepare(void* context, ChipBlock& b) {
    auto* c = static_cast<ProgramContext*>(context);
    const uint8_t* image =
        image_in_swap() ? swap_next(c->box, static_cast<int>(b.n)) : image_block + b.address;
    if (!image) return Step::swap_failed;
    bool blank = !c->pld;
    for (uint32_t i = 0; i < b.n; ++i) {
        if (c->pld) {
            b.data[2 * i] = image[i];
            b.data[2 * i + 1] = image_block[b.address + i + current_device().size];
        } else {
            b.data[i] = image[i];
            if (image[i] != current_device().blank) blank = false;
        }
    }
    return blank ? Step::skip : Step::next;
}

Step program_transfer(void* context, ChipBlock& b) {
    auto* c = static_cast<ProgramContext*>(context);
    int r = link_write_block(b.data, static_cast<int>(c->pld ? 2 * b.n : b.n));
    if (r == 0) return Step::next;
    if (r == CANT_WRITE) return Step::cant_write;
    if (r == NOT_CLEAR) return Step::not_clear;
    return Step::link_lost;
}

} // namespace

int chip_read(uint32_t start, uint32_t end) {
    if (!range_fits(start, end)) return CHIP_STOPPED;
    PopupWindow* box = progress_box("       Reading PROM", current_device().name);
    if (chip_connect(start) != 0) {
        popup_close(box);
        return CHIP_STOPPED;
    }
    ReadContext context{box, end};
    BlockPlan plan{start, end, 256, 1, stream_of(ImageStream::write), false};
    int r = chip_transfer(box, plan, BlockStep{&context, nullptr, read_transfer, nullptr});
    if (r != CHIP_OK) return r;
    popup_close(box);
    return CHIP_OK;
}

int chip_program(uint32_t start, uint32_t end) {
    if (!range_fits(start, end)) return CHIP_STOPPED;
    PopupWindow* box = progress_box("     Programming PROM", current_device().name);
    const bool pld = is_pld();
    const uint32_t m = pld ? 2 : 1;
    if (chip_connect(start * m) != 0) {
        popup_close(box);
        return CHIP_STOPPED;
    }
    ProgramContext context{box, pld};
    BlockPlan plan{start, end, pld ? 32u : 64u, m, stream_of(ImageStream::read), true};
    ctx.link.programming_run = true;
    int r =
        chip_transfer(box, plan, BlockStep{&context, program_prepare, program_transfer, nullptr});
    ctx.link.programming_run = false;
    if (r != CHIP_OK) return r;
    beep_done();
    popup_close(box);
    return CHIP_OK;
}

int show_difference_page(uint32_t total, int n, const Difference* entries, bool more) {
    bool batch = ctx.app.batch_mode;
    int width = ctx.app.hex_display ? 33 : 37;
    PopupWindow* page =
        popup_open("", width, n + (more ? 1 : 0) + 1, attr_of(colors.alert_box), 9 - n / 2);
    if (more && !batch) {
        console_goto(5, 3);
        console_printf("      %lu difference's:", static_cast<unsigned long>(total));
    }
    for (int i = 0; i < n; ++i) {
        char line[48];
        const Difference& e = entries[i];
        unsigned long address = e.address;
        if (ctx.app.hex_display)
            std::snprintf(line, sizeof line, "Addr:%05lX Buffer:%02X PROM:%02X", address, e.image,
                          e.chip);
        else
            std::snprintf(line, sizeof line, "Adrr:%07lo Buffer:%03o PROM:%03o", address, e.image,
                          e.chip);
        if (batch) {
            batch_print("\n  %s", line);
        } else {
            console_goto(6, i + 3 + (more ? 1 : 0));
            console_write(line);
        }
    }
    char total_line[48];
    std::snprintf(total_line, sizeof total_line, " Total of %lu differences found",
                  static_cast<unsigned long>(total));
    if (more) {
        if (!batch) {
            console_goto(4, n + 4);
            console_write("Press key for more; ESC - cansel");
        }
    } else if (batch) {
        batch_print("\n   %s", total_line);
    } else {
        console_goto(4, n + 3);
        console_write(total_line);
    }
    int key = batch ? 0 : read_key();
    popup_close(page);
    return key;
}

namespace {

struct CompareContext {
    PopupWindow* box;
    bool pld;
    bool page_printed; // in batch mode: the percentage then starts a new line
    bool toned;
    uint32_t total;
    int count;
    Difference entries[DIFFERENCE_PAGE];
};

Step compare_transfer(void* context, ChipBlock& b) {
    auto* c = static_cast<CompareContext*>(context);
    if (link_read_block(b.data, static_cast<int>(b.n)) != 0) return Step::link_lost;
    if (ctx.app.batch_mode && c->page_printed) batch_print("\n");
    c->page_printed = false;
    return Step::next;
}

Step compare_examine(void* context, const ChipBlock& b) {
    auto* c = static_cast<CompareContext*>(context);
    const uint8_t* image =
        image_in_swap() ? swap_next(c->box, static_cast<int>(b.n)) : image_block + b.address;
    if (!image) return Step::swap_failed;
    for (uint32_t i = 0; i < b.n; ++i) {
        uint8_t d = image[i], chip = b.data[i];
        if (c->pld) {
            uint8_t mask = image_block[b.address + i + current_device().size];
            d &= mask;
            chip &= mask;
        }
        if (d == chip) continue;
        ++c->total;
        c->entries[c->count++] = Difference{b.address + i, d, chip};
        if (c->count < DIFFERENCE_PAGE) continue;
        if (!c->toned) {
            beep_error();
            c->toned = true;
        }
        if (show_difference_page(c->total, c->count, c->entries, true) == KEY_ESC)
            return Step::cancel;
        progress_line(c->box);
        c->count = 0;
        c->page_printed = true;
    }
    return Step::next;
}

} // namespace

namespace {

// The end of a compare: the differences left to show, or "No difference found".
int compare_finish(PopupWindow* box, CompareContext& c) {
    if (c.total > 0) {
        if (!c.toned) beep_error();
        show_difference_page(c.total, c.count, c.entries, false);
    } else {
        PopupWindow* message =
            popup_open("No difference found", 21, 1, attr_of(colors.info_box), 8);
        beep_done();
        if (!ctx.app.batch_mode) read_key();
        popup_close(message);
    }
    popup_close(box);
    return static_cast<int>(c.total);
}

} // namespace

int chip_compare(uint32_t start, uint32_t end) {
    if (!range_fits(start, end)) return CHIP_STOPPED;
    PopupWindow* box = progress_box("    Comparing with PROM", current_device().name);
    if (chip_connect(start) != 0) {
        popup_close(box);
        return CHIP_STOPPED;
    }
    CompareContext c{};
    c.box = box;
    c.pld = is_pld();
    BlockPlan plan{start, end, 256, 1, stream_of(ImageStream::read), false};
    int r = chip_transfer(box, plan, BlockStep{&c, nullptr, compare_transfer, compare_examine});
    if (r != CHIP_OK) return r;
    return compare_finish(box, c);
}

namespace {

struct CheckContext {
    PopupWindow* box;
    bool pld;
    CheckMode mode;
};

Step check_transfer(void*, ChipBlock& b) {
    return link_read_block(b.data, static_cast<int>(b.n)) == 0 ? Step::next : Step::link_lost;
}

// The first byte that fails answers the check: the rest is not read.
Step check_examine(void* context, const ChipBlock& b) {
    auto* c = static_cast<CheckContext*>(context);
    // The PLD blank rule looks at the mask plane, the write rule at the data plane.
    const uint32_t plane = c->pld && c->mode == CheckMode::blank ? current_device().size : 0;
    const uint8_t* image = image_in_swap() ? swap_next(c->box, static_cast<int>(b.n))
                                           : image_block + b.address + plane;
    if (!image) return Step::swap_failed;
    const uint8_t blank = current_device().blank;
    for (uint32_t i = 0; i < b.n; ++i) {
        uint8_t chip = b.data[i], d = image[i];
        bool fails;
        if (c->pld && c->mode == CheckMode::write)
            fails = (image_block[b.address + i + current_device().size] & chip & ~d) != 0;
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

int check_writable(PopupWindow* box, uint32_t start, uint32_t end, CheckMode mode) {
    CheckContext c{box, is_pld(), mode};
    BlockPlan plan{start, end, 256, 1, stream_of(ImageStream::read), false};
    return chip_transfer(box, plan, BlockStep{&c, nullptr, check_transfer, check_examine});
}

namespace {

// mask: the PLD rule, the mask plane read against the chip; otherwise the
// programmer's own check.
int blank_check(bool mask) {
    PopupWindow* box = progress_box(" Checking ROM on clearness", current_device().name);
    if (chip_connect(0) != 0) {
        popup_close(box);
        return CHIP_STOPPED;
    }
    int r;
    if (mask) {
        r = check_writable(box, 0, current_device().size, CheckMode::blank);
        if (r < 0) return r;
    } else {
        r = link_blank_check();
    }
    PopupWindow* message;
    if (r == 0) {
        message = popup_open("ROM is clear", 14, 1, attr_of(colors.info_box), 7);
    } else if (r == 1) {
        message = popup_open("ROM is not clear", 18, 1, attr_of(colors.alert_box), 7);
    } else {
        return show_chip_error(box, ChipError::link);
    }
    close_after_key(box, message);
    return r;
}

} // namespace

int chip_blank_check() { return blank_check(false); }
int chip_blank_check_mask() { return blank_check(true); }

namespace {

// "Writing PROM is possible" or not, after the check gave r (0: possible).
int write_test_finish(PopupWindow* box, int r) {
    PopupWindow* message =
        r == 0 ? popup_open("Writing PROM is possible", 26, 1, attr_of(colors.info_box), 8)
               : popup_open("Writing PROM is not possible", 31, 1, attr_of(colors.alert_box), 8);
    close_after_key(box, message);
    return r == 0 ? 0 : 1;
}

} // namespace

int chip_write_test(uint32_t start, uint32_t end) {
    if (!range_fits(start, end)) return CHIP_STOPPED;
    PopupWindow* box = progress_box("Testing on write possibility", current_device().name);
    if (chip_connect(start) != 0) {
        popup_close(box);
        return CHIP_STOPPED;
    }
    int r = check_writable(box, start, end, CheckMode::write);
    if (r < 0) return r;
    return write_test_finish(box, r);
}

namespace {

// Opens the box of an operation (none in batch mode) and connects at address
// 0; false when the programmer did not answer (shown, box closed).
bool open_connected(const char* title, PopupWindow*& box) {
    box = progress_box(title, current_device().name);
    if (chip_connect(0) == 0) return true;
    popup_close(box);
    return false;
}

} // namespace

int chip_read_map(const FuseMapTransfers& map) {
    PopupWindow* box;
    if (!open_connected("       Reading PROM", box)) return CHIP_STOPPED;
    if (!ctx.app.logic_map_ready) map.clear();
    ctx.app.logic_map_ready = true;
    int r = map.read_compare(box, MapPass::read);
    if (r < 0) return r;
    popup_close(box);
    return CHIP_OK;
}

int chip_program_map(const FuseMapTransfers& map) {
    PopupWindow* box;
    if (!open_connected("     Programming PROM", box)) return CHIP_STOPPED;
    int r = map.program(box);
    if (r < 0) return r;
    beep_done();
    popup_close(box);
    return CHIP_OK;
}

int chip_compare_map(const FuseMapTransfers& map) {
    PopupWindow* box;
    if (!open_connected("    Comparing with PROM", box)) return CHIP_STOPPED;
    int r = map.read_compare(box, MapPass::compare);
    if (r < 0) return r;
    CompareContext c{};
    c.box = box;
    c.total = static_cast<uint32_t>(r);
    return compare_finish(box, c);
}

int chip_write_test_map(const FuseMapTransfers& map) {
    PopupWindow* box;
    if (!open_connected("Testing on write possibility", box)) return CHIP_STOPPED;
    int r = map.read_compare(box, MapPass::write_test);
    if (r < 0) return r;
    return write_test_finish(box, r);
}

int chip_test_vectors() {
    PopupWindow* box = progress_box("  Checking on test vectors", current_device().name);
    // The test pins are reached one past the chip's last address.
    if (chip_connect(current_device().size) != 0) {
        popup_close(box);
        return CHIP_STOPPED;
    }
    for (int v = 0;; ++v) {
        char text[16];
        std::snprintf(text, sizeof text, "\r%d", v + 1);
        show_figure(box, text);
        const VectorResult r = apply_test_vector(v);
        if (r == VectorResult::none) {
            beep_done();
            close_after_key(box, popup_open("  Ok  ", 8, 1, attr_of(colors.info_box), 7));
            return CHIP_OK;
        }
        if (r == VectorResult::link_lost) return show_chip_error(box, ChipError::link);
        if (r == VectorResult::failed) {
            popup_close(box); // the vector's own message has been shown
            return 1;
        }
        if (poll_escape(box)) {
            end_test_session();
            return CHIP_STOPPED;
        }
    }
}
