// The JEDEC reader: fuses, defaults and test vectors of one transmission.
//
// Decided where the format leaves room:
// - reading starts at the STX that recognition found, so text before it is
//   never taken for fields; the header up to the first "*" is skipped as the
//   transmission's first field, whatever letter it starts with;
// - a field whose number cannot be read (F, L, P, QF, QP, QV, V; X without a
//   digit) is ignored as a whole: an L without a number applies no defaults;
// - numbers are 32-bit and saturate, so a value above its range stays out of
//   range instead of wrapping into it;
// - blanks, tabs, line ends and form feeds are passed over between fields and
//   inside L and V fields; a field not closed before the ETX ends there;
// - a "*" where a field would start closes an empty field and nothing more, so
//   files that start every field with "*" on its own line read right;
// - test characters are stored as they stand: lower-case ones are malformed
//   when the vector is applied;
// - a P field with fewer numbers than pins leaves the rest of the pin map in
//   place; a character whose pin lies beyond the pin count (a QP after the P
//   field lowered it) is not stored;
// - QP, P and QV after the first V field are ignored: the store was laid out
//   at the first V with the pin count and vector count then known;
// - a QP outside 1..40, or a P pin outside 1..the pin count, cannot be held:
//   "Warning ! Pins number mismatch", Esc cancels, any other key keeps the
//   pin count (QP) or drops the field (P);
// - "Some of vectors skiped" is shown once and its answer not used;
// - x_default starts at 0 for every file;
// - V fields without any QV field (PALASM 1.x writes none) are counted: the
//   highest vector number read is the number of vectors; a QV bounds them;
// - a map that does not fit the type (a fuse set at or above its count, a C
//   checksum other than that of the fuses read) is a warning at the end of
//   the read: the fuses are in place, Esc cancels the load;
// - a standard 22V10 map taken into the 85c22v10 after the count warning
//   sets its first 5828 fuses; the chip's own option fuses stay intact (a
//   GAL22V10's signature fuses, from 5828 on, are no fuses of this chip) for
//   the PLD editor to set.
#include <cstdint>
#include <cstring>
#include <vector>

#include "devices/devices.h"
#include "files/logic_files.h"
#include "state/state.h"

namespace {

constexpr int ETX = 0x03;
constexpr uint32_t NUMBER_MAX = 0xFFFFFFFF;

// A warning of the file, and whether the load goes on after it.
bool go_on(Context& ctx, LoadQuestion question, const char* reason = nullptr) {
    return ctx.app.report().ask_load(question, reason) == Answer::yes;
}

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// The fuses of a standard 22V10 that the 85c22v10 lays out as it does.
constexpr int V10_STANDARD_FUSES = 5828;

// A 22V10 map (5828 fuses; 5892 with a GAL22V10's signature) for the 85c22v10.
bool standard_22v10_map(const Context& ctx, int64_t qf) {
    return ctx.app.current_type == TYPE_85C22V10 && (qf == 5828 || qf == 5892);
}

struct Reader {
    Context& ctx;
    FILE* file;
    JedecClass cls;
    bool dry = false; // only the fuse fields are read, into `fuses`, and nothing is asked
    TestVectors& vectors = ctx.design.vectors;
    int pin_map[VECTOR_PINS_MAX] = {};
    std::vector<uint8_t> fuses = std::vector<uint8_t>(static_cast<size_t>(cls.fuse_count));
    int taken = cls.fuse_count; // fuses the file sets in the image: those below it
    bool beyond = false;        // a fuse at or above the count was listed
    uint32_t first_beyond = 0;
    int64_t checksum = -1; // the C field's
    int64_t qf = -1;       // the QF field's
    bool qv_given = false;
    uint32_t highest = 0; // the highest vector number stored
    uint32_t qv = 0;      // the QV number so far
    int max = 0;          // vectors the store holds at the pin count of the first V
    bool first_vector = true;
    bool skip_warned = false;
    bool stored = false; // a V field was stored
    uint32_t pointer = 0;
    bool defaults_applied = false;
    uint8_t filled = 0; // the default state last applied

    int get() { return std::fgetc(file); }
    void unget(int c) {
        if (c != EOF) std::ungetc(c, file);
    }

