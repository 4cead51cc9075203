#include "shell/command_line.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <sys/stat.h>

#include "devices/devices.h"
#include "devices/part_numbers.h"
#include "devices/type_names.h"
#include "files/hex_file.h"
#include "files/image_file.h"
#include "state/file_names.h"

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

std::string lowered(const char* text) {
    std::string s(text);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// text points just after the "s"; false (and the reason) for a bad form.
bool parse_type_option(const char* text, CommandRequest& r) {
    if (text[0] != ':') {
        r.illegal_reason = "the type is given as s:name or s:index (s:27256_12.5v, s:34)";
        return false;
    }
    const char* rest = text + 1;
    const TypeNameMatch found = device_match_part(rest);
    int index = found.type;
    if (found.match != NameMatch::one) {
        // Otherwise a plain decimal index, nothing after it; leading zeros
        // are allowed (0034 is 34).
        size_t len = std::strlen(rest);
        const bool number = len > 0 && std::strspn(rest, "0123456789") == len;
        while (rest[0] == '0' && rest[1]) ++rest;
        index = number && std::strlen(rest) <= 3 ? std::atoi(rest) : device_count;
        if (!number || found.match != NameMatch::unknown) {
            r.illegal_reason =
                len ? device_part_problem(text + 1, found) : "s: needs a type name or index";
            return false;
        }
        if (index >= device_count) {
            r.illegal_reason = std::string(text + 1) + ": the type indices run from 0 to " +
                               std::to_string(device_count - 1);
            return false;
        }
    }
    r.type = index;
    return true;
}

// text points just after the "p".
bool parse_port_option(const char* text, CommandRequest& r) {
    if (text[0] != ':' || (text[1] != '0' && text[1] != '1') || text[2] != 0) {
        r.illegal_reason = std::string("p") + text + ": the port is p:0 (COM1) or p:1 (COM2)";
        return false;
    }
    r.port = text[1] - '0';
    return true;
}

constexpr const char* LETTERS_TEXT =
    "the letters are h, t, w, r, c, z, e, v, s:type and p:0 or p:1";

// One argument of option letters (after its "-" or "/"); false when
// refused: for a letter no option has, *unknown points to it, else s: or p:
// gave the reason.
bool parse_letters(const char* letters, CommandRequest& r, const char** unknown) {
    for (const char* p = letters; *p; ++p) {
        const char* letter = std::strchr(OPTION_LETTERS, *p);
        if (!letter) {
            *unknown = p;
            return false;
        }
        r.letters = static_cast<OptionSet>(r.letters | (1u << (letter - OPTION_LETTERS)));
        // s: and p: take the rest of the argument.
        if (*p == 's') return parse_type_option(p + 1, r);
        if (*p == 'p') return parse_port_option(p + 1, r);
    }
    return true;
}

constexpr const char* LONG_OPTIONS[] = {"help", "version", "equations", "read-logic", "ports"};

// The long option a word (without its dashes) was most likely meant to be:
// one it starts, or one a letter or two away; empty when none is close.
std::string nearest_long_option(const std::string& word) {
    std::string best;
    int best_distance = 3;
    for (const char* option : LONG_OPTIONS) {
        const std::string name = option;
        if (word.size() >= 3 && name.compare(0, word.size(), word) == 0) return "--" + name;
        const int d = device_name_distance(word, name);
        if (d < best_distance && 2 * d < static_cast<int>(word.size())) {
            best_distance = d;
            best = "--" + name;
        }
    }
    return best;
}

bool parse_long_option(const std::string& name, CommandRequest& r) {
    if (name == "help") {
        r.letters |= OPT_H;
        r.long_help = true;
    } else if (name == "version") {
        r.version = true;
    } else if (name == "equations") {
        r.equations = true;
    } else if (name == "ports") {
        r.ports = true;
    } else if (name == "read-logic") {
        r.read_logic = true;
    } else {
        const std::string near = nearest_long_option(name);
        r.illegal_reason = "--" + name + " is no option (" +
                           (near.empty() ? "the long options are --help, --version, --equations, "
                                           "--read-logic and --ports"
                                         : "did you mean " + near + "?") +
                           ")";
        return false;
    }
    return true;
}

// An option argument with one dash: its letters, unless they are refused;
// the reason then says what the argument most likely meant.
bool parse_short_option(const char* arg, const std::string& option, CommandRequest& r) {
    const char* unknown = nullptr;
    if (parse_letters(option.c_str() + 1, r, &unknown)) return true;
    const std::string word = option.substr(1);
    const std::string near = word.size() >= 4 ? nearest_long_option(word) : "";
    struct stat st {};
    if (arg[0] == '/' && stat(arg, &st) == 0 && S_ISDIR(st.st_mode))
        r.illegal_reason = std::string(arg) + " is a directory, not a file to load or save";
    else if (!near.empty() && device_name_distance(word, near.substr(2)) <= 2)
        r.illegal_reason = std::string(arg) + ": long options take two dashes: " + near;
    else if (unknown)
        r.illegal_reason =
            std::string(arg) + ": " + *unknown + " is no option letter (" + LETTERS_TEXT + ")";
    return false;
}

CommandRequest refused(CommandRequest r) {
    r.legal = false;
    return r;
}

// The type a file name's extension names; a .jed or .eqn name names none
// (its type comes from the file), nor does a dot in a directory name.
int type_of_extension(const std::string& file_name, bool* jedec) {
    *jedec = false;
    const char* name = strip_path(file_name.c_str());
    const char* dot = std::strrchr(name, '.');
    if (!dot || (dot > name && dot[-1] == '.')) return -1;
    const char* ext = dot + 1;
    // Extensions are told apart without case, as on the file systems they come from.
    if (strcasecmp(ext, "jed") == 0 || strcasecmp(ext, "eqn") == 0) {
        *jedec = true;
        return -1;
    }
    for (int i = 0; i < device_count; ++i)
        if (strcasecmp(ext, device_type(i).extension) == 0) return i;
    return -1;
}

// The extension of the logic types' files (jed), case ignored.
bool has_logic_extension(const std::string& path) {
    const char* name = strip_path(path.c_str());
    const char* dot = std::strrchr(name, '.');
    return dot && strcasecmp(dot + 1, device_type(first_fpla).extension) == 0;
}

bool is_logic_type(int type) { return device_class(type) != DeviceClass::memory; }

// The letters of a set, as a message names them: "w and c".
std::string letters_named(OptionSet set) {
    std::vector<char> letters;
    for (int i = 0; OPTION_LETTERS[i]; ++i)
        if (set & (1u << i)) letters.push_back(OPTION_LETTERS[i]);
    std::string text;
    for (size_t k = 0; k < letters.size(); ++k)
        text += std::string(k == 0 ? "" : k + 1 == letters.size() ? " and " : ", ") + letters[k];
    return text;
}

void refuse_set(CommandPlan& plan, std::string reason) {
    plan.steps.push_back(RunStep::refuse_set);
    plan.reason = std::move(reason);
}

// --equations: only the file and the type are read.
void plan_equations(OptionSet actions, bool verify, CommandPlan& plan) {
    if (actions || verify) {
        plan.steps.clear();
        refuse_set(plan, "--equations takes a file and s: only, no " +
                             letters_named(static_cast<OptionSet>(actions | (verify ? OPT_V : 0))));
        return;
    }
    plan.steps = {RunStep::select_type};
    if (!is_logic_type(plan.type) && !plan.jedec_expected && !plan.file_name.empty()) {
        plan.steps.push_back(RunStep::refuse_equations_type);
        return;
    }
    plan.steps.push_back(RunStep::load);
    plan.steps.push_back(RunStep::equations);
}

// --read-logic: the type and the port, the file written at the end.
void plan_read_logic(OptionSet actions, bool verify, CommandPlan& plan) {
    if (actions || verify) {
        plan.reason = "--read-logic reads the chip's logic into a file and takes no action "
                      "letter";
        plan.steps = {RunStep::refuse_set};
    } else if (plan.file_name.empty()) {
        plan.reason = "--read-logic writes the logic it reads into a file: give its name last "
                      "(tavox --read-logic -s:1556hl8 copy.jed)";
        plan.steps = {RunStep::refuse_no_output};
    } else
        plan.steps = {RunStep::select_type, RunStep::open_link, RunStep::read_logic};
}

// r: what may keep the chip from being read into the file, in the order the
// run names it.
RunStep refusal_of_read(OptionSet actions, CommandPlan& plan) {
    const bool has_file = !plan.file_name.empty();
    if (actions & ~(OPT_R | OPT_E)) {
        plan.reason = "r reads the chip into the file and goes with no action but e, here with " +
                      letters_named(static_cast<OptionSet>(actions & ~(OPT_R | OPT_E)));
        return RunStep::refuse_set;
    }
    if (!has_file && !(actions & OPT_E)) return RunStep::refuse_no_output;
    // A memory image under a fuse file's name would pass for one later.
    const bool logic = is_logic_type(plan.type);
    if (has_file && !logic && has_logic_extension(plan.file_name))
        return RunStep::refuse_jedec_output;
    if (has_file && logic && image_format_of(plan.file_name.c_str()) != ImageFormat::raw)
        return RunStep::refuse_format;
    return RunStep::read_into_file;
}

// The chip steps after the blank check, for the letters left.
void plan_chip(OptionSet actions, bool verify, bool programs, CommandPlan& plan) {
    std::vector<RunStep>& steps = plan.steps;
    plan.edit = (actions & OPT_E) != 0;
    if (actions & OPT_R) {
        steps.push_back(refusal_of_read(actions, plan));
        return;
    }
    if (plan.file_name.empty() && (actions & OPT_E)) {
        steps.push_back(RunStep::blank_image);
        return;
    }
    steps.push_back(RunStep::load);
    // Nothing goes to or is judged against a chip from an image that did not load.
    plan.image_needed = (actions & (OPT_T | OPT_C | OPT_W)) || actions == 0;
    if (actions & OPT_T) steps.push_back(RunStep::write_test);
    if (actions & OPT_C) steps.push_back(RunStep::compare);
    if (programs) steps.push_back(RunStep::program);
    if (programs && verify) steps.push_back(RunStep::verify);
}

// A run that opens the port: the main menu, or the actions on the chip.
void plan_programmer_run(OptionSet actions, bool verify, CommandPlan& plan) {
    const bool has_file = !plan.file_name.empty();
    plan.steps = {RunStep::open_link};
    if (!has_file && actions == 0 && !verify) {
        plan.steps.push_back(RunStep::interactive);
        return;
    }
    plan.steps.push_back(RunStep::select_type);
    plan.steps.push_back(RunStep::version);

    // v reads back what a programming run wrote; a set that writes nothing
    // would ignore it.
    const OptionSet after_z = static_cast<OptionSet>(actions & ~OPT_Z);
    const bool programs = !(actions & OPT_R) && actions != OPT_Z &&
                          ((after_z & OPT_W) || after_z == 0) && (has_file || !(actions & OPT_E));
    plan.writes = programs;
    if (verify && !programs) {
        refuse_set(plan, actions ? "v reads back what w programs, and " + letters_named(actions) +
                                       " programs nothing"
                                 : "v reads back what w programs: give the file to program");
        return;
    }
    // The blank check and everything after it work on the type the file names.
    if (!(actions & OPT_R) && has_file) plan.steps.push_back(RunStep::type_from_file);
    if (actions & OPT_Z) {
        plan.steps.push_back(RunStep::blank_check);
        // A failed check ends the run unless the letters ask for more (z with t).
        plan.blank_check_ends = !(actions & OPT_T);
        if (actions == OPT_Z) return;
        actions = after_z;
    }
    plan_chip(actions, verify, programs, plan);
}

bool info_asked(const CommandRequest& r) { return (r.letters & OPT_H) || r.version || r.ports; }

// A port may go with the listings (it changes nothing); anything that would
// act on a chip or a file may not.
bool asks_more_than_info(const CommandRequest& r) {
    const OptionSet more = static_cast<OptionSet>((OPT_ACTIONS & ~OPT_H) | OPT_S | OPT_V);
    return (r.letters & more) || r.equations || r.read_logic || !r.file_name.empty();
}

} // namespace

