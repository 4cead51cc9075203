// The fuse-map editors of the logic types, opened by the edit dispatcher. F2
// shows the equations of the map, printed with print.
#pragma once

#include "logic/logic.h"

struct Context;

void pld_editor(Context& ctx); // PLD macrocell map
void plm_editor(Context& ctx); // FPLA program table
void pal_editor(Context& ctx); // PAL fuse map
void pld_editor(Context& ctx, LogicTextPrinter print);
void plm_editor(Context& ctx, LogicTextPrinter print);
void pal_editor(Context& ctx, LogicTextPrinter print);

// Help list of the PLD editor, ended by an empty entry.
extern const char* const pld_help_lines[];