    // Up to and including the next "*"; an ETX is left for the field loop.
    void skip_field() {
        for (int c; (c = get()) != EOF;) {
            if (c == '*') return;
            if (c == ETX) {
                unget(c);
                return;
            }
        }
    }

    // Blanks first, then digits in the base; false (nothing taken but the
    // blanks) when there is no digit.
    bool number(uint32_t* value, int base) {
        int c;
        do c = get();
        while (is_blank(c));
        uint64_t v = 0;
        bool any = false;
        for (;; c = get()) {
            int d = c >= '0' && c <= '9'                 ? c - '0'
                    : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                         : -1;
            if (d < 0) break;
            any = true;
            v = v > NUMBER_MAX ? v : v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        }
        unget(c);
        *value = v > NUMBER_MAX ? NUMBER_MAX : static_cast<uint32_t>(v);
        return any;
    }

    void apply_defaults(int state) {
        if (!dry) jedec_fuse_fill(ctx, state);
        filled = state ? 1 : 0;
        std::memset(fuses.data(), filled, fuses.size());
        defaults_applied = true;
    }

    // The file's fuses past the 22V10's own still count for its C checksum.
    void take_standard_22v10(uint32_t count) {
        taken = V10_STANDARD_FUSES;
        if (count > fuses.size()) fuses.resize(count, filled);
    }

    // Intact, as on a blank chip: no file of another chip decides them.
    void blank_untaken() {
        for (int n = taken; n < cls.fuse_count; ++n) jedec_fuse_set(ctx, n, 0);
    }

    void field_f() {
        uint32_t v;
        if (number(&v, 16)) apply_defaults(v != 0);
        skip_field();
    }

    void field_l() {
        uint32_t start;
        if (!number(&start, 10)) return skip_field();
        if (!defaults_applied) apply_defaults(cls.default_state);
        pointer = start;
        for (int c; (c = get()) != EOF;) {
            if (is_blank(c) || c == 0) continue;
            if (c == '0' || c == '1') {
                if (pointer < fuses.size()) {
                    if (!dry && pointer < static_cast<uint32_t>(taken))
                        jedec_fuse_set(ctx, static_cast<int>(pointer), c - '0');
                    fuses[pointer] = static_cast<uint8_t>(c - '0');
                } else if (!beyond) {
                    beyond = true;
                    first_beyond = pointer;
                }
                if (pointer < NUMBER_MAX) ++pointer;
                continue;
            }
            if (c != '*') {
                unget(c);
                skip_field();
            }
            return;
        }
    }

    // 0, or -2 when the user cancelled.
    int field_p() {
        if (!first_vector) return skip_field(), 0;
        uint32_t pins[VECTOR_PINS_MAX];
        int n = 0;
        bool out_of_range = false;
        while (n < VECTOR_PINS_MAX && number(&pins[n], 10)) {
            if (pins[n] < 1 || pins[n] > vectors.pins) out_of_range = true;
            ++n;
        }
        skip_field();
        if (out_of_range) return go_on(ctx, LoadQuestion::pins) ? 0 : -2; // go on without it
        for (int k = 0; k < n; ++k) pin_map[k] = static_cast<int>(pins[k]) - 1;
        return 0;
    }

    int field_q() {
        const int kind = get();
        if (kind == '*') return 0;
        if (kind == ETX || kind == EOF) return unget(kind), 0;
        if (dry && kind != 'F') return skip_field(), 0;
        uint32_t v = 0;
        int result = 0;
        if (kind == 'F' && number(&v, 10)) {
            if (qf < 0) qf = v;
            if (dry) return skip_field(), 0;
            if (v != static_cast<uint32_t>(cls.fuse_count) && !go_on(ctx, LoadQuestion::fuse_count))
                result = -2;
            else if (standard_22v10_map(ctx, v))
                take_standard_22v10(v);
        } else if (kind == 'P' && first_vector && number(&v, 10)) {
            if (v < 1 || v > static_cast<uint32_t>(VECTOR_PINS_MAX)) {
                // No vector of that width fits the model: the class's count stays.
                if (!go_on(ctx, LoadQuestion::pins)) result = -2;
            } else if (v != vectors.pins) {
                if (go_on(ctx, LoadQuestion::pins))
                    vectors.pins = static_cast<uint8_t>(v);
                else
                    result = -2;
            }
        } else if (kind == 'V' && first_vector && number(&v, 10)) {
            qv = v;
            qv_given = true;
        }
        skip_field();
        return result;
    }

