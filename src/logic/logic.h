// Logic devices (FPLA, PAL, PLD): the entry points the rest of the program
// calls. The fuse-map editors, transfers and JEDEC files plug in here.
#pragma once

#include <cstdint>

struct PopupWindow;

void pld_setup();      // prepares the mask plane of the current PLD type
void clear_fuse_map(); // resets the FPLA or PAL fuse map to an unprogrammed chip
void fpla_blank();

// Hands the FPLA and PAL transfers below to the chip operations.
void logic_register_transfers();

// Chip transfers of the fuse-map classes; 0 on success, -1 on a failure they
// have reported (the box is then closed). mode: 0 read, 1 compare, 2 write test.
int fpla_read_compare(PopupWindow* box, int mode);
int fpla_program(PopupWindow* box);
int pal_read_compare(PopupWindow* box, int mode);
int pal_program(PopupWindow* box);

// Fuse-map editors, opened by the edit dispatcher.
void pld_editor(); // PLD macrocell map
void plm_editor(); // FPLA program table
void pal_editor(); // PAL fuse map
