#include "devices/type_menu.h"

#include <cstdlib>

#include "ui/console.h"
#include "ui/popup.h"

namespace {

// The EPROM rows write the voltage in its column, step back and write the
// chip's description at the row's start, so a row reads as one line.
#define B38 "\x01\x26"
#define B45 "\x01\x2D"
#define B50 "\x01\x32"
#define B55 "\x01\x37"
#define D2716 " 2716 (573rf2,rf5) - 2k*8  Upr="
#define D2732 " 2732              - 4k*8  Upr="
#define D2764 " 2764 (573rf4,rf6) - 8k*8  Upr="
#define D27128 " 27128            - 16k*8  Upr="
#define D27256 " 27256 (573rf8)   - 32k*8  Upr="

// clang-format off
MenuItem rom_items[] = {
    {20,  1, " Prom: ",              0},
    { 5,  3, "0 155re3  - 32*8  ",   1},
    { 0, -1, "1 556rt4  - 256*4 ",   2},
    { 0, -1, "2 556rt4a - 256*4 ",   3},
    { 0, -1, "3 556rt5  - 512*8 ",   4},
    { 0, -1, "4 556rt6  - 2k*8  ",   5},
    { 0, -1, "5 556rt7  - 2k*8  ",   6},
    { 0, -1, "6 556rt7A - 2k*8  ",   7},
    { 0, -1, "7 556rt11 - 256*4 ",   8},
    { 0, -1, "8 556rt12 - 1k*4  ",   9},
    { 0, -1, "9 556rt13 - 1k*4  ",  10},
    {30,  3, "A 556rt14 - 2k*4  ",  11},
    { 0, -1, "B 556rt15 - 2k*4  ",  12},
    { 0, -1, "C 556rt16 - 8k*8  ",  13},
    { 0, -1, "D 556rt17 - 512*8 ",  14},
    { 0, -1, "F 556rt18 - 2k*8  ",  15},
    { 0, -1, "G 556rt20 - 1k*8  ",  16},
    { 0, -1, "H 541rt1  - 256*4 ",  17},
    { 0, -1, "I 541rt2  - 2k*8  ",  18},
    { 0, -1, "J 1608rt1 - 32*8  ",  19},
    { 0, -1, "K 1623rt1 - 2k*8  ",  22},
    { 4, 15, "EPROM Menu",          MENU_EPROM},
    {16,  0, "FLASH Menu",          MENU_FLASH},
    {28,  0, "MICRO Menu",          MENU_MICRO},
    {40,  0, "PLM Menu",            MENU_PLM},
};

MenuItem plm_items[] = {
    {22,  1, " Plm: ",                0},
    { 5,  3, "0 556rt1  (s82s101)",  91},
    { 0, -1, "1 556rt2  (s82s100)",  92},
    { 0, -1, "2 1556hl8 (pal16l8)",  93},
    { 0, -1, "3 1556hp4 (pal16r4)",  94},
    { 0, -1, "4 1556hp6 (pal16r6)",  95},
    { 0, -1, "5 1556hp8 (pal16r8)",  96},
    {28,  3, "6 85c220  (ep300)",    97},
    { 0, -1, "7 85c060  (ep600)",    98},
    { 0, -1, "8 85c090  (ep900)",    99},
    { 0, -1, "9 85c224",            100},
    { 0, -1, "A 85c22v10",          101},
    { 0, -1, "B 5ac312",            102},
    { 4, 10, "EPROM Menu",          MENU_EPROM},
    {16,  0, "FLASH Menu",          MENU_FLASH},
    {28,  0, "MICRO Menu",          MENU_MICRO},
    {40,  0, "ROM Menu",            MENU_ROM},
};

MenuItem eprom_items[] = {
    {30,  1, " Eprom: ",                                0},
    {36,  3, "12.5v " B38 D2716,                       23},
    { 0, -1, "12.5v " B38 D2732,                       76},
    { 0, -1, "12.5v " B38 D2764,                       27},
    { 0, -1, "12.5v " B38 D27128,                      31},
    { 0, -1, "12.5v " B38 D27256,                      35},
    {43,  3, "21.5v " B45 D2716,                       24},
    { 0, -1, "21.5v " B45 D2732,                       77},
    { 0, -1, "21.5v " B45 D2764,                       28},
    { 0, -1, "21.5v " B45 D27128,                      32},
    { 0, -1, "21.5v " B45 D27256,                      36},
    {50,  3, "23v " B50 D2716,                         25},
    { 0, -1, "23v " B50 D2732,                         78},
    { 0, -1, "23v " B50 D2764,                         29},
    { 0, -1, "23v " B50 D27128,                        33},
    { 0, -1, "23v " B50 D27256,                        37},
    {55,  3, "25v " B55 D2716,                         26},
    { 0, -1, "25v " B55 D2732,                         79},
    { 0, -1, "25v " B55 D2764,                         30},
    { 0, -1, "25v " B55 D27128,                        34},
    { 0, -1, "25v " B55 D27256,                        38},
    { 4,  9, " 27c512 Upr=12.5v -   64k*8 ",           39},
    { 0, -1, " 27c010 Upr=12.5v -  128k*8 ",           40},
    { 0, -1, " 27c020 Upr=12.5v -  256k*8 ",           41},
    { 0, -1, " 27c040 Upr=12.5v -  512k*8 ",           42},
    { 0, -1, " 27c080 Upr=12.5v - 1024k*8 ",           43},
    { 0, -1, " 27c100 Upr=12.5v -  128k*8 ",           44},
    { 4, 18, " 573rf3 (1801re2 ROM)       - 4k*16 ",   82},
    {32, 12, " 27c1024  -  64k * 16 ",                 52},
    { 0, -1, " 27c2048  - 128k * 16 ",                 53},
    { 0, -1, " 27c4096  - 256k * 16 ",                 54},
    { 4, 16, " 537ru10 Emulation for 2716 - 2k* 8 ",   80},
    { 0, -1, " 537ru17 Emulation for 2764 - 8k* 8 ",   81},
    { 5, 20, "ROM Menu",                               MENU_ROM},
    {19,  0, "PLM Menu",                               MENU_PLM},
    {32,  0, "FLASH Menu",                             MENU_FLASH},
    {48,  0, "MICRO Menu",                             MENU_MICRO},
};

MenuItem micro_items[] = {
    {25,  1, " Micro: ",                     0},
    { 3,  3, " 8741    - 1k*8 ",            59},
    { 0, -1, " 8748    - 1k*8 (1816we48)",  60},
    { 0, -1, " 8741A   - 1k*8 ",            61},
    { 0, -1, " 8748H   - 1k*8 ",            62},
    { 0, -1, " 8749H   - 2k*8 ",            63},
    { 3,  9, " 8048(H) - 1k*8 ( ROM )",     64},
    { 0, -1, " 8049    - 2k*8 ( ROM )",     65},
    { 0, -1, " 8050    - 4k*8 ( ROM )",     66},
    {29,  3, " 8744H   -  4k*8 ",           68},
    { 0, -1, " 8751H   -  4k*8 (1816we51)", 67},
    { 0, -1, " 8751BH  -  4k*8 ",           73},
    { 0, -1, " 8752BH  -  8k*8 ",           74},
    { 0, -1, " 87c51   -  4k*8 ",           75},
    {29,  9, " 87c51FA(GB) - 8k*8 (87c52)", 70},
    { 0, -1, " 87c51FB     -16k*8 (87c54)", 71},
    { 0, -1, " 87c51FC     -32k*8 (87c58)", 72},
    { 3, 12, " 8755A   - 2k*8 (573rf10)",   69},
    { 5, 14, "EPROM Menu",                  MENU_EPROM},
    {19,  0, "FLASH Menu",                  MENU_FLASH},
    {33,  0, "ROM Menu",                    MENU_ROM},
    {46,  0, "PLM menu",                    MENU_PLM},
};

MenuItem flash_items[] = {
    {24,  1, " Flash & EEPROM: ",               0},
    { 3,  3, " 28f256        -    32k * 8 ",   55},
    { 0, -1, " 28f512        -    64k * 8 ",   56},
    { 0, -1, " 28f010        -   128k * 8 ",   57},
    { 0, -1, " 28f020        -   256k * 8 ",   58},
    { 0,  8, " 28f001BX/T    -   128k * 8 ",   83},
    { 0, -1, " 28f001BX/B    -   128k * 8 ",   84},
    {31,  3, " 558rr2           -   2k * 8 ",  85},
    { 0, -1, " 573rr2           -   2k * 8 ",  86},
    { 0, -1, " 558rr3           -   8k * 8 ",  87},
    { 0, -1, " 558rr4           -   8k * 8 ",  88},
    {31,  8, " 2864A (1609rr2 ) -   8k * 8 ",  89},
    { 0, -1, " 28c64 ( 573rr3 ) -   8k * 8 ",  45},
    { 0, -1, " 28c256           -  32k * 8 ",  47},
    { 0, -1, " AT28c010         - 128k * 8 ",  48},
    { 0, -1, " AT28c020         - 256k * 8 ",  49},
    { 0, -1, " AT28c040         - 512k * 8 ",  50},
    { 0, -1, " AT28c1024        - 64k  *16 ",  51},
    { 5, 16, "ROM Menu",                       MENU_ROM},
    {17,  0, "PLM Menu",                       MENU_PLM},
    {30,  0, "EPROM Menu",                     MENU_EPROM},
    {44,  0, "MICRO Menu",                     MENU_MICRO},
};
// clang-format on

#undef B38
#undef B45
#undef B50
#undef B55
#undef D2716
#undef D2732
#undef D2764
#undef D27128
#undef D27256

template <int N> constexpr int count_of(MenuItem (&)[N]) { return N; }

// Search order for the current type: ROM, PLM, EPROM, MICRO, FLASH.
// clang-format off
TypeMenuTable menus[] = {
    {rom_items,   count_of(rom_items),   47, 14, MENU_ROM},
    {plm_items,   count_of(plm_items),   46,  9, MENU_PLM},
    {eprom_items, count_of(eprom_items), 57, 19, MENU_EPROM},
    {micro_items, count_of(micro_items), 53, 13, MENU_MICRO},
    {flash_items, count_of(flash_items), 57, 15, MENU_FLASH},
};
// clang-format on
bool resolved[5] = {};

// Relative positions become absolute offsets once, in table order.
void resolve(int m) {
    if (resolved[m]) return;
    int px = 1, py = 1;
    TypeMenuTable& t = menus[m];
    for (int i = 0; i < t.count; ++i) {
        MenuItem& e = t.items[i];
        int x = e.x > 0 ? e.x : (e.x == 0 ? px : px + 1);
        int y = e.y > 0 ? e.y : (e.y == 0 ? py : py + 1);
        e.x = static_cast<int16_t>(x);
        e.y = static_cast<int16_t>(y);
        px = x;
        py = y;
    }
    resolved[m] = true;
}

int menu_slot(int16_t code) {
    for (int m = 0; m < 5; ++m)
        if (menus[m].code == code) return m;
    return 0;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

void draw_entry(int left, int top, const MenuItem& e, bool selected) {
    uint8_t text_attr =
        static_cast<uint8_t>(selected ? colors.type_menu_select : colors.type_menu_text);
    uint8_t key_attr = static_cast<uint8_t>(colors.type_menu_key);
    bool key_first = !selected && e.text[0] != 0 && !is_digit(e.text[1]);
    scr_goto(left + e.x, top + e.y);
    for (const char* p = e.text; *p; ++p) {
        if (*p == '\x01') {
            if (!p[1]) break;
            scr_column -= static_cast<uint8_t>(p[1]);
            ++p;
            continue;
        }
        scr_putc_attr(static_cast<uint8_t>(*p), key_first && p == e.text ? key_attr : text_attr);
    }
}

int floor_half(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// One menu: gives a type entry's value, a switch code, or -1 for Esc.
int run_menu(int m, int highlighted) {
    resolve(m);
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
            if (static_cast<uint8_t>(t.items[i].text[0]) == k) hit = i;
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

const TypeMenuTable& type_menu_table(int16_t code) {
    int m = menu_slot(code);
    resolve(m);
    return menus[m];
}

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
