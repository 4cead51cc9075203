// The fuse-map editors of the logic types, opened by the edit dispatcher. F2
// shows the equations of the map, printed with print.
#pragma once

#include "logic/logic.h"

void pld_editor(); // PLD macrocell map
void plm_editor(); // FPLA program table
void pal_editor(); // PAL fuse map
void pld_editor(LogicTextPrinter print);
void plm_editor(LogicTextPrinter print);
void pal_editor(LogicTextPrinter print);

// Help list of the PLD editor, ended by an empty entry.
extern const char* const pld_help_lines[];
