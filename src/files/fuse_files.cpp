// The binary fuse files of the FPLA and PAL types: the chip's words in the
// order the chip operations move them, 16-bit words low byte first.
#include <cstdint>

#include "files/logic_files.h"
#include "logic/fuse_map.h"

namespace {

// A word the file does not hold in full reads as all ones.
uint16_t read_word(FILE* file) {
    const int low = std::fgetc(file);
    const int high = low == EOF ? EOF : std::fgetc(file);
    if (high == EOF) return 0xFFFF;
    return static_cast<uint16_t>(low | high << 8);
}

} // namespace

int pal_read_binary(FuseMap& map, FILE* file) {
    for (int t = 0; t < PAL_TERMS; ++t) {
        const uint16_t upper = read_word(file);
        const uint16_t lower = read_word(file);
        pal_word_set(map, t, upper);
        pal_word_set(map, t + 256, lower);
    }
    return 0;
}

int fpla_read_binary(FuseMap& map, FILE* file) {
    for (int t = 0; t < FPLA_TERMS; ++t) {
        const uint16_t upper = read_word(file);
        const uint16_t lower = read_word(file);
        fpla_word_set(map, t, upper);
        fpla_word_set(map, 256 + t, lower);
        const int links = std::fgetc(file);
        if (links == EOF) return -1;
        fpla_word_set(map, 512 + t, static_cast<uint16_t>(links));
    }
    const int polarity = std::fgetc(file);
    if (polarity == EOF) return -1;
    fpla_word_set(map, 1024, static_cast<uint16_t>(polarity));
    return 0;
}
