// Names users and files give to chips, mapped to the catalogue's types: the
// table's own names in any case, a name without its voltage, and the part
// numbers of the logic devices as data sheets and JEDEC files write them.
#pragma once

#include <string>

// A logic part number reduced to its family, upper case: "PAL16L8ACN",
// "P16L8", "N82S100N", "PLS100", "GAL16V8D-15LP" and "PAL16R4/B-2" give
// "PAL16L8", "PAL16L8", "82S100", "82S100", "GAL16V8" and "PAL16R4". Empty
// when the text is no part number of a logic family.
struct PartFamily {
    char name[16];
};
PartFamily device_part_family(const char* text);

// The catalogue type of a family, -1 for a family the programmer has no type
// for (GAL16V8, PAL20L8).
int device_type_of_family(const char* family);
// The part a logic type is sold as, first of its names ("PAL16R4" for the
// 1556hp4, "82S100" for the 556rt2); empty for a memory type.
const char* device_family_of_type(int type);

enum class NameMatch {
    one,        // type
    several,    // count types in index order, all fitting equally
    known_part, // family is a logic part with no type here
    unknown,
};
constexpr int NAME_MATCHES_MAX = 8;
struct TypeNameMatch {
    NameMatch match = NameMatch::unknown;
    int type = -1;
    int count = 0;
    int types[NAME_MATCHES_MAX] = {};
    PartFamily family = {}; // set whenever the text is a part number
};

// Tries, in this order: a catalogue name (any case, "_" for its blank), a
// name without its voltage suffix ("27512" for "27512 12.5v"), a logic part
// number. Indices are the caller's business.
TypeNameMatch device_match_name(const char* text);

// Why text names no single type, for a message line: "27256 fits 34
// 27256_12.5v, 35 27256_21.5v, ...", "gal16v8 is a GAL16V8, which this
// programmer does not handle", "xyz is no type name".
std::string device_match_problem(const char* text, const TypeNameMatch& found);

// A type's name as command lines and configuration files write it: its
// blank as "_".
std::string device_written_name(int type);
