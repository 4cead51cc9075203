#include "logic/pld_types.h"

#include <iterator>
#include <string>

#include "devices/devices.h"
#include "state/state.h"

namespace {

// clang-format off
constexpr const char* options_220[] = {"Comb. / Reg.", "Inv /Dir"};
constexpr const char* options_060[] = {"Comb. / Reg.", "BackFeed", "Type of Reg.", "Mux OE / Clk", "Inv /Dir"};
constexpr const char* options_22v10[] = {"Clk inv.", "BackFeed", "Comb. / Reg.", "Inv /Dir"};
constexpr const char* options_312[] = {"Comb. / Reg.", "Clk Asyn/Syn", "Inv /Dir", "Alloc prev", "Alloc 1", "Alloc next", "Alloc 2", "Unknown"};

constexpr PldSignalRun signals_220[] = {
    {"In ",  1,  9}, {"In ", 11, 11}, {"I/O", 12, 19},
};
constexpr PldSignalRun signals_060[] = {
    {"In ",  2,  2}, {"I/O",  3, 10}, {"In ", 11, 11}, {"In ", 14, 14}, {"I/O", 15, 22}, {"In ", 23, 23},
};
constexpr PldSignalRun signals_090[] = {
    {"In ",  2,  4}, {"I/O",  5, 16}, {"In ", 17, 19}, {"In ", 22, 24}, {"I/O", 25, 36}, {"In ", 37, 39},
};
constexpr PldSignalRun signals_224[] = {
    {"In ",  1, 11}, {"In ", 13, 13}, {"In ", 14, 14}, {"I/O", 15, 20}, {"I/O", 22, 22}, {"I/O", 21, 21},
    {"In ", 23, 23},
};
constexpr PldSignalRun signals_22v10[] = {
    {"In ",  1,  1}, {"I/O", 23, 23}, {"In ",  2,  2}, {"I/O", 22, 22}, {"In ",  3,  3}, {"I/O", 21, 21},
    {"In ",  4,  4}, {"I/O", 20, 20}, {"In ",  5,  5}, {"I/O", 19, 19}, {"In ",  6,  6}, {"I/O", 18, 18},
    {"In ",  7,  7}, {"I/O", 17, 17}, {"In ",  8,  8}, {"I/O", 16, 16}, {"In ",  9,  9}, {"I/O", 15, 15},
    {"In ", 10, 10}, {"I/O", 14, 14}, {"In ", 11, 11}, {"In ", 13, 13},
};
constexpr PldSignalRun signals_312[] = {
    {"In ",  1,  1}, {"LI ",  5, 10}, {"In ", 13, 13}, {"LI ",  3,  3}, {"LI ",  4,  4}, {"I/O",  2,  2},
    {"I/O", 11, 11}, {"I/O", 14, 18}, {"I/O", 20, 20}, {"I/O", 19, 19}, {"I/O", 22, 22}, {"I/O", 21, 21},
    {"I/O", 23, 23}, {"PF ",  2,  2}, {"PF ", 11, 11}, {"PF ", 14, 18}, {"PF ", 10, 10}, {"PF ", 19, 19},
    {"PF ", 22, 22}, {"PF ", 21, 21}, {"PF ", 23, 23},
};

// The 85c090 halves repeat this (row, bit) sequence block by block; the
// tables below spell it out.
//   S = (0, 1), (0, 2), (16, 2), (16, 4), (0, 4), (0, 8), (0, 16), (0, 32),
//       (16, 32), (16, 64), (0, 64), (0, 128)
constexpr FuseBlock blocks_220[] = {
//   first   row  columns   bit
    {    0,   0,   2,  37, 0x01}, // AND array: bit k holds macrocell k
    {  324,   0,   2,  37, 0x02},
    {  648,   0,   2,  37, 0x04},
    {  972,   0,   2,  37, 0x08},
    { 1296,   0,   2,  37, 0x10},
    { 1620,   0,   2,  37, 0x20},
    { 1944,   0,   2,  37, 0x40},
    { 2268,   0,   2,  37, 0x80},
    { 2592,   9,   2,  37, 0x01}, // AND array, second part
    { 2628,   9,   2,  37, 0x02},
    { 2664,   9,   2,  37, 0x04},
    { 2700,   9,   2,  37, 0x08},
    { 2736,   9,   2,  37, 0x10},
    { 2772,   9,   2,  37, 0x20},
    { 2808,   9,   2,  37, 0x40},
    { 2844,   9,   2,  37, 0x80},
    { 2880,   8,   0,   1, 0x01}, // option fuses
    { 2882,   1,   0,   1, 0x01},
    { 2884,   7,   0,   1, 0x01},
    { 2886,   2,   0,   1, 0x01},
    { 2888,   6,   0,   1, 0x01},
    { 2890,   3,   0,   1, 0x01},
    { 2892,   5,   0,   1, 0x01},
    { 2894,   4,   0,   1, 0x01},
    { 2896,   5,   0,   1, 0x80},
    { 2898,   4,   0,   1, 0x80},
    { 2900,   6,   0,   1, 0x80},
    { 2902,   3,   0,   1, 0x80},
    { 2904,   7,   0,   1, 0x80},
    { 2906,   2,   0,   1, 0x80},
    { 2908,   8,   0,   1, 0x80},
    { 2910,   1,   0,   1, 0x80},
    { 2912,   0,   0,   1, 0x80},
    { 2914,   0,   0,   1, 0x01}, // Turbo bits
    {FUSE_END, 0,   0,   0,    0},
};
constexpr FuseBlock blocks_060[] = {
//   first   row  columns   bit
    {    0,   0,   0,  39, 0x01}, // AND array, left half
    {  400,   0,   0,  39, 0x02},
    {  800,   0,   0,  39, 0x04},
    { 1200,   0,   0,  39, 0x08},
    { 1600,   0,   0,  39, 0x10},
    { 2000,   0,   0,  39, 0x20},
    { 2400,   0,   0,  39, 0x40},
    { 2800,   0,   0,  39, 0x80},
    { 3200,   0,  64, 103, 0x01}, // AND array, right half
    { 3600,   0,  64, 103, 0x02},
    { 4000,   0,  64, 103, 0x04},
    { 4400,   0,  64, 103, 0x08},
    { 4800,   0,  64, 103, 0x10},
    { 5200,   0,  64, 103, 0x20},
    { 5600,   0,  64, 103, 0x40},
    { 6000,   0,  64, 103, 0x80},
    { 6400,  10,  40,  40, 0x01}, // option fuses
    { 6405,  10,  40,  40, 0x02},
    { 6410,  10,  40,  40, 0x04},
    { 6415,  10,  40,  40, 0x08},
    { 6420,  10,  40,  40, 0x10},
    { 6425,  10,  40,  40, 0x20},
    { 6430,  10,  40,  40, 0x40},
    { 6435,  10,  40,  40, 0x80},
    { 6440,  10, 104, 104, 0x01},
    { 6445,  10, 104, 104, 0x02},
    { 6450,  10, 104, 104, 0x04},
    { 6455,  10, 104, 104, 0x08},
    { 6460,  10, 104, 104, 0x10},
    { 6465,  10, 104, 104, 0x20},
    { 6470,  10, 104, 104, 0x40},
    { 6475,  10, 104, 104, 0x80},
    { 6480,  15,  40,  40, 0x01}, // Turbo bits
    { 6481,  15, 104, 104, 0x01},
    {FUSE_END, 0,   0,   0,    0},
};
constexpr FuseBlock blocks_090[] = {
//   first   row  columns   bit
    {    0,   0,   0,  71, 0x01}, // AND array, left half, (row, bit) from S
    {  720,   0,   0,  71, 0x02},
    { 1440,  16,   0,  71, 0x02},
    { 2160,  16,   0,  71, 0x04},
    { 2880,   0,   0,  71, 0x04},
    { 3600,   0,   0,  71, 0x08},
    { 4320,   0,   0,  71, 0x10},
    { 5040,   0,   0,  71, 0x20},
    { 5760,  16,   0,  71, 0x20},
    { 6480,  16,   0,  71, 0x40},
    { 7200,   0,   0,  71, 0x40},
    { 7920,   0,   0,  71, 0x80},
    { 8640,   0, 128, 199, 0x01}, // AND array, right half
    { 9360,   0, 128, 199, 0x02},
    {10080,  16, 128, 199, 0x02},
    {10800,  16, 128, 199, 0x04},
    {11520,   0, 128, 199, 0x04},
    {12240,   0, 128, 199, 0x08},
    {12960,   0, 128, 199, 0x10},
    {13680,   0, 128, 199, 0x20},
    {14400,  16, 128, 199, 0x20},
    {15120,  16, 128, 199, 0x40},
    {15840,   0, 128, 199, 0x40},
    {16560,   0, 128, 199, 0x80},
    {17280,  10,  72,  72, 0x01}, // option fuses
    {17285,  10,  72,  72, 0x02},
    {17290,  26,  72,  72, 0x02},
    {17295,  26,  72,  72, 0x04},
    {17300,  10,  72,  72, 0x04},
    {17305,  10,  72,  72, 0x08},
    {17310,  10,  72,  72, 0x10},
    {17315,  10,  72,  72, 0x20},
    {17320,  26,  72,  72, 0x20},
    {17325,  26,  72,  72, 0x40},
    {17330,  10,  72,  72, 0x40},
    {17335,  10,  72,  72, 0x80},
    {17340,  10, 200, 200, 0x01},
    {17345,  10, 200, 200, 0x02},
    {17350,  26, 200, 200, 0x02},
    {17355,  26, 200, 200, 0x04},
    {17360,  10, 200, 200, 0x04},
    {17365,  10, 200, 200, 0x08},
    {17370,  10, 200, 200, 0x10},
    {17375,  10, 200, 200, 0x20},
    {17380,  26, 200, 200, 0x20},
    {17385,  26, 200, 200, 0x40},
    {17390,  10, 200, 200, 0x40},
    {17395,  10, 200, 200, 0x80},
    {17400,  15, 200, 200, 0x01}, // Turbo bits
    {17401,  15,  72,  72, 0x01},
    {FUSE_END, 0,   0,   0,    0},
};
constexpr FuseBlock blocks_224[] = {
//   first   row  columns   bit
    {    0,   0,   2,  45, 0x01}, // AND array: bit k holds macrocell k
    {  396,   0,   2,  45, 0x02},
    {  792,   0,   2,  45, 0x04},
    { 1188,   0,   2,  45, 0x08},
    { 1584,   0,   2,  45, 0x10},
    { 1980,   0,   2,  45, 0x20},
    { 2376,   0,   2,  45, 0x40},
    { 2772,   0,   2,  45, 0x80},
    { 3168,   8,   0,   1, 0x01}, // option fuses
    { 3170,   1,   0,   1, 0x01},
    { 3172,   7,   0,   1, 0x01},
    { 3174,   2,   0,   1, 0x01},
    { 3176,   6,   0,   1, 0x01},
    { 3178,   3,   0,   1, 0x01},
    { 3180,   5,   0,   1, 0x01},
    { 3182,   4,   0,   1, 0x01},
    { 3184,   5,   0,   1, 0x80},
    { 3186,   4,   0,   1, 0x80},
    { 3188,   6,   0,   1, 0x80},
    { 3190,   3,   0,   1, 0x80},
    { 3192,   7,   0,   1, 0x80},
    { 3194,   2,   0,   1, 0x80},
    { 3196,   8,   0,   1, 0x80},
    { 3198,   1,   0,   1, 0x80},
    { 3200,   0,   0,   1, 0x80},
    { 3202,   0,   0,   1, 0x01}, // Turbo bits
    {FUSE_END, 0,   0,   0,    0},
};
constexpr FuseBlock blocks_22v10[] = {
//   first   row  columns   bit
    {    0,  15,   0,  43,    6}, // term R; bit is an index here
    {   44,  31,   0,  43,    9}, // bit index 9: row 31, then 8 rows
    {   88,   0,   0,  43,    9},
    {  440,  31,   0,  43,    8},
    {  484,   0,   0,  43,    8},
    {  924,  31,   0,  43,    7},
    {  968,   0,   0,  43,    7},
    { 1496,  31,   0,  43,    6},
    { 1540,   0,   0,  43,    6},
    { 2156,  31,   0,  43,    5},
    { 2200,   0,   0,  43,    5},
    { 2904,  31,   0,  43,    4},
    { 2948,   0,   0,  43,    4},
    { 3652,  31,   0,  43,    3},
    { 3696,   0,   0,  43,    3},
    { 4312,  31,   0,  43,    2},
    { 4356,   0,   0,  43,    2},
    { 4884,  31,   0,  43,    1},
    { 4928,   0,   0,  43,    1},
    { 5368,  31,   0,  43,    0},
    { 5412,   0,   0,  43,    0},
    { 5764,  15,   0,  43,    3}, // term P
    { 5808,  27,  44,  44,    9}, // option bits 0 and 1
    { 5809,  26,  44,  44,    9},
    { 5810,  27,  44,  44,    8},
    { 5811,  26,  44,  44,    8},
    { 5812,  27,  44,  44,    7},
    { 5813,  26,  44,  44,    7},
    { 5814,  27,  44,  44,    6},
    { 5815,  26,  44,  44,    6},
    { 5816,  27,  44,  44,    5},
    { 5817,  26,  44,  44,    5},
    { 5818,  27,  44,  44,    4},
    { 5819,  26,  44,  44,    4},
    { 5820,  27,  44,  44,    3},
    { 5821,  26,  44,  44,    3},
    { 5822,  27,  44,  44,    2},
    { 5823,  26,  44,  44,    2},
    { 5824,  27,  44,  44,    1},
    { 5825,  26,  44,  44,    1},
    { 5826,  27,  44,  44,    0},
    { 5827,  26,  44,  44,    0},
    { 5828,  25,  44,  44,    9}, // option bit 2
    { 5829,  25,  44,  44,    8},
    { 5830,  25,  44,  44,    7},
    { 5831,  25,  44,  44,    6},
    { 5832,  25,  44,  44,    5},
    { 5833,  25,  44,  44,    4},
    { 5834,  25,  44,  44,    3},
    { 5835,  25,  44,  44,    2},
    { 5836,  25,  44,  44,    1},
    { 5837,  25,  44,  44,    0},
    { 5838,  24,  44,  44,    9}, // option bit 3
    { 5839,  24,  44,  44,    8},
    { 5840,  24,  44,  44,    7},
    { 5841,  24,  44,  44,    6},
    { 5842,  24,  44,  44,    5},
    { 5843,  24,  44,  44,    4},
    { 5844,  24,  44,  44,    3},
    { 5845,  24,  44,  44,    2},
    { 5846,  24,  44,  44,    1},
    { 5847,  24,  44,  44,    0},
    {FUSE_END, 0,   0,   0,    0},
};
constexpr FuseBlock blocks_312[] = {
//   first   row  columns   bit
    {    0,   0,   0,  67, 0x02}, // AND array
    { 1088,  32,   0,  67, 0x04},
    { 1360,  36,   0,  67, 0x02},
    { 2176,   0,   0,  67, 0x04},
    { 3264,  32,   0,  67, 0x08},
    { 3536,  36,   0,  67, 0x04},
    { 4352,   0,   0,  67, 0x08},
    { 5440,  32,   0,  67, 0x02},
    { 5712,  36,   0,  67, 0x08},
    { 6528,   0,   0,  67, 0x20},
    { 7616,  32,   0,  67, 0x40},
    { 7888,  36,   0,  67, 0x20},
    { 8704,   0,   0,  67, 0x40},
    { 9792,  32,   0,  67, 0x01},
    {10064,  36,   0,  67, 0x40},
    {10880,   0,   0,  67, 0x01},
    {11968,  32,   0,  67, 0x20},
    {12240,  36,   0,  67, 0x01},
    {13056,   8,   0,  67, 0x10}, // inputs page terms
    {13600,  16,  11,  18, 0x02}, // option fuses
    {13608,  48,  11,  18, 0x02},
    {13616,  16,  11,  18, 0x04},
    {13624,  48,  11,  18, 0x04},
    {13632,  16,  11,  18, 0x08},
    {13640,  48,  11,  18, 0x08},
    {13648,  16,  11,  18, 0x20},
    {13656,  48,  11,  18, 0x20},
    {13664,  16,  11,  18, 0x40},
    {13672,  48,  11,  18, 0x40},
    {13680,  16,  11,  18, 0x01},
    {13688,  48,  11,  18, 0x01},
    {13696,  16,   1,  17, 0x10}, // inputs page bits and Turbo
    {FUSE_END, 0,   0,   0,    0},
};

// Terms of the 85c22v10 macrocells, and the first term row of each after the
// shared terms R (row 0) and P (row 131).
constexpr uint8_t terms_22v10[] = {11, 13, 15, 17, 19, 19, 17, 15, 13, 11};
constexpr uint8_t start_22v10[] = {122, 111, 98, 83, 66, 49, 34, 21, 10, 1};
constexpr int ROW_R_22V10 = 0, ROW_P_22V10 = 131;
constexpr int V10 = TYPE_85C22V10 - first_pld;

constexpr PldTypeInfo pld_types[] = {
//   name        mcells in  terms opt turbo fuses  pins row  1st opt  E   term labels            options        signals        runs                        blocks
    {"85c220",   8,  18,  9,  2,  2,  2916, 20,  64,  2880, 55, "01234567O",           options_220,   signals_220,   int(std::size(signals_220)),   blocks_220},
    {"85c060",   16, 20, 10,  5,  2,  6482, 24, 128,  6400, 55, "01234567RO",          options_060,   signals_060,   int(std::size(signals_060)),   blocks_060},
    {"85c090",   24, 36, 10,  5,  2, 17402, 40, 256, 17280, 55, "01234567RO",          options_060,   signals_090,   int(std::size(signals_090)),   blocks_090},
    {"85c224",   8,  22,  9,  2,  2,  3204, 24,  64,  3168, 55, "01234567O",           options_220,   signals_224,   int(std::size(signals_224)),   blocks_224},
    {"85c22v10", 10, 22, 19,  4,  0,  5848, 24, 128,  5808, 78, "RPO0123456789ABCDEF", options_22v10, signals_22v10, int(std::size(signals_22v10)), blocks_22v10},
    {"5ac312",   12, 34, 16,  8,  1, 13713, 24, 128, 13600, 78, "01234567OOPPCCRR",    options_312,   signals_312,   int(std::size(signals_312)),   blocks_312},
};
// clang-format on
static_assert(std::size(pld_types) == PLD_TYPES);
static_assert(first_pld + PLD_TYPES == device_count);
static_assert(std::size(options_220) == 2 && std::size(options_060) == 5);
static_assert(std::size(options_22v10) == 4 && std::size(options_312) == 8);
static_assert(std::size(terms_22v10) == 10 && std::size(start_22v10) == 10);

constexpr int signal_count(const PldSignalRun* runs, int n) {
    int count = 0;
    for (int i = 0; i < n; ++i) count += runs[i].last_pin - runs[i].first_pin + 1;
    return count;
}
constexpr bool table_closed(const FuseBlock* blocks, int fuse_count) {
    int i = 0;
    while (blocks[i].first != FUSE_END) {
        if (blocks[i + 1].first <= blocks[i].first) return false;
        ++i;
    }
    return blocks[0].first == 0 && blocks[i - 1].first < fuse_count;
}
constexpr bool tables_sound() {
    for (const PldTypeInfo& t : pld_types) {
        if (signal_count(t.signals, t.signal_runs) != t.inputs) return false;
        if (!table_closed(t.blocks, t.fuse_count)) return false;
        if (static_cast<int>(std::char_traits<char>::length(t.term_labels)) != t.terms)
            return false;
    }
    return true;
}
static_assert(tables_sound(), "signal lists, labels or block order disagree with a type row");

int pld_index(const Context& ctx) {
    int i = ctx.app.current_type - first_pld;
    return i >= 0 && i < PLD_TYPES ? i : 0;
}

const PldSignalRun* signal_of(const Context& ctx, int i, int* pin) {
    const PldTypeInfo& t = pld_info(ctx);
    for (int r = 0; r < t.signal_runs; ++r) {
        int n = t.signals[r].last_pin - t.signals[r].first_pin + 1;
        if (i < n) {
            *pin = t.signals[r].first_pin + i;
            return &t.signals[r];
        }
        i -= n;
    }
    *pin = 0;
    return nullptr;
}

} // namespace

const PldTypeInfo& pld_type_info(int type_index) { return pld_types[type_index - first_pld]; }
const PldTypeInfo& pld_info(const Context& ctx) { return pld_types[pld_index(ctx)]; }

const char* pld_input_kind(const Context& ctx, int i) {
    int pin;
    const PldSignalRun* run = signal_of(ctx, i, &pin);
    return run ? run->kind : "   ";
}

int pld_input_pin(const Context& ctx, int i) {
    int pin;
    signal_of(ctx, i, &pin);
    return pin;
}

int pld_terms_of(const Context& ctx, int m) {
    const PldTypeInfo& t = pld_info(ctx);
    if (m >= t.macrocells) return PLD_INPUT_TERMS; // the 5ac312 inputs page
    return pld_index(ctx) == V10 ? terms_22v10[m] : t.terms;
}

int pld_term_row(const Context& ctx, int m, int t) {
    if (pld_index(ctx) == V10) {
        if (t == 0) return ROW_R_22V10;
        if (t == 1) return ROW_P_22V10;
        return start_22v10[m] + t - 2;
    }
    // On the 5ac312 inputs page m is one past the last macrocell: row 192 + t.
    return m * pld_info(ctx).terms + t;
}
