#include "shell/batch.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "devices/devices.h"
#include "devices/part_numbers.h"
#include "files/eqn_file.h"
#include "files/image_file.h"
#include "files/logic_files.h"
#include "image/image.h"
#include "image/image_window.h"
#include "link/link.h"
#include "link/port_list.h"
#include "logic/equations.h"
#include "logic/logic.h"
#include "ops/ops.h"
#include "shell/batch_read_logic.h"
#include "shell/class_table.h"
#include "shell/config.h"
#include "state/batch_output.h"
#include "state/file_names.h"
#include "state/state.h"
#include "ui/popup.h"

const char* const CREDITS_LINE = "Host software for the TAVOX device programmer";

namespace {

// A key wait that cannot hang a script: only a person at a terminal, who
// reads the text there, is waited on (the command-line keyboard reads the
// terminal one key at a time). Into a pipe or a file the text is not
// looked at yet, so nothing waits.
void wait_for_key() {
    if (isatty(STDIN_FILENO) && isatty(fileno(batch_stream()))) read_raw_key();
}

void print_type_entry(const char* format, int index) {
    const DeviceType& t = device_type(index);
    char name[16];
    std::snprintf(name, sizeof name, "%s", t.name);
    for (char* p = name; *p; ++p)
        if (*p == ' ') *p = '_';
    batch_print(format, index, name, t.extension);
}

const char* reason(int err) { return err ? std::strerror(err) : "unknown reason"; }

// The interactive mode shows and offers the name only when its field can
// hold all of it: a cut name would lead a later Save to another file.
void hand_name_to_interactive(Context& ctx, const std::string& name) {
    if (name.size() <= static_cast<size_t>(FILE_NAME_MAX))
        std::memcpy(ctx.app.file_name, name.c_str(), name.size() + 1);
    else
        ctx.app.file_name[0] = 0;
}

// The file the run loads, opened and looked at once: the type a JEDEC file
// names, the fit of its map and the load all use that one look.
struct SourceFile {
    bool tried = false;
    FILE* file = nullptr;
    int open_error = 0;
    const char* refused = nullptr; // why file_open_input refused it
    JedecLook look;
    bool type_taken = false;   // the JEDEC file's type and fit were settled
    bool device_named = false; // the type came from the device the JEDEC file names

