// The command line in three steps: parse_command_line reads the arguments
// into a request without acting on anything, plan_command_line applies the
// rules of the option sets to it and gives the steps of the run, and
// batch_main runs them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One bit per option letter, in the order of "htwrcsezpv".
using OptionSet = uint16_t;
constexpr OptionSet OPT_H = 0x01;  // help text and type table (also --help)
constexpr OptionSet OPT_T = 0x02;  // write test
constexpr OptionSet OPT_W = 0x04;  // program (also when no action is given)
constexpr OptionSet OPT_R = 0x08;  // read into the file
constexpr OptionSet OPT_C = 0x10;  // compare
constexpr OptionSet OPT_S = 0x20;  // s:type
constexpr OptionSet OPT_E = 0x40;  // go on into the editor
constexpr OptionSet OPT_Z = 0x80;  // blank check
constexpr OptionSet OPT_P = 0x100; // p:0 or p:1
constexpr OptionSet OPT_V = 0x200; // read back and compare after programming
// The letters that ask for something to be done; v only qualifies programming.
constexpr OptionSet OPT_ACTIONS = static_cast<OptionSet>(~(OPT_S | OPT_P | OPT_V) & 0x3FF);

// What the arguments ask, as written.
struct CommandRequest {
    bool legal = true;
    // Why it is refused, naming the argument, for the line after "Illegal option".
    std::string illegal_reason;
    OptionSet letters = 0;
    bool long_help = false; // --help, which takes no word as -h does
    bool version = false;   // --version
    bool equations = false; // --equations
    bool ports = false;     // --ports
    int type = -1;          // s:, the last one; -1 when none is given
    int port = -1;          // p:, the last one; -1 when none is given
    // --read-logic: the chip's logic through test vectors, into the file.
    bool read_logic = false;
    // The file argument in its case, as long as the system allows (the
    // interactive name field takes it only when it fits).
    std::string file_name;
    bool operator==(const CommandRequest&) const = default;
};

// Reads argv[1..argc-1]; the arguments are left as they are. Option letters
// and their arguments count in any case; the file name keeps its case. Only
// looks at the file system, to tell a path starting with "/" from an option.
CommandRequest parse_command_line(int argc, const char* const* argv);

// True for a legal command line that asks for the help text (h, --help),
// the version lines (--version) or the machine's serial ports (--ports):
// those need neither the port nor the swap file, so they may be answered
// before the directory is locked. With an action, a type or a file they are
// refused, which needs neither either.
bool asks_info_only(const CommandRequest& request);
// The listing option a refused command line asked for, as the user may
// write it ("--version"); the help's letter is named with its long form.
const char* info_option_name(const CommandRequest& request);

// The steps of a run, in the order they are taken. A step that ends the run
// is the last of the plan; the run may also end early on a result.
enum class RunStep : uint8_t {
    refuse_options,        // the version lines, "Illegal option" and its reason
    refuse_info_mixed,     // h, --version or --ports with an action, a type or a file
    usage,                 // the help text and the type table
    type_list,             // -h WORD: the types that match the word
    version,               // the version lines
    ports,                 // --ports: the machine's serial ports
    refuse_set,            // "Illegal set of options"
    refuse_no_output,      // r without a file (and without e)
    refuse_jedec_output,   // r of a memory type into a .jed name
    refuse_format,         // r into a text format the logic type has none of
    refuse_equations_type, // --equations of a named file and a memory type
    select_type,           // the type the plan names becomes current
    open_link,             // a port that another run holds ends the run
    interactive,           // on to the main menu
    type_from_file,        // a JEDEC file brings its own type; its map must fit
    blank_check,           // z
    read_into_file,        // r (ends the run, or goes on into the editor)
    blank_image,           // e without a file: the editor on a blank image
    load,                  // the file into the image
    write_test,            // t
    compare,               // c
    program,               // w, or no action letter
    verify,                // v: the chip read back, vectors run
    equations,             // --equations: the map's logic on standard output
    read_logic,            // --read-logic: the chip's logic into a JEDEC file
};

struct CommandPlan {
    std::vector<RunStep> steps;
    int type = 0;                 // the type the run works on (until a JEDEC file names its own)
    bool type_given = false;      // by s:, which a file's device never overrides
    bool jedec_expected = false;  // a .jed or .eqn name without s:: its type comes from the file
    int port = -1;                // -1: the configured one
    std::string file_name;        // as given; the load adds the type's extension
    bool blank_check_ends = true; // a failed blank check ends the run (no t)
    bool image_needed = true;     // a file that did not load ends the run (not for e alone)
    bool edit = false;            // after the last step, on into the editor
    // Something named the type (s:, the extension, the configuration); a
    // run that writes the chip needs that, or a JEDEC file's device.
    bool type_named = false;
    bool writes = false; // the plan programs the chip
    std::string reason;  // why refuse_set refuses, naming the letters
    bool operator==(const CommandPlan&) const = default;
};

// configured_type: the type the configuration (or nothing) chose, which s:
// and then the file's extension override; configured_named: the
// configuration's type= chose it.
CommandPlan plan_command_line(const CommandRequest& request, int configured_type,
                              bool configured_named = false);
