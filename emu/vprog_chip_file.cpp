// Chip contents in a file, so that a chip stays in the socket between runs of
// tavox-emu.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "emu/vprog.h"

namespace {

constexpr char chip_magic[] = "TAVOX-EMU-CHIPS 1\n";

void put32(FILE* f, uint32_t v) {
    uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                    static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    fwrite(b, 1, 4, f);
}

bool get32(FILE* f, uint32_t& v) {
    uint8_t b[4];
    if (fread(b, 1, 4, f) != 4) return false;
    v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return true;
}

} // namespace

int vprog_save(const VirtualProgrammer& vp, const char* path) {
    std::string temp = std::string(path) + ".tmp";
    FILE* f = fopen(temp.c_str(), "wb");
    if (!f) return -1;
    fwrite(chip_magic, 1, sizeof chip_magic - 1, f);
    for (const auto& [code, chip] : vp.chips) {
        uint8_t head[4] = {chip.code,
                           static_cast<uint8_t>(chip.secret_bit | (chip.encryption_written << 1) |
                                                (chip.powered_off << 2)),
                           chip.lock_bits, 0};
        fwrite(head, 1, 4, f);
        put32(f, chip.size);
        fwrite(chip.encryption, 1, 64, f);
        fwrite(chip.data.data(), 1, chip.data.size(), f);
        if (chip.kind == ChipKind::pld) fwrite(chip.mask.data(), 1, chip.mask.size(), f);
    }
    bool ok = !ferror(f);
    ok = fclose(f) == 0 && ok;
    // Replace the old file only once the new one is complete.
    if (!ok || rename(temp.c_str(), path) != 0) {
        remove(temp.c_str());
        return -1;
    }
    return 0;
}

int vprog_load(VirtualProgrammer& vp, const char* path, std::string* reason) {
    FILE* f = fopen(path, "rb");
    if (!f) return 0; // nothing in the socket yet
    char magic[sizeof chip_magic - 1];
    auto fail = [&](const char* why) {
        if (reason) *reason = std::string(path) + ": " + why;
        fclose(f);
        return -1;
    };
    if (fread(magic, 1, sizeof magic, f) != sizeof magic ||
        std::memcmp(magic, chip_magic, sizeof magic) != 0)
        return fail("not a chip file of the virtual programmer");
    std::map<int, VprogChip> loaded;
    for (;;) {
        uint8_t head[4];
        size_t got = fread(head, 1, 4, f);
        if (got == 0) break;
        uint32_t size = 0;
        if (got != 4 || !get32(f, size)) return fail("file is cut short");
        VirtualProgrammer model;
        VprogChip& chip = vprog_chip(model, head[0]);
        if (chip.size != size) return fail("chip size does not match its programmer code");
        chip.secret_bit = head[1] & 1;
        chip.encryption_written = head[1] & 2;
        chip.powered_off = head[1] & 4;
        chip.lock_bits = head[2] & 0x07;
        if (fread(chip.encryption, 1, 64, f) != 64 || fread(chip.data.data(), 1, size, f) != size)
            return fail("file is cut short");
        if (chip.kind == ChipKind::pld && fread(chip.mask.data(), 1, size, f) != size)
            return fail("file is cut short");
        loaded[head[0]] = std::move(chip);
    }
    fclose(f);
    for (auto& [code, chip] : loaded) vp.chips[code] = std::move(chip);
    return 0;
}
