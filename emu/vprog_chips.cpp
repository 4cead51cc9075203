// The chip store of the virtual programmer: one chip per programmer code,
// made blank on first use, and the logic type a PAL or FPLA socket holds.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "devices/devices.h"
#include "emu/vprog.h"
#include "emu/vprog_impl.h"

namespace {

// Codes whose chips are not plain EPROMs; every other code takes its kind
// from the class of its types.
struct CodeKind {
    uint8_t code;
    ChipKind kind;
};

// clang-format off
constexpr CodeKind code_kinds[] = {
//   code kind
    {41, ChipKind::eeprom},   // 28c128
    {42, ChipKind::eeprom},   // 28c256
    {43, ChipKind::eeprom},   // 28c010
    {44, ChipKind::eeprom},   // 28c020
    {45, ChipKind::eeprom},   // 28c040
    {46, ChipKind::eeprom},   // 28c1024
    {87, ChipKind::eeprom},   // 2864A
    {57, ChipKind::mask_rom}, // 8048, 8049, 8050
    {78, ChipKind::ram},      // 537ru10
    {79, ChipKind::ram},      // 537ru17
};
// clang-format on

ChipKind kind_of_code(int code) {
    for (const CodeKind& k : code_kinds)
        if (k.code == code) return k.kind;
    for (int i = 0; i < device_count; ++i) {
        if (device_type(i).programmer_code != code) continue;
        switch (device_class(i)) {
        case DeviceClass::pld: return ChipKind::pld;
        case DeviceClass::fpla: return ChipKind::fpla;
        case DeviceClass::pal: return ChipKind::pal;
        case DeviceClass::memory: return ChipKind::eprom;
        }
    }
    return ChipKind::eprom;
}

} // namespace

namespace vprog_impl {

std::string hex(uint32_t v, int digits) {
    char text[16];
    snprintf(text, sizeof text, "0x%0*X", digits, v);
    return text;
}

bool fpla_link_byte(uint32_t address) {
    return (address >= 512 && address < 560) || address == 1024;
}

// The PAL or FPLA type in the socket of the code, or -1 for another code.
int logic_type(const VirtualProgrammer& vp, int code) {
    int first = -1;
    for (int i = first_fpla; i < first_pld; ++i)
        if (device_type(i).programmer_code == code) {
            first = i;
            break;
        }
    if (first < 0) return -1;
    const int s = vp.socket_type;
    if (s >= first_fpla && s < first_pld && device_type(s).programmer_code == code &&
        device_class(s) == device_class(first))
        return s;
    return first;
}

} // namespace vprog_impl

using namespace vprog_impl;

bool vprog_logic_device(const VirtualProgrammer& vp, int code, LogicDevice* device) {
    const int type = logic_type(vp, code);
    if (type < 0) return false;
    static_assert(first_pld - first_fpla == LOGIC_DEVICES);
    *device = LOGIC_TYPE_DEVICES[type - first_fpla];
    return true;
}

int vprog_find_type(const char* text) {
    if (!text || !*text) return -1;
    char* end = nullptr;
    const long index = std::strtol(text, &end, 10);
    if (std::isdigit(static_cast<unsigned char>(text[0])) && *end == 0)
        return index >= 0 && index < device_count ? static_cast<int>(index) : -1;
    for (int i = 0; i < device_count; ++i) {
        const char* name = device_type(i).name;
        size_t k = 0;
        for (; name[k] && text[k]; ++k) {
            const char want = name[k] == ' ' ? '_' : static_cast<char>(std::tolower(name[k]));
            if (static_cast<char>(std::tolower(static_cast<unsigned char>(text[k]))) != want) break;
        }
        if (!name[k] && !text[k]) return i;
    }
    return -1;
}

VprogChip& vprog_chip(VirtualProgrammer& vp, int code) {
    auto it = vp.chips.find(code);
    if (it != vp.chips.end()) return it->second;
    VprogChip chip;
    chip.code = static_cast<uint8_t>(code);
    chip.kind = kind_of_code(code);
    bool first = true;
    for (int i = 0; i < device_count; ++i) {
        const DeviceType& t = device_type(i);
        if (t.programmer_code != code) continue;
        if (first) chip.blank = t.blank;
        first = false;
        chip.size = std::max(chip.size, t.size);
    }
    // The FPLA polarity byte sits at 1024, behind the size the table gives.
    if (chip.kind == ChipKind::fpla) chip.size = 1025;
    chip.data.resize(chip.size);
    for (uint32_t a = 0; a < chip.size; ++a) chip.data[a] = vprog_blank_at(chip, a);
    if (chip.kind == ChipKind::pld) chip.mask.assign(chip.size, 0);
    return vp.chips.emplace(code, std::move(chip)).first->second;
}

uint8_t vprog_blank_at(const VprogChip& chip, uint32_t address) {
    return chip.kind == ChipKind::fpla && fpla_link_byte(address) ? 0xFF : chip.blank;
}

VprogChip& vprog_chip_of_type(VirtualProgrammer& vp, int type_index) {
    return vprog_chip(vp, device_type(type_index).programmer_code);
}

void vprog_fill(VirtualProgrammer& vp, int code, uint8_t value) {
    VprogChip& chip = vprog_chip(vp, code);
    std::fill(chip.data.begin(), chip.data.end(), value);
}

void vprog_fill_random(VprogChip& chip, uint32_t seed) {
    auto next = [&seed] {
        seed = seed * 1103515245 + 12345;
        return static_cast<uint8_t>(seed >> 8);
    };
    for (uint32_t a = 0; a < chip.size; ++a) {
        uint8_t v = next();
        if (chip.kind == ChipKind::pld) {
            chip.mask[a] = next();
            v &= chip.mask[a];
        }
        chip.data[a] = v;
    }
}

void vprog_write(VirtualProgrammer& vp, int code, uint32_t address, const uint8_t* bytes,
                 uint32_t n) {
    VprogChip& chip = vprog_chip(vp, code);
    for (uint32_t i = 0; i < n && address + i < chip.size; ++i) chip.data[address + i] = bytes[i];
}

void vprog_read(VirtualProgrammer& vp, int code, uint32_t address, uint8_t* bytes, uint32_t n) {
    VprogChip& chip = vprog_chip(vp, code);
    for (uint32_t i = 0; i < n; ++i)
        bytes[i] =
            address + i < chip.size ? chip.data[address + i] : vprog_blank_at(chip, address + i);
}
