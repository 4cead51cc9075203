// The catalogue of chip types the programmer handles. Indices and names are
// part of the configuration file and the command line: never reorder them.
#pragma once

#include <cstdint>

constexpr uint8_t CAP_SECRET_BIT = 0x01;
constexpr uint8_t CAP_ERASE = 0x02;
constexpr uint8_t CAP_LARGE = 0x04;
constexpr uint8_t CAP_SECURITY_BLOCK = 0x08;
constexpr uint8_t CAP_BLOCK_ERASE = 0x10;
constexpr uint8_t CAP_POWER_OFF = 0x20;

struct DeviceType {
    const char* name;      // up to 11 characters
    const char* extension; // default file extension, 3 characters
    uint32_t size;         // image bytes (per plane for PLD types)
    bool nibble;           // 4-bit words
    uint8_t blank;         // value of an unprogrammed cell
    uint8_t programmer_code;
    uint8_t capabilities;
};

enum class DeviceClass { memory, fpla, pal, pld };

constexpr int first_fpla = 90;
constexpr int first_pal = 92;
constexpr int first_pld = 96;
constexpr int device_count = 102;

const DeviceType& device_type(int index);
DeviceClass device_class(int index);

// Class tests on the current type.
bool is_fpla();
bool is_pal();
bool is_pld();
bool has_byte_image();

// Copies the current_type's row into the current type values; forgets test vectors.
void select_current_type();

// The type whose name matches text, a blank in a name counting as "_"; -1 if none.
int device_find_name(const char* text);
