// The screen parts the three logic editors share: the title and type in the
// top panel and the help panel on the right.
#pragma once

struct Context;

// Draws the title and current type at the top and, when left < right, the
// help panel from (left, top) to (right, bottom) with the help list, which
// ends with an empty entry (or a null).
void draw_editor_frame(const Context& ctx, int left, int top, int right, int bottom,
                       const char* title, const char* const* help);

// Help list of the PAL and PLM editors, ended by an empty entry.
extern const char* const editor_help_lines[];
