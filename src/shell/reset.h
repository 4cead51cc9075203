// The one place that knows every piece of the run's state: start-up and the
// tests begin from it, so no piece can be left over from an earlier run.
#pragma once

struct Context;

// A fresh Context (program state, current type, configuration, link, image
// buffer, fuse map, print spooler), after the swap file, the stream buffer and
// the port have been given back; then the command-line state, console,
// colours, editors and progress return to their start values. Attachments of
// a console backend or a serial line stay as they are; the image block stays
// allocated.
void program_reset(Context& ctx);