    int field_v() {
        if (first_vector) {
            max = vector_max(vectors.pins);
            if (!qv_given) {
                qv = static_cast<uint32_t>(max); // the store is laid out for as many as fit
            } else if (qv < 1) {
                go_on(ctx, LoadQuestion::no_qv);
                return -2;
            }
            if (qv > static_cast<uint32_t>(max)) {
                if (!go_on(ctx, LoadQuestion::too_many)) return -2;
                qv = static_cast<uint32_t>(max);
            }
            design_vectors_fill(ctx.design, static_cast<uint8_t>('0' + vectors.x_default),
                                qv * vectors.pins);
            first_vector = false;
        }
        uint32_t v;
        if (!number(&v, 10) || v == 0) return skip_field(), 0;
        if (v > static_cast<uint32_t>(max)) {
            if (!skip_warned)
                go_on(ctx, LoadQuestion::skipped); // the load goes on whatever the answer
            skip_warned = true;
            return skip_field(), 0;
        }
        int k = 0, c = 0;
        while (k < vectors.pins && (c = get()) != EOF) {
            if (is_blank(c)) continue;
            if (c == '*') break;
            if (c == ETX) {
                unget(c);
                break;
            }
            if (pin_map[k] < vectors.pins)
                design_vector_put(ctx.design, static_cast<int>(v), pin_map[k],
                                  static_cast<uint8_t>(c));
            ++k;
        }
        stored = true;
        if (v > highest) highest = v;
        if (c != '*') skip_field();
        return 0;
    }

    void field_x() {
        const int c = get();
        if (c == '*') return; // an empty field
        if (c == ETX || c == EOF) return unget(c);
        if (c >= '0' && c <= '9') vectors.x_default = static_cast<uint8_t>((c - '0') % 2);
        skip_field();
    }

    void field_c() {
        uint32_t v;
        if (number(&v, 16) && checksum < 0) checksum = v;
        skip_field();
    }

    int fields() {
        skip_field(); // the header, up to the first "*"
        for (;;) {
            const int c = get();
            int r = 0;
            switch (c) {
            case EOF: return -1;
            case ETX: return 0;
            case ' ':
            case '\t':
            case '\r':
            case '\n':
            case '\f':
            case '*': break; // an empty field: a field end of its own
            case 'F':
            case 'f': field_f(); break;
            case 'C':
            case 'c': field_c(); break;
            case 'L':
            case 'l': field_l(); break;
            case 'P':
            case 'p': r = dry ? (skip_field(), 0) : field_p(); break;
            case 'Q':
            case 'q': r = field_q(); break;
            case 'V':
            case 'v': r = dry ? (skip_field(), 0) : field_v(); break;
            case 'X':
            case 'x':
                if (dry)
                    skip_field();
                else
                    field_x();
                break;
            default: skip_field(); break;
            }
            if (r != 0) return r;
        }
    }

    uint16_t fuse_checksum() const {
        uint16_t sum = 0;
        for (size_t n = 0; n < fuses.size(); n += 8) {
            unsigned byte = 0;
            for (size_t b = 0; b < 8 && n + b < fuses.size(); ++b) byte |= fuses[n + b] << b;
            sum = static_cast<uint16_t>(sum + byte);
        }
        return sum;
    }

