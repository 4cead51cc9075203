#include "shell/batch.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "devices/devices.h"
#include "devices/type_names.h"
#include "files/image_file.h"
#include "files/logic_files.h"
#include "image/image.h"
#include "link/link.h"
#include "logic/equations.h"
#include "logic/logic.h"
#include "ops/ops.h"
#include "shell/class_table.h"
#include "state/file_names.h"
#include "state/state.h"
#include "ui/popup.h"

const char* const CREDITS_LINE = "Host software for the TAVOX device programmer";

BatchState batch;

namespace {

constexpr char OPTION_LETTERS[] = "htwrcsezpv";

// An argument starting with "/" is an option unless it is a path: a further
// "/" in it (options never hold one), or the name of an existing file.
bool is_option_argument(const char* arg) {
    if (arg[0] == '-') return true;
    if (arg[0] != '/') return false;
    struct stat st {};
    bool names_file = stat(arg, &st) == 0 && !S_ISDIR(st.st_mode);
    return std::strchr(arg + 1, '/') == nullptr && !names_file;
}

// A key wait that cannot hang a script: only a terminal on standard input is
// waited on (the command-line keyboard reads it one key at a time).
void wait_for_key() {
    if (isatty(STDIN_FILENO)) read_raw_key();
}

void print_type_entry(const char* format, int index) {
    const DeviceType& t = device_type(index);
    char name[16];
    std::snprintf(name, sizeof name, "%s", t.name);
    for (char* p = name; *p; ++p)
        if (*p == ' ') *p = '_';
    batch_print(format, index, name, t.extension);
}

// The rule of the name fields (a name without any "." gets the type's
// extension), without their length limit.
void add_extension(std::string& name) {
    if (name.find('.') == std::string::npos)
        name += std::string(".") + device_type(app.current_type).extension;
}

// The interactive mode shows and offers the name only when its field can
// hold all of it: a cut name would lead a later Save to another file.
void hand_name_to_interactive() {
    const std::string& name = batch.file_name;
    if (name.size() <= static_cast<size_t>(FILE_NAME_MAX))
        std::memcpy(app.file_name, name.c_str(), name.size() + 1);
    else
        app.file_name[0] = 0;
}

const char* reason(int err) { return err ? std::strerror(err) : "unknown reason"; }

// One warning line on standard error; the file still loads, padded with the
// blank value or cut at the type's size.
void warn_about_size(FILE* file, const char* name) {
    struct stat st {};
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return;
    unsigned long long size = static_cast<unsigned long long>(st.st_size);
    if (size == cur.size) return;
    batch_report("warning : %s has %llu bytes, the %s takes %lu: %s", name, size, cur.name,
                 static_cast<unsigned long>(cur.size),
                 size < cur.size ? "the rest is left blank" : "the rest is left out");
}

// The loader failed on either the user's file or, for a large type, the swap
// file it fills: the line names the one at fault.
void report_load_failure(const char* name, bool source_failed, int err) {
    if (cur.large && has_byte_image() && !source_failed) {
        // A swap file that is there and writable failed on a write; any other
        // could not be made or was refused (a link, not a regular file).
        struct stat st {};
        bool there = lstat(SWAP_FILE_NAME, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
                     access(SWAP_FILE_NAME, W_OK) == 0;
        show_swap_error(there ? SwapError::write : SwapError::open);
        batch_report("swap file %s: %s", SWAP_FILE_NAME, reason(err));
        return;
    }
    show_file_error(false);
    batch_report("cannot load %s: %s", name,
                 source_failed ? reason(err) : "not an image of this type");
}

// A JEDEC file and no logic type to load it into: the run ends before
// anything is sent.
void unknown_jedec_type() {
    fatal_error(
        ("the device type of " + batch.file_name + " is unknown: give it with -s:type").c_str());
}

// A JEDEC file brings its own type, whatever its name's extension: only s:
// overrides it, never the configured type. Its map must fit the type. False
// when the run must end (the lines are out). The file is rewound.
bool take_type_from_jedec(FILE* file, const JedecScan& scan) {
    const char* name = batch.file_name.c_str();
    if (scan.kind != JedecKind::jedec || !(scan.text_before || is_jedec_name(name))) return true;
    if (!batch.type_given) {
        const JedecTypeChoice choice = jedec_choose_type(jedec_find_device(file));
        if (choice.type < 0) {
            batch_report("%s %s", name, choice.found.c_str());
            fatal_error(choice.problem.c_str());
            return false;
        }
        app.current_type = static_cast<uint16_t>(choice.type);
        select_current_type();
        if (is_pld()) pld_setup();
    }
    if (!is_logic()) return true; // a memory type given with s: refuses it at the load
    const JedecFit fit = jedec_check_fit(file, scan.stx);
    if (fit.fits) return true;
    batch_report("%s: %s", name, fit.reason);
    fatal_error((std::string("the fuse map does not fit the ") + cur.name).c_str());
    return false;
}

} // namespace

bool jedec_type_from_file() {
    if (batch.file_name.empty()) return true;
    FILE* file = file_open_input(batch.file_name.c_str(), nullptr);
    if (!file) return true; // the load reports it
    const bool known = take_type_from_jedec(file, jedec_scan(file));
    std::fclose(file);
    return known;
}

bool parse_type_option(const char* text) {
    if (text[0] != ':') {
        batch.illegal_reason = "the type is given as s:name or s:index (s:27256_12.5v, s:34)";
        return false;
    }
    const char* rest = text + 1;
    const TypeNameMatch found = device_match_name(rest);
    int index = found.type;
    if (found.match != NameMatch::one) {
        // Otherwise a plain decimal index, nothing after it; leading zeros
        // are allowed (0034 is 34).
        size_t len = std::strlen(rest);
        const bool number = len > 0 && std::strspn(rest, "0123456789") == len;
        while (rest[0] == '0' && rest[1]) ++rest;
        index = number && std::strlen(rest) <= 3 ? std::atoi(rest) : device_count;
        if (!number || found.match != NameMatch::unknown) {
            batch.illegal_reason =
                len ? device_match_problem(text + 1, found) : "s: needs a type name or index";
            return false;
        }
        if (index >= device_count) {
            batch.illegal_reason = std::string(text + 1) + ": the type indices run from 0 to " +
                                   std::to_string(device_count - 1);
            return false;
        }
    }
    app.current_type = static_cast<uint16_t>(index);
    batch.type_given = true;
    return true;
}

bool parse_port_option(const char* text) {
    if (text[0] != ':' || (text[1] != '0' && text[1] != '1') || text[2] != 0) return false;
    prog_link.port = text[1] - '0';
    return true;
}

int parse_options(int argc, char** argv) {
    app.file_name[0] = 0;
    batch.file_name.clear();
    batch.illegal_reason.clear();
    OptionSet set = 0;
    for (int a = 1; a < argc; ++a) {
        char* arg = argv[a];
        if (!is_option_argument(arg)) {
            // Options after the name would otherwise go unread: refused, so
            // that "file -z" never programs the chip unasked.
            if (a + 1 < argc) return OPTIONS_ILLEGAL;
            // The file name keeps its case: file systems here tell case apart.
            batch.file_name = arg;
            hand_name_to_interactive();
            break;
        }
        for (char* p = arg; *p; ++p)
            *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
        if (arg[0] == '-' && arg[1] == '-') {
            if (std::strcmp(arg + 2, "help") == 0)
                set |= OPT_H;
            else if (std::strcmp(arg + 2, "version") == 0)
                batch.version_asked = true;
            else if (std::strcmp(arg + 2, "equations") == 0)
                batch.equations_asked = true;
            else
                return OPTIONS_ILLEGAL;
            continue;
        }
        for (char* p = arg + 1; *p; ++p) {
            const char* letter = std::strchr(OPTION_LETTERS, *p);
            if (!letter) return OPTIONS_ILLEGAL;
            set = static_cast<OptionSet>(set | (1u << (letter - OPTION_LETTERS)));
            if (*p == 's') {
                if (!parse_type_option(p + 1)) return OPTIONS_ILLEGAL;
                break;
            }
            if (*p == 'p') {
                if (!parse_port_option(p + 1)) return OPTIONS_ILLEGAL;
                break;
            }
        }
    }
    return set;
}

void type_from_extension() {
    batch.jedec_expected = false;
    if (batch.file_name.empty() || batch.type_given) return;
    // A dot in a directory name is no extension.
    const char* name = strip_path(batch.file_name.c_str());
    const char* dot = std::strrchr(name, '.');
    if (!dot || (dot > name && dot[-1] == '.')) return;
    const char* ext = dot + 1;
    // Extensions are told apart without case, as on the file systems they come from.
    if (strcasecmp(ext, "jed") == 0) {
        batch.jedec_expected = true; // the type comes from the file
        return;
    }
    for (int i = 0; i < device_count; ++i)
        if (strcasecmp(ext, device_type(i).extension) == 0) {
            app.current_type = static_cast<uint16_t>(i);
            return;
        }
}

int load_source_file() {
    if (batch.file_name.empty()) {
        fatal_error(" No source file.");
        return SOURCE_FATAL;
    }
    add_extension(batch.file_name);
    hand_name_to_interactive();
    const char* name = batch.file_name.c_str();
    const char* refused = nullptr;
    FILE* file = file_open_input(name, &refused);
    if (!file) {
        int err = errno;
        batch_report("cannot open %s: %s", name, refused ? refused : reason(err));
        fatal_error(("Can't open file " + batch.file_name).c_str());
        return SOURCE_FATAL;
    }
    const JedecScan scan = jedec_scan(file);
    if (!take_type_from_jedec(file, scan)) {
        std::fclose(file);
        return SOURCE_FATAL;
    }
    const ImageFormat format = image_format_of(name);
    // Raw images only: fuse files and text formats have no size to match, and
    // a .jed file is never loaded raw.
    if (format == ImageFormat::raw && has_byte_image() && scan.kind == JedecKind::none &&
        !is_jedec_name(name))
        warn_about_size(file, name);
    errno = 0;
    HexFault fault;
    int result = image_load_file(file, name, &fault);
    int err = errno;
    bool source_failed = std::ferror(file) != 0;
    std::fclose(file);
    if (result == 0) return SOURCE_LOADED;
    if (fault.kind == HexFaultKind::logic_file && !batch.type_given) {
        unknown_jedec_type();
        return SOURCE_FATAL;
    }
    if (fault.kind == HexFaultKind::line) {
        show_file_error(false);
        batch_report("%s line %ld: %s", name, fault.line, fault.reason);
    } else if (fault.kind == HexFaultKind::refused || fault.kind == HexFaultKind::content ||
               fault.kind == HexFaultKind::logic_file) {
        show_file_error(false);
        batch_report("%s: %s", name, fault.reason);
    } else {
        report_load_failure(name, source_failed, err);
    }
    return SOURCE_BAD;
}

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

namespace {

// The extension of the logic types' files (jed), case ignored.
bool has_logic_extension(const char* path) {
    const char* name = strip_path(path);
    const char* dot = std::strrchr(name, '.');
    return dot && strcasecmp(dot + 1, device_type(first_fpla).extension) == 0;
}

BatchResult illegal_set() {
    fatal_error("Illegal set of options");
    return batch_exit_with(1);
}

// Another run drives the programmer: going on would interleave two runs'
// packets on one chip, so this one ends before it sends anything.
BatchResult port_in_use() {
    char text[600];
    std::snprintf(text, sizeof text, "the port COM%d (%s) is in use by another program",
                  link_port_number(), link_port_path(prog_link.port));
    fatal_error(text);
    return batch_exit_with(1);
}

// r: the output file is made (as a temporary beside it) before the chip is
// read, so a name that can't be written costs no read and loses nothing.
BatchResult read_into_file(OptionSet actions, bool has_file) {
    if (actions & ~(OPT_R | OPT_E)) return illegal_set();
    if (!has_file && !(actions & OPT_E)) {
        fatal_error("No output file");
        return batch_exit_with(1);
    }
    const char* name = batch.file_name.c_str();
    // A memory image under a fuse file's name would pass for one later.
    if (has_file && !is_logic() && has_logic_extension(name)) {
        fatal_error("a JEDEC file holds a logic type: give one with s:");
        return batch_exit_with(1);
    }
    const ImageFormat format = has_file ? image_format_of(name) : ImageFormat::raw;
    if (!image_format_fits(format)) {
        show_file_error(true);
        batch_report("%s: the %s format does not fit the %s, a logic type", name,
                     image_format_name(format), cur.name);
        return batch_exit_with(1);
    }
    SafeOutput out;
    if (has_file && !output_open(out, name, "wb")) {
        int err = errno;
        batch_report("cannot create %s: %s", name, out.why[0] ? out.why : reason(err));
        fatal_error((" Can't open file " + batch.file_name).c_str());
        return batch_exit_with(1);
    }
    // A read that stopped short (no answer, Esc, swap file) must neither
    // replace the file nor pass for a success.
    int r = current_class_ops().read(0, cur.size);
    if (r != CHIP_OK) {
        output_abort(out);
        if (r != CHIP_LINK_LOST && (actions & OPT_E)) return batch_go_on(1);
        return batch_exit_with(1);
    }
    if (has_file) {
        errno = 0;
        bool saved = image_save_as(out.stream, format) == 0;
        if (!saved) output_abort(out);
        saved = saved && output_commit(out) == 0;
        if (!saved) {
            int err = errno;
            show_file_error(true);
            batch_report("cannot write %s: %s", name, reason(err));
            return batch_exit_with(1);
        }
    }
    return (actions & OPT_E) ? batch_go_on(1) : batch_exit_with(0);
}

// v: the programmer's answer to each block is no proof, so the whole chip is
// read back; a logic chip whose file held test vectors then runs them, as F4
// does. failed is set for a difference, a vector that failed or was bad, or
// no result; false when the line failed and the run ends at once.
bool verify_chip(bool& failed) {
    int r = current_class_ops().compare(0, cur.size);
    if (r == CHIP_LINK_LOST) return false;
    if (r != 0) failed = true;
    // A compare stopped by Esc or by no answer leaves nothing to go on with.
    const bool logic = is_logic();
    if (r < 0 || !logic || app.vector_count == 0) return true;
    r = chip_test_vectors();
    if (r == CHIP_LINK_LOST) return false;
    if (r != 0) failed = true;
    return true;
}

// --equations: the logic of a map file on standard output. Only the file and
// the type are read; the programmer is not asked.
BatchResult print_equations(OptionSet actions, bool verify) {
    if (actions || verify) return illegal_set();
    select_current_type();
    if (is_pld()) pld_setup();
    if (!is_logic() && !batch.jedec_expected && !batch.file_name.empty()) {
        fatal_error("equations need a PAL, FPLA or PLD type: give it with -s:type");
        return batch_exit_with(1);
    }
    if (load_source_file() != SOURCE_LOADED) return batch_exit_with(1);
    if (!is_logic()) {
        fatal_error("equations need a PAL, FPLA or PLD type: give it with -s:type");
        return batch_exit_with(1);
    }
    batch_end_line();
    const std::string text = logic_equations(strip_path(batch.file_name.c_str()));
    batch_print("%s", text.c_str());
    return batch_exit_with(0);
}

BatchResult run_command_line(int argc, char** argv) {
    if (argc <= 1) {
        link_open();
        return link_port_busy() ? port_in_use() : batch_go_on(0);
    }
    int parsed = parse_options(argc, argv);
    if (parsed == OPTIONS_ILLEGAL) {
        print_version();
        fatal_error("Illegal option\n\t Type prog /h for help");
        // The reason after the line the scripts know, on a line of its own.
        if (!batch.illegal_reason.empty()) {
            batch_end_line();
            batch_report("%s", batch.illegal_reason.c_str());
        }
        return batch_exit_with(1);
    }
    OptionSet actions = static_cast<OptionSet>(parsed & OPT_ACTIONS);
    const bool verify = parsed & OPT_V;
    type_from_extension();
    // The help text and the version lines need no port: a busy or missing
    // one, or a pty that anyone may answer on, stays untouched.
    if (actions & OPT_H) {
        print_usage();
        return batch_exit_with(0);
    }
    if (batch.version_asked) {
        print_version();
        return batch_exit_with(0);
    }
    if (batch.equations_asked) return print_equations(actions, verify);
    link_open();
    if (link_port_busy()) return port_in_use();
    const bool has_file = !batch.file_name.empty();
    if (!has_file && actions == 0 && !verify) return batch_go_on(0);

    select_current_type();
    if (is_pld()) pld_setup();
    print_version();

    // v reads back what a programming run wrote; a set that writes nothing
    // would ignore it.
    const OptionSet after_z = static_cast<OptionSet>(actions & ~OPT_Z);
    const bool programs = !(actions & OPT_R) && actions != OPT_Z &&
                          ((after_z & OPT_W) || after_z == 0) && (has_file || !(actions & OPT_E));
    if (verify && !programs) return illegal_set();

    // The blank check and everything after it work on the type the file names.
    if (!(actions & OPT_R) && !jedec_type_from_file()) return batch_exit_with(1);

    // A check that fails makes the exit code 1; the run still goes on where
    // the letters ask for more (z with t).
    bool failed = false;
    if (actions & OPT_Z) {
        int r = current_class_ops().blank_check();
        if (r == CHIP_LINK_LOST) return batch_exit_with(1);
        if (r != 0 && !(actions & OPT_T)) return batch_exit_with(1);
        failed = r != 0;
        if (actions == OPT_Z) return batch_exit_with(0);
        actions = after_z;
    }

    if (actions & OPT_R) return read_into_file(actions, has_file);

    if (!has_file && (actions & OPT_E)) {
        if (has_byte_image()) {
            if (image_clear(false) != 0 && cur.large)
                batch_report("swap file %s: %s", SWAP_FILE_NAME, reason(errno));
        } else {
            clear_fuse_map();
            app.logic_map_ready = true;
        }
        return batch_go_on(2);
    }
    int loaded = load_source_file();
    if (loaded == SOURCE_FATAL) return batch_exit_with(1);
    // Nothing goes to or is judged against a chip from an image that did not load.
    if (loaded == SOURCE_BAD && (actions & (OPT_T | OPT_C | OPT_W) || actions == 0))
        return batch_exit_with(1);
    if (actions & OPT_T) {
        if (current_class_ops().write_test(0, cur.size) != 0) return batch_exit_with(1);
    }
    if (actions & OPT_C) {
        int r = current_class_ops().compare(0, cur.size);
        if (r == CHIP_LINK_LOST) return batch_exit_with(1);
        if (r != 0) failed = true; // differences, or no comparison at all
    }
    if (programs) {
        if (current_class_ops().program(0, cur.size) != CHIP_OK) return batch_exit_with(1);
        if (verify && !verify_chip(failed)) return batch_exit_with(1);
    }
    if (actions & OPT_E) return batch_go_on(1);
    return batch_exit_with(failed ? 1 : 0);
}

} // namespace

bool batch_asks_info_only(int argc, char** argv) {
    // Parsed on a copy with the state put back: the arguments are lower-cased
    // in place, and s:, p: and the file name set the program state.
    std::vector<std::string> copies(argv, argv + argc);
    std::vector<char*> args;
    for (std::string& a : copies) args.push_back(a.data());
    args.push_back(nullptr);
    const ProgramState saved_app = app;
    const int saved_port = prog_link.port;
    const BatchState saved_batch = batch;
    batch = BatchState{};
    const int parsed = parse_options(argc, args.data());
    const bool info = parsed != OPTIONS_ILLEGAL && ((parsed & OPT_H) || batch.version_asked);
    app = saved_app;
    prog_link.port = saved_port;
    batch = saved_batch;
    return info;
}

BatchResult batch_main(int argc, char** argv) {
    batch = BatchState{};
    batch_line_open = false;
    BatchResult result = run_command_line(argc, argv);
    batch_end_line();
    return result;
}
