// Chip operations over a range of chip addresses [start, end).
#pragma once

#include <cstdint>

#include "state/reporter.h"

struct Context;

// How a chip operation ended. A failure has been shown (or printed in batch
// mode) by the time the caller sees it; the caller only decides what comes next.
enum class ChipStatus {
    ok,
    stopped,   // cancelled, refused, no answer, or a file failure
    link_lost, // "Communication error": the line failed during the transfer
};

// The result of a chip operation: how it ended and, when it got through, what
// it found (the differences of a compare; 1 for a chip not clear, a write not
// possible or a failed vector; else 0).
class ChipResult {
public:
    constexpr ChipResult(ChipStatus status = ChipStatus::ok) : status_(status) {}
    static constexpr ChipResult found(int count) {
        ChipResult r;
        r.count_ = count;
        return r;
    }
    constexpr ChipStatus status() const { return status_; }
    constexpr bool failed() const { return status_ != ChipStatus::ok; }
    constexpr bool link_lost() const { return status_ == ChipStatus::link_lost; }
    // Got through and found nothing: equal, clear, writable, every vector passed.
    constexpr bool clean() const { return status_ == ChipStatus::ok && count_ == 0; }
    constexpr int count() const { return count_; } // 0 for a failure
    friend constexpr bool operator==(const ChipResult&, const ChipResult&) = default;

private:
    ChipStatus status_;
    int count_ = 0;
};

// Byte images (memory and PLD types); the class table picks the fuse-map
// frames below for the other classes.
// Ok when every block got across, else a failure.
ChipResult chip_read(Context& ctx, uint32_t start, uint32_t end);
ChipResult chip_program(Context& ctx, uint32_t start, uint32_t end);
// The differences found (none: chip and image are equal), or a failure.
ChipResult chip_compare(Context& ctx, uint32_t start, uint32_t end);
// Found 0 clear, 1 not clear, or a failure: the programmer's check, or for a
// PLD the mask plane against the chip.
ChipResult chip_blank_check(Context& ctx);
ChipResult chip_blank_check_mask(Context& ctx);
// Found 0 possible, 1 not possible, or a failure.
ChipResult chip_write_test(Context& ctx, uint32_t start, uint32_t end);
// Runs the loaded test vectors: found 0 all passed, 1 a vector failed or was
// bad (shown), or a failure (stopped for Esc or no answer, link lost).
ChipResult chip_test_vectors(Context& ctx);

// The fuse-map classes (FPLA, PAL) move their maps with transfers of their
// own, which sit above the chip operations; the class table hands them to the
// frames below. A pass reads the map, compares it, or tests on write. Each
// gives ok (compare: the number of differences found; write test: 0 or
// another positive count) or a failure it has shown.
// clear resets the map to a blank chip; a read calls it when no map is held,
// so that what a failed read leaves is never a layout's zeros.
enum class MapPass { read, compare, write_test };
struct FuseMapTransfers {
    ChipResult (*read_compare)(Context& ctx, Progress& box, MapPass pass);
    ChipResult (*program)(Context& ctx, Progress& box);
    void (*clear)(Context& ctx);
};
// The frames of chip_read, chip_program, chip_compare and chip_write_test
// (box, connection, messages) around a fuse map's transfers.
ChipResult chip_read_map(Context& ctx, const FuseMapTransfers& map);
ChipResult chip_program_map(Context& ctx, const FuseMapTransfers& map);
ChipResult chip_compare_map(Context& ctx, const FuseMapTransfers& map);
ChipResult chip_write_test_map(Context& ctx, const FuseMapTransfers& map);

// Selects the type and sets the address; false when the programmer did not
// answer (shown).
bool chip_connect(Context& ctx, uint32_t address);

// Held by an operation while it writes the chip (programming, a special
// function), so that a run a signal ends can say the chip is left partly
// programmed. The process has one chip line, hence one mark.
struct ChipWriting {
    ChipWriting();
    ~ChipWriting();
    ChipWriting(const ChipWriting&) = delete;
    ChipWriting& operator=(const ChipWriting&) = delete;

private:
    bool outer_; // an enclosing write already holds the mark
};
// For the signal path: whether a ChipWriting is held. Async-signal-safe.
bool chip_write_in_progress();
enum class ChipError { link, cant_write, not_clear };
// "Communication error" (in batch mode a fatal line), "Can't write PROM" or
// "PROM is not clear", over the operation's box. Gives link lost for a
// communication error, stopped for the others.
ChipResult show_chip_error(Context& ctx, ChipError kind);
// The error of a refused or failed write from the programmer's reply.
ChipError chip_write_error(int reply);

// The entries of one page of the difference listing.
constexpr int DIFFERENCE_PAGE = 16;

// ---- The block loop every transfer runs on ----

// What a step tells the driver after its part of one block.
enum class Step {
    next,        // go on
    skip,        // from prepare: nothing to send for this block
    answer,      // the operation has its answer; the rest of the range is not needed
    cancel,      // the user stopped it
    swap_failed, // the swap file failed: reported by the image layer
    link_lost,   // the line failed: "Communication error"
    cant_write,  // the programmer refused the block: "Can't write PROM"
    not_clear,   // "PROM is not clear"
};

// One block of a plan, in the plan's units (bytes; PLD pairs when programming).
struct ChipBlock {
    uint32_t address, n;
    uint8_t data[256]; // to or from the chip
};

enum class ImageStream { none, read, write };

// The range and how it is cut: the first block ends at the next multiple of
// block, the last at end.
struct BlockPlan {
    uint32_t start, end;
    uint32_t block;
    uint32_t address_factor; // chip address of unit a is a * address_factor
    ImageStream stream;      // the swap-file stream a large image needs
    bool error_tone;         // chip errors sound the error tone (writing)
};

// An operation's part of each block; any of the three may be null.
struct BlockStep {
    void* context;
    Step (*prepare)(Context& ctx, void* context, ChipBlock& block);  // before sending; may skip it
    Step (*transfer)(Context& ctx, void* context, ChipBlock& block); // the block across the line
    // After the percentage and Esc.
    Step (*examine)(Context& ctx, void* context, const ChipBlock& block);
};

// How a walk over a plan ended.
enum class Transfer {
    done,      // the whole range went by
    answered,  // a step had the answer early
    stopped,   // cancelled, or the swap file failed (shown)
    link_lost, // "Communication error" (shown)
};
// The chip operation's result of a walk that did not get through.
ChipResult chip_failure(Transfer t);

// Walks the plan: readdresses after skipped blocks, draws the percentage when
// it changes and looks for Esc after every block, shows the chip errors, and
// closes the stream on every path.
Transfer chip_transfer(Context& ctx, Progress& box, const BlockPlan& plan, const BlockStep& step);

enum class CheckMode { write, blank };
// Reads the chip range and applies the write or blank rule:
// found 0 no byte fails, 1 a byte fails, or a failure (shown).
ChipResult check_writable(Context& ctx, Progress& box, uint32_t start, uint32_t end,
                          CheckMode mode);
