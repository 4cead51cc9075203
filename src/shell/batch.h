// The command-line mode: options name the actions, the type and the port;
// one argument, the last, names the image file.
#pragma once

#include <cstdint>
#include <string>

extern const char* const CREDITS_LINE;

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

constexpr int OPTIONS_ILLEGAL = -1;

struct BatchState {
    bool type_given = false;
    bool jedec_expected = false;
    bool version_asked = false;   // --version
    bool equations_asked = false; // --equations
    bool ports_asked = false;     // --ports
    std::string illegal_reason;   // why s: named no type, for the line after "Illegal option"
    // The file argument, as long as the system allows (app.file_name, the
    // interactive field, takes it only when it fits).
    std::string file_name;
};
extern BatchState batch;

// What the command line leaves to main(): end the run with an exit code, or
// go on interactively.
struct BatchResult {
    bool ends_run; // true: main() ends the program with exit_code
    int exit_code;
    int start; // otherwise, for app_interactive: 0 main menu, 1 editor after
               // the actions, 2 editor on a blank image (no file)
};
constexpr BatchResult batch_exit_with(int code) { return {true, code, 0}; }
constexpr BatchResult batch_go_on(int start) { return {false, 0, start}; }

// Runs the command line; nothing below it ends the program. The batch output
// it leaves ends with a line break.
BatchResult batch_main(int argc, char** argv);

// True when the command line is a legal one that asks for the help text
// (h, --help), the version lines (--version) or the serial ports of the
// machine (--ports): batch_main then answers it
// without the port, so it may run before the directory is locked. Leaves
// the arguments and the program state as they were.
bool batch_asks_info_only(int argc, char** argv);

// Gives the option set (and fills batch.file_name), or OPTIONS_ILLEGAL.
// Option arguments are lower-cased in place; the file name keeps its case.
int parse_options(int argc, char** argv);
// text points just after the "s" / "p"; false for a bad form.
bool parse_type_option(const char* text);
bool parse_port_option(const char* text);
void type_from_extension();
// Opens and loads batch.file_name; every failure has been reported when it
// returns.
constexpr int SOURCE_LOADED = 0;
constexpr int SOURCE_BAD = 1;   // opened, but the image did not load
constexpr int SOURCE_FATAL = 2; // no name, or the file can't be opened: the fatal line is out
int load_source_file();
// For a .jed file named without s:, selects the type its device field names.
// False when the file is JEDEC and no logic type is known for it (the fatal
// line is out); a file that can't be opened is left to load_source_file.
bool jedec_type_from_file();
void print_version();
void print_usage();
// The serial ports of the machine, each with its stable names and whether
// this user may open it.
void print_ports();
