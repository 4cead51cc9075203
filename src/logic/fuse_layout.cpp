#include "logic/fuse_layout.h"

uint16_t pal_word_get(const FuseMap& map, int index) {
    const int bit = index >= 256 ? 0 : 1;
    const int term = index & 0xFF;
    uint16_t word = 0;
    for (int c = 0; c < PAL_COLUMNS; ++c)
        if (pal_cell(map, term, c) >> bit & 1) word |= static_cast<uint16_t>(1u << c);
    return word;
}

void pal_word_set(FuseMap& map, int index, uint16_t word) {
    const int bit = index >= 256 ? 0 : 1;
    const int term = index & 0xFF;
    for (int c = 0; c < PAL_COLUMNS; ++c) {
        uint8_t& cell = pal_cell(map, term, c);
        cell = static_cast<uint8_t>((cell & ~(1 << bit)) | ((word >> c & 1) << bit));
    }
}

void pal_clear_table(FuseMap& map) {
    for (int i = 0; i < PAL_CELLS; ++i) map[i] = 0;
}

uint16_t fpla_word_get(const FuseMap& map, int index) {
    uint16_t word = 0;
    if (index == 1024) {
        for (int f = 0; f < FPLA_OUTPUTS; ++f)
            if (fpla_link(fpla_polarity_cell(map, 7 - f))) word |= static_cast<uint16_t>(1u << f);
    } else if (index >= 512) {
        for (int f = 0; f < FPLA_OUTPUTS; ++f)
            if (fpla_link(fpla_or_cell(map, index - 512, 7 - f)))
                word |= static_cast<uint16_t>(1u << f);
    } else {
        const int bit = index >= 256 ? 0 : 1;
        const int term = index & 0xFF;
        for (int i = 0; i < FPLA_INPUTS; ++i)
            if (fpla_and_cell(map, term, 15 - i) >> bit & 1) word |= static_cast<uint16_t>(1u << i);
    }
    return word;
}

void fpla_word_set(FuseMap& map, int index, uint16_t word) {
    if (index == 1024) {
        for (int f = 0; f < FPLA_OUTPUTS; ++f) fpla_polarity_cell(map, 7 - f) = word >> f & 1;
    } else if (index >= 512) {
        for (int f = 0; f < FPLA_OUTPUTS; ++f)
            fpla_or_cell(map, index - 512, 7 - f) = word >> f & 1;
    } else {
        const int bit = index >= 256 ? 0 : 1;
        const int term = index & 0xFF;
        for (int i = 0; i < FPLA_INPUTS; ++i) {
            uint8_t& cell = fpla_and_cell(map, term, 15 - i);
            cell = static_cast<uint8_t>((cell & ~(1 << bit)) | ((word >> i & 1) << bit));
        }
    }
}

void fpla_blank(FuseMap& map) {
    for (uint8_t& cell : map) cell = 0;
    for (int t = 0; t < FPLA_TERMS; ++t) {
        fpla_word_set(map, t, 0);
        fpla_word_set(map, 256 + t, 0);
        fpla_word_set(map, 512 + t, 0xFF);
    }
    fpla_word_set(map, 1024, 0xFF);
}

LogicPlanes logic_planes_of_map(const FuseMap& map, LogicDevice device) {
    LogicPlanes planes;
    planes.device = device;
    if (logic_is_pal(device)) {
        for (int t = 0; t < PAL_TERMS; ++t) {
            planes.complement_blown[t] = pal_word_get(map, t);
            planes.true_blown[t] = pal_word_get(map, 256 + t);
        }
        return planes;
    }
    for (int t = 0; t < FPLA_TERMS; ++t) {
        planes.complement_blown[t] = fpla_word_get(map, t);
        planes.true_blown[t] = fpla_word_get(map, 256 + t);
        planes.or_links[t] = static_cast<uint8_t>(fpla_word_get(map, 512 + t));
    }
    planes.polarity = static_cast<uint8_t>(fpla_word_get(map, 1024));
    return planes;
}

void logic_map_of_planes(const LogicPlanes& planes, FuseMap& map) {
    for (uint8_t& cell : map) cell = 0;
    if (logic_is_pal(planes.device)) {
        for (int t = 0; t < PAL_TERMS; ++t) {
            pal_word_set(map, t, planes.complement_blown[t]);
            pal_word_set(map, 256 + t, planes.true_blown[t]);
        }
        return;
    }
    for (int t = 0; t < FPLA_TERMS; ++t) {
        fpla_word_set(map, t, planes.complement_blown[t]);
        fpla_word_set(map, 256 + t, planes.true_blown[t]);
        fpla_word_set(map, 512 + t, planes.or_links[t]);
    }
    fpla_word_set(map, 1024, planes.polarity);
}

LogicPlanes logic_planes_of_chip(const uint8_t* chip, LogicDevice device) {
    LogicPlanes planes;
    planes.device = device;
    const bool pal = logic_is_pal(device);
    const int terms = pal ? PAL_TERMS : FPLA_TERMS;
    for (int t = 0; t < terms; ++t) {
        planes.complement_blown[t] = static_cast<uint16_t>(chip[2 * t] | chip[2 * t + 1] << 8);
        planes.true_blown[t] = static_cast<uint16_t>(chip[256 + 2 * t] | chip[257 + 2 * t] << 8);
        if (!pal) planes.or_links[t] = chip[512 + t];
    }
    if (!pal) planes.polarity = chip[1024];
    return planes;
}
