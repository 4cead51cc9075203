#include "files/hex_file.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <strings.h>
#include <vector>

#include "devices/devices.h"
#include "image/image.h"
#include "state/state.h"
#include "ui/file_names.h"

namespace {

struct FormatExtension {
    const char* extension;
    ImageFormat format;
};

// clang-format off
constexpr FormatExtension format_extensions[] = {
    {"hex",  ImageFormat::intel_hex},
    {"ihx",  ImageFormat::intel_hex},
    {"ihex", ImageFormat::intel_hex},
    {"mcs",  ImageFormat::intel_hex},
    {"s19",  ImageFormat::srecord},
    {"s28",  ImageFormat::srecord},
    {"s37",  ImageFormat::srecord},
    {"srec", ImageFormat::srecord},
    {"mot",  ImageFormat::srecord},
};
// clang-format on

constexpr uint32_t RECORD_BYTES = 16; // data bytes per saved record
constexpr char DIGITS[] = "0123456789ABCDEF";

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

// ---- Reading text -------------------------------------------------------

// The longest record: 255 bytes after the count, as digits, with its prefix.
constexpr size_t LINE_CAPACITY = 2 + 2 * 256 + 16;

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

// ---- Where loaded bytes go ----------------------------------------------

// Large types: the swap file, blank at full size first, then changed one
// chunk at a time through the stream buffer (records mostly come in order,
// so each chunk is read and written about once).
struct SwapTarget {
    FILE* file = nullptr;
    uint32_t chunk_at = 0;
    bool loaded = false, dirty = false;
};

bool swap_target_open(SwapTarget& t) {
    t.file = swap_file_open("w+b"); // never through a link, never waiting on a FIFO
    if (!t.file) return false;
    setvbuf(t.file, nullptr, _IONBF, 0);
    stream_buffer_acquire();
    std::memset(img.stream_buffer, current_device().blank, img.chunk_size);
    for (uint32_t a = 0; a < current_device().size; a += img.chunk_size) {
        uint32_t k =
            current_device().size - a < img.chunk_size ? current_device().size - a : img.chunk_size;
        if (std::fwrite(img.stream_buffer, 1, k, t.file) != k) return false;
    }
    return true;
}

bool swap_target_flush(SwapTarget& t) {
    if (!t.dirty) return true;
    t.dirty = false;
    uint32_t k = current_device().size - t.chunk_at < img.chunk_size
                     ? current_device().size - t.chunk_at
                     : img.chunk_size;
    return std::fseek(t.file, static_cast<long>(t.chunk_at), SEEK_SET) == 0 &&
           std::fwrite(img.stream_buffer, 1, k, t.file) == k;
}

bool swap_target_put(SwapTarget& t, uint32_t address, const uint8_t* bytes, uint32_t n) {
    while (n > 0) {
        uint32_t chunk = address - address % img.chunk_size;
        if (!t.loaded || chunk != t.chunk_at) {
            if (!swap_target_flush(t)) return false;
            uint32_t k = current_device().size - chunk < img.chunk_size
                             ? current_device().size - chunk
                             : img.chunk_size;
            if (std::fseek(t.file, static_cast<long>(chunk), SEEK_SET) != 0 ||
                std::fread(img.stream_buffer, 1, k, t.file) != k)
                return false;
            t.chunk_at = chunk;
            t.loaded = true;
        }
        uint32_t offset = address - chunk;
        uint32_t k = img.chunk_size - offset < n ? img.chunk_size - offset : n;
        std::memcpy(img.stream_buffer + offset, bytes, k);
        t.dirty = true;
        address += k;
        bytes += k;
        n -= k;
    }
    return true;
}

// What was placed stays placed, also after a failure.
bool swap_target_close(SwapTarget& t) {
    bool ok = t.file != nullptr && swap_target_flush(t);
    if (t.file && std::fclose(t.file) != 0) ok = false;
    t.file = nullptr;
    stream_buffer_release();
    return ok;
}

// ---- Records --------------------------------------------------------------

// A run of data bytes at one image address; an Intel HEX record in segment
// mode can wrap round its segment and so come in two runs.
struct Run {
    uint64_t at;
    const uint8_t* bytes;
    uint32_t n;
};

struct Loader {
    ImageFormat format = ImageFormat::raw;
    HexFault* fault = nullptr;
    long line = 0;
    bool ended = false;
    uint32_t base = 0;           // Intel HEX: from the last type 02 or 04 record
    bool segmented = false;      // type 02 (addresses wrap in their 64 KB segment)
    uint32_t data_records = 0;   // S-records: for the count records
    size_t column0 = 0;          // blanks before the record on its line
    std::vector<uint8_t> placed; // one bit per image byte: overlaps are errors
    bool to_swap = false;
    SwapTarget swap;
};

// Both give false, so that a check can return what they give.
bool fail_as(Loader& l, HexFaultKind kind, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
bool bad_line(Loader& l, const char* format, ...) __attribute__((format(printf, 2, 3)));

void fault_set(Loader& l, HexFaultKind kind, const char* format, va_list args) {
    l.fault->kind = kind;
    l.fault->line = l.line;
    std::vsnprintf(l.fault->reason, sizeof l.fault->reason, format, args);
}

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

// The digits from `from` on as bytes.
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

// Checks every run before any byte lands: a faulty record places nothing.
bool place(Loader& l, const Run* runs, int count) {
    for (int r = 0; r < count; ++r) {
        const Run& run = runs[r];
        if (run.at + run.n > current_device().size)
            return bad_line(l, "record beyond the image: it reaches 0x%llX, the %s ends at 0x%X",
                            static_cast<unsigned long long>(run.at + run.n - 1),
                            current_device().name, current_device().size - 1);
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
        if (!l.to_swap) {
            std::memcpy(image_block + at, run.bytes, run.n);
        } else if (!swap_target_put(l.swap, at, run.bytes, run.n)) {
            return fail_as(l, HexFaultKind::swap, "the swap file %s could not be written",
                           SWAP_FILE_NAME);
        }
    }
    return true;
}

uint32_t big_endian(const uint8_t* b, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | b[i];
    return v;
}

bool intel_record(Loader& l, const char* text, size_t n) {
    if (text[0] != ':') return bad_line(l, "malformed line: a record starts with ':'");
    uint8_t b[LINE_CAPACITY / 2];
    size_t count;
    if (!decode(l, text, 1, n, b, count)) return false;
    if (count < 5) return bad_line(l, "malformed line: too short for a record");
    if (count != b[0] + 5u)
        return bad_line(l, "malformed line: %zu data bytes, the byte count says %u", count - 5,
                        b[0]);
    unsigned sum = 0;
    for (size_t i = 0; i + 1 < count; ++i) sum += b[i];
    uint8_t expected = static_cast<uint8_t>(-sum);
    if (b[count - 1] != expected)
        return bad_line(l, "checksum error: %02X in the file, %02X computed", b[count - 1],
                        expected);
    const uint32_t length = b[0];
    const uint32_t offset = big_endian(b + 1, 2);
    const uint8_t* data = b + 4;
    switch (b[3]) {
    case 0x00: {
        if (l.segmented && offset + length > 0x10000) {
            uint32_t first = 0x10000 - offset;
            Run runs[2] = {{uint64_t{l.base} + offset, data, first},
                           {l.base, data + first, length - first}};
            return place(l, runs, 2);
        }
        Run run{uint64_t{l.base} + offset, data, length};
        return place(l, &run, 1);
    }
    case 0x01:
        if (length != 0) return bad_line(l, "malformed line: the end record holds data");
        l.ended = true;
        return true;
    case 0x02:
    case 0x04:
        if (length != 2)
            return bad_line(l, "malformed line: an extended address record holds 2 bytes, not %u",
                            length);
        l.segmented = b[3] == 0x02;
        l.base = big_endian(data, 2) << (l.segmented ? 4 : 16);
        return true;
    case 0x03:
    case 0x05:
        // Start addresses mean nothing to a chip image.
        if (length != 4)
            return bad_line(l, "malformed line: a start address record holds 4 bytes, not %u",
                            length);
        return true;
    default: return bad_line(l, "unknown record type %02X", b[3]);
    }
}

bool srecord(Loader& l, const char* text, size_t n) {
    if (text[0] != 'S' || n < 2) return bad_line(l, "malformed line: a record starts with 'S'");
    const char kind = text[1];
    // clang-format off
    //                                S0 S1 S2 S3 S4 S5 S6 S7 S8 S9
    static constexpr int address_bytes[] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};
    // clang-format on
    if (kind < '0' || kind > '9') return bad_line(l, "malformed line: no record type after 'S'");
    if (kind == '4') return bad_line(l, "unknown record type S4");
    uint8_t b[LINE_CAPACITY / 2];
    size_t count;
    if (!decode(l, text, 2, n, b, count)) return false;
    if (count < 1) return bad_line(l, "malformed line: too short for a record");
    if (count != b[0] + 1u)
        return bad_line(l, "malformed line: %zu bytes follow the byte count, which says %u",
                        count - 1, b[0]);
    unsigned sum = 0;
    for (size_t i = 0; i + 1 < count; ++i) sum += b[i];
    uint8_t expected = static_cast<uint8_t>(~sum);
    if (b[count - 1] != expected)
        return bad_line(l, "checksum error: %02X in the file, %02X computed", b[count - 1],
                        expected);
    const int k = kind - '0';
    const int address_length = address_bytes[k];
    if (count < static_cast<size_t>(address_length) + 2)
        return bad_line(l, "malformed line: too short for an S%c record", kind);
    const uint32_t address = big_endian(b + 1, address_length);
    const uint32_t length =
        static_cast<uint32_t>(count) - 2 - static_cast<uint32_t>(address_length);
    if (k >= 5 && length != 0)
        return bad_line(l, "malformed line: an S%c record holds no data", kind);
    switch (k) {
    case 0: return true; // the header: a name, nothing for the image
    case 1:
    case 2:
    case 3: {
        ++l.data_records;
        Run run{address, b + 1 + address_length, length};
        return place(l, &run, 1);
    }
    case 5:
    case 6: {
        // The count catches lost lines; it holds only its low 16 or 24 bits.
        uint32_t mask = k == 5 ? 0xFFFF : 0xFFFFFF;
        if (address != (l.data_records & mask))
            return bad_line(l, "record count %u, but %u data records came before it", address,
                            l.data_records);
        return true;
    }
    default: l.ended = true; return true; // S7, S8, S9: the start address is of no use here
    }
}

bool blank_line(const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (text[i] != ' ' && text[i] != '\t') return false;
    return true;
}

// Lines one by one; stops at the first fault.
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

// ---- Writing text ---------------------------------------------------------

struct TextWriter {
    FILE* file = nullptr;
    ImageFormat format = ImageFormat::raw;
    bool failed = false;
    size_t pos = 0;
    char text[32768];
};

void writer_flush(TextWriter& w) {
    if (w.pos && std::fwrite(w.text, 1, w.pos, w.file) != w.pos) w.failed = true;
    w.pos = 0;
}

// One record: prefix, then the bytes as digits (and into the sum), then the
// checksum, CR LF.
struct RecordText {
    TextWriter& w;
    unsigned sum = 0;
    char* p;
    explicit RecordText(TextWriter& writer, const char* prefix) : w(writer) {
        if (w.pos > sizeof w.text - LINE_CAPACITY) writer_flush(w);
        p = w.text + w.pos;
        while (*prefix) *p++ = *prefix++;
    }
    void byte(uint8_t v) {
        *p++ = DIGITS[v >> 4];
        *p++ = DIGITS[v & 15];
        sum += v;
    }
    void bytes(const uint8_t* b, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) byte(b[i]);
    }
    void end(uint8_t checksum) {
        byte(checksum);
        *p++ = '\r';
        *p++ = '\n';
        w.pos = static_cast<size_t>(p - w.text);
    }
};

