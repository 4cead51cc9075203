// Boxes that save and restore the screen under them, direct cell writers,
// the colour set, key reading and the stock message boxes. They only draw: a
// command-line run reaches its user through the batch reporter instead.
#pragma once

#include <cstdint>
#include <cstdio>

#include "state/batch_output.h"
#include "state/reporter.h"
#include "ui/console.h"

struct PopupWindow {
    int16_t left, top, right, bottom; // 0-based, inclusive
    Cell* cells;                      // saved cells, row by row (may be null)
};

struct ColorScheme {
    uint16_t editor_data, editor_frame, editor_block, panel, alert_box, info_box, error_box,
        panel_key, editor_title, type_label, credits, screen, progress, menu_key, menu, menu_select,
        name_entry, chooser, chooser_select, type_menu_select, type_menu_text, type_menu_key,
        type_menu_box;
};

extern ColorScheme colors;
extern const ColorScheme colour_scheme;
extern const ColorScheme monochrome_scheme;

PopupWindow* save_rect(int left, int top, int right, int bottom);
void popup_close(PopupWindow* window);
PopupWindow* popup_open(const char* title, int width, int height, uint8_t attr, int down);
void draw_frame(int left, int top, int right, int bottom, uint8_t attr);

// Where the next scr_ character goes.
int scr_column();
int scr_row();
void scr_goto(int column, int row);
void scr_puts(const char* text);
void scr_puts_attr(const char* text, uint8_t attr);
void scr_putc(int ch);
void scr_putc_attr(int ch, uint8_t attr);
void scr_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void scr_printf_attr(uint8_t attr, const char* format, ...) __attribute__((format(printf, 2, 3)));
void scr_put_hint(const char* text, uint8_t key_attr, uint8_t text_attr);

int read_raw_key();
int read_key();
void show_cancel_hint(int column, int row);

void cursor_hide();
void cursor_show();

// Colours, the direct writer's position and the remembered cursor shape as a
// fresh start has them.
void popup_reset();

void adapt_to_monochrome();

// Stock message boxes.
void show_cant_open(const char* name);
void show_file_error(bool saving);
void show_invalid_dir();
// The questions answer true for "go on", false for cancel.
bool ask_fuse_mismatch();
// One of no_qv, too_many, skipped and pins.
bool ask_continue_load(LoadQuestion question);
// A fuse map that does not fit the type: "Warning ! Fuse number mismatch"
// with the reason on a line of its own.
bool ask_map_mismatch(const char* reason);
// A file that is not loaded, and why: the "Load file error" box with the
// reason under its title.
void show_load_refused(const char* reason);
// "  Bad test vector" with the stored characters, or " Test vector failed"
// with the sent and the answered ones; number is 0-based.
void show_vector_message(bool bad, int length, int number, const char* vector,
                         const char* response);
