// The one place that knows every piece of program-wide state: start-up and
// the tests begin from it, so no piece can be left over from an earlier run.
#pragma once

// Returns the program state, current type, configuration, command-line
// state, console, colours, image buffer and streams, link, editor, progress,
// special-function and print state to their start values. Attachments of a
// console backend or a serial line stay as they are; the image block stays
// allocated.
void program_reset();
