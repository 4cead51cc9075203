// The catalogue of chip types the programmer handles. Indices and names are
// part of the configuration file and the command line: never reorder them.
#pragma once

#include <cstdint>

#include "state/state.h"

constexpr uint8_t CAP_SECRET_BIT = 0x01;
constexpr uint8_t CAP_ERASE = 0x02;
constexpr uint8_t CAP_LARGE = 0x04;
constexpr uint8_t CAP_SECURITY_BLOCK = 0x08;
constexpr uint8_t CAP_BLOCK_ERASE = 0x10;
constexpr uint8_t CAP_POWER_OFF = 0x20;

struct DeviceType {
    const char* name;      // up to 11 characters
    const char* extension; // default file extension, 3 characters
    uint32_t size;         // image bytes (per plane for PLD types); FPLA and PAL
                           // types keep the value the programmer expects, their
                           // maps live apart (1168 and 1024 cells)
    bool nibble;           // 4-bit words
    uint8_t blank;         // value of an unprogrammed cell
    uint8_t programmer_code;
    uint8_t capabilities;

    // Above 64 KB: the image lives in the swap file.
    constexpr bool large() const { return (capabilities & CAP_LARGE) != 0; }
};

enum class DeviceClass { memory, fpla, pal, pld };

constexpr int first_fpla = 90;
constexpr int first_pal = 92;
constexpr int first_pld = 96;
constexpr int device_count = 102;

// Indices of the types that code and tests pick by name. Each spells its row's
// name in upper case with blanks, dots and dashes as '_', leaving out the
// usual 12.5v of an EPROM: TYPE_2716 is "2716 12.5v", TYPE_2716_21_5V is
// "2716 21.5v". devices.cpp checks every one against its row.
// clang-format off
constexpr int TYPE_155RE3      =   0;
constexpr int TYPE_556RT4      =   1;
constexpr int TYPE_556RT5      =   3;
constexpr int TYPE_556RT6      =   4;
constexpr int TYPE_556RT17     =  13;
constexpr int TYPE_556RT18     =  14;
constexpr int TYPE_1608RT2     =  19;
constexpr int TYPE_1623RT1     =  21;
constexpr int TYPE_2716        =  22;
constexpr int TYPE_2716_21_5V  =  23;
constexpr int TYPE_27256       =  34;
constexpr int TYPE_27256_21_5V =  35;
constexpr int TYPE_27256_25V   =  37;
constexpr int TYPE_27512       =  38;
constexpr int TYPE_27010       =  39;
constexpr int TYPE_27080       =  42;
constexpr int TYPE_573RR3      =  44;
constexpr int TYPE_28C128      =  45;
constexpr int TYPE_28C256      =  46;
constexpr int TYPE_28C1024     =  50;
constexpr int TYPE_28F256      =  54;
constexpr int TYPE_8741        =  58;
constexpr int TYPE_8048        =  63;
constexpr int TYPE_8751H       =  66;
constexpr int TYPE_8755A       =  68;
constexpr int TYPE_87C51FB     =  70;
constexpr int TYPE_537RU10     =  79;
constexpr int TYPE_537RU17     =  80;
constexpr int TYPE_28F001BX_T  =  82;
constexpr int TYPE_28F001BX_B  =  83;
constexpr int TYPE_2864A       =  88;
constexpr int TYPE_556RT1      =  90;
constexpr int TYPE_556RT2      =  91;
constexpr int TYPE_1556HL8     =  92;
constexpr int TYPE_1556HP4     =  93;
constexpr int TYPE_1556HP6     =  94;
constexpr int TYPE_1556HP8     =  95;
constexpr int TYPE_85C220      =  96;
constexpr int TYPE_85C060      =  97;
constexpr int TYPE_85C090      =  98;
constexpr int TYPE_85C224      =  99;
constexpr int TYPE_85C22V10    = 100;
constexpr int TYPE_5AC312      = 101;
// clang-format on

const DeviceType& device_type(int index);
DeviceClass device_class(int index);

// The table row of the run's current type: its values are read from it,
// never copied.
inline const DeviceType& current_device(const Context& ctx) {
    return device_type(ctx.app.current_type);
}

// Class tests on a type (an index of the table).
inline bool is_fpla(int type) { return device_class(type) == DeviceClass::fpla; }
inline bool is_pal(int type) { return device_class(type) == DeviceClass::pal; }
inline bool is_pld(int type) { return device_class(type) == DeviceClass::pld; }
inline bool has_byte_image(int type) {
    return is_pld(type) || device_class(type) == DeviceClass::memory;
}
// FPLA, PAL or PLD: a logic device, whose files are JEDEC files.
inline bool is_logic(int type) { return device_class(type) != DeviceClass::memory; }

// The design follows type, the new current type: its test vectors are
// forgotten, and a move between the FPLA and PAL classes forgets the fuse
// map, whose cells mean different things in the two layouts.
void select_current_type(LoadedDesign& design, int type);

// The type whose name matches text, a blank in a name counting as "_"; -1 if none.
int device_find_name(const char* text);
