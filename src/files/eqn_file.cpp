/*
 * Loads logic equations from a text file into the fuse map of a PAL or FPLA type, and writes the
 * current design back as equations. Loading reads the text under a size limit, parses it, places
 * the equations on the current device and only then replaces the map. The type named in the first
 * comment is looked up separately: eqn_compile works with the current type and does not compare
 * the two, so the type has to be selected beforehand. Errors carry a line number, or 0 when no
 * line of the text is to blame.
 */
#include "files/eqn_file.h"

#include <cstring>
#include <strings.h>

#include "devices/devices.h"
#include "devices/type_names.h"
#include "logic/equations.h"
#include "logic/fuse_layout.h"
#include "logic/fuse_map.h"
#include "logic/logic_place.h"
#include "logic/logic_text.h"
#include "state/file_names.h"
#include "state/state.h"

namespace {

constexpr const char* ASK_FOR_TYPE =
    ": write the type first on the first comment line (; 1556hp4 or ; PAL16R4) or give it with s:";

// A word of the file for a message: printable ASCII, cut where it runs long.
std::string shown(const std::string& word) {
    constexpr size_t LONGEST = 24;
    std::string out = "\"";
    for (size_t k = 0; k < word.size() && k < LONGEST; ++k) {
        const auto c = static_cast<unsigned char>(word[k]);
        out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    return out + (word.size() > LONGEST ? "...\"" : "\"");
}

// What a type is, for a message on a type equations do not load into.
const char* class_text(int type) {
    return device_class(type) == DeviceClass::pld ? "a PLD type" : "a memory type";
}

} // namespace

bool is_eqn_name(const char* name) {
    // The path is stripped first so that a dot in a directory name is not taken for the extension.
    // Case does not matter, and "a.eqn.bak" is refused.
    const char* dot = std::strrchr(strip_path(name), '.');
    return dot && strcasecmp(dot + 1, "eqn") == 0;
}

bool eqn_read_text(FILE* file, std::string& text, std::string& why) {
    text.clear();
    std::rewind(file);
    char block[4096];
    for (size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) {
        // Tested before appending, so text never grows past the limit. On failure it still holds
        // the blocks read so far.
        if (static_cast<long>(text.size() + n) > EQN_FILE_MAX) {
            why = "longer than " + std::to_string(EQN_FILE_MAX / 1024) +
                  " KB: no design of equations is that long";
            return false;
        }
        text.append(block, n);
    }
    if (std::ferror(file)) {
        why = "the file could not be read";
        return false;
    }
    return true;
}

EqnType eqn_named_type(const std::string& text) {
    const LogicText parsed = logic_parse(text);
    EqnType out;
    if (parsed.comments.empty()) {
        // A form error before any comment says more than the missing type.
        out.error =
            parsed.error.failed()
                ? parsed.error
                : LogicError{1, std::string("no comment line names the type") + ASK_FOR_TYPE};
        return out;
    }
    const LogicComment& first = parsed.comments.front();
    // The word ends at the first of these characters, so "PAL16R4, rev 2" gives "PAL16R4"; with
    // none of them the whole comment is the word. A parse error elsewhere is not reported here, as
    // eqn_compile parses again and returns it.
    const size_t end = first.text.find_first_of(" \t,:(");
    out.word = first.text.substr(0, end);
    if (out.word.empty()) {
        out.error = {first.line,
                     std::string("the first comment line names no type") + ASK_FOR_TYPE};
        return out;
    }
    const TypeNameMatch match = device_match_name(out.word.c_str());
    if (match.match == NameMatch::one && (is_pal(match.type) || is_fpla(match.type))) {
        out.type = match.type;
        return out;
    }
    if (match.match == NameMatch::one) {
        out.error = {first.line, shown(out.word) + " is the " + device_type(match.type).name +
                                     ", " + class_text(match.type) +
                                     ": equations load only into a PAL or FPLA type; give one "
                                     "with s:"};
        return out;
    }
    // Reached when the name matches no type, and also when it does not settle on exactly one.
    out.error = {first.line, shown(out.word) + " names no PAL or FPLA type" + ASK_FOR_TYPE};
    return out;
}

EqnLoad eqn_compile(Context& ctx, const std::string& text) {
    EqnLoad out;
    if (!is_pal(ctx.app.current_type) && !is_fpla(ctx.app.current_type)) {
        out.error = {0, std::string("equations load only into a PAL or FPLA type, and the ") +
                            current_device(ctx).name + " is " + class_text(ctx.app.current_type)};
        return out;
    }
    const LogicText parsed = logic_parse(text);
    if (parsed.error.failed()) {
        out.error = parsed.error;
        return out;
    }
    LogicPlacement placed = logic_place(parsed.equations, logic_device(ctx));
    if (placed.error.failed()) {
        out.error = placed.error;
        return out;
    }
    // The design is first written here, after parsing and placement have both succeeded, so the
    // error returns above leave the old map in place.
    logic_map_of_planes(placed.planes, ctx.design.fuse_map);
    ctx.design.map_ready = true;
    // Test vectors of the previous design would not belong to the new map.
    ctx.design.vectors.count = 0;
    out.warnings = std::move(placed.warnings);
    return out;
}

EqnLoad eqn_load(Context& ctx, FILE* file) {
    std::string text, why;
    if (!eqn_read_text(file, text, why)) {
        EqnLoad out;
        out.error = {0, why};
        return out;
    }
    return eqn_compile(ctx, text);
}

// Returns 0 on success and -1 for a wrong type or a failed write, which can leave a partial file.
// The flush brings out errors still held in the buffer; closing the file is left to the caller.
int eqn_save(Context& ctx, FILE* file, const char* source) {
    if (!is_pal(ctx.app.current_type) && !is_fpla(ctx.app.current_type)) return -1;
    const std::string text = logic_equations(ctx, strip_path(source));
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) return -1;
    return std::fflush(file) == 0 ? 0 : -1;
}
