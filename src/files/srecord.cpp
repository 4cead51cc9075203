// Motorola S-records: "S", type digit, count, address of 2-4 bytes, data,
// ones'-complement checksum; S5 and S6 count the data records before them.
#include "files/hex_records.h"

namespace hex_records {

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

void srec_put(TextWriter& w, char kind, int address_length, uint32_t address, const uint8_t* b,
              uint32_t n) {
    const char prefix[] = {'S', kind, 0};
    RecordText r(w, prefix);
    r.byte(static_cast<uint8_t>(n + static_cast<uint32_t>(address_length) + 1));
    for (int i = address_length - 1; i >= 0; --i) r.byte(static_cast<uint8_t>(address >> (8 * i)));
    r.bytes(b, n);
    r.end(static_cast<uint8_t>(~r.sum));
}

} // namespace hex_records
