// The main screen: banner, status fields, the main menu and its F-key lines.
#pragma once

#include <cstdint>

struct Context;
struct DeviceType;

struct MenuRect {
    int left, top, right, bottom;
};

constexpr MenuRect MENU_RECT = {10, 6, 70, 13};
constexpr int MAIN_MENU_ITEMS = 10;

extern const char* const main_menu_items[MAIN_MENU_ITEMS + 1]; // [0] is the title

void show_banner(Context& ctx);
void show_type_field(const DeviceType& type);
void show_file_field(const char* name, bool show);
void show_f3_hint(const DeviceType& type); // the F3 line of the type's special functions
void show_f4_hint(Context& ctx);
void show_link_error(
    const Context& ctx); // row 24: why the serial port could not be opened, if it could not

// How the menu was left: Enter runs the item, Esc asks whether to end the program.
enum class MenuKey { enter, esc };
struct MenuChoice {
    int item; // 1..count, the one the bar was on
    MenuKey key;
    bool operator==(const MenuChoice&) const = default;
};
// at_once: the start item is shown chosen and given as entered, no key read.
enum class MenuStart { wait, at_once };

MenuChoice main_menu(Context& ctx, const char* const* items, int start, const MenuRect& rect,
                     uint8_t select_attr, uint8_t text_attr, uint8_t key_attr, int count, bool full,
                     MenuStart how = MenuStart::wait);
