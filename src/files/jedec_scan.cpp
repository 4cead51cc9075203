// Recognition of a JEDEC file and the device named in its header.
#include <cstdint>
#include <cstring>
#include <string>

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

} // namespace

namespace {

// The candidate transmission's bytes, while it fits the limit.
struct Holder {
    std::string* text;
    bool over = false;
    void start() {
        if (!text) return;
        text->assign(1, static_cast<char>(STX));
        over = false;
    }
    void add(int c) {
        if (!text || over) return;
        if (text->size() >= JEDEC_HELD_MAX) {
            over = true;
            text->clear();
            return;
        }
        text->push_back(static_cast<char>(c));
    }
    void drop() {
        if (text) text->clear();
    }
};

JedecScan scan(FILE* file, Holder held) {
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
            held.start();
            continue;
        }
        if (!is_text(c) && c != ETX && c != CTRL_Z) text_so_far = false;
        if (stx < 0) continue;
        sum = static_cast<uint16_t>(sum + c);
        held.add(c);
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
            if (held.over) held.drop();
            return {JedecKind::jedec, start, -1, 0, text_before, false};
        }
        // Behind binary bytes a failed frame is most likely part of the binary
        // data: 02 ... 2A ... 03 turns up in a good share of large images.
        if (damaged.kind == JedecKind::none && text_before)
            damaged = {JedecKind::damaged, start, stated, sum, true, false};
    }
    std::rewind(file);
    held.drop();
    // A text transmission still open at the end: the file was cut short.
    if (damaged.kind == JedecKind::none && stx >= 0 && text_before) damaged.cut = true;
    return damaged;
}

} // namespace

JedecScan jedec_scan(FILE* file) { return scan(file, Holder{nullptr}); }

JedecLook jedec_look(FILE* file) {
    JedecLook look;
    look.scan = scan(file, Holder{&look.held});
    return look;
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
    const JedecDevice device = jedec_find_device(file);
    if (name_out && name_size) std::snprintf(name_out, name_size, "%s", device.name);
    return jedec_choose_type(device).type;
}
