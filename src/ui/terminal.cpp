#include "ui/terminal.h"

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <iterator>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

#include "ui/console.h"

// curses defines KEY_* macros of its own: take the console's codes first.
namespace tk {
constexpr int F1 = KEY_F1, HOME = KEY_HOME, END = KEY_END, UP = KEY_UP, DOWN = KEY_DOWN,
              LEFT = KEY_LEFT, RIGHT = KEY_RIGHT, PGUP = KEY_PGUP, PGDN = KEY_PGDN, DEL = KEY_DEL,
              BACKSPACE = KEY_BACKSPACE, ENTER = KEY_ENTER, ESC = KEY_ESC,
              CTRL_PGUP = KEY_CTRL_PGUP, CTRL_PGDN = KEY_CTRL_PGDN;
}

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

namespace {

// CP866 to Unicode, so frames, shades and Cyrillic letters show as they should.
// clang-format off
constexpr wchar_t cp866[256] = {
    L' ',    0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    L' ', L'!', L'"', L'#', L'$', L'%', L'&', L'\'', L'(', L')', L'*', L'+', L',', L'-', L'.', L'/',
    L'0', L'1', L'2', L'3', L'4', L'5', L'6', L'7', L'8', L'9', L':', L';', L'<', L'=', L'>', L'?',
    L'@', L'A', L'B', L'C', L'D', L'E', L'F', L'G', L'H', L'I', L'J', L'K', L'L', L'M', L'N', L'O',
    L'P', L'Q', L'R', L'S', L'T', L'U', L'V', L'W', L'X', L'Y', L'Z', L'[', L'\\', L']', L'^', L'_',
    L'`', L'a', L'b', L'c', L'd', L'e', L'f', L'g', L'h', L'i', L'j', L'k', L'l', L'm', L'n', L'o',
    L'p', L'q', L'r', L's', L't', L'u', L'v', L'w', L'x', L'y', L'z', L'{', L'|', L'}', L'~', 0x2302,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};
// clang-format on

// CP866 0xB0-0xDF (shades, frames, blocks) as letters of the VT100
// line-drawing set, for a locale that can't show them as Unicode. Double
// lines become single ones: the set has no others.
// clang-format off
constexpr char cp866_line_drawing[] =
    "aaaxuuukkuxkjjjk"  // 0xB0 ░▒▓│┤╡╢╖╕╣║╗╝╜╛┐
    "mvwtqnttmlvwtqnv"  // 0xC0 └┴┬├─┼╞╟╚╔╩╦╠═╬╧
    "vwwmmllnnjl00000"; // 0xD0 ╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀
// clang-format on
static_assert(sizeof cp866_line_drawing == 0x30 + 1);
constexpr chtype NOT_SHOWN = '?'; // any other cell outside printable ASCII

// PC colour order (blue = 1, red = 4) to curses colour numbers.
constexpr short pc_to_curses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

bool active = false;
bool utf8 = true; // the locale's character set is UTF-8
bool has_colour = false;
bool bright_colours = false; // the terminal has 16 colours
bool too_small = false;
bool leave_asked = false;        // the size notice asks whether to leave
std::function<void()> leave_run; // what its Y does
bool need_full = true;
int ctrl_pgup_code = -1, ctrl_pgdn_code = -1;
Cell shown[SCREEN_ROWS][SCREEN_COLS];
int shown_cursor_x = -1, shown_cursor_y = -1, shown_cursor_vis = -1;

bool batch_keys_tty = false;
termios batch_saved{};

short pair_for(uint8_t attr) {
    int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    if (!bright_colours) fg &= 7;
    return static_cast<short>(1 + bg * 16 + fg);
}

void init_colours() {
    has_colour = has_colors() && std::getenv("NO_COLOR") == nullptr;
    if (!has_colour) return;
    start_color();
    bright_colours = COLORS >= 16 && COLOR_PAIRS >= 129;
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg) {
            if (!bright_colours && fg >= 8) continue;
            if (1 + bg * 16 + fg >= COLOR_PAIRS) continue;
            short f = fg < 8 ? pc_to_curses[fg] : static_cast<short>(pc_to_curses[fg - 8] + 8);
            init_pair(static_cast<short>(1 + bg * 16 + fg), f, pc_to_curses[bg]);
        }
}

attr_t attributes_for(uint8_t attr, short& pair) {
    pair = 0;
    if (!has_colour) {
        // Monochrome: light-on-dark is normal, dark-on-light is reverse.
        attr_t a = (attr & 0x70) ? A_REVERSE : A_NORMAL;
        if (attr & 0x08) a |= A_BOLD;
        return a;
    }
    pair = pair_for(attr);
    return (!bright_colours && (attr & 0x08)) ? A_BOLD : A_NORMAL;
}

