#include "state/design.h"

#include <cstring>

void design_vectors_fill(LoadedDesign& design, uint8_t c, uint32_t n) {
    std::memset(design.vectors.store, c, n);
    if (design.image.has_block()) std::memset(design.image.block() + VECTOR_IMPRINT_OFFSET, c, n);
}
