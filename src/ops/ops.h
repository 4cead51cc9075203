// Chip operations over a range of chip addresses [start, end).
#pragma once

#include <cstdint>

struct PopupWindow;

void chip_read(uint32_t start, uint32_t end);
void chip_program(uint32_t start, uint32_t end);
void chip_compare(uint32_t start, uint32_t end);
int chip_blank_check();                          // 0 clear, 1 not clear, -1 no result
int chip_write_test(uint32_t start, uint32_t end); // 0 possible, 1 not possible, -1 no result

int chip_connect(uint32_t address);
void show_chip_error(PopupWindow* box, int kind);
bool show_progress(PopupWindow* box, uint32_t done, uint32_t total);
void beep_error();
void beep_done();
