#include "ops/test_vectors.h"

#include "image/image.h"
#include "state/state.h"

uint8_t* vector_store(int v) {
    return image_block + VECTOR_STORE_OFFSET + static_cast<uint32_t>(v - 1) * app.vector_pins;
}

int apply_test_vector(int) { return 1; }
