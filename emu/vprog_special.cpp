// The special functions of the virtual programmer's chips: erase, block
// erase, lock and secret bits, encryption array, power off, all selected by
// writes at and behind the chip size; the security fuses of the PLDs.
#include <algorithm>
#include <cstring>

#include "devices/devices.h"
#include "emu/vprog_impl.h"

namespace vprog_impl {

namespace {

// Flash blocks blanked by the block erase values written at the chip size.
struct EraseBlock {
    uint8_t code;
    uint32_t special_address;
    uint8_t value;
    uint32_t first;
    uint32_t end; // one past the block
};

// clang-format off
constexpr EraseBlock erase_blocks[] = {
//   code special   value first     end
    {81, 0x20000,  0x01, 0x00000, 0x20000}, // 28f001bx-t: all of the array
    {81, 0x20000,  0x02, 0x1E000, 0x20000}, //   boot block
    {81, 0x20000,  0x04, 0x1D000, 0x1E000}, //   first parameter block
    {81, 0x20000,  0x08, 0x1C000, 0x1D000}, //   second parameter block
    {81, 0x20000,  0x10, 0x00000, 0x1C000}, //   first main block
    {82, 0x20000,  0x01, 0x00000, 0x20000}, // 28f001bx-b: all of the array
    {82, 0x20000,  0x02, 0x00000, 0x02000}, //   boot block
    {82, 0x20000,  0x04, 0x02000, 0x03000}, //   first parameter block
    {82, 0x20000,  0x08, 0x03000, 0x04000}, //   second parameter block
    {82, 0x20000,  0x10, 0x04000, 0x20000}, //   first main block
    {86, 0x80000,  0x01, 0x00000, 0x80000}, // 28f400bx-bl (bottom boot): all
    {86, 0x80000,  0x02, 0x00000, 0x04000}, //   boot block
    {86, 0x80000,  0x04, 0x04000, 0x06000}, //   first parameter block
    {86, 0x80000,  0x08, 0x06000, 0x08000}, //   second parameter block
    {86, 0x80000,  0x10, 0x08000, 0x20000}, //   first main block
};
// clang-format on

// Security fuse writes of the PLD types: pairs at these chip addresses.
struct PldFuse {
    uint8_t code;
    uint32_t address;
    uint8_t bytes; // length of the write
    bool last;     // the write that completes the secret bit
};

// clang-format off
constexpr PldFuse pld_fuses[] = {
//   code address bytes last
    {61, 0x0480, 2, false}, // 85c220
    {61, 0x0482, 2, true},
    {62, 0x0FD0, 2, false}, // 85c060
    {62, 0x0F50, 2, true},
    {63, 0x1F90, 2, false}, // 85c090
    {63, 0x1E90, 2, true},
    {64, 0x0480, 2, false}, // 85c224
    {64, 0x0482, 2, true},
    {65, 0x1CB0, 4, true},  // 85c22v10
    {66, 0x0824, 2, true},  // 5ac312
};
// clang-format on

void blank_range(VprogChip& chip, uint32_t first, uint32_t end) {
    end = std::min<uint32_t>(end, chip.size);
    for (uint32_t a = first; a < end; ++a) chip.data[a] = chip.blank;
}

} // namespace

bool special_write(VprogChip& chip, uint32_t address, const uint8_t* bytes, int n,
                   PacketAnswer& answer, std::string& note) {
    for (int i = 0; i < device_count; ++i) {
        const DeviceType& t = device_type(i);
        if (t.programmer_code != chip.code || device_class(i) == DeviceClass::pld) continue;
        uint8_t caps = t.capabilities & ~CAP_LARGE;
        if (caps == 0) continue;
        if ((caps & CAP_SECURITY_BLOCK) && address == t.size + 1 && n == 64) {
            std::memcpy(chip.encryption, bytes, 64);
            chip.encryption_written = true;
            note = "encryption array:";
            for (int k = 0; k < 64; ++k) note += " " + hex(bytes[k], 2).substr(2);
            answer.code = WRITTEN;
            return true;
        }
        if (address != t.size || n != 1) continue;
        uint8_t v = bytes[0];
        answer.code = WRITTEN;
        if (caps & CAP_BLOCK_ERASE) {
            for (const EraseBlock& b : erase_blocks) {
                if (b.code != chip.code || b.special_address != address || b.value != v) continue;
                blank_range(chip, b.first, b.end);
                note =
                    "block erase " + hex(v, 2) + ": " + hex(b.first, 5) + "-" + hex(b.end - 1, 5);
                return true;
            }
            note = "block erase with unknown value " + hex(v, 2);
            answer.code = CANT_WRITE;
            return true;
        }
        if (caps & CAP_SECURITY_BLOCK) {
            if (v == 0x01 || v == 0x02 || v == 0x04) {
                chip.lock_bits |= v;
                note = "lock bit " + std::to_string(v == 4 ? 3 : v);
            } else {
                note = "unknown security value " + hex(v, 2);
                answer.code = CANT_WRITE;
            }
            return true;
        }
        if (v != 0xFF) {
            note = "unknown special value " + hex(v, 2);
            answer.code = CANT_WRITE;
            return true;
        }
        if (caps & CAP_ERASE) {
            blank_range(chip, 0, chip.size);
            note = "erase";
        } else if (caps & CAP_SECRET_BIT) {
            chip.secret_bit = true;
            note = "secret bit";
        } else if (caps & CAP_POWER_OFF) {
            chip.powered_off = true;
            note = "power off";
        }
        return true;
    }
    return false;
}

bool pld_fuse_write(VprogChip& chip, uint32_t address, int n, PacketAnswer& answer,
                    std::string& note) {
    for (const PldFuse& f : pld_fuses) {
        if (f.code != chip.code || f.address != address || f.bytes != n) continue;
        note = "security fuse at " + hex(address, 4);
        if (f.last) {
            // These EPLDs have no erase command of their own: the secret-bit
            // write is the special function that clears the array, as the
            // erase of a real part takes the security fuse with the array.
            std::fill(chip.data.begin(), chip.data.end(), 0);
            std::fill(chip.mask.begin(), chip.mask.end(), 0);
            chip.secret_bit = true;
            note += ": secret bit";
        }
        answer.code = WRITTEN;
        return true;
    }
    return false;
}

} // namespace vprog_impl
