#include "ops/ops.h"

#include <cstdio>
#include <cstring>

#include "devices/devices.h"
#include "image/image.h"
#include "link/link.h"
#include "logic/logic.h"
#include "shell/fatal.h"
#include "shell/state.h"
#include "ui/popup.h"

int progress_shown_last = -1;

static uint8_t attr_of(uint16_t v) { return static_cast<uint8_t>(v); }

// A range the image can hold; anything else would touch memory beyond it.
static bool range_fits(uint32_t start, uint32_t end) {
    if (!has_byte_image()) return true;
    if (start >= end || end > cur.size) return false;
    return cur.large || end <= IMAGE_BLOCK_SIZE;
}

// The output line of the progress box, where the percentage goes.
static void progress_line(PopupWindow* box) {
    if (!box) return;
    console_set_window(box->left + 17, box->top + 5, box->left + 34, box->top + 5);
    console_set_attr(attr_of(colors.progress));
}

int chip_connect(uint32_t address) {
    if (link_select_type(app.current_type) == 0 && link_set_address(address) == 0) return 0;
    PopupWindow* message =
        popup_open("No answer from PROM programmer", 32, 1, attr_of(colors.error_box), 7);
    if (!app.batch_mode) read_key();
    popup_close(message);
    return -1;
}

bool show_progress(PopupWindow* box, uint32_t done, uint32_t total) {
    if (total > 32768) {
        done >>= 8;
        total >>= 8;
    }
    int percent = total ? static_cast<int>(done * 100 / total) : 100;
    if (percent == progress_shown_last) return false;
    char text[16];
    std::snprintf(text, sizeof text, "\r%02d %%", percent);
    if (app.batch_mode) {
        batch_print("%s", text);
    } else if (box) {
        progress_line(box);
        console_goto(1, 1);
        console_write(text + 1);
    }
    progress_shown_last = percent;
    return true;
}

void beep_error() {
    constexpr int tones[] = {90, 150, 70};
    for (int hz : tones) {
        console_tone(hz);
        console_delay_ms(150);
    }
    console_tone(0);
}

void beep_done() {
    console_tone(500);
    console_delay_ms(150);
    console_tone(0);
}

struct ChipMessage {
    const char* text;
    int width;
};
// clang-format off
constexpr ChipMessage chip_messages[] = {
    {"Communication error", 21},
    {"Can't write PROM",    18},
    {"PROM is not clear",   19},
};
// clang-format on

void show_chip_error(PopupWindow* box, int kind) {
    int index = kind == 1 || kind == 2 ? kind : 0;
    const ChipMessage& m = chip_messages[index];
    // Unattended runs must not go on after the line to the programmer failed.
    if (index == 0 && app.batch_mode) fatal_error(m.text);
    PopupWindow* message = popup_open(m.text, m.width, 1, attr_of(colors.error_box), 8);
    close_after_key(box, message);
}

int chip_read(uint32_t start, uint32_t end) {
    if (!range_fits(start, end)) return -1;
    PopupWindow* box = progress_box("       Reading PROM");
    if (chip_connect(start) != 0) {
        popup_close(box);
        return -1;
    }
    if (!has_byte_image()) {
        app.logic_map_ready = true;
        int r = is_fpla() ? fpla_read_compare(box, 0) : pal_read_compare(box, 0);
        if (r < 0) return -1;
        popup_close(box);
        return 0;
    }
    if (cur.large && swap_open_write(box, start) != 0) return -1;
    uint8_t block[256];
    uint32_t a = start, n = 256 - start % 256;
    while (a < end) {
        if (end - a < n) n = end - a;
        if (link_read_block(block, static_cast<int>(n)) != 0) {
            show_chip_error(box, 0);
            swap_close();
            return -1;
        }
        if (cur.large) {
            if (swap_put(box, block, static_cast<int>(n), a + n == end) != 0) return -1;
        } else {
            std::memcpy(image_block + a, block, n);
        }
        if (show_progress(box, a + n - start, end - start) && poll_escape(box)) {
            swap_close();
            return -1;
        }
        a += n;
        n = 256;
    }
    swap_close();
    popup_close(box);
    return 0;
}

