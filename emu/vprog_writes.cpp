// How the chips of the virtual programmer take writes: an EPROM's bits only
// move away from blank, a blown fuse stays blown, a PLD takes data and mask
// pairs.
#include <cstring>

#include "emu/vprog_impl.h"

namespace vprog_impl {

namespace {

// Which chip addresses a fuse-map chip has; the rest refuse a write.
bool fuse_address(const VprogChip& chip, uint32_t a) {
    if (chip.kind == ChipKind::pal) return a < 128 || (a >= 256 && a < 384);
    return a < 96 || (a >= 256 && a < 352) || fpla_link_byte(a);
}

// A blown fuse cannot come back: a PAL word and an FPLA AND word only gain
// bits, an FPLA OR or polarity byte only loses them.
void fuse_write(VprogChip& chip, uint32_t address, const uint8_t* bytes, int n,
                PacketAnswer& answer, std::string& note) {
    for (int i = 0; i < n; ++i) {
        const uint32_t a = address + static_cast<uint32_t>(i);
        if (!fuse_address(chip, a)) {
            answer.code = CANT_WRITE;
            note = "no fuses at " + hex(a, 5);
            return;
        }
        const uint8_t old = chip.data[a], v = bytes[i];
        const bool links = chip.kind == ChipKind::fpla && fpla_link_byte(a);
        const uint8_t back =
            links ? static_cast<uint8_t>(v & ~old) : static_cast<uint8_t>(old & ~v);
        if (back) {
            answer.code = NOT_CLEAR;
            note = "NOT_CLEAR at " + hex(a, 5);
            return;
        }
    }
    std::memcpy(chip.data.data() + address, bytes, static_cast<size_t>(n));
    answer.code = WRITTEN;
}

} // namespace

// PLD programming: data and mask pairs at doubled chip addresses.
void pld_write(VprogChip& chip, uint32_t address, const uint8_t* bytes, int n, PacketAnswer& answer,
               std::string& note) {
    if (pld_fuse_write(chip, address, n, answer, note)) return;
    if ((address & 1) || (n & 1) || address / 2 + static_cast<uint32_t>(n / 2) > chip.size) {
        answer.code = CANT_WRITE;
        note = "pair write outside the chip at " + hex(address, 5);
        return;
    }
    uint32_t cell = address / 2;
    for (int i = 0; i < n; i += 2) {
        uint8_t d = bytes[i], m = bytes[i + 1], old = chip.data[cell + i / 2];
        // Unprogrammed bits are 0: a bit set on the chip can't come back.
        if (old & m & static_cast<uint8_t>(~d)) {
            answer.code = NOT_CLEAR;
            note = "NOT_CLEAR at pair " + hex(cell + i / 2, 4);
            return;
        }
    }
    for (int i = 0; i < n; i += 2) {
        chip.data[cell + i / 2] |= bytes[i] & bytes[i + 1];
        chip.mask[cell + i / 2] |= bytes[i + 1];
    }
    answer.code = WRITTEN;
}

void memory_write(VprogChip& chip, uint32_t address, const uint8_t* bytes, int n,
                  PacketAnswer& answer, std::string& note) {
    if (chip.kind == ChipKind::mask_rom) {
        answer.code = CANT_WRITE;
        note = "mask ROM";
        return;
    }
    if (static_cast<uint64_t>(address) + static_cast<uint64_t>(n) > chip.size) {
        answer.code = CANT_WRITE;
        note = "write behind the chip at " + hex(address, 5);
        return;
    }
    if (chip.kind == ChipKind::pal || chip.kind == ChipKind::fpla) {
        fuse_write(chip, address, bytes, n, answer, note);
        return;
    }
    if (chip.kind == ChipKind::eprom) {
        for (int i = 0; i < n; ++i) {
            uint8_t old = chip.data[address + i], v = bytes[i];
            // Programming only moves bits away from the blank state.
            uint8_t back = chip.blank == 0xFF ? static_cast<uint8_t>(v & ~old)
                                              : static_cast<uint8_t>(old & ~v);
            if (back) {
                answer.code = NOT_CLEAR;
                note = "NOT_CLEAR at " + hex(address + i, 5);
                return;
            }
        }
    }
    std::memcpy(chip.data.data() + address, bytes, n);
    answer.code = WRITTEN;
}

} // namespace vprog_impl
