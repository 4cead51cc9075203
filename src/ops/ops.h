// Chip operations over a range of chip addresses [start, end).
#pragma once

#include <cstdint>

struct PopupWindow;

// 0 when every block got across; -1 after a failure or a cancel (already shown).
int chip_read(uint32_t start, uint32_t end);
int chip_program(uint32_t start, uint32_t end);
void chip_compare(uint32_t start, uint32_t end);
int chip_blank_check();                            // 0 clear, 1 not clear, -1 no result
int chip_write_test(uint32_t start, uint32_t end); // 0 possible, 1 not possible, -1 no result
void chip_test_vectors();                          // runs the loaded test vectors

int chip_connect(uint32_t address);
void show_chip_error(PopupWindow* box, int kind);
bool show_progress(PopupWindow* box, uint32_t done, uint32_t total);
void beep_error();
void beep_done();

// The percentage drawn last, shared by all operations (-1: none yet).
extern int progress_shown_last;

// One entry of the difference listing.
struct Difference {
    uint32_t address;
    uint8_t image, chip;
};
constexpr int DIFFERENCE_PAGE = 16;

// Shows one page of up to 16 differences; more: further entries follow.
// Returns the key pressed (27 for Esc; 0 in batch mode).
int show_difference_page(uint32_t total, int n, const Difference* entries, bool more);

enum class CheckMode { write, blank };
// Reads the chip range and applies the write or blank rule:
// 0 no byte fails, 1 a byte fails, -1 stopped (the box is then closed).
int check_writable(PopupWindow* box, uint32_t start, uint32_t end, CheckMode mode);