int chip_program(uint32_t start, uint32_t end) {
    if (!range_fits(start, end)) return -1;
    PopupWindow* box = progress_box("     Programming PROM");
    bool pld = is_pld();
    uint32_t block_size = pld ? 32 : 64, m = pld ? 2 : 1;
    if (chip_connect(start * m) != 0) {
        popup_close(box);
        return -1;
    }
    if (!has_byte_image()) {
        int r = is_fpla() ? fpla_program(box) : pal_program(box);
        if (r < 0) return -1;
        beep_done();
        popup_close(box);
        return 0;
    }
    if (swap_open_read(box, start) != 0) return -1;
    prog_link.programming_run = true;
    uint8_t block[64];
    uint32_t a = start, n = block_size - start % block_size;
    bool skipping = false, finished = false;
    while (a < end) {
        if (end - a < n) n = end - a;
        const uint8_t* image = cur.large ? swap_next(box, static_cast<int>(n)) : image_block + a;
        if (!image) break;
        bool blank = !pld;
        for (uint32_t i = 0; i < n; ++i) {
            if (pld) {
                block[2 * i] = image[i];
                block[2 * i + 1] = image_block[a + i + cur.size];
            } else {
                block[i] = image[i];
                if (image[i] != cur.blank) blank = false;
            }
        }
        if (blank) {
            skipping = true;
        } else {
            if (skipping) {
                skipping = false;
                if (link_set_address(a * m) != 0) {
                    beep_error();
                    show_chip_error(box, 0);
                    swap_close();
                    break;
                }
            }
            int r = link_write_block(block, static_cast<int>(n * m));
            if (r != 0) {
                beep_error();
                show_chip_error(box, r - 76);
                swap_close();
                break;
            }
        }
        if (show_progress(box, a + n - start, end - start) && poll_escape(box)) {
            swap_close();
            break;
        }
        a += n;
        n = block_size;
        finished = a >= end;
    }
    if (finished) {
        swap_close();
        beep_done();
        popup_close(box);
    }
    prog_link.programming_run = false;
    return finished ? 0 : -1;
}

int show_difference_page(uint32_t total, int n, const Difference* entries, bool more) {
    bool batch = app.batch_mode;
    int width = app.hex_display ? 33 : 37;
    PopupWindow* page =
        popup_open("", width, n + (more ? 1 : 0) + 1, attr_of(colors.alert_box), 9 - n / 2);
    if (more && !batch) {
        console_goto(5, 3);
        console_printf("      %lu difference's:", static_cast<unsigned long>(total));
    }
    for (int i = 0; i < n; ++i) {
        char line[48];
        const Difference& e = entries[i];
        unsigned long address = e.address;
        if (app.hex_display)
            std::snprintf(line, sizeof line, "Addr:%05lX Buffer:%02X PROM:%02X", address, e.image,
                          e.chip);
        else
            std::snprintf(line, sizeof line, "Adrr:%07lo Buffer:%03o PROM:%03o", address, e.image,
                          e.chip);
        if (batch) {
            batch_print("\n  %s", line);
        } else {
            console_goto(6, i + 3 + (more ? 1 : 0));
            console_write(line);
        }
    }
    char total_line[48];
    std::snprintf(total_line, sizeof total_line, " Total of %lu differences found",
                  static_cast<unsigned long>(total));
    if (more) {
        if (!batch) {
            console_goto(4, n + 4);
            console_write("Press key for more; ESC - cansel");
        }
    } else if (batch) {
        batch_print("\n   %s", total_line);
    } else {
        console_goto(4, n + 3);
        console_write(total_line);
    }
    int key = batch ? 0 : read_key();
    popup_close(page);
    return key;
}

