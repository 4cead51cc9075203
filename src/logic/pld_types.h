// PLD macrocell devices: the per-type parameters, from the fuse blocks of the
// data plane to the signals on the pins, and the term layout they give.
#pragma once

#include <cstdint>

struct Context;

// A run of fuses placed row by row into a rectangle of the data plane. A
// table lists its blocks in fuse order; a block reaches up to the next one's
// first fuse, and a block with the first fuse FUSE_END closes the table.
struct FuseBlock {
    uint16_t first;
    uint8_t row;
    uint8_t first_column, last_column;
    uint8_t bit; // a mask; on the 85c22v10 a bit index 0-9
};
constexpr uint16_t FUSE_END = 32767;

// Consecutive inputs of one kind on rising pins ("In ", "I/O", "LI ", "PF ").
struct PldSignalRun {
    const char* kind;
    uint8_t first_pin, last_pin;
};

struct PldTypeInfo {
    const char* name;
    uint8_t macrocells;
    uint8_t inputs;
    uint8_t terms; // per macrocell; the widest one on the 85c22v10
    uint8_t option_bits;
    uint8_t turbo_bits;
    uint16_t fuse_count;
    uint8_t pins;
    uint16_t row_width; // bytes per row of the data plane
    uint16_t first_option_fuse;
    uint8_t box_right; // right edge of the editor box
    const char* term_labels;
    const char* const* option_names; // display order, top row first
    const PldSignalRun* signals;
    int signal_runs;
    const FuseBlock* blocks;
};

constexpr int PLD_TYPES = 6;
constexpr int PLD_INPUT_ROWS = 18; // input rows on the editor screen
constexpr int PLD_TURBO_ROW = 14;  // resources row of Turbo1
constexpr int PLD_INPUT_TERMS = 8; // extra input terms of the 5ac312 inputs page
constexpr int PLD_INPUT_TERM_ROW = 192;

// By type index (first_pld and up); pld_info is the current type's.
const PldTypeInfo& pld_type_info(int type_index);
const PldTypeInfo& pld_info(const Context& ctx);

// The kind and pin of input i of the current type.
const char* pld_input_kind(const Context& ctx, int i);
int pld_input_pin(const Context& ctx, int i);

// Terms of macrocell m, and the global term row of its term t.
int pld_terms_of(const Context& ctx, int m);
int pld_term_row(const Context& ctx, int m, int t);