void show_too_small() {
    erase();
    // Cut at the edge: a wrapped line would push the others off a tiny screen.
    mvaddnstr(0, 0, "TAVOX needs a terminal of at least 80 x 25.", COLS);
    char line[64];
    std::snprintf(line, sizeof line, "This one is %d x %d: please enlarge it.", COLS, LINES);
    mvaddnstr(1, 0, line, COLS);
    // The screen under the notice can't be seen, so its keys can't be used:
    // the way out must not need them.
    mvaddnstr(2, 0,
              leave_asked ? "Exit from programmer ? [Y/N]" : "Esc then Y (or Ctrl-C) ends TAVOX.",
              COLS);
    refresh();
}

void check_size() {
    bool small = COLS < SCREEN_COLS || LINES < SCREEN_ROWS;
    if (small) {
        too_small = true;
        show_too_small();
        return;
    }
    if (too_small) {
        too_small = false;
        leave_asked = false;
        erase();
        need_full = true;
    }
}

void end_from_notice();

// A key while the notice shows: Esc asks, then Y leaves; anything else
// takes the question back.
void notice_key(int status, wint_t wc) {
    if (status == KEY_CODE_YES && wc == KEY_RESIZE) return;
    const bool yes = status != KEY_CODE_YES && (wc == L'y' || wc == L'Y');
    if (leave_asked && yes) end_from_notice();
    leave_asked = status != KEY_CODE_YES && wc == 27;
    show_too_small();
}

// Without UTF-8 only ASCII is sure to show as text: frames and shades come
// from the terminal's line-drawing set, and every other cell is a plain mark.
chtype plain_glyph(uint8_t ch) {
    if (ch >= 0xB0 && ch <= 0xDF) return NCURSES_ACS(cp866_line_drawing[ch - 0xB0]);
    if (ch == 0) return ' ';
    if (ch >= 0x20 && ch < 0x7F) return ch;
    return NOT_SHOWN;
}

void present() {
    if (!active || too_small) return;
    bool any = false;
    for (int r = 0; r < SCREEN_ROWS; ++r)
        for (int c = 0; c < SCREEN_COLS; ++c) {
            const Cell& cell = console.cells[r][c];
            Cell& old = shown[r][c];
            if (!need_full && old.ch == cell.ch && old.attr == cell.attr) continue;
            old = cell;
            short pair;
            attr_t a = attributes_for(cell.attr, pair);
            if (utf8) {
                wchar_t wc[2] = {cp866[cell.ch], 0};
                cchar_t cc;
                setcchar(&cc, wc, a, pair, nullptr);
                mvadd_wch(r, c, &cc);
            } else {
                mvaddch(r, c, plain_glyph(cell.ch) | a | COLOR_PAIR(pair));
            }
            any = true;
        }
    need_full = false;
    int x = console.win_left + console.cur_x - 2;
    int y = console.win_top + console.cur_y - 2;
    if (x >= SCREEN_COLS) x = SCREEN_COLS - 1;
    int vis = console.cursor_shape == CURSOR_INVISIBLE ? 0 : 1;
    if (vis != shown_cursor_vis) {
        curs_set(vis);
        shown_cursor_vis = vis;
        any = true;
    }
    if (any || x != shown_cursor_x || y != shown_cursor_y) {
        move(y, x);
        shown_cursor_x = x;
        shown_cursor_y = y;
        refresh();
    }
}

int unicode_to_cp866(wint_t wc) {
    if (wc < 128) return static_cast<int>(wc);
    for (int i = 128; i < 256; ++i)
        if (static_cast<wint_t>(cp866[i]) == wc) return i;
    return -1;
}

// One host key to a console key code, -1 for nothing usable.
int translate(int status, wint_t wc) {
    if (status == KEY_CODE_YES) {
        int k = static_cast<int>(wc);
        if (k >= KEY_F(1) && k <= KEY_F(10)) return tk::F1 + (k - KEY_F(1));
        if (k == ctrl_pgup_code) return tk::CTRL_PGUP;
        if (k == ctrl_pgdn_code) return tk::CTRL_PGDN;
        switch (k) {
        case KEY_HOME: return tk::HOME;
        case KEY_END: return tk::END;
        case KEY_UP: return tk::UP;
        case KEY_DOWN: return tk::DOWN;
        case KEY_LEFT: return tk::LEFT;
        case KEY_RIGHT: return tk::RIGHT;
        case KEY_PPAGE: return tk::PGUP;
        case KEY_NPAGE: return tk::PGDN;
        case KEY_DC: return tk::DEL;
        case KEY_BACKSPACE: return tk::BACKSPACE;
        case KEY_ENTER: return tk::ENTER;
        case KEY_RESIZE: check_size(); return -1;
        default: return -1;
        }
    }
    if (wc == L'\n' || wc == L'\r') return tk::ENTER;
    if (wc == 127 || wc == 8) return tk::BACKSPACE;
    if (too_small) return -1;
    return unicode_to_cp866(wc);
}