void chip_compare(uint32_t start, uint32_t end) {
    if (!range_fits(start, end)) return;
    PopupWindow* box = progress_box("    Comparing with PROM");
    if (chip_connect(start) != 0) {
        popup_close(box);
        return;
    }
    uint32_t total = 0;
    Difference entries[DIFFERENCE_PAGE];
    int count = 0;
    bool toned = false;
    if (!has_byte_image()) {
        int r = is_fpla() ? fpla_read_compare(box, 1) : pal_read_compare(box, 1);
        if (r < 0) return;
        total = static_cast<uint32_t>(r);
    } else {
        if (swap_open_read(box, start) != 0) return;
        bool pld = is_pld(), page_printed = false;
        uint8_t chip[256];
        uint32_t a = start, n = 256 - start % 256;
        while (a < end) {
            if (end - a < n) n = end - a;
            if (link_read_block(chip, static_cast<int>(n)) != 0) {
                swap_close();
                show_chip_error(box, 0);
                return;
            }
            if (app.batch_mode && page_printed) batch_print("\n");
            page_printed = false;
            if (show_progress(box, a + n - start, end - start) && poll_escape(box)) {
                swap_close();
                return;
            }
            const uint8_t* image =
                cur.large ? swap_next(box, static_cast<int>(n)) : image_block + a;
            if (!image) return;
            for (uint32_t i = 0; i < n; ++i) {
                uint8_t d = image[i], c = chip[i];
                if (pld) {
                    uint8_t mask = image_block[a + i + cur.size];
                    d &= mask;
                    c &= mask;
                }
                if (d == c) continue;
                ++total;
                entries[count++] = Difference{a + i, d, c};
                if (count < DIFFERENCE_PAGE) continue;
                if (!toned) {
                    beep_error();
                    toned = true;
                }
                if (show_difference_page(total, count, entries, true) == KEY_ESC) {
                    swap_close();
                    popup_close(box);
                    return;
                }
                progress_line(box);
                count = 0;
                page_printed = true;
            }
            a += n;
            n = 256;
        }
    }
    swap_close();
    if (total > 0) {
        if (!toned) beep_error();
        show_difference_page(total, count, entries, false);
    } else {
        PopupWindow* message =
            popup_open("No difference found", 21, 1, attr_of(colors.info_box), 8);
        beep_done();
        if (!app.batch_mode) read_key();
        popup_close(message);
    }
    popup_close(box);
}

int check_writable(PopupWindow* box, uint32_t start, uint32_t end, CheckMode mode) {
    if (swap_open_read(box, start) != 0) return -1;
    bool pld = is_pld();
    uint8_t b = cur.blank;
    // The PLD blank rule looks at the mask plane, the write rule at the data plane.
    uint32_t plane = pld && mode == CheckMode::blank ? cur.size : 0;
    uint8_t chip[256];
    uint32_t a = start, n = 256 - start % 256;
    while (a < end) {
        if (end - a < n) n = end - a;
        if (link_read_block(chip, static_cast<int>(n)) != 0) {
            show_chip_error(box, 0);
            swap_close();
            return -1;
        }
        if (show_progress(box, a + n - start, end - start) && poll_escape(box)) {
            swap_close();
            return -1;
        }
        const uint8_t* image =
            cur.large ? swap_next(box, static_cast<int>(n)) : image_block + a + plane;
        if (!image) return -1;
        for (uint32_t i = 0; i < n; ++i) {
            uint8_t c = chip[i], d = image[i];
            bool fails;
            if (pld && mode == CheckMode::write)
                fails = (image_block[a + i + cur.size] & c & ~d) != 0;
            else if (pld)
                fails = (c & d) != 0;
            else if (mode == CheckMode::write)
                fails = ((c ^ b) & (d ^ static_cast<uint8_t>(~b))) != 0;
            else
                fails = c != b;
            if (fails) {
                swap_close();
                return 1;
            }
        }
        a += n;
        n = 256;
    }
    swap_close();
    return 0;
}

int chip_blank_check() {
    PopupWindow* box = progress_box(" Checking ROM on clearness");
    if (chip_connect(0) != 0) {
        popup_close(box);
        return -1;
    }
    int r;
    if (is_pld()) {
        r = check_writable(box, 0, cur.size, CheckMode::blank);
        if (r < 0) return -1;
    } else {
        r = link_blank_check();
    }
    PopupWindow* message;
    if (r == 0) {
        message = popup_open("ROM is clear", 14, 1, attr_of(colors.info_box), 7);
    } else if (r == 1) {
        message = popup_open("ROM is not clear", 18, 1, attr_of(colors.alert_box), 7);
    } else {
        show_chip_error(box, 0);
        return -1;
    }
    close_after_key(box, message);
    return r;
}

int chip_write_test(uint32_t start, uint32_t end) {
    if (!range_fits(start, end)) return -1;
    PopupWindow* box = progress_box("Testing on write possibility");
    if (chip_connect(start) != 0) {
        popup_close(box);
        return -1;
    }
    int r;
    if (has_byte_image())
        r = check_writable(box, start, end, CheckMode::write);
    else
        r = is_fpla() ? fpla_read_compare(box, 2) : pal_read_compare(box, 2);
    if (r < 0) return -1;
    PopupWindow* message =
        r == 0 ? popup_open("Writing PROM is possible", 26, 1, attr_of(colors.info_box), 8)
               : popup_open("Writing PROM is not possible", 31, 1, attr_of(colors.alert_box), 8);
    close_after_key(box, message);
    return r == 0 ? 0 : 1;
}

// Arrives with the JEDEC reader, which loads the vectors it runs.
void chip_test_vectors() {}
