// The JEDEC writer. Line ends are CR LF whatever the system, and both
// checksums count every byte, so the file is built in memory and written once.
//
// Loaded test vectors follow the L field: "QP<pins>*" and "QV<count>*", "X1*"
// when X characters send 1, then one line "V<number, 4 digits> <pins
// characters>*" per vector, numbered from 1, in pin order (so no P field).
// Without vectors the file is the fuse list alone.
#include <cstdint>
#include <string>

#include "devices/devices.h"
#include "files/logic_files.h"
#include "state/state.h"

namespace {

constexpr char STX = 0x02;
constexpr char ETX = 0x03;

void append(std::string& out, const char* format, unsigned value) {
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    out += text;
}

void append_vectors(const TestVectors& vectors, std::string& out) {
    const int pins = vectors.pins;
    append(out, "QP%u*\r\n", static_cast<unsigned>(pins));
    append(out, "QV%u*\r\n", vectors.count);
    if (vectors.x_default) out += "X1*\r\n";
    for (int v = 1; v <= vectors.count; ++v) {
        append(out, "V%04u ", static_cast<unsigned>(v));
        const uint8_t* vector = vector_store(vectors, v);
        for (int k = 0; k < pins; ++k) {
            const uint8_t c = vector[k];
            // A character no field can hold reads back as what it was: malformed.
            out += c > ' ' && c < 0x7F && c != '*' ? static_cast<char>(c) : '?';
        }
        out += "*\r\n";
    }
}

} // namespace

int jedec_write(Context& ctx, FILE* file, const std::vector<std::string>& notes) {
    const JedecClass cls = jedec_class(ctx);
    if (cls.fuse_count == 0) return -1;
    std::string out;
    out.reserve(static_cast<size_t>(cls.fuse_count) * 103 / 100 + 256 +
                static_cast<size_t>(ctx.design.vectors.count) * (ctx.design.vectors.pins + 9));
    out += STX;
    out += "TAVOX(tm) Version 3.42 JEDEC file for: ";
    out += current_device(ctx).name;
    out += "\r\n*\r\n";
    for (const std::string& note : notes) {
        out += "N ";
        for (char c : note) out += c == '*' ? '+' : c;
        out += "*\r\n";
    }
    append(out, "QF%u*\r\nF0*\r\nL0", static_cast<unsigned>(cls.fuse_count));
    uint16_t fuse_sum = 0;
    uint8_t byte = 0;
    for (int n = 0; n < cls.fuse_count; ++n) {
        if (n % cls.per_line == 0) out += "\r\n";
        const int state = jedec_fuse_get(ctx, n);
        out += state ? '1' : '0';
        byte = static_cast<uint8_t>(byte | state << (n % 8));
        if (n % 8 == 7 || n == cls.fuse_count - 1) {
            fuse_sum = static_cast<uint16_t>(fuse_sum + byte);
            byte = 0;
        }
    }
    out += "*\r\n";
    if (ctx.design.vectors.count > 0) append_vectors(ctx.design.vectors, out);
    append(out, "C%04X*", fuse_sum);
    out += ETX;
    uint16_t sum = 0;
    for (unsigned char c : out) sum = static_cast<uint16_t>(sum + c);
    append(out, "%04X\r\n", sum);
    if (std::fwrite(out.data(), 1, out.size(), file) != out.size()) return -1;
    return std::ferror(file) ? -1 : 0;
}
