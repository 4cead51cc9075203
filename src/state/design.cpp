#include "state/design.h"

#include <cstring>

namespace {

// Above the planes of every PLD type, which end at 16 KB at most.
constexpr uint32_t VECTOR_IMPRINT_OFFSET = 16384;
static_assert(VECTOR_IMPRINT_OFFSET + VECTOR_STORE_SIZE == IMAGE_BLOCK_SIZE);

uint8_t* imprint(LoadedDesign& design, uint32_t offset) {
    return design.image.has_block() ? design.image.block() + VECTOR_IMPRINT_OFFSET + offset
                                    : nullptr;
}

} // namespace

void design_vectors_fill(LoadedDesign& design, uint8_t c, uint32_t n) {
    std::memset(design.vectors.store, c, n);
    if (uint8_t* left = imprint(design, 0)) std::memset(left, c, n);
}

void design_vector_put(LoadedDesign& design, int v, int k, uint8_t c) {
    uint8_t* at = vector_store(design.vectors, v) + k;
    *at = c;
    if (uint8_t* left = imprint(design, static_cast<uint32_t>(at - design.vectors.store)))
        *left = c;
}
