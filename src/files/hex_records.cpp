#include "files/hex_records.h"

#include <cstdarg>
#include <cstring>

#include "devices/devices.h"
#include "image/image.h"
#include "state/state.h"

namespace hex_records {

namespace {

constexpr uint8_t NOT_HEX = 0xFF;
struct HexValues {
    uint8_t of[256];
    constexpr HexValues() : of() {
        for (int c = 0; c < 256; ++c) of[c] = NOT_HEX;
        for (int v = 0; v < 16; ++v) {
            of[static_cast<unsigned char>(DIGITS[v])] = static_cast<uint8_t>(v);
            of[static_cast<unsigned char>("0123456789abcdef"[v])] = static_cast<uint8_t>(v);
        }
    }
};
constexpr HexValues hex_values;

struct TextReader {
    FILE* file = nullptr;
    size_t pos = 0, len = 0;
    bool at_end = false;   // the file, or its text, has ended
    bool after_cr = false; // an LF right after a CR belongs to the same line end
    char buffer[16384];
};

enum class LineRead { line, end, too_long, failed };

// One line without its end: LF, CR LF and a lone CR all end a line. A DOS
// end-of-file mark (Ctrl-Z) ends the text: editors of that age put it there.
LineRead next_line(TextReader& r, char* line, size_t& n) {
    n = 0;
    bool any = false;
    for (;;) {
        if (r.pos == r.len) {
            if (r.at_end) return any ? LineRead::line : LineRead::end;
            r.pos = 0;
            r.len = std::fread(r.buffer, 1, sizeof r.buffer, r.file);
            if (r.len == 0) {
                if (std::ferror(r.file)) return LineRead::failed;
                r.at_end = true;
            }
            continue;
        }
        char c = r.buffer[r.pos++];
        if (r.after_cr) {
            r.after_cr = false;
            if (c == '\n') continue;
        }
        if (c == 0x1A) {
            r.at_end = true;
            r.pos = r.len = 0;
            continue;
        }
        if (c == '\n') return LineRead::line;
        if (c == '\r') {
            r.after_cr = true;
            return LineRead::line;
        }
        any = true;
        if (n == LINE_CAPACITY) return LineRead::too_long;
        line[n++] = c;
    }
}

void fault_set(Loader& l, HexFaultKind kind, const char* format, va_list args) {
    l.fault->kind = kind;
    l.fault->line = l.line;
    std::vsnprintf(l.fault->reason, sizeof l.fault->reason, format, args);
}

bool blank_line(const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (text[i] != ' ' && text[i] != '\t') return false;
    return true;
}

} // namespace

bool fail_as(Loader& l, HexFaultKind kind, const char* format, ...) {
    va_list args;
    va_start(args, format);
    fault_set(l, kind, format, args);
    va_end(args);
    return false;
}

bool bad_line(Loader& l, const char* format, ...) {
    va_list args;
    va_start(args, format);
    fault_set(l, HexFaultKind::line, format, args);
    va_end(args);
    return false;
}

bool decode(Loader& l, const char* text, size_t from, size_t n, uint8_t* bytes, size_t& count) {
    if ((n - from) % 2 != 0) return bad_line(l, "malformed line: odd number of digits");
    count = 0;
    for (size_t i = from; i < n; i += 2) {
        uint8_t hi = hex_values.of[static_cast<unsigned char>(text[i])];
        uint8_t lo = hex_values.of[static_cast<unsigned char>(text[i + 1])];
        if (hi == NOT_HEX || lo == NOT_HEX)
            return bad_line(l, "malformed line: no hexadecimal digit in column %zu",
                            l.column0 + i + (hi == NOT_HEX ? 1 : 2));
        bytes[count++] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return true;
}

bool place(Loader& l, const Run* runs, int count) {
    Context& ctx = l.ctx;
    for (int r = 0; r < count; ++r) {
        const Run& run = runs[r];
        if (run.at + run.n > current_device(ctx).size)
            return bad_line(l, "record beyond the image: it reaches 0x%llX, the %s ends at 0x%X",
                            static_cast<unsigned long long>(run.at + run.n - 1),
                            current_device(ctx).name, current_device(ctx).size - 1);
        for (uint32_t a = static_cast<uint32_t>(run.at); a < run.at + run.n; ++a)
            if (l.placed[a >> 3] & (1u << (a & 7)))
                return bad_line(l, "address overlap: 0x%X already holds data of an earlier record",
                                a);
    }
    for (int r = 0; r < count; ++r) {
        const Run& run = runs[r];
        uint32_t at = static_cast<uint32_t>(run.at);
        for (uint32_t a = at; a < at + run.n; ++a)
            l.placed[a >> 3] = static_cast<uint8_t>(l.placed[a >> 3] | 1u << (a & 7));
        if (!image_load_put(l.image, at, run.bytes, run.n))
            return fail_as(l, HexFaultKind::swap, "the swap file %s could not be written",
                           SWAP_FILE_NAME);
    }
    return true;
}

uint32_t big_endian(const uint8_t* b, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | b[i];
    return v;
}

bool read_records(Loader& l, FILE* file) {
    TextReader reader;
    reader.file = file;
    char text[LINE_CAPACITY];
    for (;;) {
        size_t n = 0;
        LineRead got = next_line(reader, text, n);
        if (got == LineRead::failed) return fail_as(l, HexFaultKind::input, "read error");
        if (got == LineRead::end) break;
        ++l.line;
        if (got == LineRead::too_long) return bad_line(l, "malformed line: too long for a record");
        // Blanks around a record are editing leftovers, not part of it.
        size_t start = 0;
        while (start < n && (text[start] == ' ' || text[start] == '\t')) ++start;
        while (n > start && (text[n - 1] == ' ' || text[n - 1] == '\t')) --n;
        if (blank_line(text + start, n - start)) continue;
        if (l.ended) return bad_line(l, "text after the end record");
        l.column0 = start;
        bool ok = l.format == ImageFormat::intel_hex ? intel_record(l, text + start, n - start)
                                                     : srecord(l, text + start, n - start);
        if (!ok) return false;
    }
    if (!l.ended) {
        // A file cut short would otherwise pass for a smaller image.
        l.line += 1;
        return bad_line(l, "the file ends without an end record");
    }
    return true;
}

void writer_flush(TextWriter& w) {
    if (w.pos && std::fwrite(w.text, 1, w.pos, w.file) != w.pos) w.failed = true;
    w.pos = 0;
}

} // namespace hex_records