int read_one(bool block) {
    for (;;) {
        present();
        timeout(block ? -1 : 0);
        wint_t wc;
        int status = get_wch(&wc);
        if (status == ERR) {
            if (!block) return -1;
            continue;
        }
        const bool was_small = too_small;
        int k = translate(status, wc);
        if (was_small && too_small) notice_key(status, wc);
        if (k >= 0 && !too_small) return k;
        if (!block) return -1;
    }
}

int wait_key() { return read_one(true); }
int poll_key() { return read_one(false); }

bool monochrome() { return !has_colour; }

void bell_tone(int hz) {
    if (hz > 0 && isatty(STDOUT_FILENO)) beep();
}

const ConsoleBackend terminal_backend = {wait_key, poll_key, present, monochrome, bell_tone};

// Command-line mode keys: raw bytes from a terminal on standard input.
int batch_read(int wait_ms) {
    if (!batch_keys_tty) return -1;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0) return -1;
    unsigned char b;
    if (read(STDIN_FILENO, &b, 1) != 1) return -1;
    if (b == '\n' || b == '\r') return tk::ENTER;
    return b;
}
int batch_wait_key() {
    int k = batch_read(-1);
    return k < 0 ? tk::ESC : k;
}
int batch_poll_key() { return batch_read(0); }
void batch_tone(int) {}
const ConsoleBackend batch_backend = {batch_wait_key, batch_poll_key, nullptr, nullptr, batch_tone};

void restore_batch_keys() {
    if (batch_keys_tty) tcsetattr(STDIN_FILENO, TCSANOW, &batch_saved);
}

void (*signal_hooks[4])() = {};
volatile sig_atomic_t signal_hook_count = 0;
void (*volatile signal_report)(int) = nullptr;

void on_signal(int sig) {
    // The safe hooks first: the terminal's own restoring is not safe in a
    // handler, and the temporary file and the port must not wait on it.
    for (int k = 0; k < signal_hook_count; ++k) signal_hooks[k]();
    terminal_stop();
    restore_batch_keys();
    if (signal_report) signal_report(sig);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// As a signal ends the run, but with the ending the shell gives it.
void end_from_notice() {
    for (int k = 0; k < signal_hook_count; ++k) signal_hooks[k]();
    terminal_stop();
    restore_batch_keys();
    if (leave_run) leave_run();
    leave_asked = false; // no ending given: the notice stays
}

void install_handlers() {
    static bool done = false;
    if (done) return;
    done = true;
    std::atexit([] {
        terminal_stop();
        restore_batch_keys();
    });
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) std::signal(sig, on_signal);
}

int key_code_of(const char* capability) {
    const char* seq = tigetstr(capability);
    if (!seq || seq == reinterpret_cast<const char*>(-1)) return -1;
    int code = key_defined(seq);
    return code > 0 ? code : -1;
}

} // namespace

bool terminal_probe_monochrome() {
    if (std::getenv("NO_COLOR")) return true;
    int err = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &err) != OK) return true;
    int colours = tigetnum("colors");
    // The screen, if the run gets one, sets the terminal up again.
    del_curterm(cur_term);
    return colours < 8;
}

void terminal_attach_batch_keys() {
    install_handlers();
    batch_keys_tty = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &batch_saved) == 0;
    if (batch_keys_tty) {
        termios t = batch_saved;
        t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &t);
    }
    console_attach(&batch_backend);
}

bool terminal_start(std::function<void()> leave) {
    leave_run = std::move(leave);
    install_handlers();
    restore_batch_keys();
    batch_keys_tty = false;
    std::setlocale(LC_ALL, "");
    utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fprintf(stderr, "TAVOX: the interactive mode needs a terminal\n");
        return false;
    }
    if (!newterm(nullptr, stdout, stdin)) {
        std::fprintf(stderr, "TAVOX: cannot use this terminal (TERM=%s)\n",
                     std::getenv("TERM") ? std::getenv("TERM") : "");
        return false;
    }
    active = true;
    set_escdelay(25); // Esc must answer at once
    cbreak();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    use_extended_names(TRUE);
    ctrl_pgup_code = key_code_of("kPRV5");
    ctrl_pgdn_code = key_code_of("kNXT5");
    init_colours();
    need_full = true;
    shown_cursor_vis = -1;
    check_size();
    console_attach(&terminal_backend);
    return true;
}

void terminal_stop() {
    if (!active) return;
    active = false;
    curs_set(1);
    endwin();
    std::fflush(stdout);
}

void terminal_set_signal_report(void (*report)(int signal)) { signal_report = report; }

void terminal_add_signal_hook(void (*hook)()) {
    if (signal_hook_count >= static_cast<int>(std::size(signal_hooks))) return;
    signal_hooks[signal_hook_count] = hook;
    signal_hook_count = signal_hook_count + 1;
}
