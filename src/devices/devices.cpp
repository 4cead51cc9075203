#include "devices/devices.h"

#include "state/state.h"

#include <cstring>

namespace {

// clang-format off
constexpr DeviceType device_table[] = {
//   name           ext     size       4-bit  blank code capabilities
    {"155re3",      "re3",  32,       false, 0x00, 1,  0}, // 0
    {"556rt4",      "rt4",  256,      true,  0x00, 2,  0}, // 1
    {"556rt4a",     "r4a",  256,      true,  0x00, 3,  0}, // 2
    {"556rt5",      "rt5",  512,      false, 0xFF, 4,  0}, // 3
    {"556rt6",      "rt6",  2048,     false, 0x00, 5,  0}, // 4
    {"556rt7",      "rt7",  2048,     false, 0x00, 5,  0}, // 5
    {"556rt7a",     "rt7",  2048,     false, 0x00, 10, 0}, // 6
    {"556rt11",     "r11",  256,      true,  0x00, 3,  0}, // 7
    {"556rt12",     "r12",  1024,     true,  0x00, 6,  0}, // 8
    {"556rt13",     "r13",  1024,     true,  0x00, 6,  0}, // 9
    {"556rt14",     "r14",  2048,     true,  0x00, 7,  0}, // 10
    {"556rt15",     "r15",  2048,     true,  0x00, 7,  0}, // 11
    {"556rt16",     "r16",  8192,     false, 0x00, 8,  0}, // 12
    {"556rt17",     "r17",  512,      false, 0xFF, 9,  0}, // 13
    {"556rt18",     "r18",  2048,     false, 0x00, 10, 0}, // 14
    {"556rt20",     "r20",  1024,     false, 0x00, 11, 0}, // 15
    {"541rt1",      "541",  256,      true,  0xFF, 12, 0}, // 16
    {"541rt2",      "542",  2048,     false, 0xFF, 13, 0}, // 17
    {"1608rt1",     "681",  32,       false, 0x00, 14, 0}, // 18
    {"1608rt2",     "682",  512,      false, 0x00, 15, 0}, // 19
    {"1608rt3",     "683",  256,      true,  0x00, 16, 0}, // 20
    {"1623rt1",     "623",  2048,     false, 0x00, 17, 0}, // 21
    {"2716 12.5v",  "rf2",  2048,     false, 0xFF, 18, 0}, // 22
    {"2716 21.5v",  "rf2",  2048,     false, 0xFF, 19, 0}, // 23
    {"2716 23v",    "rf2",  2048,     false, 0xFF, 20, 0}, // 24
    {"573rf2 25v",  "rf2",  2048,     false, 0xFF, 21, 0}, // 25
    {"2764 12.5v",  "rf4",  8192,     false, 0xFF, 22, 0}, // 26
    {"2764 21.5v",  "rf4",  8192,     false, 0xFF, 23, 0}, // 27
    {"2764 23v",    "rf4",  8192,     false, 0xFF, 24, 0}, // 28
    {"2764 25v",    "rf4",  8192,     false, 0xFF, 25, 0}, // 29
    {"27128 12.5v", "128",  16384,    false, 0xFF, 26, 0}, // 30
    {"27128 21.5v", "128",  16384,    false, 0xFF, 27, 0}, // 31
    {"27128 23v",   "128",  16384,    false, 0xFF, 28, 0}, // 32
    {"27128 25v",   "128",  16384,    false, 0xFF, 29, 0}, // 33
    {"27256 12.5v", "256",  32768,    false, 0xFF, 30, 0}, // 34
    {"27256 21.5v", "256",  32768,    false, 0xFF, 31, 0}, // 35
    {"27256 23v",   "256",  32768,    false, 0xFF, 32, 0}, // 36
    {"27256 25v",   "256",  32768,    false, 0xFF, 33, 0}, // 37
    {"27512 12.5v", "512",  65536,    false, 0xFF, 34, 0}, // 38
    {"27010 12.5v", "010",  131072,   false, 0xFF, 35, CAP_LARGE}, // 39
    {"27020 12.5v", "020",  262144,   false, 0xFF, 36, CAP_LARGE}, // 40
    {"27040 12.5v", "040",  524288,   false, 0xFF, 37, CAP_LARGE}, // 41
    {"27080 12.5v", "080",  1048576,  false, 0xFF, 38, CAP_LARGE}, // 42
    {"27100 12.5v", "100",  131072,   false, 0xFF, 39, CAP_LARGE}, // 43
    {"573rr3",      "rr3",  8192,     false, 0xFF, 40, CAP_ERASE}, // 44
    {"28c128",      "128",  16384,    false, 0xFF, 41, CAP_ERASE}, // 45
    {"28c256",      "256",  32768,    false, 0xFF, 42, CAP_ERASE}, // 46
    {"28c010",      "010",  131072,   false, 0xFF, 43, CAP_ERASE | CAP_LARGE}, // 47
    {"28c020",      "020",  262144,   false, 0xFF, 44, CAP_ERASE | CAP_LARGE}, // 48
    {"28c040",      "040",  524288,   false, 0xFF, 45, CAP_ERASE | CAP_LARGE}, // 49
    {"28c1024",     "024",  131072,   false, 0xFF, 46, CAP_ERASE | CAP_LARGE}, // 50
    {"27c1024",     "024",  131072,   false, 0xFF, 47, CAP_LARGE}, // 51
    {"27c2048",     "048",  262144,   false, 0xFF, 48, CAP_LARGE}, // 52
    {"27c4096",     "096",  524288,   false, 0xFF, 49, CAP_LARGE}, // 53
    {"28f256",      "256",  32768,    false, 0xFF, 50, CAP_ERASE}, // 54
    {"28f512",      "512",  65536,    false, 0xFF, 51, CAP_ERASE}, // 55
    {"28f010",      "010",  131072,   false, 0xFF, 52, CAP_ERASE | CAP_LARGE}, // 56
    {"28f020",      "020",  262144,   false, 0xFF, 53, CAP_ERASE | CAP_LARGE}, // 57
    {"8741",        "741",  1024,     false, 0x00, 54, 0}, // 58
    {"8748",        "748",  1024,     false, 0x00, 54, 0}, // 59
    {"8741a",       "741",  1024,     false, 0x00, 55, 0}, // 60
    {"8748h",       "748",  1024,     false, 0x00, 56, 0}, // 61
    {"8749h",       "749",  2048,     false, 0x00, 56, 0}, // 62
    {"8048",        "048",  1024,     false, 0x00, 57, 0}, // 63
    {"8049",        "049",  2048,     false, 0x00, 57, 0}, // 64
    {"8050",        "050",  4096,     false, 0x00, 57, 0}, // 65
    {"8751h",       "751",  4096,     false, 0xFF, 58, CAP_SECRET_BIT}, // 66
    {"8744h",       "744",  4096,     false, 0xFF, 58, CAP_SECRET_BIT}, // 67
    {"8755a",       "755",  2048,     false, 0xFF, 67, 0}, // 68
    {"87c51fa",     "51A",  8192,     false, 0xFF, 68, CAP_SECURITY_BLOCK}, // 69
    {"87c51fb",     "51B",  16384,    false, 0xFF, 69, CAP_SECURITY_BLOCK}, // 70
    {"87c51fc",     "51C",  32768,    false, 0xFF, 70, CAP_SECURITY_BLOCK}, // 71
    {"8751bh",      "51H",  4096,     false, 0xFF, 71, CAP_SECURITY_BLOCK}, // 72
    {"8752bh",      "52H",  8192,     false, 0xFF, 72, CAP_SECURITY_BLOCK}, // 73
    {"87c51",       "C51",  4096,     false, 0xFF, 73, CAP_SECURITY_BLOCK}, // 74
    {"2732 12.5v",  "032",  4096,     false, 0xFF, 74, 0}, // 75
    {"2732 21.5v",  "032",  4096,     false, 0xFF, 75, 0}, // 76
    {"2732 23v",    "032",  4096,     false, 0xFF, 76, 0}, // 77
    {"2732 25v",    "032",  4096,     false, 0xFF, 77, 0}, // 78
    {"537ru10",     "rf2",  2048,     false, 0x00, 78, CAP_POWER_OFF}, // 79
    {"537ru17",     "rf4",  8192,     false, 0x00, 79, CAP_POWER_OFF}, // 80
    {"573rf3",      "rf3",  65536,    false, 0xFF, 80, 0}, // 81
    {"28f001bx-t",  "001",  131072,   false, 0xFF, 81, CAP_BLOCK_ERASE | CAP_LARGE}, // 82
    {"28f001bx-b",  "001",  131072,   false, 0xFF, 82, CAP_BLOCK_ERASE | CAP_LARGE}, // 83
    {"558rr2",      "rr2",  2048,     false, 0xFF, 83, CAP_ERASE}, // 84
    {"573rr2",      "rr2",  2048,     false, 0xFF, 84, CAP_ERASE}, // 85
    {"558rr3",      "rr3",  8192,     false, 0x00, 85, CAP_ERASE}, // 86
    {"558rr4",      "rr4",  8192,     false, 0xFF, 86, CAP_ERASE}, // 87
    {"2864A",       "064",  8192,     false, 0xFF, 87, CAP_ERASE}, // 88
    {"28f400bx-bl", "400",  524288,   false, 0xFF, 86, CAP_BLOCK_ERASE | CAP_LARGE}, // 89
    {"556rt1",      "jed",  1024,     false, 0x00, 59, 0}, // 90
    {"556rt2",      "jed",  1024,     false, 0x00, 59, 0}, // 91
    {"1556hl8",     "jed",  512,      false, 0x00, 60, CAP_SECRET_BIT}, // 92
    {"1556hp4",     "jed",  512,      false, 0x00, 60, CAP_SECRET_BIT}, // 93
    {"1556hp6",     "jed",  512,      false, 0x00, 60, CAP_SECRET_BIT}, // 94
    {"1556hp8",     "jed",  512,      false, 0x00, 60, CAP_SECRET_BIT}, // 95
    {"85c220",      "jed",  1024,     false, 0x00, 61, CAP_SECRET_BIT}, // 96
    {"85c060",      "jed",  2048,     false, 0x00, 62, CAP_SECRET_BIT}, // 97
    {"85c090",      "jed",  8192,     false, 0x00, 63, CAP_SECRET_BIT}, // 98
    {"85c224",      "jed",  1024,     false, 0x00, 64, CAP_SECRET_BIT}, // 99
    {"85c22v10",    "jed",  4096,     false, 0x00, 65, CAP_SECRET_BIT}, // 100
    {"5ac312",      "jed",  8192,     false, 0x00, 66, CAP_SECRET_BIT}, // 101
};
// clang-format on

static_assert(sizeof device_table / sizeof device_table[0] == device_count);

constexpr bool large_flags_consistent() {
    for (const DeviceType& t : device_table)
        if (((t.capabilities & CAP_LARGE) != 0) != (t.size > 65536)) return false;
    return true;
}
static_assert(large_flags_consistent(), "CAP_LARGE marks exactly the types above 64 KB");

// The constant's name, after "TYPE_", is the row's name as devices.h spells it.
constexpr bool spells(int index, const char* constant) {
    const char* n = device_table[index].name;
    const char* c = constant + 5;
    const char* usual = " 12.5v";
    for (; *n; ++n, ++c) {
        const char* u = usual;
        const char* m = n;
        while (*u && *m == *u) ++u, ++m;
        if (*u == 0 && *m == 0) break;
        char want = *n == ' ' || *n == '.' || *n == '-' ? '_'
                    : *n >= 'a' && *n <= 'z'            ? static_cast<char>(*n - 'a' + 'A')
                                                        : *n;
        if (*c != want) return false;
    }
    return *c == 0;
}
#define NAMED(index) static_assert(spells(index, #index), #index " is another type's index")
// clang-format off
NAMED(TYPE_155RE3);
NAMED(TYPE_556RT4);
NAMED(TYPE_556RT5);
NAMED(TYPE_556RT6);
NAMED(TYPE_556RT17);
NAMED(TYPE_556RT18);
NAMED(TYPE_1608RT2);
NAMED(TYPE_1623RT1);
NAMED(TYPE_2716);
NAMED(TYPE_2716_21_5V);
NAMED(TYPE_27256);
NAMED(TYPE_27256_21_5V);
NAMED(TYPE_27256_25V);
NAMED(TYPE_27512);
NAMED(TYPE_27010);
NAMED(TYPE_27080);
NAMED(TYPE_573RR3);
NAMED(TYPE_28C128);
NAMED(TYPE_28C256);
NAMED(TYPE_28C1024);
NAMED(TYPE_28F256);
NAMED(TYPE_8741);
NAMED(TYPE_8048);
NAMED(TYPE_8751H);
NAMED(TYPE_8755A);
NAMED(TYPE_87C51FB);
NAMED(TYPE_537RU10);
NAMED(TYPE_537RU17);
NAMED(TYPE_28F001BX_T);
NAMED(TYPE_28F001BX_B);
NAMED(TYPE_2864A);
NAMED(TYPE_556RT1);
NAMED(TYPE_556RT2);
NAMED(TYPE_1556HL8);
NAMED(TYPE_1556HP4);
NAMED(TYPE_1556HP6);
NAMED(TYPE_1556HP8);
NAMED(TYPE_85C220);
NAMED(TYPE_85C060);
NAMED(TYPE_85C090);
NAMED(TYPE_85C224);
NAMED(TYPE_85C22V10);
NAMED(TYPE_5AC312);
// clang-format on
#undef NAMED

} // namespace

const DeviceType& device_type(int index) {
    if (index < 0 || index >= device_count) index = 0;
    return device_table[index];
}

DeviceClass device_class(int index) {
    if (index >= first_pld) return DeviceClass::pld;
    if (index >= first_pal) return DeviceClass::pal;
    if (index >= first_fpla) return DeviceClass::fpla;
    return DeviceClass::memory;
}

void select_current_type(LoadedDesign& design, int type) {
    design.vectors.count = 0;
    // Types of one class share the map; memory types in between leave it alone.
    const DeviceClass c = device_class(type);
    if (c == DeviceClass::fpla || c == DeviceClass::pal) {
        const auto code = static_cast<uint8_t>(c);
        if (design.map_class != 0 && design.map_class != code) design.map_ready = false;
        design.map_class = code;
    }
}

int device_find_name(const char* text) {
    for (int i = 0; i < device_count; ++i) {
        const char* n = device_table[i].name;
        const char* s = text;
        while (*n && *s && (*n == ' ' ? '_' : *n) == *s) ++n, ++s;
        if (*n == 0 && *s == 0) return i;
    }
    return -1;
}
