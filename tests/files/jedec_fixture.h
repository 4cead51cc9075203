// Helpers of the JEDEC tests: transmissions with their checksums, loads and
// saves through memory streams, and the fuse list of a saved file read back
// by a parser of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/image_file.h"
#include "files/logic_files.h"
#include "files_fixture.h"
#include "state/design.h"

namespace jt {

inline uint16_t byte_sum(const std::string& bytes) {
    unsigned sum = 0;
    for (unsigned char c : bytes) sum += c;
    return static_cast<uint16_t>(sum);
}

inline std::string hex4(unsigned value) {
    char text[12];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

// STX, body, ETX and the transmission checksum; after is what follows it.
inline std::string transmission(const std::string& body, const std::string& after = "\r\n") {
    const std::string framed = "\x02" + body + "\x03";
    return framed + hex4(byte_sum(framed)) + after;
}

// The fuse checksum: fuses 8m..8m+7 form byte m, fuse 8m its lowest bit.
inline uint16_t fuse_checksum(const std::string& fuses) {
    unsigned sum = 0;
    for (size_t m = 0; m < fuses.size(); m += 8) {
        unsigned byte = 0;
        for (size_t i = 0; i < 8 && m + i < fuses.size(); ++i)
            if (fuses[m + i] == '1') byte |= 1u << i;
        sum += byte;
    }
    return static_cast<uint16_t>(sum);
}

// A fuse list of n fuses that no simple fault keeps: no period of 8, 16 or 32.
inline std::string pattern_fuses(int n, unsigned seed = 1) {
    std::string fuses;
    uint32_t x = 0x9E3779B9u * seed;
    for (int i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        fuses += (x >> 7 & 1) ? '1' : '0';
    }
    return fuses;
}

inline FILE* open_text(const std::string& text) {
    return text.empty() ? std::tmpfile()
                        : fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
}

// image_load on the bytes; fault (may be null) receives why it failed.
// jedec_only: as for a .jed name.
inline int load_text(Context& ctx, const std::string& text, HexFault* fault = nullptr,
                     bool jedec_only = false) {
    FILE* f = open_text(text);
    EXPECT_NE(f, nullptr);
    if (!f) return -99;
    const int r = image_load(ctx, f, fault, jedec_only);
    std::fclose(f);
    return r;
}

inline std::string saved_text(Context& ctx) {
    char* bytes = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&bytes, &length);
    EXPECT_EQ(jedec_write(ctx, out), 0);
    std::fclose(out);
    std::string text(bytes, length);
    std::free(bytes);
    return text;
}

// The digits of the L field of a file this program wrote (one field, from 0).
inline std::string saved_fuses(const std::string& text) {
    std::string fuses;
    size_t at = text.find("\r\nL0\r\n");
    if (at == std::string::npos) return "no L field";
    for (at += 4; at < text.size() && text[at] != '*'; ++at)
        if (text[at] == '0' || text[at] == '1') fuses += text[at];
    return fuses;
}

// The C field's number of a file, -1 when it has none.
inline long c_field(const std::string& text) {
    size_t at = text.find("*C");
    if (at == std::string::npos) at = text.find("\nC");
    if (at == std::string::npos) return -1;
    return std::strtol(text.c_str() + at + 2, nullptr, 16);
}

// Vector v (1-based) of the store as text.
inline std::string stored_vector(Context& ctx, int v) {
    return std::string(reinterpret_cast<const char*>(vector_store(ctx.design.vectors, v)),
                       ctx.design.vectors.pins);
}

} // namespace jt
