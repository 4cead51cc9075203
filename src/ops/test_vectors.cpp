#include "ops/test_vectors.h"

#include <cstring>

#include "link/link.h"
#include "state/state.h"

namespace {

// TEST_VECTOR flags: the first vector of a check starts the programmer's test
// session, the last (or the reset vector) ends it.
constexpr uint8_t FLAG_FIRST = 1;
constexpr uint8_t FLAG_LAST = 2;

constexpr int NO_CLOCK = -1;

// What one stored test character sends, and the clock steps that follow the
// first sending when it is a clock pin.
struct PinDrive {
    char stored;
    char sent;
    const char* steps; // characters put at the clock pin, one sending each
};

// clang-format off
constexpr PinDrive pin_drives[] = {
    {'0', '0', ""},   {'1', '1', ""},   {'H', 'H', ""},
    {'L', 'L', ""},   {'N', 'N', ""},   {'P', 'P', ""},
    {'F', '1', ""},   {'Z', '1', ""},
    {'C', '0', "10"}, {'K', '1', "01"}, {'D', '1', "0"},  {'U', '0', "1"},
};
// clang-format on

// Lower-case characters are no test characters: the file is malformed there.
const PinDrive* pin_drive(uint8_t stored) {
    for (const PinDrive& d : pin_drives)
        if (static_cast<uint8_t>(d.stored) == stored) return &d;
    return nullptr;
}

// The vector of "0" that ends the programmer's test session.
int send_reset(Context& ctx, int n) {
    char zeros[VECTOR_PINS_MAX], ignored[VECTOR_PINS_MAX];
    std::memset(zeros, '0', sizeof zeros);
    return link_test_vector(ctx.link, zeros, ignored, n, FLAG_LAST);
}

// What a vector's stored characters send, and its clock pin with the steps
// put at it after the first sending.
struct Drive {
    char sent[VECTOR_PINS_MAX];
    int clock = NO_CLOCK;
    const char* steps = "";
};

// False when the vector is malformed: a character that is no test
// character, or a second clock pin (the programmer steps one per vector).
bool drive_of(const TestVectors& vectors, const uint8_t* stored, int n, Drive& d) {
    for (int k = 0; k < n; ++k) {
        if (stored[k] == 'X') {
            d.sent[k] = static_cast<char>('0' + (vectors.x_default & 1));
            continue;
        }
        const PinDrive* p = pin_drive(stored[k]);
        if (!p) return false;
        d.sent[k] = p->sent;
        if (!p->steps[0]) continue;
        if (d.clock != NO_CLOCK) return false;
        d.clock = k;
        d.steps = p->steps;
    }
    return true;
}

// A malformed vector v. The check runs vectors in order and stops at the
// first that fails, so any v > 0 has had its predecessors sent and passed:
// the session they opened is ended. Vector 0 opened none, so nothing goes
// out. A line that fails here is reported as such, as for a failed vector.
VectorResult bad_vector(Context& ctx, int v, int n, const uint8_t* stored) {
    if (v > 0 && send_reset(ctx, n) != 0) return VectorResult::link_lost;
    ctx.app.report().vector_message(true, n, v, reinterpret_cast<const char*>(stored), nullptr);
    return VectorResult::failed;
}

// The vector, then once for each clock step: false when the line failed.
// answer holds the answer to the last sending.
bool send_vector(Context& ctx, Drive& d, int n, uint8_t flags, char* answer) {
    if (link_test_vector(ctx.link, d.sent, answer, n, flags) != 0) return false;
    for (const char* s = d.steps; *s; ++s) {
        d.sent[d.clock] = *s;
        if (link_test_vector(ctx.link, d.sent, answer, n, flags) != 0) return false;
    }
    return true;
}

} // namespace

void end_test_session(Context& ctx) {
    const int n = ctx.design.vectors.pins;
    if (n >= 1 && n <= VECTOR_PINS_MAX) send_reset(ctx, n);
}

VectorResult apply_test_vector(Context& ctx, int v) {
    const int n = ctx.design.vectors.pins;
    // A pin count the store cannot hold has no vectors at all.
    if (n < 1 || n > VECTOR_PINS_MAX) return VectorResult::none;
    if (v < 0 || v >= ctx.design.vectors.count || v >= vector_max(n)) return VectorResult::none;

    const uint8_t* stored = vector_store(ctx.design.vectors, v + 1);
    Drive d;
    if (!drive_of(ctx.design.vectors, stored, n, d)) return bad_vector(ctx, v, n, stored);
    const uint8_t flags = static_cast<uint8_t>((v == 0 ? FLAG_FIRST : 0) |
                                               (v == ctx.design.vectors.count - 1 ? FLAG_LAST : 0));
    char answer[VECTOR_PINS_MAX];
    if (!send_vector(ctx, d, n, flags, answer)) return VectorResult::link_lost;
    if (std::memcmp(d.sent, answer, static_cast<size_t>(n)) == 0) return VectorResult::passed;

    // Once more as the last vector, so the programmer ends its session; the
    // answer shown stays the one that failed.
    char ignored[VECTOR_PINS_MAX];
    if (link_test_vector(ctx.link, d.sent, ignored, n, FLAG_LAST) != 0)
        return VectorResult::link_lost;
    ctx.app.report().vector_message(false, n, v, d.sent, answer);
    return VectorResult::failed;
}
