#include "devices/national_names.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The Latin letter the catalogue writes for each Cyrillic capital А to Я
// (U+0410 + k); 0 for a letter no catalogue name holds.
// clang-format off
constexpr char LATIN_OF[32] = {
    'a', 0,   0,   0,   0,   'e', 0,   0,    // А Б В Г Д Е Ж З
    0,   0,   'k', 'l', 'm', 0,   0,   'p',  // И Й К Л М Н О П
    'r', 0,   't', 'u', 'f', 'h', 0,   0,    // Р С Т У Ф Х Ц Ч
    0,   0,   0,   0,   0,   0,   0,   0,    // Ш Щ Ъ Ы Ь Э Ю Я
};
// clang-format on

constexpr unsigned CYRILLIC_A = 0x410; // А; U+0430 а to U+044F я are the small letters

enum class Page { utf8, cp1251, cp866 };
const char* const PAGE_NAMES[] = {"UTF-8", "CP1251", "CP866"};

// The next character of text in the page: ASCII as it stands, a Cyrillic
// letter as its code point; 0 at the end, -1 for a byte of no letter.
long next_char(Page page, const unsigned char*& p) {
    const unsigned c = *p;
    if (c == 0) return 0;
    ++p;
    if (c < 0x80) return c;
    switch (page) {
    case Page::utf8:
        // U+0410 to U+044F: D0 90 to D0 BF, D1 80 to D1 8F.
        if ((c == 0xD0 && *p >= 0x90 && *p <= 0xBF) || (c == 0xD1 && *p >= 0x80 && *p <= 0x8F))
            return ((c & 0x1F) << 6 | (*p++ & 0x3F));
        return -1;
    case Page::cp1251: return c >= 0xC0 ? CYRILLIC_A + (c - 0xC0) : -1;
    case Page::cp866:
        if (c <= 0xAF) return CYRILLIC_A + (c - 0x80);                     // А to Я, а to п
        if (c >= 0xE0 && c <= 0xEF) return CYRILLIC_A + 0x30 + (c - 0xE0); // р to я
        return -1;
    }
    return -1;
}

void put_utf8(std::string& out, long ch) {
    if (ch < 0x80) {
        out += static_cast<char>(ch);
        return;
    }
    out += static_cast<char>(0xC0 | ch >> 6);
    out += static_cast<char>(0x80 | (ch & 0x3F));
}

// The text read in one page; false when a byte is no letter of it, or no
// Cyrillic letter is in it.
bool read_in(Page page, const char* text, NationalName& n) {
    std::string latin, utf8;
    bool cyrillic = false;
    size_t prefix = 0; // Latin letters of a leading К, КР or КМ
    bool in_prefix = true;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    for (long ch; (ch = next_char(page, p)) != 0;) {
        if (ch < 0) return false;
        put_utf8(utf8, ch);
        if (ch < 0x80) {
            in_prefix = false;
            latin += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
            continue;
        }
        const char l = LATIN_OF[(ch - CYRILLIC_A) % 32];
        if (!l) return false;
        cyrillic = true;
        if (in_prefix && ((latin.empty() && l == 'k') || (latin == "k" && (l == 'r' || l == 'm'))))
            ++prefix;
        else
            in_prefix = false;
        latin += l;
    }
    // The series number follows a prefix; a name of letters alone is no name here.
    if (!cyrillic || prefix >= latin.size() || latin[prefix] < '0' || latin[prefix] > '9')
        return false;
    latin.erase(0, prefix);
    if (latin.size() >= sizeof n.latin || utf8.size() >= sizeof n.utf8) return false;
    std::snprintf(n.latin, sizeof n.latin, "%s", latin.c_str());
    std::snprintf(n.utf8, sizeof n.utf8, "%s", utf8.c_str());
    n.code_page = PAGE_NAMES[static_cast<int>(page)];
    n.match = device_match_name(n.latin);
    return true;
}

} // namespace

NationalName device_national_name(const char* text) {
    for (Page page : {Page::utf8, Page::cp1251, Page::cp866}) {
        NationalName n;
        if (read_in(page, text, n) && n.match.match != NameMatch::unknown) return n;
    }
    return {};
}
