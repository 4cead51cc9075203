// Recognition of a JEDEC file and the device named in its header.
#include <cstdint>
#include <cstring>
#include <iterator>

#include "devices/devices.h"
#include "files/logic_files.h"

namespace {

constexpr int STX = 0x02;
constexpr int ETX = 0x03;
constexpr int CTRL_Z = 0x1A;

// Whole files go through here (memory types are looked at too), so the bytes
// come in blocks rather than one call each.
struct ByteSource {
    FILE* file;
    uint8_t block[8192] = {};
    size_t length = 0, at = 0;
    long base = 0; // file offset of block[0]

    int peek() {
        if (at == length) {
            base += static_cast<long>(length);
            length = std::fread(block, 1, sizeof block, file);
            at = 0;
            if (length == 0) return EOF;
        }
        return block[at];
    }
    int get() {
        int c = peek();
        if (c != EOF) ++at;
        return c;
    }
    long offset() const { return base + static_cast<long>(at); }
};

// Bytes 0x80-0xFF are national letters (notes in CP866 and the like); the
// other control bytes mark a binary file.
bool is_text(int c) {
    return c == '\t' || c == '\r' || c == '\n' || c == '\f' || (c >= 0x20 && c != 0x7F);
}
bool is_blank(int c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

int hex_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// What follows an ETX: the stated checksum (saturated, never wrapped), or -1
// when none; ends_clean tells whether only blanks, line ends and Ctrl-Z were left.
int64_t read_stated(ByteSource& in, bool* ends_clean) {
    *ends_clean = false;
    while (is_blank(in.peek())) in.get();
    if (hex_value(in.peek()) >= 0) {
        int64_t value = 0;
        for (int d; (d = hex_value(in.peek())) >= 0; in.get())
            value = value > 0xFFFFFFFF ? value : value * 16 + d;
        return value;
    }
    for (int c; (c = in.peek()) != EOF && (is_blank(c) || c == CTRL_Z);) in.get();
    *ends_clean = in.peek() == EOF;
    return -1;
}

// clang-format off
struct DeviceName {
    const char* name;
    int type;
};
// Names of the files' device fields: the compilers' own, then this
// program's catalogue names, which its own files carry.
constexpr DeviceName jedec_device_names[] = {
    {"f82s100",  TYPE_556RT1},
    {"f82s101",  TYPE_556RT2},
    {"p16l8",    TYPE_1556HL8},
    {"p16r4",    TYPE_1556HP4},
    {"p16r6",    TYPE_1556HP6},
    {"p16r8",    TYPE_1556HP8},
    {"85c220",   TYPE_85C220},
    {"85c060",   TYPE_85C060},
    {"85c090",   TYPE_85C090},
    {"85c224",   TYPE_85C224},
    {"85c22v10", TYPE_85C22V10},
    {"5ac312",   TYPE_5AC312},
    {"556rt1",   TYPE_556RT1},
    {"556rt2",   TYPE_556RT2},
    {"1556hl8",  TYPE_1556HL8},
    {"1556hp4",  TYPE_1556HP4},
    {"1556hp6",  TYPE_1556HP6},
    {"1556hp8",  TYPE_1556HP8},
};
// clang-format on
static_assert(std::size(jedec_device_names) == 18);

constexpr int DEVICE_NAME_MAX = 10;

bool is_letter_or_digit(int c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

JedecScan jedec_scan(FILE* file) {
    std::rewind(file);
    ByteSource in{file, {}};
    JedecScan damaged;
    long stx = -1; // the transmission being read; -1: none
    uint16_t sum = 0, lf_only = 0;
    bool star = false;
    // Whether every byte so far is text (or the frame of a transmission), and
    // was so at the STX being read.
    bool text_so_far = true, text_before = true;
    int previous = 0;
    for (int c; (c = in.get()) != EOF;) {
        if (c == STX) {
            stx = in.offset() - 1;
            sum = STX;
            lf_only = 0;
            star = false;
            text_before = text_so_far;
            previous = c;
            continue;
        }
        if (!is_text(c) && c != ETX && c != CTRL_Z) text_so_far = false;
        if (stx < 0) continue;
        sum = static_cast<uint16_t>(sum + c);
        if (c != ETX) {
            // A byte that is no text ends the candidate: a binary file's 02 ... 03 is no
            // transmission, and a later STX starts a new one.
            if (!is_text(c)) stx = -1;
            star = star || c == '*';
            if (c == '\n' && previous != '\r') ++lf_only;
            previous = c;
            continue;
        }
        const long start = stx;
        stx = -1;
        if (!star) continue; // no field at all: nothing a reader could take
        bool ends_clean = false;
        const int64_t stated = read_stated(in, &ends_clean);
        // The CR LF form of an LF copy has one CR more before each of its LFs.
        const uint16_t crlf_sum = static_cast<uint16_t>(sum + '\r' * lf_only);
        if (stated == 0 || stated == sum || stated == crlf_sum || (stated < 0 && ends_clean)) {
            std::rewind(file);
            return {JedecKind::jedec, start, -1, 0, text_before, false};
        }
        // Behind binary bytes a failed frame is most likely part of the binary
        // data: 02 ... 2A ... 03 turns up in a good share of large images.
        if (damaged.kind == JedecKind::none && text_before)
            damaged = {JedecKind::damaged, start, stated, sum, true, false};
    }
    std::rewind(file);
    // A text transmission still open at the end: the file was cut short.
    if (damaged.kind == JedecKind::none && stx >= 0 && text_before) damaged.cut = true;
    return damaged;
}

bool jedec_detect(FILE* file) { return jedec_scan(file).kind == JedecKind::jedec; }

void jedec_damage_text(const JedecScan& scan, char* text, size_t size) {
    if (scan.stated < 0)
        std::snprintf(text, size,
                      "damaged JEDEC file: no transmission checksum after the ETX, %04X computed",
                      scan.computed);
    else
        std::snprintf(text, size,
                      "damaged JEDEC file: transmission checksum %04llX in the file, %04X computed",
                      static_cast<unsigned long long>(scan.stated), scan.computed);
}

int jedec_device_lookup(FILE* file, char* name_out, size_t name_size) {
    if (name_out && name_size) name_out[0] = 0;
    // The header is the transmission's first field: text before the STX is
    // some programmer's listing, not the device.
    const JedecScan scan = jedec_scan(file);
    if (scan.kind != JedecKind::none) std::fseek(file, scan.stx + 1, SEEK_SET);
    int c;
    while ((c = std::fgetc(file)) != EOF && c != '*' && c != ':') {
    }
    char name[DEVICE_NAME_MAX + 1] = "";
    if (c == ':' && std::fgetc(file) == ' ') {
        int n = 0;
        while (n < DEVICE_NAME_MAX && (c = std::fgetc(file)) != EOF && is_letter_or_digit(c))
            name[n++] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        name[n] = 0;
    }
    std::rewind(file);
    if (name_out && name_size) std::snprintf(name_out, name_size, "%s", name);
    if (!name[0]) return -1;
    for (const DeviceName& d : jedec_device_names)
        if (std::strcmp(d.name, name) == 0) return d.type;
    return -1;
}
