#include "shell/type_menu.h"

#include <cstdlib>
#include <iterator>
#include <string>

#include "ui/console.h"
#include "ui/popup.h"

namespace {

// The EPROM rows share one description: each voltage entry writes it from this
// column, so a row reads as the description followed by its four voltages.
constexpr int16_t VOLTAGE_TEXT_X = 4;
constexpr const char* D2716 = " 2716 (573rf2,rf5) - 2k*8  Upr=";
constexpr const char* D2732 = " 2732              - 4k*8  Upr=";
constexpr const char* D2764 = " 2764 (573rf4,rf6) - 8k*8  Upr=";
constexpr const char* D27128 = " 27128            - 16k*8  Upr=";
constexpr const char* D27256 = " 27256 (573rf8)   - 32k*8  Upr=";

// clang-format off
constexpr MenuItem rom_items[] = {
//   x   y  voltage  text                    value
    {20,  1, nullptr, " Prom: ",              0},
    { 5,  3, nullptr, "0 155re3  - 32*8  ",   1},
    { 5,  4, nullptr, "1 556rt4  - 256*4 ",   2},
    { 5,  5, nullptr, "2 556rt4a - 256*4 ",   3},
    { 5,  6, nullptr, "3 556rt5  - 512*8 ",   4},
    { 5,  7, nullptr, "4 556rt6  - 2k*8  ",   5},
    { 5,  8, nullptr, "5 556rt7  - 2k*8  ",   6},
    { 5,  9, nullptr, "6 556rt7A - 2k*8  ",   7},
    { 5, 10, nullptr, "7 556rt11 - 256*4 ",   8},
    { 5, 11, nullptr, "8 556rt12 - 1k*4  ",   9},
    { 5, 12, nullptr, "9 556rt13 - 1k*4  ",  10},
    {30,  3, nullptr, "A 556rt14 - 2k*4  ",  11},
    {30,  4, nullptr, "B 556rt15 - 2k*4  ",  12},
    {30,  5, nullptr, "C 556rt16 - 8k*8  ",  13},
    {30,  6, nullptr, "D 556rt17 - 512*8 ",  14},
    {30,  7, nullptr, "F 556rt18 - 2k*8  ",  15},
    {30,  8, nullptr, "G 556rt20 - 1k*8  ",  16},
    {30,  9, nullptr, "H 541rt1  - 256*4 ",  17},
    {30, 10, nullptr, "I 541rt2  - 2k*8  ",  18},
    {30, 11, nullptr, "J 1608rt1 - 32*8  ",  19},
    {30, 12, nullptr, "K 1623rt1 - 2k*8  ",  22},
    { 4, 15, nullptr, "EPROM Menu",          MENU_EPROM},
    {16, 15, nullptr, "FLASH Menu",          MENU_FLASH},
    {28, 15, nullptr, "MICRO Menu",          MENU_MICRO},
    {40, 15, nullptr, "PLM Menu",            MENU_PLM},
};

constexpr MenuItem plm_items[] = {
//   x   y  voltage  text                    value
    {22,  1, nullptr, " Plm: ",                0},
    { 5,  3, nullptr, "0 556rt1  (s82s101)",  91},
    { 5,  4, nullptr, "1 556rt2  (s82s100)",  92},
    { 5,  5, nullptr, "2 1556hl8 (pal16l8)",  93},
    { 5,  6, nullptr, "3 1556hp4 (pal16r4)",  94},
    { 5,  7, nullptr, "4 1556hp6 (pal16r6)",  95},
    { 5,  8, nullptr, "5 1556hp8 (pal16r8)",  96},
    {28,  3, nullptr, "6 85c220  (ep300)",    97},
    {28,  4, nullptr, "7 85c060  (ep600)",    98},
    {28,  5, nullptr, "8 85c090  (ep900)",    99},
    {28,  6, nullptr, "9 85c224",            100},
    {28,  7, nullptr, "A 85c22v10",          101},
    {28,  8, nullptr, "B 5ac312",            102},
    { 4, 10, nullptr, "EPROM Menu",          MENU_EPROM},
    {16, 10, nullptr, "FLASH Menu",          MENU_FLASH},
    {28, 10, nullptr, "MICRO Menu",          MENU_MICRO},
    {40, 10, nullptr, "ROM Menu",            MENU_ROM},
};

constexpr MenuItem eprom_items[] = {
//   x   y  voltage   text                                     value
    {30,  1, nullptr,  " Eprom: ",                                0},
    {36,  3, "12.5v ", D2716,                                    23},
    {36,  4, "12.5v ", D2732,                                    76},
    {36,  5, "12.5v ", D2764,                                    27},
    {36,  6, "12.5v ", D27128,                                   31},
    {36,  7, "12.5v ", D27256,                                   35},
    {43,  3, "21.5v ", D2716,                                    24},
    {43,  4, "21.5v ", D2732,                                    77},
    {43,  5, "21.5v ", D2764,                                    28},
    {43,  6, "21.5v ", D27128,                                   32},
    {43,  7, "21.5v ", D27256,                                   36},
    {50,  3, "23v ",   D2716,                                    25},
    {50,  4, "23v ",   D2732,                                    78},
    {50,  5, "23v ",   D2764,                                    29},
    {50,  6, "23v ",   D27128,                                   33},
    {50,  7, "23v ",   D27256,                                   37},
    {55,  3, "25v ",   D2716,                                    26},
    {55,  4, "25v ",   D2732,                                    79},
    {55,  5, "25v ",   D2764,                                    30},
    {55,  6, "25v ",   D27128,                                   34},
    {55,  7, "25v ",   D27256,                                   38},
    { 4,  9, nullptr,  " 27c512 Upr=12.5v -   64k*8 ",           39},
    { 4, 10, nullptr,  " 27c010 Upr=12.5v -  128k*8 ",           40},
    { 4, 11, nullptr,  " 27c020 Upr=12.5v -  256k*8 ",           41},
    { 4, 12, nullptr,  " 27c040 Upr=12.5v -  512k*8 ",           42},
    { 4, 13, nullptr,  " 27c080 Upr=12.5v - 1024k*8 ",           43},
    { 4, 14, nullptr,  " 27c100 Upr=12.5v -  128k*8 ",           44},
    { 4, 18, nullptr,  " 573rf3 (1801re2 ROM)       - 4k*16 ",   82},
    {32, 12, nullptr,  " 27c1024  -  64k * 16 ",                 52},
    {32, 13, nullptr,  " 27c2048  - 128k * 16 ",                 53},
    {32, 14, nullptr,  " 27c4096  - 256k * 16 ",                 54},
    { 4, 16, nullptr,  " 537ru10 Emulation for 2716 - 2k* 8 ",   80},
    { 4, 17, nullptr,  " 537ru17 Emulation for 2764 - 8k* 8 ",   81},
    { 5, 20, nullptr,  "ROM Menu",                               MENU_ROM},
    {19, 20, nullptr,  "PLM Menu",                               MENU_PLM},
    {32, 20, nullptr,  "FLASH Menu",                             MENU_FLASH},
    {48, 20, nullptr,  "MICRO Menu",                             MENU_MICRO},
};

constexpr MenuItem micro_items[] = {
//   x   y  voltage  text                           value
    {25,  1, nullptr, " Micro: ",                     0},
    { 3,  3, nullptr, " 8741    - 1k*8 ",            59},
    { 3,  4, nullptr, " 8748    - 1k*8 (1816we48)",  60},
    { 3,  5, nullptr, " 8741A   - 1k*8 ",            61},
    { 3,  6, nullptr, " 8748H   - 1k*8 ",            62},
    { 3,  7, nullptr, " 8749H   - 2k*8 ",            63},
    { 3,  9, nullptr, " 8048(H) - 1k*8 ( ROM )",     64},
    { 3, 10, nullptr, " 8049    - 2k*8 ( ROM )",     65},
    { 3, 11, nullptr, " 8050    - 4k*8 ( ROM )",     66},
    {29,  3, nullptr, " 8744H   -  4k*8 ",           68},
    {29,  4, nullptr, " 8751H   -  4k*8 (1816we51)", 67},
    {29,  5, nullptr, " 8751BH  -  4k*8 ",           73},
    {29,  6, nullptr, " 8752BH  -  8k*8 ",           74},
    {29,  7, nullptr, " 87c51   -  4k*8 ",           75},
    {29,  9, nullptr, " 87c51FA(GB) - 8k*8 (87c52)", 70},
    {29, 10, nullptr, " 87c51FB     -16k*8 (87c54)", 71},
    {29, 11, nullptr, " 87c51FC     -32k*8 (87c58)", 72},
    { 3, 12, nullptr, " 8755A   - 2k*8 (573rf10)",   69},
    { 5, 14, nullptr, "EPROM Menu",                  MENU_EPROM},
    {19, 14, nullptr, "FLASH Menu",                  MENU_FLASH},
    {33, 14, nullptr, "ROM Menu",                    MENU_ROM},
    {46, 14, nullptr, "PLM menu",                    MENU_PLM},
};

constexpr MenuItem flash_items[] = {
//   x   y  voltage  text                            value
    {24,  1, nullptr, " Flash & EEPROM: ",               0},
    { 3,  3, nullptr, " 28f256        -    32k * 8 ",   55},
    { 3,  4, nullptr, " 28f512        -    64k * 8 ",   56},
    { 3,  5, nullptr, " 28f010        -   128k * 8 ",   57},
    { 3,  6, nullptr, " 28f020        -   256k * 8 ",   58},
    { 3,  8, nullptr, " 28f001BX/T    -   128k * 8 ",   83},
    { 3,  9, nullptr, " 28f001BX/B    -   128k * 8 ",   84},
    {31,  3, nullptr, " 558rr2           -   2k * 8 ",  85},
    {31,  4, nullptr, " 573rr2           -   2k * 8 ",  86},
    {31,  5, nullptr, " 558rr3           -   8k * 8 ",  87},
    {31,  6, nullptr, " 558rr4           -   8k * 8 ",  88},
    {31,  8, nullptr, " 2864A (1609rr2 ) -   8k * 8 ",  89},
    {31,  9, nullptr, " 28c64 ( 573rr3 ) -   8k * 8 ",  45},
    {31, 10, nullptr, " 28c256           -  32k * 8 ",  47},
    {31, 11, nullptr, " AT28c010         - 128k * 8 ",  48},
    {31, 12, nullptr, " AT28c020         - 256k * 8 ",  49},
    {31, 13, nullptr, " AT28c040         - 512k * 8 ",  50},
    {31, 14, nullptr, " AT28c1024        - 64k  *16 ",  51},
    { 5, 16, nullptr, "ROM Menu",                       MENU_ROM},
    {17, 16, nullptr, "PLM Menu",                       MENU_PLM},
    {30, 16, nullptr, "EPROM Menu",                     MENU_EPROM},
    {44, 16, nullptr, "MICRO Menu",                     MENU_MICRO},
};

// Search order for the current type: ROM, PLM, EPROM, MICRO, FLASH.
constexpr TypeMenuTable menus[] = {
    {rom_items,   std::size(rom_items),   47, 14, MENU_ROM},
    {plm_items,   std::size(plm_items),   46,  9, MENU_PLM},
    {eprom_items, std::size(eprom_items), 57, 19, MENU_EPROM},
    {micro_items, std::size(micro_items), 53, 13, MENU_MICRO},
    {flash_items, std::size(flash_items), 57, 15, MENU_FLASH},
};
// clang-format on
static_assert(std::size(rom_items) == 25 && std::size(plm_items) == 17 &&
              std::size(eprom_items) == 37 && std::size(micro_items) == 22 &&
              std::size(flash_items) == 22);

constexpr int text_length(const char* s) {
    return s ? static_cast<int>(std::char_traits<char>::length(s)) : 0;
}

// Every entry stands inside its box's frame, the title on the frame's top
// line, and a voltage row's description ends before the voltages begin.
constexpr bool fits(const TypeMenuTable& t) {
    const int last_column = t.width + 3, last_row = t.height + 1;
    for (int i = 0; i < t.count; ++i) {
        const MenuItem& e = t.items[i];
        if (i == 0 ? e.y != 1 : e.y < 2 || e.y > last_row) return false;
        int end = e.x + text_length(e.voltage ? e.voltage : e.text);
        if (e.x < 3 || end > last_column) return false;
        if (e.voltage && VOLTAGE_TEXT_X + text_length(e.text) >= e.x) return false;
    }
    return true;
}
static_assert(fits(menus[0]) && fits(menus[1]) && fits(menus[2]) && fits(menus[3]) &&
              fits(menus[4]));

int menu_slot(int16_t code) {
    for (int m = 0; m < 5; ++m)
        if (menus[m].code == code) return m;
    return 0;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An entry's first character, the voltage's on an EPROM row, is its hot key.
const char* lead(const MenuItem& e) { return e.voltage ? e.voltage : e.text; }

void draw_entry(int left, int top, const MenuItem& e, bool selected) {
    uint8_t text_attr =
        static_cast<uint8_t>(selected ? colors.type_menu_select : colors.type_menu_text);
    uint8_t key_attr = static_cast<uint8_t>(colors.type_menu_key);
    const char* first = lead(e);
    bool key_first = !selected && first[0] != 0 && !is_digit(first[1]);
    scr_goto(left + e.x, top + e.y);
    for (const char* p = first; *p; ++p)
        scr_putc_attr(static_cast<uint8_t>(*p), key_first && p == first ? key_attr : text_attr);
    if (!e.voltage) return;
    scr_goto(left + VOLTAGE_TEXT_X, top + e.y);
    for (const char* p = e.text; *p; ++p) scr_putc_attr(static_cast<uint8_t>(*p), text_attr);
}

int floor_half(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// One menu: gives a type entry's value, a switch code, or -1 for Esc.
int run_menu(int m, int highlighted) {
    const TypeMenuTable& t = menus[m];
    PopupWindow* box =
        popup_open("", t.width, t.height, static_cast<uint8_t>(colors.type_menu_box), 0);
    // Same origin popup_open uses, should the box have no saved cells.
    int left = box ? box->left : floor_half(73 - t.width);
    int top = box ? box->top : floor_half(20 - t.height);
    for (int i = 0; i < t.count; ++i) draw_entry(left, top, t.items[i], false);
    draw_entry(left, top, t.items[highlighted], true);
    for (;;) {
        int k = read_key();
        if (k == KEY_ENTER) {
            popup_close(box);
            return t.items[highlighted].value;
        }
        if (k == KEY_ESC) {
            popup_close(box);
            return -1;
        }
        if (k == KEY_UP || k == KEY_DOWN || k == KEY_LEFT || k == KEY_RIGHT || k == KEY_HOME ||
            k == KEY_END) {
            int next = type_menu_move(t, highlighted, k);
            if (next != highlighted) {
                draw_entry(left, top, t.items[highlighted], false);
                draw_entry(left, top, t.items[next], true);
                highlighted = next;
            }
            continue;
        }
        if (k <= 0 || k > 0xFF) continue;
        int hit = -1;
        for (int i = 1; i < t.count; ++i)
            if (static_cast<uint8_t>(lead(t.items[i])[0]) == k) hit = i;
        if (hit > 0) {
            popup_close(box);
            return t.items[hit].value;
        }
    }
}

// Best candidate by a score: the first strictly better one in table order wins.
template <typename Score, typename Better>
int pick(const TypeMenuTable& t, int from, bool other_row, Score score, Better better) {
    const MenuItem& c = t.items[from];
    int best = -1;
    int best_value = 0;
    for (int i = 1; i < t.count; ++i) {
        const MenuItem& e = t.items[i];
        if (other_row && e.y == c.y) continue;
        int v = score(e.x, e.y);
        if (v <= -2000 || v >= 2000 || v == 0) continue;
        if (best < 0 || better(v, best_value)) {
            best = i;
            best_value = v;
        }
    }
    return best;
}

} // namespace

const TypeMenuTable& type_menu_table(int16_t code) { return menus[menu_slot(code)]; }

int type_menu_move(const TypeMenuTable& t, int from, int key) {
    const int cx = t.items[from].x, cy = t.items[from].y;
    auto below = [](int v) { return v < 0; };
    auto above = [](int v) { return v > 0; };
    auto largest_below = [&](auto score, bool other_row) {
        return pick(
            t, from, other_row,
            [&](int x, int y) {
                int v = score(x, y);
                return below(v) ? v : 0;
            },
            [](int v, int best) { return v > best; });
    };
    auto smallest_above = [&](auto score, bool other_row) {
        return pick(
            t, from, other_row,
            [&](int x, int y) {
                int v = score(x, y);
                return above(v) ? v : 0;
            },
            [](int v, int best) { return v < best; });
    };
    auto home = [&] {
        return smallest_above([](int x, int y) { return (y - 1) * 80 + std::abs(x - 1); }, false);
    };
    auto end = [&] {
        return largest_below([](int x, int y) { return (y - 25) * 80 - std::abs(x - 80); }, false);
    };
    int r = -1;
    switch (key) {
    case KEY_UP:
        r = largest_below([&](int x, int y) { return (y - cy) * 80 - std::abs(x - cx); }, true);
        if (r < 0)
            r = largest_below([&](int x, int y) { return (y - 25) * 80 - std::abs(x - cx); },
                              false);
        break;
    case KEY_DOWN:
        r = smallest_above([&](int x, int y) { return (y - cy) * 80 + std::abs(x - cx); }, true);
        if (r < 0)
            r = smallest_above([&](int x, int y) { return (y - 1) * 80 + std::abs(x - cx); },
                               false);
        break;
    case KEY_LEFT:
        r = largest_below([&](int x, int y) { return x + (y - cy) * 80 - cx; }, false);
        if (r < 0) r = end();
        break;
    case KEY_RIGHT:
        r = smallest_above([&](int x, int y) { return x + (y - cy) * 80 - cx; }, false);
        if (r < 0) r = home();
        break;
    case KEY_HOME: r = home(); break;
    case KEY_END: r = end(); break;
    default: break;
    }
    return r < 0 ? from : r;
}

int type_menu(int current) {
    int m = -1, highlighted = 1;
    for (int s = 0; s < 5 && m < 0; ++s)
        for (int i = 1; i < menus[s].count; ++i)
            if (menus[s].items[i].value == current + 1) {
                m = s;
                highlighted = i;
                break;
            }
    // A type no menu lists still needs a menu to open on.
    if (m < 0) m = 0;
    for (;;) {
        int v = run_menu(m, highlighted);
        if (v == -1) return -1;
        if (v > 0) return v - 1;
        m = menu_slot(static_cast<int16_t>(v));
        highlighted = 1;
    }
}
