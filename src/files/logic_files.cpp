#include "files/logic_files.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "ui/popup.h"

namespace {

constexpr int STX = 0x02;
constexpr int ETX = 0x03;

// The fuse-map formats are not there yet: say so rather than load or write
// something that only looks right. outer is closed with the message.
int not_yet(PopupWindow* outer) {
    const char* text = "Fuse-map files not supported yet";
    PopupWindow* msg = popup_open(text, static_cast<int>(std::strlen(text)) + 1, 1,
                                  static_cast<uint8_t>(colors.error_box), 8);
    close_after_key(outer, msg);
    return -1;
}

// The hexadecimal number after an ETX, blanks first skipped; -1 when none.
long read_hex(FILE* file) {
    int c;
    do c = std::fgetc(file);
    while (c != EOF && std::isspace(c));
    long value = 0;
    int digits = 0;
    while (c != EOF && std::isxdigit(c)) {
        if (value <= 0xFFFFFF)
            value = value * 16 + (std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10);
        ++digits;
        c = std::fgetc(file);
    }
    if (c != EOF) std::ungetc(c, file);
    return digits ? value : -1;
}

} // namespace

bool jedec_detect(FILE* file) {
    bool found = false;
    int c = 0;
    while (!found && c != EOF) {
        while ((c = std::fgetc(file)) != EOF && c != STX) {
        }
        if (c == EOF) break;
        uint16_t sum = STX;
        for (;;) {
            while ((c = std::fgetc(file)) != EOF) {
                sum = static_cast<uint16_t>(sum + c);
                if (c == ETX) break;
            }
            if (c == EOF) break;
            long number = read_hex(file);
            if (number < 0) break; // look for another STX
            if (number == 0 || number == sum) {
                found = true;
                break;
            }
        }
    }
    std::rewind(file);
    return found;
}

int jedec_device_lookup(FILE*) { return -1; }

int jedec_read(FILE*) { return not_yet(nullptr); }
int jedec_write(FILE*) { return not_yet(nullptr); }
int fpla_read_binary(FILE*) { return not_yet(nullptr); }
int pal_read_binary(FILE*) { return not_yet(nullptr); }
