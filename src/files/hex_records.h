// The record reader and writer that Intel HEX and S-records share: lines of
// hexadecimal digits, each record checked whole before its bytes land, and
// records written into one buffer. Each format adds only its own record
// layout (intel_hex.cpp, srecord.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "files/hex_file.h"
#include "image/image_load.h"

namespace hex_records {

// The longest record: 255 bytes after the count, as digits, with its prefix.
constexpr size_t LINE_CAPACITY = 2 + 2 * 256 + 16;
constexpr char DIGITS[] = "0123456789ABCDEF";

// ---- Reading --------------------------------------------------------------

// A run of data bytes at one image address; an Intel HEX record in segment
// mode can wrap round its segment and so come in two runs.
struct Run {
    uint64_t at;
    const uint8_t* bytes;
    uint32_t n;
};

struct Loader {
    explicit Loader(Context& context) : ctx(context), image(image_use(context)) {}
    Context& ctx;
    ImageFormat format = ImageFormat::raw;
    HexFault* fault = nullptr;
    long line = 0;
    bool ended = false;
    uint32_t base = 0;           // Intel HEX: from the last type 02 or 04 record
    bool segmented = false;      // type 02 (addresses wrap in their 64 KB segment)
    uint32_t data_records = 0;   // S-records: for the count records
    size_t column0 = 0;          // blanks before the record on its line
    std::vector<uint8_t> placed; // one bit per image byte: overlaps are errors
    ImageLoad image;             // where the records' bytes land
};

// Both give false, so that a check can return what they give.
bool fail_as(Loader& l, HexFaultKind kind, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
bool bad_line(Loader& l, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The digits from `from` on as bytes.
bool decode(Loader& l, const char* text, size_t from, size_t n, uint8_t* bytes, size_t& count);
// Checks every run before any byte lands: a faulty record places nothing.
bool place(Loader& l, const Run* runs, int count);
uint32_t big_endian(const uint8_t* b, int n);

// One record of each format, its blanks taken off; false on a fault.
bool intel_record(Loader& l, const char* text, size_t n);
bool srecord(Loader& l, const char* text, size_t n);

// Lines one by one, each to the format's record; stops at the first fault.
bool read_records(Loader& l, FILE* file);

// ---- Writing --------------------------------------------------------------

struct TextWriter {
    FILE* file = nullptr;
    ImageFormat format = ImageFormat::raw;
    bool failed = false;
    size_t pos = 0;
    char text[32768];
};

void writer_flush(TextWriter& w);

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

void intel_put(TextWriter& w, uint8_t type, uint16_t offset, const uint8_t* b, uint32_t n);
// S1 (2 address bytes), S2 (3), S9 (2, end), S8 (3, end), S0 (2, header).
void srec_put(TextWriter& w, char kind, int address_length, uint32_t address, const uint8_t* b,
              uint32_t n);

} // namespace hex_records