void intel_put(TextWriter& w, uint8_t type, uint16_t offset, const uint8_t* b, uint32_t n) {
    RecordText r(w, ":");
    r.byte(static_cast<uint8_t>(n));
    r.byte(static_cast<uint8_t>(offset >> 8));
    r.byte(static_cast<uint8_t>(offset));
    r.byte(type);
    r.bytes(b, n);
    r.end(static_cast<uint8_t>(-r.sum));
}

// S1 (2 address bytes), S2 (3), S9 (2, end), S8 (3, end), S0 (2, header).
void srec_put(TextWriter& w, char kind, int address_length, uint32_t address, const uint8_t* b,
              uint32_t n) {
    const char prefix[] = {'S', kind, 0};
    RecordText r(w, prefix);
    r.byte(static_cast<uint8_t>(n + static_cast<uint32_t>(address_length) + 1));
    for (int i = address_length - 1; i >= 0; --i) r.byte(static_cast<uint8_t>(address >> (8 * i)));
    r.bytes(b, n);
    r.end(static_cast<uint8_t>(~r.sum));
}

// The records of the n image bytes from address a.
void put_data(TextWriter& w, uint32_t a, const uint8_t* bytes, uint32_t n) {
    const bool s2 = current_device().size > 0x10000;
    for (uint32_t done = 0; done < n; done += RECORD_BYTES) {
        uint32_t k = n - done < RECORD_BYTES ? n - done : RECORD_BYTES;
        uint32_t at = a + done;
        if (w.format == ImageFormat::intel_hex) {
            if (at >= 0x10000 && (at & 0xFFFF) == 0) {
                const uint8_t upper[2] = {static_cast<uint8_t>(at >> 24),
                                          static_cast<uint8_t>(at >> 16)};
                intel_put(w, 0x04, 0, upper, 2);
            }
            intel_put(w, 0x00, static_cast<uint16_t>(at), bytes + done, k);
        } else {
            srec_put(w, s2 ? '2' : '1', s2 ? 3 : 2, at, bytes + done, k);
        }
    }
}

} // namespace

