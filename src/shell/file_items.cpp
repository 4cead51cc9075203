#include "shell/file_items.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "devices/devices.h"
#include "files/eqn_file.h"
#include "files/image_file.h"
#include "files/logic_files.h"
#include "files/print.h"
#include "link/link.h"
#include "logic/logic.h"
#include "shell/class_table.h"
#include "shell/main_screen.h"
#include "shell/print_spooler.h"
#include "shell/type_menu.h"
#include "state/file_names.h"
#include "state/state.h"
#include "ui/console.h"
#include "ui/file_chooser.h"
#include "ui/file_entry.h"
#include "ui/popup.h"
#include "ui/reporters.h"

namespace {

// A stream onto the console, for the printout to the screen.
ssize_t console_stream_write(void*, const char* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) console_putc(static_cast<uint8_t>(bytes[i]));
    return static_cast<ssize_t>(n);
}

FILE* console_stream_open() {
    cookie_io_functions_t io{};
    io.write = console_stream_write;
    FILE* f = fopencookie(nullptr, "w", io);
    if (f) setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

// "line 12: reason", as the batch run writes it after the file's name.
std::string with_line(const LogicError& e) {
    return e.line > 0 ? "line " + std::to_string(e.line) + ": " + e.reason : e.reason;
}

// Equations go into the type chosen, whatever their comment names; an error
// shows its line and changes nothing, a warning shows once it loaded.
void load_equations(Context& ctx, FILE* f) {
    const EqnLoad loaded = eqn_load(ctx, f);
    if (loaded.failed()) {
        ctx.app.report().load_refused(with_line(loaded.error).c_str());
        return;
    }
    if (loaded.warnings.empty()) return;
    constexpr int WIDEST = 70;
    char text[WIDEST + 1];
    std::snprintf(text, sizeof text, "Warning ! %s", with_line(loaded.warnings[0]).c_str());
    ctx.app.report().notice(Notice{text, static_cast<int>(std::strlen(text)), 7, Look::alert});
}

} // namespace

void menu_type_select(Context& ctx) {
    int chosen = type_menu(ctx.app.current_type);
    if (chosen < 0) return;
    ctx.app.file_name[0] = 0;
    show_file_field(ctx.app.file_name, false);
    ctx.app.current_type = static_cast<uint16_t>(chosen);
    select_current_type(ctx.design, ctx.app.current_type);
    if (is_pld(ctx.app.current_type)) pld_setup(ctx);
    link_select_type(
        ctx.link,
        ctx.app.current_type); // only announces the type; a silent programmer shows later
    show_type_field(current_device(ctx));
    show_f3_hint(current_device(ctx));
    show_f4_hint(ctx);
}

void menu_load_file(Context& ctx) {
    PopupWindow* prompt = name_prompt_open("Load file");
    if (ctx.app.file_name[0] == 0)
        std::snprintf(ctx.app.file_name, sizeof ctx.app.file_name, "*.%s",
                      device_type(ctx.app.current_type).extension);
    if (edit_file_name(ctx.app.file_name, current_device(ctx).extension) != 0) {
        popup_close(prompt);
        return;
    }
    FILE* f = chooser_open_input(ctx.app.file_name);
    if (!f) {
        popup_close(prompt);
        return;
    }
    ctx.design.vectors.count = 0;
    if (is_eqn_name(ctx.app.file_name)) {
        load_equations(ctx, f);
        std::fclose(f);
        popup_close(prompt);
        show_f4_hint(ctx);
        show_file_field(ctx.app.file_name, true);
        return;
    }
    // Looked at once: the device it names and the load share the look.
    const JedecLook look = jedec_look(f);
    // A file for a device without a type here is not loaded into the one
    // chosen; a memory type loads any file but a .jed one raw, whatever it names.
    const bool raw_image = !is_logic(ctx.app.current_type) && !is_jedec_name(ctx.app.file_name);
    const std::string refused =
        raw_image ? std::string() : jedec_named_device_problem(f, look, ctx.app.current_type);
    if (!refused.empty())
        ctx.app.report().load_refused(refused.c_str());
    else if (image_load_file(ctx, f, look, ctx.app.file_name, nullptr) != 0)
        ctx.app.report().file_error(false);
    std::fclose(f);
    popup_close(prompt);
    show_f4_hint(ctx);
    show_file_field(ctx.app.file_name, true);
}

void menu_save_file(Context& ctx) {
    PopupWindow* prompt = name_prompt_open("Save file");
    if (has_wildcards(ctx.app.file_name)) ctx.app.file_name[0] = 0;
    if (edit_file_name(ctx.app.file_name, current_device(ctx).extension) != 0) {
        popup_close(prompt);
        return;
    }
    int r = image_save_file(ctx, ctx.app.file_name);
    if (r == SAVE_CANT_OPEN)
        ctx.app.report().cant_open(ctx.app.file_name);
    else if (r != SAVE_OK)
        ctx.app.report().file_error(true);
    popup_close(prompt);
}

namespace {

// Asks for the destination (a file, "con" for the screen, "PRN" for the
// spooler) and runs the printout body onto it: the one way every printout goes.
template <typename Body>
void print_to_target(Context& ctx, const char* question, const char* progress_title, Body body) {
    PopupWindow* prompt = name_prompt_open(question);
    std::strcpy(ctx.app.print_target, "PRN");
    if (edit_file_name(ctx.app.print_target, nullptr) != 0) {
        popup_close(prompt);
        return;
    }
    const char* target = ctx.app.print_target;
    bool to_screen = strcasecmp(target, "con") == 0;
    bool to_spooler = strcasecmp(target, "prn") == 0;
    PipeGuard pipe_guard;
    Spooler spooler;
    SafeOutput file;
    FILE* out = nullptr;
    if (to_screen)
        out = console_stream_open();
    else if (to_spooler)
        out = spooler_start(ctx.spooler, spooler) ? spooler.stream : nullptr;
    else
        out = output_open(file, target, "w");
    if (!out) {
        ctx.app.report().cant_open(target);
        popup_close(prompt);
        return;
    }
    {
        auto box = to_screen ? screen_page()
                             : ctx.app.report().progress(progress_title, current_device(ctx).name);
        // The last page stays on screen until a key.
        if (body(ctx, out, *box, !to_screen) == 0 && to_screen) read_key();
    }
    // What was printed before a cancel stays printed, as on paper.
    if (to_screen)
        std::fclose(out);
    else if (to_spooler) {
        // The spooler refused the job, stopped taking it or did not end.
        if (spooler_finish(spooler) == SpoolResult::failed) ctx.app.report().cant_open(target);
    } else if (output_commit(file) != 0) {
        ctx.app.report().file_error(true);
    }
    popup_close(prompt);
}

} // namespace

void menu_print_buffer(Context& ctx) {
    print_to_target(ctx, "Print PROM buffer to", "   Printing buffer", print_buffer);
}

void print_equations_text(Context& ctx, const std::string& text) {
    print_to_target(ctx, "Print equations to", "   Printing equations",
                    [&text](Context&, FILE* out, Progress& box, bool to_device) {
                        return print_text(out, box, to_device, text);
                    });
}
