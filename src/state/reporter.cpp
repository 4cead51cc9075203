#include "state/reporter.h"

#include <cstdio>

bool Progress::percent(uint32_t done, uint32_t total) {
    if (total > 32768) {
        done >>= 8;
        total >>= 8;
    }
    int shown = total ? static_cast<int>(done * 100 / total) : 100;
    if (shown == shown_) return false;
    char text[16];
    std::snprintf(text, sizeof text, "\r%02d %%", shown);
    figure(text);
    shown_ = shown;
    return true;
}
