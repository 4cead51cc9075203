// The PLD editor's view state, kept from one use of the editor to the next.
#pragma once

// The editor's place, kept between uses; pld_params resets it.
struct PldEditorState {
    int macrocell = 0;
    int first_input = 0; // input shown on the top row
    int column = 0;      // 2 x term
    int row = 0;         // input row 0-17
    int resources_row = 0;
    bool on_resources = false;
    bool inputs_page = false;
    int page_column = 0; // inputs page resources: 2 x bit
    int page_row = 0;
};
extern PldEditorState pld_view;

// Back to the start: a new image never opens on a macrocell of the previous one.
void pld_view_reset();
