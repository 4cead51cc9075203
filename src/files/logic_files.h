// File formats of the logic-device classes: JEDEC fuse files (read and
// written, with test vectors) and the binary fuse files of FPLA and PAL types
// (read only).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// What a look at a file finds.
enum class JedecKind {
    none,    // no JEDEC transmission: a binary fuse file or a raw image
    jedec,   // a transmission the reader takes
    damaged, // a text file whose transmission's checksum fails: it loads as nothing at all
};

struct JedecScan {
    JedecKind kind = JedecKind::none;
    long stx = -1;           // offset of the STX of the transmission taken (or the damaged one)
    int64_t stated = -1;     // damaged: the number after its ETX; -1 when none could be read
    uint16_t computed = 0;   // damaged: its sum, STX to ETX
    bool text_before = true; // jedec: the file holds only text before its STX
    bool cut = false;        // none: a text file that ends inside a transmission
};

// A transmission is an STX, then text only (tab, CR, LF, FF, 0x20-0x7E and
// 0x80-0xFF) with at least one field end "*", then an ETX. It is taken when
// the hexadecimal number after the ETX is 0, its sum, or the sum of its CR LF
// form (a copy whose line ends became LF), or when nothing but blanks, line
// ends and Ctrl-Z follow the ETX. The first one taken wins; one that passes
// none of these makes the file damaged unless a later one is taken, provided
// the file is text up to its STX (earlier frames and Ctrl-Z count as text).
// The file is rewound.
JedecScan jedec_scan(FILE* file);
// Whether the open file is a JEDEC file the reader takes. Rewinds the file.
bool jedec_detect(FILE* file);
// Why a damaged file is damaged, with the stated and the computed sum.
void jedec_damage_text(const JedecScan& scan, char* text, size_t size);

// The device named in a JEDEC file's header (": " and up to 10 letters or
// digits before the first "*" or ":"): a type index, or -1. name, when
// given, receives the name read (empty when there is none). Rewinds the file.
int jedec_device_lookup(FILE* file, char* name = nullptr, size_t name_size = 0);

// Reads a JEDEC file into the current logic class: 0 at its ETX, -1 when the
// file ends before it (or is no JEDEC file), -2 when a warning was answered
// with cancel. The class must be FPLA, PAL or PLD.
int jedec_read(FILE* file);
// The same from the transmission whose STX is at offset stx (from jedec_scan).
int jedec_read_at(FILE* file, long stx);
// Writes the current logic class's image (and the loaded test vectors) as a
// JEDEC file: 0, or non-zero when a write failed.
int jedec_write(FILE* file);

// The binary fuse files: 0, or -1 when an FPLA file ends at one of its
// single bytes (the terms before it are stored). Missing words are all ones.
constexpr long PAL_BINARY_SIZE = 256;
constexpr long FPLA_BINARY_SIZE = 241;
int fpla_read_binary(FILE* file);
int pal_read_binary(FILE* file);

// The fuse list of the current logic class, as JEDEC numbers it: "1" a blown
// fuse. jedec_fuse_count calls pld_params for a PLD type (which resets the
// PLD editor's view); 0 for a memory type.
struct JedecClass {
    int fuse_count;
    int pins;          // test-vector characters
    int per_line;      // fuses per line written
    int default_state; // of every fuse before the first L field when no F came
};
JedecClass jedec_class();
int jedec_fuse_get(int n); // 0 or 1; n below the fuse count
void jedec_fuse_set(int n, int state);
void jedec_fuse_fill(int state); // every fuse of the class (the F field)