CommandRequest parse_command_line(int argc, const char* const* argv) {
    CommandRequest r;
    for (int a = 1; a < argc; ++a) {
        const char* arg = argv[a];
        if (!is_option_argument(arg)) {
            // Options after the name would otherwise go unread: refused, so
            // that "file -z" never programs the chip unasked.
            if (a + 1 < argc) {
                const char* next = argv[a + 1];
                r.illegal_reason = std::string(next) + " comes after the file name " + arg + ": " +
                                   (is_option_argument(next) ? "give the options before the file"
                                                             : "one file name only, the last");
                return refused(r);
            }
            // The file name keeps its case: file systems here tell case apart.
            r.file_name = arg;
            break;
        }
        const std::string option = lowered(arg);
        const bool ok = option.compare(0, 2, "--") == 0 ? parse_long_option(option.substr(2), r)
                                                        : parse_short_option(arg, option, r);
        if (!ok) return refused(r);
    }
    return r;
}

bool asks_info_only(const CommandRequest& request) { return request.legal && info_asked(request); }

const char* info_option_name(const CommandRequest& request) {
    if (request.letters & OPT_H) return "-h (--help)";
    if (request.version) return "--version";
    if (request.ports) return "--ports";
    return "";
}

CommandPlan plan_command_line(const CommandRequest& request, int configured_type,
                              bool configured_named) {
    CommandPlan plan;
    plan.port = request.port;
    plan.file_name = request.file_name;
    plan.type_given = request.type >= 0;
    plan.type = configured_type;
    plan.type_named = plan.type_given || configured_named;
    if (plan.type_given) {
        plan.type = request.type;
    } else if (!plan.file_name.empty()) {
        const int by_name = type_of_extension(plan.file_name, &plan.jedec_expected);
        if (by_name >= 0) plan.type = by_name;
        plan.type_named = plan.type_named || by_name >= 0;
    }
    if (!request.legal) {
        plan.steps = {RunStep::refuse_options};
        return plan;
    }
    OptionSet actions = static_cast<OptionSet>(request.letters & OPT_ACTIONS);
    const bool verify = request.letters & OPT_V;
    // -h and a word (and nothing else but a port): the types that match it.
    if (request.letters == (OPT_H | (request.letters & OPT_P)) && !request.long_help &&
        !request.version && !request.ports && !request.equations && !plan.file_name.empty()) {
        plan.steps = {RunStep::type_list};
        return plan;
    }
    // Asked with an action, a type or a file, the listing alone would end
    // the run with success and nothing done.
    if (info_asked(request) && asks_more_than_info(request)) {
        plan.steps = {RunStep::refuse_info_mixed};
        return plan;
    }
    // The help text and the version lines need no port: a busy or missing
    // one, or a pty that anyone may answer on, stays untouched.
    if (actions & OPT_H) {
        plan.steps = {RunStep::usage};
        return plan;
    }
    if (request.version) {
        plan.steps = {RunStep::version};
        return plan;
    }
    if (request.ports) {
        plan.steps = {RunStep::ports};
        return plan;
    }
    if (request.equations && request.read_logic) {
        plan.steps = {RunStep::refuse_set};
        return plan;
    }
    if (request.equations) {
        plan_equations(actions, verify, plan);
        return plan;
    }
    if (request.read_logic) {
        plan_read_logic(actions, verify, plan);
        return plan;
    }
    plan_programmer_run(actions, verify, plan);
    return plan;
}