    // What does not fit, after the fields were read.
    JedecFit fit() const {
        JedecFit f;
        const char* name = current_device(ctx).name;
        if (qf >= 0 && qf != cls.fuse_count) {
            f.count = true;
            if (standard_22v10_map(ctx, qf))
                // What the 85c22v10's 20 fuses of its own must hold for a
                // 22V10 design is stated by no data sheet at hand: a run is
                // refused such a map, the Load item takes it after asking.
                std::snprintf(f.reason, sizeof f.reason,
                              "QF%lld is a standard 22V10 map; the 85c22v10 takes %d fuses, "
                              "its own option fuses are not in the file",
                              static_cast<long long>(qf), cls.fuse_count);
            else
                std::snprintf(f.reason, sizeof f.reason,
                              "the file gives QF%lld, the %s has %d fuses",
                              static_cast<long long>(qf), name, cls.fuse_count);
        } else if (beyond) {
            f.beyond = true;
            std::snprintf(f.reason, sizeof f.reason,
                          "the file sets fuse %u, the %s has %d (0 to %d)", first_beyond, name,
                          cls.fuse_count, cls.fuse_count - 1);
        } else if (checksum >= 0 && defaults_applied && checksum != fuse_checksum()) {
            f.checksum = true;
            std::snprintf(f.reason, sizeof f.reason,
                          "fuse checksum C%04llX in the file, %04X from the fuses read",
                          static_cast<unsigned long long>(checksum), fuse_checksum());
        }
        f.fits = !f.count && !f.beyond && !f.checksum;
        return f;
    }
};

} // namespace

int jedec_read_at(Context& ctx, FILE* file, long stx) {
    ctx.design.vectors.count = 0;
    const JedecClass cls = jedec_class(ctx);
    if (cls.fuse_count == 0 || stx < 0 || std::fseek(file, stx + 1, SEEK_SET) != 0) return -1;
    Reader r{ctx, file, cls};
    ctx.design.vectors.pins = static_cast<uint8_t>(cls.pins);
    ctx.design.vectors.x_default = 0;
    for (int k = 0; k < VECTOR_PINS_MAX; ++k) r.pin_map[k] = k;
    int result = r.fields();
    r.blank_untaken();
    if (result == 0) {
        // The QF count was asked about where it stood.
        const JedecFit fit = r.fit();
        if ((fit.beyond || fit.checksum) && !go_on(ctx, LoadQuestion::map_fit, fit.reason))
            result = -2;
    }
    // Only a finished load with stored vectors has any; never more than the store holds.
    const uint32_t count = r.qv_given ? r.qv : r.highest;
    ctx.design.vectors.count = result == 0 && r.stored ? static_cast<uint16_t>(count) : 0;
    return result;
}

JedecFit jedec_check_fit(Context& ctx, FILE* file, long stx) {
    const JedecClass cls = jedec_class(ctx);
    JedecFit none;
    if (cls.fuse_count == 0 || stx < 0 || std::fseek(file, stx + 1, SEEK_SET) != 0) {
        std::rewind(file);
        return none;
    }
    Reader r{ctx, file, cls, true};
    r.fields();
    std::rewind(file);
    return r.fit();
}

namespace {

// The held transmission as a stream of its own, its STX at offset 0; null
// when it is not held (or the stream can't be made): the file is read then.
struct HeldStream {
    FILE* stream = nullptr;
    explicit HeldStream(const JedecLook& look) {
        if (look.scan.kind == JedecKind::jedec && !look.held.empty())
            stream = fmemopen(const_cast<char*>(look.held.data()), look.held.size(), "r");
    }
    ~HeldStream() {
        if (stream) std::fclose(stream);
    }
    HeldStream(const HeldStream&) = delete;
    HeldStream& operator=(const HeldStream&) = delete;
};

} // namespace

JedecFit jedec_check_fit(Context& ctx, FILE* file, const JedecLook& look) {
    const HeldStream held(look);
    return held.stream ? jedec_check_fit(ctx, held.stream, 0)
                       : jedec_check_fit(ctx, file, look.scan.stx);
}

int jedec_read(Context& ctx, FILE* file, const JedecLook& look) {
    if (look.scan.kind != JedecKind::jedec) return -1;
    const HeldStream held(look);
    return held.stream ? jedec_read_at(ctx, held.stream, 0)
                       : jedec_read_at(ctx, file, look.scan.stx);
}

int jedec_read(Context& ctx, FILE* file) {
    const JedecScan scan = jedec_scan(file);
    if (scan.kind != JedecKind::jedec) return -1;
    return jedec_read_at(ctx, file, scan.stx);
}
