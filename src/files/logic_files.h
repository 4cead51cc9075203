// File formats of the logic-device classes: JEDEC fuse files (read and
// written, with test vectors) and the binary fuse files of FPLA and PAL types
// (read only).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "devices/national_names.h"
#include "devices/type_names.h"
#include "logic/fuse_map.h"

struct Context;

// What a look at a file finds.
enum class JedecKind {
    none,    // no JEDEC transmission: a binary fuse file or a raw image
    jedec,   // a transmission the reader takes
    damaged, // a text file whose transmission's checksum fails: no logic type takes it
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
// A file looked at once: the scan, and the transmission it took (from its STX
// to its ETX) held in memory, so that the device, the fit check and the read
// need not read the file again. A transmission longer than JEDEC_HELD_MAX is
// not held (held is empty): those then read it from the file.
constexpr size_t JEDEC_HELD_MAX = 4u << 20;
struct JedecLook {
    JedecScan scan;
    std::string held;
};
JedecLook jedec_look(FILE* file);
// Whether the open file is a JEDEC file the reader takes. Rewinds the file.
bool jedec_detect(FILE* file);
// Why a damaged file is damaged, with the stated and the computed sum.
void jedec_damage_text(const JedecScan& scan, char* text, size_t size);

// Where a JEDEC file names its device.
enum class JedecNameSource {
    none,
    device_field,   // DD name*, ND name*
    device_line,    // a header line "Device  name ..." (CUPL)
    jedec_file_for, // "JEDEC file for: name" (ABEL, this program)
    part_line,      // a first header line that is a part number
    device_label,   // "Device: name"
    for_the_device, // "for the device maker/maker name"
};
constexpr size_t JEDEC_DEVICE_NAME_MAX = 32;
struct JedecDevice {
    char name[JEDEC_DEVICE_NAME_MAX] = ""; // as the file writes it; empty: none
    JedecNameSource source = JedecNameSource::none;
    TypeNameMatch match;    // of name (of its Latin reading for a Cyrillic one)
    NationalName national;  // a name in Cyrillic letters, read
    long qf = -1;           // the QF field's count; -1 when there is none
    long last_fuse = -1;    // the highest fuse an L field sets; -1 for none
    std::string first_line; // the header's first line that holds anything
};
// The device of the transmission's text (from after its STX; it ends at an
// ETX or at length). Never a date, a time, a file or design name or a title:
// only what stands where tools write a device.
JedecDevice jedec_find_device_text(const char* text, size_t length);
// The same for the JEDEC transmission jedec_scan takes in the file (nothing
// when there is none). Rewinds the file.
JedecDevice jedec_find_device(FILE* file);
// The same for a file already looked at (file is read only when the
// transmission is not held).
JedecDevice jedec_find_device(FILE* file, const JedecLook& look);
// "its Device line" and the like, for messages.
const char* jedec_name_source_text(JedecNameSource source);
// The device's name for a message, whole: a Cyrillic name read in UTF-8,
// another name as it stands when it is ASCII or UTF-8, else with every byte
// outside ASCII as \xNN.
std::string jedec_device_shown(const JedecDevice& device);

// The type a JEDEC file selects: the named device's, or when it names none
// the one type whose fuse count its QF field gives.
struct JedecTypeChoice {
    int type = -1;
    bool named = false;  // refused for the device it names
    std::string found;   // "names the device "g16v8ma" in its Device line", "names no device"
    std::string problem; // why no type: "the file is for a GAL16V8, which ..."
    std::string advice;  // for a refused name whose fuse count one type has:
                         // "; QF2916 fits only the 85c220: give -s:85c220 ..."
};
JedecTypeChoice jedec_choose_type(const JedecDevice& device);
// For a run whose s: gives the type: what the file names when that is
// another type, or a device of no type here ("names the device "PAL16R4"
// (1556hp4) in its "Device:" line"); empty when it names none or the same.
std::string jedec_other_device(const JedecDevice& device, int type);
// For a load into the type the user chose: why the file is refused for the
// device it names ("the file is for a GAL16V8, which this programmer does
// not handle"), or empty; a 22V10 map is no problem for the 85c22v10. The
// file looked at once (jedec_look) gives the look; rewinds the file.
std::string jedec_named_device_problem(FILE* file, const JedecLook& look, int type);
// The JEDEC fuse count of a logic type; 0 for a memory type.
int jedec_type_fuse_count(int type);

// The type jedec_choose_type gives for the file, or -1. name, when given,
// receives the name found (empty when there is none). Rewinds the file.
int jedec_device_lookup(FILE* file, char* name = nullptr, size_t name_size = 0);

// Whether a JEDEC map fits the current logic type: its QF count, every fuse
// its L fields set, its C checksum against the fuses read. reason tells what
// does not fit, naming both sides.
struct JedecFit {
    bool fits = true;
    bool beyond = false;   // an L field sets a fuse at or above the type's count
    bool checksum = false; // the C field does not match the fuses read
    bool count = false;    // the QF count is not the type's
    char reason[160] = "";
};
// Reads the transmission at stx without touching the image or asking
// anything. The file is rewound.
JedecFit jedec_check_fit(Context& ctx, FILE* file, long stx);
JedecFit jedec_check_fit(Context& ctx, FILE* file, const JedecLook& look);

// Reads a JEDEC file into the current logic class: 0 at its ETX, -1 when the
// file ends before it (or is no JEDEC file), -2 when a warning was answered
// with cancel. The class must be FPLA, PAL or PLD.
int jedec_read(Context& ctx, FILE* file);
// The same from the transmission whose STX is at offset stx (from jedec_scan).
int jedec_read_at(Context& ctx, FILE* file, long stx);
// The same from the transmission a look took (held, or in the file).
int jedec_read(Context& ctx, FILE* file, const JedecLook& look);
// Writes the current logic class's image (and the loaded test vectors) as a
// JEDEC file: 0, or non-zero when a write failed. Each note becomes an N
// field after the header ('*' in one is written as '+').
int jedec_write(Context& ctx, FILE* file, const std::vector<std::string>& notes = {});

// The binary fuse files: 0, or -1 when an FPLA file ends at one of its
// single bytes (the terms before it are stored). Missing words are all ones.
constexpr long PAL_BINARY_SIZE = 256;
constexpr long FPLA_BINARY_SIZE = 241;
int fpla_read_binary(FuseMap& map, FILE* file);
int pal_read_binary(FuseMap& map, FILE* file);

// The fuse list of the current logic class, as JEDEC numbers it: "1" a blown
// fuse. jedec_fuse_count calls pld_params for a PLD type (which resets the
// PLD editor's view); 0 for a memory type.
struct JedecClass {
    int fuse_count;
    int pins;          // test-vector characters
    int per_line;      // fuses per line written
    int default_state; // of every fuse before the first L field when no F came
};
JedecClass jedec_class(Context& ctx);
int jedec_fuse_get(Context& ctx, int n); // 0 or 1; n below the fuse count
void jedec_fuse_set(Context& ctx, int n, int state);
void jedec_fuse_fill(Context& ctx, int state); // every fuse of the class (the F field)
