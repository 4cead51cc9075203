// PLD macrocell devices: per-type parameters, the fuse addressing of the
// data plane, the mask plane and the editor's view state.
#pragma once

#include <cstdint>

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
const PldTypeInfo& pld_info();

// The kind and pin of input i of the current type.
const char* pld_input_kind(int i);
int pld_input_pin(int i);

// Terms of macrocell m, and the global term row of its term t.
int pld_terms_of(int m);
int pld_term_row(int m, int t);

// Loads the current type's parameters, forgets the lookup and resets the
// editor view. Gives the fuse count, and the pin count through pins.
int pld_params(int* pins = nullptr);

// Byte offset in the data plane and bit mask of fuse n (below the fuse count).
struct PldFusePlace {
    uint32_t byte;
    uint8_t mask;
};
PldFusePlace pld_fuse_place(int n);
int pld_fuse_get(int n);             // non-zero when the fuse is "1"
void pld_fuse_set(int state, int n); // odd state sets, even clears

enum class PldPlane { data, mask };
void pld_fill(PldPlane plane, uint8_t value);

// AND cells: code 2 x odd fuse + even fuse of input i on global term row g.
constexpr const char PLD_CELL_CHARS[] = ".HL-";
int pld_cell_get(int g, int i);
void pld_cell_set(int g, int i, int code);

// Option bit b of macrocell m, and Turbo bit k (0 = Turbo1).
int pld_option_get(int m, int b);
void pld_option_set(int m, int b, int value);
int pld_turbo_fuse(int k);
// The 5ac312 inputs-page bits: row 0 "Letch/Reg", row 1 "Asyn/Sync".
int pld_page_bit_fuse(int row, int k);

// The editor's place, kept between uses; pld_params resets it.
struct PldEditorState {
    int macrocell = 0;
    int first_input = 0; // input shown on the top row
    int column = 0;      // 2 x term
    int row = 0;         // input row 0-17
    int resources_row = 0;
    bool on_resources = false;
    bool inputs_page = false;
    int page_column = 0; // inputs page resources: 2 x bit
    int page_row = 0;
};
extern PldEditorState pld_view;

// Help list of the PLD editor, ended by an empty entry.
extern const char* const pld_help_lines[];

// State of a fresh start: no lookup remembered, the view at its start.
void pld_reset();
