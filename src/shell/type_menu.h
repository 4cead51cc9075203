// The five type-selection menus (ROM, PLM, EPROM, MICRO, FLASH).
#pragma once

#include <cstdint>

// One entry of a menu table, at its offset from the box's top-left cell.
struct MenuItem {
    int16_t x, y;
    const char* voltage; // EPROM entries: written at (x, y); the text then starts the row
    const char* text;
    int16_t value; // 0 title, type index + 1, or a negative switch code
};

constexpr int16_t MENU_ROM = -2;
constexpr int16_t MENU_PLM = -3;
constexpr int16_t MENU_EPROM = -4;
constexpr int16_t MENU_MICRO = -5;
constexpr int16_t MENU_FLASH = -6;

// Runs the menus opened on the current type's entry; the chosen type index,
// or -1 for Esc.
int type_menu(int current);

// For tests and the navigation rules: one menu's table.
struct TypeMenuTable {
    const MenuItem* items;
    int count;
    int width, height;
    int16_t code;
};
const TypeMenuTable& type_menu_table(int16_t code);
// The entry the cursor key moves to from entry `from` of the table.
int type_menu_move(const TypeMenuTable& table, int from, int key);
