// Chip names as programmers sold where the chips were made write them: the
// catalogue's own series names in Cyrillic letters (556РТ2, 1556ХЛ8,
// КР556РТ1), in CP1251, CP866 or UTF-8.
#pragma once

#include "devices/type_names.h"

struct NationalName {
    char latin[32] = "";        // as the catalogue spells it: "556rt2"; empty: no reading
    const char* code_page = ""; // "UTF-8", "CP1251" or "CP866"
    char utf8[96] = "";         // the name as written, in UTF-8
    TypeNameMatch match;        // of latin
};

// The first reading of text (UTF-8, then CP1251, then CP866) whose letters
// are all letters of the catalogue's names and that names a type or a part.
// The maker's prefixes К, КР and КМ are left out. Nothing for a text
// without Cyrillic letters, or none that reads so.
NationalName device_national_name(const char* text);
