// Memory part numbers as printed on the chip (27C256, M27C256B-12F1,
// D2764A-2, AT28C256-15PC), the catalogue names nearest to a name that fits
// no type, and the types that match a word: what s: and -h WORD take, on top
// of the names of type_names.h.
#pragma once

#include <string>
#include <vector>

#include "devices/type_names.h"

// A memory part number: a maker's prefix (AM, AT, M, TMS, D, MBM, HN, ...)
// and speed, package and temperature letters are dropped; the CMOS 27C parts
// and the A parts (2764A) are the 12.5v rows, ST's 27C1001 to 27C801 the
// 27010 to 27080. unknown when the text is no memory part number here.
TypeNameMatch device_match_memory_part(const char* text);

// What s: takes: device_match_name, then a memory part number.
TypeNameMatch device_match_part(const char* text);

// At most NEAREST_MAX types whose names (or printed part numbers) lie
// within a few letters of text, nearest first, then by index.
constexpr int NEAREST_MAX = 5;
std::vector<int> device_nearest_types(const char* text);
// They as a message goes on: "; the nearest are 69 87c51fa, 70 87c51fb",
// "; the nearest is 34 27256_12.5v", or empty.
std::string device_nearest_text(const char* text);

// Why text names no single type, for a message line: device_match_problem,
// with the nearest names added for a text that fits none ("27c257 is no
// type name; the nearest are 34 27256_12.5v, ..."), at most NEAREST_MAX
// names for one that fits several.
std::string device_part_problem(const char* text, const TypeNameMatch& found);

// The types a word matches, in index order: the word (any case, "_" for a
// blank) in a catalogue name, the start of a printed part number of the
// type ("27C2" of 27C256), or a name or part number s: takes. printed: the
// type's part numbers as chips carry them, where they differ from its name.
struct TypeListing {
    int type;
    std::string printed; // "27C256", "27C010, 27C1001"; empty when none
};
std::vector<TypeListing> device_types_matching(const char* word);

// The number of single-letter edits from a to b, case ignored.
int device_name_distance(const std::string& a, const std::string& b);
