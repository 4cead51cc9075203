// Intel HEX records: ":", count, 16-bit offset, type, data, two's-complement
// checksum; types 02 and 04 set the base of the records after them.
#include "files/hex_records.h"

namespace hex_records {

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

void intel_put(TextWriter& w, uint8_t type, uint16_t offset, const uint8_t* b, uint32_t n) {
    RecordText r(w, ":");
    r.byte(static_cast<uint8_t>(n));
    r.byte(static_cast<uint8_t>(offset >> 8));
    r.byte(static_cast<uint8_t>(offset));
    r.byte(type);
    r.bytes(b, n);
    r.end(static_cast<uint8_t>(-r.sum));
}

} // namespace hex_records
