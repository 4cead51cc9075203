// Text console: an in-memory 80 x 25 screen of CP866 cells with windows, a
// cursor and a key queue. A backend (terminal or test) presents the cells
// and feeds keys; nothing above this layer knows which one is attached.
#pragma once

#include <cstdarg>
#include <cstdint>

constexpr int SCREEN_COLS = 80;
constexpr int SCREEN_ROWS = 25;

// Extended keys arrive as 0x200 + scan code (see read_raw_key).
constexpr int KEY_BACKSPACE = 8;
constexpr int KEY_TAB = 9;
constexpr int KEY_ENTER = 13;
constexpr int KEY_ESC = 27;
constexpr int KEY_EXT = 0x200;
constexpr int KEY_F1 = KEY_EXT + 0x3B;
constexpr int KEY_F2 = KEY_EXT + 0x3C;
constexpr int KEY_F3 = KEY_EXT + 0x3D;
constexpr int KEY_F4 = KEY_EXT + 0x3E;
constexpr int KEY_F5 = KEY_EXT + 0x3F;
constexpr int KEY_F6 = KEY_EXT + 0x40;
constexpr int KEY_F7 = KEY_EXT + 0x41;
constexpr int KEY_F8 = KEY_EXT + 0x42;
constexpr int KEY_F9 = KEY_EXT + 0x43;
constexpr int KEY_F10 = KEY_EXT + 0x44;
constexpr int KEY_HOME = KEY_EXT + 0x47;
constexpr int KEY_UP = KEY_EXT + 0x48;
constexpr int KEY_PGUP = KEY_EXT + 0x49;
constexpr int KEY_LEFT = KEY_EXT + 0x4B;
constexpr int KEY_RIGHT = KEY_EXT + 0x4D;
constexpr int KEY_END = KEY_EXT + 0x4F;
constexpr int KEY_DOWN = KEY_EXT + 0x50;
constexpr int KEY_PGDN = KEY_EXT + 0x51;
constexpr int KEY_DEL = KEY_EXT + 0x53;
constexpr int KEY_CTRL_PGDN = KEY_EXT + 0x76;
constexpr int KEY_CTRL_PGUP = KEY_EXT + 0x84;

struct Cell {
    uint8_t ch;   // CP866 code
    uint8_t attr; // low nibble foreground, bits 4-6 background
};

// What a platform gives the console. Every function pointer may be null.
struct ConsoleBackend {
    // Blocks until a key arrives; gives the key code (character or 0x200 + scan).
    int (*wait_key)();
    // Gives a key code if one is ready, else -1; never blocks.
    int (*poll_key)();
    // Sends the changed cells and the cursor to the device.
    void (*present)();
    bool (*monochrome)();
    void (*tone)(int hz); // 0 = off
    // Waits ms (a tone's length); null sleeps. A scripted run need not wait.
    void (*delay)(int ms) = nullptr;
};

struct Console {
    Cell cells[SCREEN_ROWS][SCREEN_COLS];
    int win_left = 1, win_top = 1, win_right = SCREEN_COLS, win_bottom = SCREEN_ROWS; // 1-based
    uint8_t attr = 0x07;
    int cur_x = 1, cur_y = 1;  // window-relative, 1-based
    int cursor_shape = 0x0607; // 0x2000 = invisible
    int pending_scan = -1;     // second half of an extended key for console_get_key
    int queued_key = -1;       // a key seen by console_key_waiting, not yet read
    const ConsoleBackend* backend = nullptr;
};

extern Console console;

constexpr int CURSOR_INVISIBLE = 0x2000;

void console_attach(const ConsoleBackend* backend);
void console_reset(); // blank screen, whole window, attribute 7, no queued keys

void console_set_window(int left, int top, int right, int bottom);
void console_set_attr(uint8_t attr);
void console_clear();
void console_goto(int x, int y);
int console_where_x();
int console_where_y();
void console_putc(int ch);
void console_write(const char* text);
void console_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void console_vprintf(const char* format, va_list args);

Cell& console_cell(int column, int row); // 0-based, whole screen

bool console_is_monochrome();
int console_cursor_shape();
void console_set_cursor_shape(int shape);

int console_get_key(); // character, or 0 followed by the scan code on the next call
bool console_key_waiting();
void console_present(); // push what changed to the backend now

void console_delay_ms(int ms);
void console_tone(int hz); // 0 turns it off
