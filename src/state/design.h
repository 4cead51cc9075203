// What is loaded: the one design that files load into and save from, chip
// operations read, program and compare, and the editors change. Memory and
// PLD types hold a byte image; FPLA and PAL types a fuse map; a logic type's
// JEDEC file brings its test vectors along. The current type's class says
// which part is the design; the code that works on each part is in image/,
// logic/, files/ and ops/.
#pragma once

#include <cstddef>
#include <cstdint>

#include "state/image_store.h"

// The fuse map of the FPLA and PAL classes: one store, two layouts.
constexpr int FUSE_MAP_CELLS = 1168;

constexpr int VECTOR_PINS_MAX = 40;
constexpr uint32_t VECTOR_STORE_SIZE = 49152;

// The test vectors of the JEDEC file loaded last. Vector v (numbered from 1,
// as the file's V fields number them) is the pins characters from
// (v - 1) * pins; character k is the test character for pin k + 1.
struct TestVectors {
    uint16_t count = 0;    // vectors held; 0: none
    uint8_t pins = 20;     // characters per vector, 1..40
    uint8_t x_default = 0; // what an X test character sends: 0 or 1
    uint8_t store[VECTOR_STORE_SIZE] = {};
};

// The most vectors the store holds at a pin count.
inline int vector_max(int pins) { return static_cast<int>(VECTOR_STORE_SIZE) / pins; }
// Vector v (1-based); v must be 1..vector_max(vectors.pins).
inline uint8_t* vector_store(TestVectors& vectors, int v) {
    return vectors.store + static_cast<uint32_t>(v - 1) * vectors.pins;
}
inline const uint8_t* vector_store(const TestVectors& vectors, int v) {
    return vectors.store + static_cast<uint32_t>(v - 1) * vectors.pins;
}

struct LoadedDesign {
    // The byte image, and the swap file of one above 64 KB.
    Image image;
    uint8_t fuse_map[FUSE_MAP_CELLS] = {};
    TestVectors vectors;
    // The fuse map holds a map (read, loaded, or set blank for an editor);
    // until then a read or an editor starts it from a blank chip.
    bool map_ready = false;
    uint8_t map_class = 0; // the class (DeviceClass) the map is laid out for; 0: none yet
};

// How the JEDEC reader stores vectors: the first n characters of the store
// become c, or character k of vector v does. Each character is also left in
// the image block at VECTOR_IMPRINT_OFFSET + its place in the store, where
// the vectors used to live: a memory type selected afterwards still finds it
// in its image. Nothing reads them back from there.
constexpr uint32_t VECTOR_IMPRINT_OFFSET = 16384; // above the planes of every PLD type
static_assert(VECTOR_IMPRINT_OFFSET + VECTOR_STORE_SIZE == IMAGE_BLOCK_SIZE);
void design_vectors_fill(LoadedDesign& design, uint8_t c, uint32_t n);
inline void design_vector_put(LoadedDesign& design, int v, int k, uint8_t c) {
    const auto at = static_cast<uint32_t>((v - 1) * design.vectors.pins + k);
    design.vectors.store[at] = c;
    if (design.image.has_block()) design.image.block()[VECTOR_IMPRINT_OFFSET + at] = c;
}