ImageFormat image_format_of(const char* name) {
    const char* dot = std::strrchr(strip_path(name), '.');
    if (!dot) return ImageFormat::raw;
    for (const FormatExtension& f : format_extensions)
        if (strcasecmp(dot + 1, f.extension) == 0) return f.format;
    return ImageFormat::raw;
}

const char* image_format_name(ImageFormat format) {
    switch (format) {
    case ImageFormat::intel_hex: return "Intel HEX";
    case ImageFormat::srecord: return "S-record";
    default: return "raw binary";
    }
}

bool image_format_fits(ImageFormat format) {
    return format == ImageFormat::raw || device_class(app.current_type) == DeviceClass::memory;
}

int hex_load(FILE* file, ImageFormat format, HexFault* fault) {
    HexFault ignored;
    if (!fault) fault = &ignored;
    *fault = HexFault{};
    Loader l;
    l.format = format;
    l.fault = fault;
    if (format == ImageFormat::raw || !image_format_fits(format)) {
        fail_as(l, HexFaultKind::refused, "the %s format does not fit the %s, a logic type",
                image_format_name(format), current_device().name);
        return -1;
    }
    l.placed.assign((current_device().size + 7) / 8, 0);
    l.to_swap = image_in_swap();
    if (l.to_swap) {
        if (!swap_target_open(l.swap)) {
            swap_target_close(l.swap);
            fail_as(l, HexFaultKind::swap, "the swap file %s could not be made", SWAP_FILE_NAME);
            return -1;
        }
    } else {
        std::memset(image_block, current_device().blank, current_device().size);
    }
    bool ok = read_records(l, file);
    if (l.to_swap && !swap_target_close(l.swap) && fault->kind != HexFaultKind::swap) {
        fail_as(l, HexFaultKind::swap, "the swap file %s could not be written", SWAP_FILE_NAME);
        ok = false;
    }
    return ok ? 0 : -1;
}

