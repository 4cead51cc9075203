#include "shell/batch.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <unistd.h>

#include "devices/devices.h"
#include "files/image_file.h"
#include "files/logic_files.h"
#include "image/image.h"
#include "link/link.h"
#include "logic/logic.h"
#include "ops/ops.h"
#include "shell/fatal.h"
#include "shell/state.h"
#include "ui/file_names.h"
#include "ui/popup.h"

const char* const CREDITS_LINE = "Host software for the TAVOX device programmer";

BatchState batch;

namespace {

constexpr char OPTION_LETTERS[] = "htwrcsezp";

// An argument starting with "/" is an option, unless it is an absolute path
// (a further "/" in it): options never contain one.
bool is_option_argument(const char* arg) {
    if (arg[0] == '-') return true;
    return arg[0] == '/' && std::strchr(arg + 1, '/') == nullptr;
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

} // namespace

bool parse_type_option(const char* text) {
    if (text[0] != ':') return false;
    const char* rest = text + 1;
    int index = device_find_name(rest);
    if (index < 0) {
        // Otherwise a plain decimal index, nothing after it.
        size_t len = std::strlen(rest);
        if (len == 0 || len > 3 || std::strspn(rest, "0123456789") != len) return false;
        index = std::atoi(rest);
        if (index >= device_count) return false;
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
    OptionSet set = 0;
    for (int a = 1; a < argc; ++a) {
        char* arg = argv[a];
        if (!is_option_argument(arg)) {
            // The file name keeps its case: file systems here tell case apart.
            size_t len = std::strlen(arg);
            if (len > static_cast<size_t>(FILE_NAME_MAX)) return OPTIONS_NAME_TOO_LONG;
            std::memcpy(app.file_name, arg, len + 1);
            break;
        }
        for (char* p = arg; *p; ++p)
            *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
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
    if (app.file_name[0] == 0 || batch.type_given) return;
    // A dot in a directory name is no extension.
    const char* name = strip_path(app.file_name);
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
    if (app.file_name[0] == 0) {
        fatal_error(" No source file.");
        return SOURCE_FATAL;
    }
    add_default_extension(app.file_name);
    FILE* file = std::fopen(app.file_name, "rb");
    if (!file) {
        char text[FILE_NAME_CAPACITY + 32];
        std::snprintf(text, sizeof text, "Can't open file %s", app.file_name);
        fatal_error(text);
        return SOURCE_FATAL;
    }
    if (batch.jedec_expected && !batch.type_given && jedec_detect(file)) {
        // Seam: the device lookup answers -1 until the JEDEC reader lands.
        int type = jedec_device_lookup(file);
        if (type >= 0) {
            app.current_type = static_cast<uint16_t>(type);
            select_current_type();
            if (is_pld()) pld_setup();
        }
        std::rewind(file);
    }
    int result = image_load(file);
    std::fclose(file);
    return result == 0 ? SOURCE_LOADED : SOURCE_BAD;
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
    // clang-format on
    for (const char* piece : pieces) batch_print("%s", piece);
    constexpr int rows = (device_count + 2) / 3;
    constexpr int right = device_count - (device_count - rows) / 2;
    for (int k = 0; k < rows; ++k) {
        print_type_entry("\n  %2d - %-11s [%s]", k);
        if (rows + k < right) print_type_entry("   %2d - %-11s [%s]", rows + k);
        if (right + k < device_count) print_type_entry("   %2d - %-11s [%s]", right + k);
    }
    wait_for_key();
}

BatchResult batch_main(int argc, char** argv) {
    batch = BatchState{};
    if (argc <= 1) {
        link_open();
        return batch_go_on(0);
    }
    int parsed = parse_options(argc, argv);
    if (parsed == OPTIONS_NAME_TOO_LONG) {
        fatal_error("File name too long");
        return batch_exit_with(1);
    }
    if (parsed == OPTIONS_ILLEGAL) {
        print_version();
        fatal_error("Illegal option\n\t Type prog /h for help");
        return batch_exit_with(1);
    }
    OptionSet actions = static_cast<OptionSet>(parsed & OPT_ACTIONS);
    type_from_extension();
    link_open();
    if (actions & OPT_H) {
        print_usage();
        return batch_exit_with(0);
    }
    const bool has_file = app.file_name[0] != 0;
    if (!has_file && actions == 0) return batch_go_on(0);

    select_current_type();
    if (is_pld()) pld_setup();
    print_version();

    if (actions & OPT_Z) {
        int r = chip_blank_check();
        if (r == CHIP_LINK_LOST) return batch_exit_with(1);
        if (r != 0 && !(actions & OPT_T)) return batch_exit_with(1);
        if (actions == OPT_Z) return batch_exit_with(0);
        actions = static_cast<OptionSet>(actions & ~OPT_Z);
    }

    if (actions & OPT_R) {
        if (actions & ~(OPT_R | OPT_E)) {
            fatal_error("Illegal set of options");
            return batch_exit_with(1);
        }
        if (!has_file && !(actions & OPT_E)) {
            fatal_error("No output file");
            return batch_exit_with(1);
        }
        // A read that stopped short (no answer, Esc, swap file) must neither
        // replace the file nor pass for a success.
        int r = chip_read(0, cur.size);
        if (r == CHIP_LINK_LOST) return batch_exit_with(1);
        const bool complete = r == CHIP_OK;
        if (has_file && complete) {
            int saved = image_save_file(app.file_name);
            if (saved == SAVE_CANT_OPEN) {
                show_cant_open(app.file_name);
                return batch_exit_with(1);
            }
            if (saved != SAVE_OK) {
                show_file_error(true);
                return batch_exit_with(1);
            }
        }
        if (actions & OPT_E) return batch_go_on(1);
        return batch_exit_with(complete ? 0 : 1);
    }

    if (!has_file && (actions & OPT_E)) {
        if (device_class(app.current_type) == DeviceClass::memory)
            image_clear(false);
        else
            fpla_blank();
        return batch_go_on(2);
    }
    int loaded = load_source_file();
    if (loaded == SOURCE_FATAL) return batch_exit_with(1);
    if (loaded == SOURCE_BAD) {
        show_file_error(false);
        // Nothing goes to or is judged against a chip from an image that did not load.
        if (actions & (OPT_T | OPT_C | OPT_W) || actions == 0) return batch_exit_with(1);
    }
    if (actions & OPT_T) {
        int r = chip_write_test(0, cur.size);
        if (r != 0) return batch_exit_with(1);
    }
    if (actions & OPT_C) {
        if (chip_compare(0, cur.size) == CHIP_LINK_LOST) return batch_exit_with(1);
    }
    if ((actions & OPT_W) || actions == 0) {
        if (chip_program(0, cur.size) != CHIP_OK) return batch_exit_with(1);
    }
    if (actions & OPT_E) return batch_go_on(1);
    return batch_exit_with(0);
}