    SourceFile() = default;
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;
    ~SourceFile() { close(); }
    void close() {
        if (file) std::fclose(file);
        file = nullptr;
    }
};

// What one run carries from step to step.
struct Run {
    Context& ctx;
    const CommandRequest& request;
    const CommandPlan& plan;
    std::string file_name; // the plan's; with the type's extension once the file is opened
    SourceFile source;
    bool failed = false; // a check failed: the exit code is 1
    // For the closing line: the chip steps begun, and whether the image
    // holds the file or the chip read.
    std::vector<RunStep> chip_steps;
    bool image_held = false;
};

// Empty: on to the next step.
using Outcome = std::optional<BatchResult>;

// The rule of the name fields (a name without any "." gets the type's
// extension), without their length limit.
void add_extension(const Context& ctx, std::string& name) {
    if (name.find('.') == std::string::npos)
        name += std::string(".") + device_type(ctx.app.current_type).extension;
}

void open_source(Run& run) {
    SourceFile& s = run.source;
    if (s.tried) return;
    s.tried = true;
    add_extension(run.ctx, run.file_name);
    hand_name_to_interactive(run.ctx, run.file_name);
    s.file = file_open_input(run.file_name.c_str(), &s.refused);
    if (!s.file) {
        s.open_error = errno;
        return;
    }
    s.look = jedec_look(s.file);
}

// The size of a regular file, else -1.
long long regular_size(FILE* file) {
    struct stat st {};
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<long long>(st.st_size);
}

// Whether the file loads as a raw image, whose size must match the type's.
// Fuse files and text formats have no size to match, and a .jed file is
// never loaded raw. A memory type loads any other file raw.
bool loads_raw(const Context& ctx, const SourceFile& s, const char* name) {
    return image_format_of(name) == ImageFormat::raw && has_byte_image(ctx.app.current_type) &&
           !is_jedec_name(name) &&
           (s.look.scan.kind == JedecKind::none || !is_logic(ctx.app.current_type));
}

// One warning line on standard error; the file still loads, padded with the
// blank value or cut at the type's size.
void warn_about_size(const Context& ctx, FILE* file, const char* name) {
    const long long length = regular_size(file);
    if (length < 0) return;
    unsigned long long size = static_cast<unsigned long long>(length);
    if (size == current_device(ctx).size) return;
    batch_report("warning : %s has %llu bytes, the %s takes %lu: %s", name, size,
                 current_device(ctx).name, static_cast<unsigned long>(current_device(ctx).size),
                 size < current_device(ctx).size ? "the rest is left blank"
                                                 : "the rest is left out");
}

// The loader failed on either the user's file or, for a large type, the swap
// file it fills: the line names the one at fault.
void report_load_failure(Context& ctx, const char* name, bool source_failed, int err) {
    if (image_in_swap(ctx.design.image, current_device(ctx)) &&
        has_byte_image(ctx.app.current_type) && !source_failed) {
        // A swap file that is there and writable failed on a write; any other
        // could not be made or was refused (a link, not a regular file).
        struct stat st {};
        bool there = lstat(SWAP_FILE_NAME, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
                     access(SWAP_FILE_NAME, W_OK) == 0;
        show_swap_error(image_use(ctx), there ? SwapError::write : SwapError::open);
        batch_report("swap file %s: %s", SWAP_FILE_NAME, reason(err));
        return;
    }
    ctx.app.report().file_error(false);
    batch_report("cannot load %s: %s", name,
                 source_failed ? reason(err) : "not an image of this type");
}

// "design.eqn:12: reason", as compilers write it; a fault of the whole file
// has no line.
void report_equations_error(const char* name, const LogicError& error) {
    if (error.line > 0)
        batch_report("%s:%d: %s", name, error.line, error.reason.c_str());
    else
        batch_report("%s: %s", name, error.reason.c_str());
}

// An equations file names its type on its first comment line; only s:
// overrides it, never the configured type. False when the run must end (the
// line is out).
bool take_type_from_equations(Run& run) {
    Context& ctx = run.ctx;
    const char* name = run.file_name.c_str();
    std::string text, why;
    if (!eqn_read_text(run.source.file, text, why)) return true; // the load says why
    const EqnType named = eqn_named_type(text);
    if (run.plan.type_given) {
        if (named.type >= 0 && named.type != ctx.app.current_type)
            batch_report("warning : %s names the %s on its first comment line; -s:%s overrides it",
                         name, device_type(named.type).name,
                         device_written_name(ctx.app.current_type).c_str());
        return true;
    }
    if (named.type < 0) {
        report_equations_error(name, named.error);
        return false;
    }
    ctx.app.current_type = static_cast<uint16_t>(named.type);
    select_current_type(ctx.design, ctx.app.current_type);
    return true;
}

// A JEDEC file brings its own type, whatever its name's extension: only s:
// overrides it, never the configured type. Its map must fit the type. False
// when the run must end (the lines are out).
bool take_type_from_jedec(Run& run) {
    Context& ctx = run.ctx;
    SourceFile& s = run.source;
    s.type_taken = true;
    if (is_eqn_name(run.file_name.c_str())) return take_type_from_equations(run);
    const JedecScan& scan = s.look.scan;
    const char* name = run.file_name.c_str();
    if (scan.kind != JedecKind::jedec || !(scan.text_before || is_jedec_name(name))) return true;
    const JedecDevice device = jedec_find_device(s.file, s.look);
    if (!run.plan.type_given) {
        const JedecTypeChoice choice = jedec_choose_type(device);
        if (choice.type < 0) {
            batch_report("%s %s", name, choice.found.c_str());
            fatal_error((choice.problem + choice.advice).c_str());
            return false;
        }
        ctx.app.current_type = static_cast<uint16_t>(choice.type);
        select_current_type(ctx.design, ctx.app.current_type);
        if (is_pld(ctx.app.current_type)) pld_setup(ctx);
        s.device_named = true;
    }
    // A memory type given with s: loads it raw, or refuses it at the load for a .jed name.
    if (!is_logic(ctx.app.current_type)) return true;
    // s: wins over the file's own device, but not without a word.
    const std::string other =
        run.plan.type_given ? jedec_other_device(device, ctx.app.current_type) : std::string();
    if (!other.empty())
        batch_report("warning : %s %s; -s:%s overrides it", name, other.c_str(),
                     device_written_name(ctx.app.current_type).c_str());
    const JedecFit fit = jedec_check_fit(ctx, s.file, s.look);
    if (fit.fits) return true;
    // The warning the Load item would ask, answered as every question of a
    // run is: scripts may look for its line.
    ctx.app.report().ask_load(fit.count ? LoadQuestion::fuse_count : LoadQuestion::map_fit,
                              nullptr);
    batch_report("%s: %s", name, fit.reason);
    fatal_error((std::string("the fuse map does not fit the ") + current_device(ctx).name).c_str());
    return false;
}

bool has_step(const CommandPlan& plan, RunStep step) {
    for (const RunStep s : plan.steps)
        if (s == step) return true;
    return false;
}

// A run that writes the chip writes a type someone named: s:, the file's
// extension, the configuration's type= or a JEDEC file's device. The
// start-up type is nobody's choice, and a chip written as another is lost.
// A .jed name goes on to the load: the memory type the start-up gives
// refuses it there, with what is wrong with the file. A .eqn file names its
// type on its first comment line or fails to load, saying so.
Outcome refuse_unnamed_type(const Run& run) {
    if (!run.plan.writes || run.plan.type_named || run.source.device_named ||
        is_jedec_name(run.file_name.c_str()) || is_eqn_name(run.file_name.c_str()))
        return {};
    fatal_error("the chip type is not given: give it with -s:type (tavox -h lists the types)");
    batch_end_line();
    batch_report("%s: no type is named (s:, a type's extension, a JEDEC file's device or "
                 "type= in tavox.cfg), and the chip is not written on a guess",
                 run.file_name.c_str());
    return batch_exit_with(1);
}

// A raw image larger than the chip would lose its end unseen: a run sends
// nothing for it. (The Load item warns, and a person decides.)
Outcome refuse_too_large(const Run& run) {
    const Context& ctx = run.ctx;
    const char* name = run.file_name.c_str();
    if (!run.plan.image_needed || !has_step(run.plan, RunStep::load) ||
        !loads_raw(ctx, run.source, name))
        return {};
    const long long size = regular_size(run.source.file);
    const unsigned long takes = current_device(ctx).size;
    if (size < 0 || static_cast<unsigned long long>(size) <= takes) return {};
    fatal_error((run.file_name + " is larger than the " + current_device(ctx).name + ": " +
                 std::to_string(size) + " bytes, the chip takes " + std::to_string(takes))
                    .c_str());
    batch_end_line();
    batch_report("%s: its last %llu bytes would be left out, so nothing is sent (give the type "
                 "the file is for with -s:type)",
                 name, static_cast<unsigned long long>(size) - takes);
    return batch_exit_with(1);
}

enum class Loaded { ok, bad, fatal };

// An equations file that does not compile ends every run, e alone too: its
// line says what to mend, and nothing is sent.
Loaded load_equations(Run& run) {
    Context& ctx = run.ctx;
    const char* name = run.file_name.c_str();
    const EqnLoad loaded = eqn_load(ctx, run.source.file);
    run.source.close();
    for (const LogicError& w : loaded.warnings)
        batch_report("warning : %s:%d: %s", name, w.line, w.reason.c_str());
    if (!loaded.failed()) return Loaded::ok;
    ctx.app.report().file_error(false);
    report_equations_error(name, loaded.error);
    return Loaded::fatal;
}

// Every failure has been reported when it returns. bad: the file was opened
// but the image did not load; fatal: no name, the file can't be opened, or
// its type is unknown (the fatal line is out).
Loaded load_source(Run& run) {
    Context& ctx = run.ctx;
    if (run.file_name.empty()) {
        fatal_error(" No source file.");
        batch_end_line();
        batch_report("no file to load is given: its name goes last, after the options (tavox "
                     "-w -s:34 image.bin)");
        return Loaded::fatal;
    }
    open_source(run);
    SourceFile& s = run.source;
    const char* name = run.file_name.c_str();
    if (!s.file) {
        batch_report("cannot open %s: %s", name, s.refused ? s.refused : reason(s.open_error));
        fatal_error(("Can't open file " + run.file_name).c_str());
        return Loaded::fatal;
    }
    if (!s.type_taken && !take_type_from_jedec(run)) return Loaded::fatal;
    if (is_eqn_name(name)) return load_equations(run);
    if (loads_raw(ctx, s, name)) warn_about_size(ctx, s.file, name);
    errno = 0;
    HexFault fault;
    const int result = image_load_file(ctx, s.file, s.look, name, &fault);
    const int err = errno;
    const bool source_failed = std::ferror(s.file) != 0;
    s.close();
    if (result == 0) return Loaded::ok;
    if (fault.kind == HexFaultKind::logic_file && !run.plan.type_given) {
        // A JEDEC file and no logic type to load it into: the run ends before
        // anything is sent.
        fatal_error(
            ("the device type of " + run.file_name + " is unknown: give it with -s:type").c_str());
        return Loaded::fatal;
    }
    if (fault.kind == HexFaultKind::line) {
        ctx.app.report().file_error(false);
        batch_report("%s line %ld: %s", name, fault.line, fault.reason);
    } else if (fault.kind == HexFaultKind::refused || fault.kind == HexFaultKind::content ||
               fault.kind == HexFaultKind::logic_file) {
        ctx.app.report().file_error(false);
        batch_report("%s: %s", name, fault.reason);
    } else {
        report_load_failure(ctx, name, source_failed, err);
    }
    return Loaded::bad;
}

BatchResult refuse(const char* text) {
    fatal_error(text);
    return batch_exit_with(1);
}

// Another run drives the programmer: going on would interleave two runs'
// packets on one chip, so this one ends before it sends anything.
BatchResult port_in_use(const Context& ctx) {
    char text[600];
    std::snprintf(text, sizeof text, "the port COM%d (%s) is in use by another program",
                  link_port_number(ctx.link), link_port_path(ctx.link, ctx.link.port));
    return refuse(text);
}

// Said at once, where the operation would only find no answer.
BatchResult port_denied(const Context& ctx) {
    const char* why = link_open_error(ctx.link);
    return refuse((std::string("cannot open serial port ") + (why ? why : "")).c_str());
}

// Whether the plan sends anything to the programmer (-e FILE does not).
bool asks_programmer(const CommandPlan& plan) {
    for (const RunStep step : plan.steps) switch (step) {
        case RunStep::blank_check:
        case RunStep::read_into_file:
        case RunStep::write_test:
        case RunStep::compare:
        case RunStep::program:
        case RunStep::verify:
        case RunStep::read_logic: return true;
        default: break;
        }
    return false;
}

// The reason after the line the scripts know, on a line of its own.
void report_reason(const std::string& reason) {
    if (reason.empty()) return;
    batch_end_line();
    batch_report("%s", reason.c_str());
}

BatchResult refuse_options(const Run& run) {
    print_version();
    fatal_error("Illegal option\n\t Type prog /h for help");
    report_reason(run.request.illegal_reason);
    return batch_exit_with(1);
}

// The listings end the run with success: a script that also named an action
// would take it for done.
BatchResult refuse_info_mixed(const Run& run) {
    fatal_error("Illegal set of options");
    batch_end_line();
    batch_report("%s takes no action, type or file: give it alone", info_option_name(run.request));
    return batch_exit_with(1);
}

BatchResult refuse_set(const Run& run) {
    fatal_error("Illegal set of options");
    report_reason(run.plan.reason);
    return batch_exit_with(1);
}

// -h WORD: the types the word matches, each as the type table shows it,
// with the part numbers chips carry where they differ from its name.
BatchResult list_types(const Run& run) {
    const std::string& word = run.plan.file_name;
    const std::vector<TypeListing> found = device_types_matching(word.c_str());
    if (found.empty()) {
        // The line -h with a file has always given; the reason says more.
        fatal_error("Illegal set of options");
        batch_end_line();
        const std::string line =
            "no type name or part number matches " + word + device_nearest_text(word.c_str());
        batch_report("%s (-h WORD lists the types a word matches, and takes no action or file)",
                     line.c_str());
        return batch_exit_with(1);
    }
    batch_print("\nTypes that match %s:", word.c_str());
    for (const TypeListing& t : found)
        batch_print("\n  %3d - %-11s [%s]%s%s", t.type, device_written_name(t.type).c_str(),
                    device_type(t.type).extension, t.printed.empty() ? "" : "  ",
                    t.printed.c_str());
    return batch_exit_with(0);
}

BatchResult refuse_format(const Run& run) {
    Context& ctx = run.ctx;
    const char* name = run.file_name.c_str();
    ctx.app.report().file_error(true);
    batch_report("%s: the %s format does not fit the %s, a logic type", name,
                 image_format_name(image_format_of(name)), current_device(ctx).name);
    return batch_exit_with(1);
}

// r into a .eqn name: only a PAL or FPLA map has equations that load back,
// which is said before the chip is read.
bool refuses_equations_output(const Run& run) {
    const Context& ctx = run.ctx;
    const char* name = run.file_name.c_str();
    if (!is_eqn_name(name) || is_pal(ctx.app.current_type) || is_fpla(ctx.app.current_type))
        return false;
    ctx.app.report().file_error(true);
    batch_report("%s: equations hold the map of a PAL or FPLA type, not of the %s", name,
                 current_device(ctx).name);
    return true;
}

// r: the output file is made (as a temporary beside it) before the chip is
// read, so a name that can't be written costs no read and loses nothing.
BatchResult read_into_file(Run& run) {
    Context& ctx = run.ctx;
    const bool has_file = !run.file_name.empty();
    const bool edit = run.plan.edit;
    const char* name = run.file_name.c_str();
    if (has_file && refuses_equations_output(run)) return batch_exit_with(1);
    const ImageFormat format = has_file ? image_format_of(name) : ImageFormat::raw;
    SafeOutput out;
    if (has_file && !output_open(out, name, "wb")) {
        int err = errno;
        batch_report("cannot create %s: %s", name, out.why[0] ? out.why : reason(err));
        return refuse((" Can't open file " + run.file_name).c_str());
    }
    // A read that stopped short (no answer, Esc, swap file) must neither
    // replace the file nor pass for a success.
    const ChipResult r = current_class_ops(ctx).read(ctx, 0, current_device(ctx).size);
    if (r.failed()) {
        output_abort(out);
        if (!r.link_lost() && edit) return batch_go_on(InteractiveStart::editor_after_actions);
        return batch_exit_with(1);
    }
    run.image_held = true;
    if (has_file) {
        errno = 0;
        bool saved = (is_eqn_name(name) ? eqn_save(ctx, out.stream, name)
                                        : image_save_as(ctx, out.stream, format)) == 0;
        if (!saved) output_abort(out);
        saved = saved && output_commit(out) == 0;
        if (!saved) {
            int err = errno;
            ctx.app.report().file_error(true);
            batch_report("cannot write %s: %s", name, reason(err));
            return batch_exit_with(1);
        }
    }
    return edit ? batch_go_on(InteractiveStart::editor_after_actions) : batch_exit_with(0);
}

// e without a file: the editor starts on a blank image.
BatchResult blank_image(Context& ctx) {
    if (has_byte_image(ctx.app.current_type)) {
        if (image_clear(image_use(ctx), false) != 0 &&
            image_in_swap(ctx.design.image, current_device(ctx)))
            batch_report("swap file %s: %s", SWAP_FILE_NAME, reason(errno));
    } else {
        clear_fuse_map(ctx);
        ctx.design.map_ready = true;
    }
    return batch_go_on(InteractiveStart::editor_on_blank);
}

// v: the programmer's answer to each block is no proof, so the whole chip is
// read back; a logic chip whose file held test vectors then runs them, as F4
// does. failed is set for a difference, a vector that failed or was bad, or
// no result; false when the line failed and the run ends at once.
bool verify_chip(Context& ctx, bool& failed) {
    ChipResult r = current_class_ops(ctx).compare(ctx, 0, current_device(ctx).size);
    if (r.link_lost()) return false;
    if (!r.clean()) failed = true;
    // A compare stopped by Esc or by no answer leaves nothing to go on with.
    const bool logic = is_logic(ctx.app.current_type);
    if (r.failed() || !logic || ctx.design.vectors.count == 0) return true;
    r = chip_test_vectors(ctx);
    if (r.link_lost()) return false;
    if (!r.clean()) failed = true;
    return true;
}

constexpr const char* EQUATIONS_NEED_LOGIC =
    "equations need a PAL, FPLA or PLD type: give it with -s:type";

// --equations: the logic of a map file on standard output. Only the file and
// the type are read; the programmer is not asked.
Outcome print_equations(const Run& run) {
    if (!is_logic(run.ctx.app.current_type)) return refuse(EQUATIONS_NEED_LOGIC);
    batch_end_line();
    const std::string text = logic_equations(run.ctx, strip_path(run.file_name.c_str()));
    batch_print("%s", text.c_str());
    return {};
}

// The chip steps; a result ends the run.
Outcome run_chip_step(RunStep step, Run& run) {
    Context& ctx = run.ctx;
    const CommandPlan& plan = run.plan;
    ChipResult r;
    switch (step) {
    case RunStep::blank_check:
        r = current_class_ops(ctx).blank_check(ctx);
        if (r.link_lost() || (!r.clean() && plan.blank_check_ends)) return batch_exit_with(1);
        run.failed = !r.clean();
        return {};
    case RunStep::write_test:
        if (!current_class_ops(ctx).write_test(ctx, 0, current_device(ctx).size).clean())
            return batch_exit_with(1);
        return {};
    case RunStep::compare:
        r = current_class_ops(ctx).compare(ctx, 0, current_device(ctx).size);
        if (r.link_lost()) return batch_exit_with(1);
        if (!r.clean()) run.failed = true; // differences, or no comparison at all
        return {};
    case RunStep::program:
        if (current_class_ops(ctx).program(ctx, 0, current_device(ctx).size).failed())
            return batch_exit_with(1);
        return {};
    case RunStep::verify:
        if (!verify_chip(ctx, run.failed)) return batch_exit_with(1);
        return {};
    default: return {};
    }
}

Outcome run_step(RunStep step, Run& run) {
    Context& ctx = run.ctx;
    switch (step) {
    case RunStep::refuse_options: return refuse_options(run);
    case RunStep::refuse_info_mixed: return refuse_info_mixed(run);
    case RunStep::usage: print_usage(); return {};
    case RunStep::version: print_version(); return {};
    case RunStep::ports: print_ports(); return {};
    case RunStep::refuse_set: return refuse_set(run);
    case RunStep::type_list: return list_types(run);
    case RunStep::refuse_no_output:
        fatal_error("No output file");
        report_reason(!run.plan.reason.empty()
                          ? run.plan.reason
                          : "r reads the chip into a file: give its name last (tavox -r -s:34 "
                            "image.bin), or add e to edit what was read");
        return batch_exit_with(1);
    case RunStep::refuse_jedec_output:
        return refuse("a JEDEC file holds a logic type: give one with s:");
    case RunStep::refuse_format: return refuse_format(run);
    case RunStep::refuse_equations_type: return refuse(EQUATIONS_NEED_LOGIC);
    case RunStep::select_type:
        select_current_type(ctx.design, ctx.app.current_type);
        if (is_pld(ctx.app.current_type)) pld_setup(ctx);
        return {};
    case RunStep::open_link:
        link_open(ctx.link);
        if (link_port_busy(ctx.link)) return port_in_use(ctx);
        if (link_port_denied(ctx.link) && asks_programmer(run.plan)) return port_denied(ctx);
        return {};
    case RunStep::interactive: return batch_go_on(InteractiveStart::main_menu);
    case RunStep::type_from_file:
        open_source(run);
        // A file that can't be opened is reported by the load.
        if (!run.source.file) return {};
        if (!take_type_from_jedec(run)) return batch_exit_with(1);
        if (const Outcome ended = refuse_unnamed_type(run)) return ended;
        return refuse_too_large(run);
    case RunStep::read_into_file: return read_into_file(run);
    case RunStep::blank_image: return blank_image(ctx);
    case RunStep::load: {
        const Loaded loaded = load_source(run);
        if (loaded == Loaded::fatal || (loaded == Loaded::bad && run.plan.image_needed))
            return batch_exit_with(1);
        run.image_held = loaded == Loaded::ok;
        return {};
    }
    case RunStep::equations: return print_equations(run);
    case RunStep::read_logic: return batch_read_logic(ctx, run.file_name);
    case RunStep::blank_check:
    case RunStep::write_test:
    case RunStep::compare:
    case RunStep::program:
    case RunStep::verify: return run_chip_step(step, run);
    }
    return {};
}

// The batch lines as they are, and after "No answer from PROM programmer"
// one line on where the run looked for the programmer.
class RunReporter final : public Reporter {
public:
    RunReporter(Context& ctx, Reporter& inner) : ctx_(ctx), inner_(inner) {}
    bool unattended() const override { return inner_.unattended(); }
    std::unique_ptr<Progress> progress(const char* title, const char* chip_name) override {
        return inner_.progress(title, chip_name);
    }
    void notice(const Notice& notice) override {
        inner_.notice(notice);
        if (told_ || std::strcmp(notice.text, NO_ANSWER) != 0) return;
        told_ = true;
        // A port that could not be opened has said so, with the same pointer.
        if (link_open_error(ctx_.link)) return;
        batch_end_line();
        batch_report("no answer on COM%d (%s): is the programmer on and its cable in? tavox "
                     "--ports lists the serial ports of this machine",
                     link_port_number(ctx_.link), link_port_path(ctx_.link, ctx_.link.port));
    }
    void fatal(const Notice& notice) override { inner_.fatal(notice); }
    void tone(Tone tone) override { inner_.tone(tone); }
    void explain(const char* text) override { inner_.explain(text); }
    Answer confirm(const char* question, int width) override {
        return inner_.confirm(question, width);
    }
    Answer ask_load(LoadQuestion question, const char* reason) override {
        return inner_.ask_load(question, reason);
    }
    bool difference_page(uint32_t total, int n, const Difference* entries, bool more,
                         Radix radix) override {
        return inner_.difference_page(total, n, entries, more, radix);
    }
    void cant_open(const char* name) override { inner_.cant_open(name); }
    void file_error(bool saving) override { inner_.file_error(saving); }
    void load_refused(const char* reason) override { inner_.load_refused(reason); }
    bool map_difference(const MapDifference& difference, Progress& box) override {
        return inner_.map_difference(difference, box);
    }
    void vector_message(bool bad, int length, int number, const char* vector,
                        const char* response) override {
        inner_.vector_message(bad, length, number, vector, response);
    }

private:
    static constexpr const char* NO_ANSWER = "No answer from PROM programmer";
    Context& ctx_;
    Reporter& inner_;
    bool told_ = false;
};

bool is_chip_step(RunStep step) {
    switch (step) {
    case RunStep::blank_check:
    case RunStep::read_into_file:
    case RunStep::write_test:
    case RunStep::compare:
    case RunStep::program:
    case RunStep::verify: return true;
    default: return false;
    }
}

const char* chip_step_name(RunStep step) {
    switch (step) {
    case RunStep::blank_check: return "blank check";
    case RunStep::read_into_file: return "read";
    case RunStep::write_test: return "write test";
    case RunStep::compare: return "compare";
    case RunStep::program: return "program";
    case RunStep::verify: return "verify";
    default: return "";
    }
}

// The fuse checksum a JEDEC file of the map carries in its C field.
uint16_t fuse_checksum(Context& ctx, int fuse_count) {
    uint16_t sum = 0;
    uint8_t byte = 0;
    for (int n = 0; n < fuse_count; ++n) {
        byte = static_cast<uint8_t>(byte | jedec_fuse_get(ctx, n) << (n % 8));
        if (n % 8 == 7 || n == fuse_count - 1) {
            sum = static_cast<uint16_t>(sum + byte);
            byte = 0;
        }
    }
    return sum;
}

// "done in 1.4 s: program and verify of the 2716 12.5v, 2048 bytes from
// f.rf2, checksum 3C1F": what the run did, how much, how long, and the
// image's checksum as the editor's Check summ shows it (a logic type's as
// the C field of its JEDEC file).
std::string summary_line(Run& run, bool succeeded, double seconds) {
    Context& ctx = run.ctx;
    std::string what;
    for (size_t k = 0; k < run.chip_steps.size(); ++k)
        what += std::string(k == 0                           ? ""
                            : k + 1 == run.chip_steps.size() ? " and "
                                                             : ", ") +
                chip_step_name(run.chip_steps[k]);
    char text[800];
    int n = std::snprintf(text, sizeof text, "%s %.1f s: %s of the %s",
                          succeeded ? "done in" : "failed after", seconds, what.c_str(),
                          current_device(ctx).name);
    std::string line(text, static_cast<size_t>(n > 0 ? n : 0));
    const bool logic = is_logic(ctx.app.current_type);
    const int fuses = logic ? jedec_class(ctx).fuse_count : 0;
    if (logic)
        line += ", " + std::to_string(fuses) + " fuses";
    else
        line += ", " + std::to_string(current_device(ctx).size) + " bytes";
    const bool read = std::find(run.chip_steps.begin(), run.chip_steps.end(),
                                RunStep::read_into_file) != run.chip_steps.end();
    if (!run.file_name.empty() && (read || has_step(run.plan, RunStep::load)))
        line += (read ? " into " : " from ") + run.file_name;
    if (!run.image_held) return line;
    uint16_t sum = 0;
    if (logic) {
        sum = fuse_checksum(ctx, fuses);
        std::snprintf(text, sizeof text, ", fuse checksum %04X", static_cast<unsigned>(sum));
    } else if (image_sum(image_use(ctx), 0, static_cast<int32_t>(current_device(ctx).size) - 1,
                         sum) == 0) {
        std::snprintf(text, sizeof text,
                      ctx.app.hex_display ? ", checksum %04X" : ", checksum %06o",
                      static_cast<unsigned>(sum));
    } else {
        return line;
    }
    return line + text;
}

BatchResult run_command_line(Run& run) {
    Context& ctx = run.ctx;
    const CommandPlan& plan = run.plan;
    // The run works on what the command line chose.
    ctx.app.current_type = static_cast<uint16_t>(plan.type);
    if (plan.port >= 0) ctx.link.port = plan.port;
    hand_name_to_interactive(ctx, plan.file_name);
    for (const RunStep step : plan.steps) {
        if (is_chip_step(step)) run.chip_steps.push_back(step);
        if (const Outcome ended = run_step(step, run)) return *ended;
    }
    return plan.edit ? batch_go_on(InteractiveStart::editor_after_actions)
                     : batch_exit_with(run.failed ? 1 : 0);
}

} // namespace

void print_version() {
    batch_print("\nProm Programmer. Version 3.42");
    batch_print("    %s\n", CREDITS_LINE);
}

void print_usage() {
    print_version();
    // clang-format off
    static constexpr const char* pieces[] = {
        "\t\tUsage: prog [-options] file",
        "\nOptions:",
        " h - this text",
        "\t    e - edit PROM",
        "    z - test on PROM on clearness",
        "\n w - write PROM (default)",
        "   r - read PROM",
        "    t - check PROM on write posibility",
        "\n c - compare with PROM",
        "\t    p - set port",
        "     s - set PROM type",
        "\nTypes are recognized by s:type option or file extention.",
        " Type table:",
    };
    static constexpr const char* more[] = {
        "\n",
        "\n v         - verify: read the PROM back after writing it",
        "\n --help    - this text",
        "\n --version - the version lines only",
        "\n --equations file - the logic of a PAL, FPLA or PLD map as equations",
        "\n --read-logic file.jed - a secured PAL's or FPLA's logic through test vectors",
        "\n --ports   - the serial ports of this machine, and whether you may open them",
        "\n",
    };
    // clang-format on
    for (const char* piece : pieces) batch_print("%s", piece);
    constexpr int rows = (device_count + 2) / 3;
    constexpr int right = device_count - (device_count - rows) / 2;
    for (int k = 0; k < rows; ++k) {
        print_type_entry("\n  %2d - %-11s [%s]", k);
        if (rows + k < right) print_type_entry("   %2d - %-11s [%s]", rows + k);
        if (right + k < device_count) print_type_entry("   %2d - %-11s [%s]", right + k);
    }
    for (const char* piece : more) batch_print("%s", piece);
    wait_for_key();
}

bool batch_asks_info_only(int argc, char** argv) {
    return asks_info_only(parse_command_line(argc, argv));
}

BatchResult batch_main(Context& ctx, int argc, char** argv) {
    const auto start = std::chrono::steady_clock::now();
    batch_forget_open_line();
    const CommandRequest request = parse_command_line(argc, argv);
    const bool configured =
        ctx.settings.type >= 0 && ctx.settings.type < device_count && !ctx.settings.type_by_digits;
    const CommandPlan plan = plan_command_line(request, ctx.app.current_type, configured);
    Run run{ctx, request, plan, plan.file_name, {}, false, {}, false};
    RunReporter reporter(ctx, ctx.app.report());
    Reporter* const before = ctx.app.reporter;
    ctx.app.reporter = &reporter;
    BatchResult result = run_command_line(run);
    ctx.app.reporter = before;
    batch_end_line();
    // On a terminal the last line says what was done; a pipe or a file gets
    // the lines scripts know, and no more.
    if (result.ends_run && !run.chip_steps.empty() && isatty(fileno(batch_error_stream()))) {
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        batch_report("%s", summary_line(run, result.exit_code == 0, took.count()).c_str());
    }
    return result;
}

void print_ports() {
    const std::vector<SerialPortEntry> ports = serial_list_ports();
    if (ports.empty()) {
        batch_print("No serial ports found: a USB adapter shows as /dev/ttyUSB0 or /dev/ttyACM0 "
                    "once it is plugged in.\n");
    } else {
        batch_print("Serial ports (give one as TAVOX_COM1=PATH, or com1=PATH in tavox.cfg):\n");
        for (const SerialPortEntry& p : ports) {
            batch_print("  %-14s %s\n", p.device.c_str(),
                        p.usable ? "may be opened" : p.why_not.c_str());
            for (const std::string& name : p.by_id) batch_print("  %-14s %s\n", "", name.c_str());
        }
    }
    // Always there, with no hardware at all.
    batch_print("  %-14s the built-in virtual programmer (TAVOX_COM1=%s)\n", VIRTUAL_PORT_NAME,
                VIRTUAL_PORT_NAME);
}