int hex_save(FILE* file, ImageFormat format) {
    if (format == ImageFormat::raw || !image_format_fits(format)) return -1;
    TextWriter w;
    w.file = file;
    w.format = format;
    const bool srec = format == ImageFormat::srecord;
    if (srec) {
        // The header names the type the image was made for.
        srec_put(w, '0', 2, 0, reinterpret_cast<const uint8_t*>(current_device().name),
                 static_cast<uint32_t>(std::strlen(current_device().name)));
    }
    if (!image_in_swap()) {
        put_data(w, 0, image_block, current_device().size);
    } else {
        // As for raw saves: what the swap file lacks is saved as blank values,
        // and one that is there but refused fails the save.
        FILE* swap = swap_file_open("rb");
        if (!swap && errno != ENOENT) return -1;
        stream_buffer_acquire();
        const uint32_t n = img.chunk_size;
        bool used_up = swap == nullptr;
        if (used_up) std::memset(img.stream_buffer, current_device().blank, n);
        for (uint32_t a = 0; a < current_device().size && !w.failed; a += n) {
            if (!used_up && std::fread(img.stream_buffer, 1, n, swap) != n) {
                std::memset(img.stream_buffer, current_device().blank, n);
                used_up = true;
            }
            put_data(w, a, img.stream_buffer,
                     current_device().size - a < n ? current_device().size - a : n);
            writer_flush(w);
        }
        if (swap) std::fclose(swap);
        stream_buffer_release();
    }
    if (!srec)
        intel_put(w, 0x01, 0, nullptr, 0);
    else if (current_device().size > 0x10000)
        srec_put(w, '8', 3, 0, nullptr, 0);
    else
        srec_put(w, '9', 2, 0, nullptr, 0);
    writer_flush(w);
    return w.failed || std::ferror(file) ? -1 : 0;
}
