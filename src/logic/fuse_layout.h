// The fuse map of the FPLA and PAL classes and how it travels, in one place:
//
//   cells   the FuseMap, one byte per AND cell (two fuses) or link, laid out
//           per class below; what the editors, files and printouts touch.
//   words   pal_word_get / fpla_word_get: one plane of a term as a 16-bit
//           word (a set bit a blown fuse) or the OR / polarity links as a
//           byte (a set bit an intact link).
//   chip    the programmer's image, the words as the host's transfers write
//           them, low byte first: PAL upper words at 0-127 and lower words at
//           256-383; FPLA upper AND words at 0-95, lower at 256-351, OR bytes
//           at 512-559, the polarity byte at 1024.
//   planes  LogicPlanes: the same words as the logic model's evaluator,
//           placer and decoder read them (logic_planes_of_map and
//           logic_map_of_planes convert, logic_planes_of_chip reads a chip).
//
// An upper word holds the odd fuse of each pair, which cuts the complement
// line of the input from the term; a lower word the even fuse, which cuts
// the true line. No Context here: the virtual programmer and the tests use
// the same layout.
#pragma once

#include <cstdint>

// The cells of the map; the run's one is LoadedDesign::fuse_map (FUSE_MAP_CELLS).
constexpr int FUSE_CELLS = 1168;
using FuseMap = uint8_t[FUSE_CELLS];

// ---- PAL layout: 64 terms of 16 cells, cell (t, c) at t * 16 + c ----
// Bit 0 of a cell is the even fuse of its column pair, bit 1 the odd one; a
// set bit is a blown fuse, so the blank code is 0.
constexpr int PAL_TERMS = 64;
constexpr int PAL_COLUMNS = 16;
constexpr int PAL_CELLS = PAL_TERMS * PAL_COLUMNS;
inline constexpr char PAL_CELL_CHARS[] = ".LH-";

inline uint8_t& pal_cell(FuseMap& map, int term, int column) {
    return map[term * PAL_COLUMNS + column];
}
inline uint8_t pal_cell(const FuseMap& map, int term, int column) {
    return map[term * PAL_COLUMNS + column];
}
// Index 0-63: the upper plane word of a term (bit 1 of each cell); 256-319
// the lower plane word (bit 0).
uint16_t pal_word_get(const FuseMap& map, int index);
void pal_word_set(FuseMap& map, int index, uint16_t word);
void pal_clear_table(FuseMap& map);

// ---- FPLA layout: 48 terms, 16 inputs, 8 outputs ----
constexpr int FPLA_TERMS = 48;
constexpr int FPLA_INPUTS = 16;
constexpr int FPLA_OUTPUTS = 8;
constexpr int FPLA_POLARITY = 768; // + (7 - output)
constexpr int FPLA_OR = 784;       // + term * 8 + (7 - output)
inline constexpr char FPLA_AND_CHARS[] = ".LH-";

// Position 0-15 counts from input 15 on the left, as on screen.
inline uint8_t& fpla_and_cell(FuseMap& map, int term, int position) {
    return map[term * FPLA_INPUTS + position];
}
inline uint8_t fpla_and_cell(const FuseMap& map, int term, int position) {
    return map[term * FPLA_INPUTS + position];
}
inline uint8_t& fpla_or_cell(FuseMap& map, int term, int position) {
    return map[FPLA_OR + term * FPLA_OUTPUTS + position];
}
inline uint8_t fpla_or_cell(const FuseMap& map, int term, int position) {
    return map[FPLA_OR + term * FPLA_OUTPUTS + position];
}
inline uint8_t& fpla_polarity_cell(FuseMap& map, int position) {
    return map[FPLA_POLARITY + position];
}
inline uint8_t fpla_polarity_cell(const FuseMap& map, int position) {
    return map[FPLA_POLARITY + position];
}
// OR and polarity cells count as intact when not 0: a map left by another
// layout or a file may hold other codes there.
inline bool fpla_link(uint8_t cell) { return cell != 0; }

// Index t: upper AND word of term t; 256 + t lower AND word; 512 + t OR byte;
// 1024 the polarity byte.
uint16_t fpla_word_get(const FuseMap& map, int index);
void fpla_word_set(FuseMap& map, int index, uint16_t word);
void fpla_blank(FuseMap& map);

// ---- The planes ----

// The chips the logic model knows. The catalogue's logic types map to them
// through LOGIC_TYPE_DEVICES.
enum class LogicDevice : uint8_t { pal16l8, pal16r4, pal16r6, pal16r8, fpla82s100, fpla82s101 };
constexpr int LOGIC_DEVICES = 6;
// The two FPLA types and the four PAL types in catalogue order: the 556rt1
// is the 82S101 (open collectors), the 556rt2 the 82S100.
inline constexpr LogicDevice LOGIC_TYPE_DEVICES[LOGIC_DEVICES] = {
    LogicDevice::fpla82s101, LogicDevice::fpla82s100, LogicDevice::pal16l8,
    LogicDevice::pal16r4,    LogicDevice::pal16r6,    LogicDevice::pal16r8};

inline bool logic_is_pal(LogicDevice d) {
    return d != LogicDevice::fpla82s100 && d != LogicDevice::fpla82s101;
}

constexpr int LOGIC_TERMS_MAX = 64;

// The AND array as words, a set bit a blown fuse: bit c of true_blown cuts
// input column c's true line from the term (the lower word, even fuse),
// complement_blown its complement line (the upper word, odd fuse). PAL
// columns are those of the fuse map, FPLA column i is input I_i
// (logic_chip.h gives their pins). Terms past the device's count stay 0.
struct LogicPlanes {
    LogicDevice device = LogicDevice::pal16l8;
    uint16_t true_blown[LOGIC_TERMS_MAX] = {};
    uint16_t complement_blown[LOGIC_TERMS_MAX] = {};
    uint8_t or_links[LOGIC_TERMS_MAX] = {}; // FPLA: bit f set, term drives output F_f
    uint8_t polarity = 0xFF;                // FPLA: bit f set, F_f is active high
};

// The planes of a map, as the host's transfers would put them on the chip.
LogicPlanes logic_planes_of_map(const FuseMap& map, LogicDevice device);
// The map whose transfers give these planes; cells no word reaches are 0
// (past the PAL's 1024, the FPLA's bytes 776-783).
void logic_map_of_planes(const LogicPlanes& planes, FuseMap& map);
// The planes of a programmer's chip image laid out as above ("chip"); chip
// holds at least 384 bytes for a PAL, 1025 for an FPLA.
LogicPlanes logic_planes_of_chip(const uint8_t* chip, LogicDevice device);
