#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "link/link.h"
#include "shell/config.h"
#include "shell/reset.h"
#include "state/state.h"
#include "support/test_support.h"
#include "ui/popup.h"

namespace {

struct Outcome {
    int type, port, speed_code, menu_position;
    bool direct, hex;
};

// Each text on a run of its own.
Outcome apply_text(const std::string& text) {
    Context ctx;
    program_reset(ctx);
    FILE* f = std::tmpfile();
    std::fputs(text.c_str(), f);
    std::rewind(f);
    Settings s;
    config_read_stream(f, s);
    std::fclose(f);
    config_apply(ctx, s);
    return Outcome{ctx.app.current_type,  ctx.link.port,   ctx.link.speed_code,
                   ctx.app.menu_position, ctx.link.direct, ctx.app.hex_display};
}

} // namespace

TEST(Config, LinesAsTheUserWritesThem) {
    struct Case {
        const char* text;
        Outcome want;
        // clang-format off
    } cases[] = {
        {"", {0, 0, 8, 1, false, true}},
        {"TYPE=28C256\n", {46, 0, 8, 1, false, true}},
        {"type = 28c256\n", {0, 0, 8, 1, false, true}},
        {"type=2864a\n", {0, 0, 8, 1, false, true}},
        {"type=88\n", {88, 0, 8, 1, false, true}},
        {"type=27256_12.5v\n", {34, 0, 8, 1, false, true}},
        {"type=102\n", {0, 0, 8, 1, false, true}},
        {"type=12abc\n", {12, 0, 8, 1, false, true}},
        {"baud=38400\n", {0, 0, 8, 1, false, true}},
        {"baud=57600\n", {0, 0, 10, 1, false, true}},
        {"baud=4800 trailing words\n", {0, 0, 6, 1, false, true}},
        {"cpos=0\n", {0, 0, 8, 1, false, true}},
        {"cpos=-3\n", {0, 0, 8, -3, false, true}},
        {"cpos=11\n", {0, 0, 8, 1, false, true}},
        {"cpos=7\n", {0, 0, 8, 7, false, true}},
        {"port=2\n", {0, 0, 8, 1, false, true}},
        {"port=1\n", {0, 1, 8, 1, false, true}},
        {"bios=0\nmode=0\n", {0, 0, 8, 1, true, false}},
        {"bios=1\nmode=1\n", {0, 0, 8, 1, false, true}},
        {"mode=x\n", {0, 0, 8, 1, false, true}},
        {"baud=9600\r\nbaud=19200\r\n", {0, 0, 8, 1, false, true}},
        {"type=5\nno equals sign\n=3\nunknown=4\n", {5, 0, 8, 1, false, true}},
        {"type=99999999999999999999\n", {0, 0, 8, 1, false, true}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Outcome got = apply_text(c.text);
        EXPECT_EQ(got.type, c.want.type);
        EXPECT_EQ(got.port, c.want.port);
        EXPECT_EQ(got.speed_code, c.want.speed_code);
        EXPECT_EQ(got.menu_position, c.want.menu_position);
        EXPECT_EQ(got.direct, c.want.direct);
        EXPECT_EQ(got.hex, c.want.hex);
    }
}

// A line of up to 79 characters counts; a longer one is ignored as a whole,
// whatever its tail holds, and the lines after it still count.
TEST(Config, LinesLongerThan79CharactersAreIgnoredWhole) {
    const std::string pad = "type=22 " + std::string(71, 'x'); // 79 characters
    struct Case {
        const char* what;
        std::string text;
        int type;
        bool hex;
    } cases[] = {
        {"comment whose tail sets a key", "#" + std::string(78, '-') + "type=22\nmode=0\n", 0,
         false},
        {"key at the start of a long line", pad + "x\n", 0, true},
        {"79 characters", pad + "\nmode=0\n", 22, false},
        {"79 characters and a DOS line end", pad + "\r\nmode=0\r\n", 22, false},
        {"79 characters at the end of the file", "mode=0\n" + pad, 22, false},
        {"long line at the end of the file", "mode=0\n" + pad + "xmode=1", 0, false},
        {"very long line", std::string(100000, 'y') + "type=22\nmode=0\n", 0, false},
        {"carriage return inside a long line", "type=22\r" + std::string(80, 'z') + "\n", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome got = apply_text(c.text);
        EXPECT_EQ(got.type, c.type);
        EXPECT_EQ(got.hex, c.hex);
    }
}

TEST(Config, PortPathsKeepTheirCase) {
    FILE* f = std::tmpfile();
    std::fputs("COM1=/dev/ttyUSB0\ncom2=/Dev/Serial/By-Id/X rest\n", f);
    std::rewind(f);
    Settings s;
    config_read_stream(f, s);
    std::fclose(f);
    EXPECT_STREQ(s.com_path[0], "/dev/ttyUSB0");
    EXPECT_STREQ(s.com_path[1], "/Dev/Serial/By-Id/X");
}

// com1= and com2= take "virtual" in any case, a device path (its case kept)
// or a device's own name, with blanks allowed around the "="; a value a
// letter or two from "virtual", or empty, is refused with a warning line that
// names it, and leaves the port as it was.
TEST(Config, PortLinesTakeVirtualOrADevicePath) {
    const std::string by_id =
        "/dev/serial/by-id/usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_Controller_0001-if00-port0";
    const std::string too_long = "/dev/" + std::string(CONFIG_PATH_MAX, 'x');
    struct Case {
        std::string text;
        const char* com1;
        const char* com2;
        const char* warning; // the text after "TAVOX : warning : "; null: none
    } cases[] = {
        {"com1=virtual\n", "virtual", "", nullptr},
        {"com1 = virtual\n", "virtual", "", nullptr},
        {"COM2=Virtual\r\n", "", "virtual", nullptr},
        {"\tcom1\t=\tVIRTUAL   # the built-in one\n", "virtual", "", nullptr},
        {"com1=/dev/ttyUSB0\ncom1=virtual\n", "virtual", "", nullptr},
        {"com2=./pty-Link\n", "", "./pty-Link", nullptr},
        {"com1=" + by_id + "\n", by_id.c_str(), "", nullptr},
        {"com1=virtaul\n", "", "",
         "tavox.cfg line 1: com1=virtaul is neither virtual nor a device path such as "
         "/dev/ttyUSB0, the line is left out\n"},
        // A device's own name is the device under /dev.
        {"com1=/dev/ttyUSB0\ntype=5\ncom1 = TtyUSB1\n", "/dev/TtyUSB1", "", nullptr},
        {"com2 = ttyUSB0\n", "", "/dev/ttyUSB0", nullptr},
        {"com2=\n", "", "", "tavox.cfg line 1: com2= names no device, the line is left out\n"},
        {"com2 =  \n", "", "", "tavox.cfg line 1: com2= names no device"},
        {"com1=" + too_long + "\n", "", "",
         "tavox.cfg line 1: the device path of com1 is longer than 255 characters"},
        {"com1=" + too_long + too_long + "\n", "", "",
         "tavox.cfg line 1: the device path of com1 is longer than 255 characters"},
        {"# com1=virtual\n", "", "", nullptr},
        {"com3=virtual\n", "", "",
         "tavox.cfg line 1: com3 is no key (the ports are com1 and com2)"},
        {"com1 virtual\n", "", "", "tavox.cfg line 1: \"com1 virtual\" has no \"=\" (com1=value)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FILE* f = std::tmpfile();
        FILE* err = std::tmpfile();
        std::fputs(c.text.c_str(), f);
        std::rewind(f);
        Settings s;
        batch_set_error_stream(err);
        config_read_stream(f, s);
        batch_set_error_stream(stderr);
        std::fclose(f);
        EXPECT_STREQ(s.com_path[0], c.com1);
        EXPECT_STREQ(s.com_path[1], c.com2);
        std::string warnings(4096, '\0');
        std::rewind(err);
        warnings.resize(std::fread(warnings.data(), 1, warnings.size(), err));
        std::fclose(err);
        if (c.warning)
            EXPECT_EQ(warnings.rfind(std::string("TAVOX : warning : ") + c.warning, 0), 0u)
                << warnings;
        else
            EXPECT_EQ(warnings, "");
        EXPECT_LE(std::count(warnings.begin(), warnings.end(), '\n'), 1) << warnings;
    }
}

// The warning lines a text gives, read in a run of its own.
std::string warnings_of(const std::string& text) {
    FILE* f = std::tmpfile();
    FILE* err = std::tmpfile();
    std::fputs(text.c_str(), f);
    std::rewind(f);
    Settings s;
    batch_set_error_stream(err);
    config_read_stream(f, s);
    batch_set_error_stream(stderr);
    std::fclose(f);
    std::string warnings(4096, '\0');
    std::rewind(err);
    warnings.resize(std::fread(warnings.data(), 1, warnings.size(), err));
    std::fclose(err);
    return warnings;
}

// A value the file gives but the program does not take (a key spelt wrong,
// blanks around the "=", a value out of range, a part number where a type
// name goes) is named in one warning line; the setting stays as the rules
// say. Comments, empty lines and values that are taken say nothing.
TEST(Config, ValuesNotTakenGetOneWarningLine) {
    const std::string type_rule =
        "type takes a name of the type table (its blank as _) or an index 0 to 101";
    struct Case {
        std::string text;
        std::string warning; // after "TAVOX : warning : tavox.cfg line 1: "; empty: none
    };
    const Case cases[] = {
        {"baud = 115200\n", "\"baud = 115200\" is not taken: no blanks before the \"=\" of baud"},
        {"Type = 27C256\n", "\"Type = 27C256\" is not taken: no blanks before the \"=\" of type"},
        {"baud=115200\n", "baud=115200 is not taken: baud is 4800, 9600, 19200 or 57600"},
        {"baud=38400\n", "baud=38400 is not taken: baud is 4800, 9600, 19200 or 57600"},
        // Taken as the rules say (leading digits count), but said.
        {"type=27C256\n",
         "type=27C256 is taken as type 27, the 2764_21.5v (its leading digits), and no "
         "chip is written on it without s:; " +
             type_rule + "; 27C256 is type=27256_12.5v or type=34"},
        {"type=12abc\n",
         "type=12abc is taken as type 12, the 556rt16 (its leading digits), and no chip is "
         "written on it without s:; " +
             type_rule},
        {"baud=9600bps\n", "baud=9600bps is taken as 9600 (its leading digits)"},
        {"type=2864a\n",
         "type=2864a is not taken: " + type_rule + "; 2864a is type=2864A or type=88"},
        {"type=102\n", "type=102 is not taken: " + type_rule},
        {"type=\n", "type= is not taken: " + type_rule},
        {"buad=9600\n", "buad is no key (did you mean baud?), the line is left out"},
        {"speed=9600\n",
         "speed is no key (the keys are type, port, cpos, baud, bios, mode, com1 and com2), the "
         "line is left out"},
        {"port=2\n", "port=2 is not taken: port is 0 (COM1) or 1 (COM2)"},
        {"cpos=11\n", "cpos=11 is not taken: cpos is -10 to 10"},
        {"mode=x\n", "mode=x is not taken: mode is 0 (octal) or 1 (hexadecimal)"},
        {"bios=7\n", "bios=7 is not taken: bios is 0 or 1"},
        {"baud 9600\n", "\"baud 9600\" has no \"=\" (baud=value), the line is left out"},
        {"type=5 " + std::string(80, 'x') + "\n",
         "type= stands on a line longer than 79 characters, the line is left out"},
        // Taken, or nobody's line: nothing to say.
        {"# baud=1\n", ""},
        {"; type = 3\n", ""},
        {"=3\n", ""},
        {"no equals sign\n", ""},
        {"\n\n", ""},
        {"# " + std::string(100, '-') + "\n", ""},
        {"TYPE=28C256\nbaud=9600\nbaud=57600\ncpos=-3\nmode=0\nbios=1\nport=1\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string got = warnings_of(c.text);
        EXPECT_EQ(got, c.warning.empty()
                           ? ""
                           : "TAVOX : warning : tavox.cfg line 1: " + c.warning + "\n");
    }
    // Each line its own warning, with its number.
    EXPECT_EQ(warnings_of("mode=1\nbaud=1\n\nport=9\n"),
              "TAVOX : warning : tavox.cfg line 2: baud=1 is not taken: baud is 4800, 9600, 19200 "
              "or 57600\nTAVOX : warning : tavox.cfg line 4: port=9 is not taken: port is 0 (COM1) "
              "or 1 (COM2)\n");
}

// The whole program: a port line of the file opens the virtual programmer,
// and the environment variable, where set, comes before the file.
TEST(Config, PortLineOpensThePortUnlessTheEnvironmentNamesOne) {
    struct Case {
        const char* what;
        const char* config;
        const char* env_com1; // null: TAVOX_COM1 unset
        std::vector<std::string> args;
        int exit_code;
        const char* output; // on standard output
        const char* error;  // on standard error; "" for nothing
        // clang-format off
    } cases[] = {
        {"file",                "com1 = Virtual\n",                         nullptr,                   {"-z"}, 0,
         "\nTAVOX : ROM is clear\n",      ""},
        {"file, COM2",          "com2=virtual\nport=1\n",                   nullptr,                   {"-z"}, 0,
         "ROM is clear",                   ""},
        {"environment first",   "com1=virtual\n",                           "/nonexistent/tavox-com1", {"-z"}, 1,
         "No answer from PROM programmer", "TAVOX : cannot open serial port /nonexistent/tavox-com1"},
        {"environment virtual", "com1=/nonexistent/tavox-com1\n",           "virtual",                 {"-z"}, 0,
         "ROM is clear",                   ""},
        {"refused value",       "com1=virtaul\ncom2=virtual\nport=1\n",     nullptr,                   {"-z"}, 0,
         "ROM is clear",                   "TAVOX : warning : tavox.cfg line 1: com1=virtaul is neither virtual"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedWorkDir work("tavox-config-port");
        test_write_file(CONFIG_FILE_NAME, {c.config, c.config + std::strlen(c.config)});
        ChildOptions o;
        o.stdout_path = work.str() + "/stdout.txt";
        o.stderr_path = work.str() + "/stderr.txt";
        o.unset_env = {"TAVOX_COM2"};
        if (c.env_com1)
            o.set_env = {{"TAVOX_COM1", c.env_com1}};
        else
            o.unset_env.push_back("TAVOX_COM1");
        EXPECT_EQ(test_run_child(test_exec(TAVOX_BINARY, c.args), o), c.exit_code);
        const std::string out = test_file_text(o.stdout_path);
        const std::string err = test_file_text(o.stderr_path);
        EXPECT_NE(out.find(c.output), std::string::npos) << out;
        if (*c.error)
            EXPECT_NE(err.find(c.error), std::string::npos) << err;
        else
            EXPECT_EQ(err, "");
    }
}

// Only a regular file of up to 64 KB is read; anything else is left out with
// one warning line and the defaults stay. A FIFO must not hold the start-up
// and an endless device must not keep it reading (the child's alarm fails a
// hang).
TEST(Config, OnlyARegularFileOfUpTo64KBIsRead) {
    const std::string line = "type=5\n";
    struct Case {
        const char* what;
        std::function<void()> make;
        int type;            // the type after read_config; -1: it gave -1
        const char* warning; // in the warning line; null: none
    } cases[] = {
        {"regular file",
         [&] {
             test_write_file(CONFIG_FILE_NAME, {line.begin(), line.end()});
         },
         5, nullptr},
        {"exactly 64 KB",
         [&] {
             std::string text = line + std::string(CONFIG_SIZE_MAX - line.size(), '\n');
             test_write_file(CONFIG_FILE_NAME, {text.begin(), text.end()});
         },
         5, nullptr},
        {"one byte more",
         [&] {
             std::string text = line + std::string(CONFIG_SIZE_MAX + 1 - line.size(), '\n');
             test_write_file(CONFIG_FILE_NAME, {text.begin(), text.end()});
         },
         -1, "tavox.cfg: longer than 64 KB, the configuration is left out"},
        {"FIFO", [] { ASSERT_EQ(mkfifo(CONFIG_FILE_NAME, 0600), 0); }, -1,
         "tavox.cfg: not a regular file, the configuration is left out"},
        {"link to /dev/zero", [] { ASSERT_EQ(symlink("/dev/zero", CONFIG_FILE_NAME), 0); }, -1,
         "tavox.cfg: not a regular file"},
        {"directory", [] { std::filesystem::create_directory(CONFIG_FILE_NAME); }, -1,
         "tavox.cfg: not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedWorkDir work("tavox-config");
        c.make();
        ChildOptions o;
        o.stderr_path = work.str() + "/stderr.txt";
        o.alarm_seconds = 5;
        int code = test_run_child(
            [] {
                Context ctx;
                program_reset(ctx);
                return read_config(ctx, nullptr) == 0 ? ctx.app.current_type : 200;
            },
            o);
        EXPECT_EQ(code, c.type < 0 ? 200 : c.type);
        const std::string err = test_file_text(o.stderr_path);
        if (c.warning) {
            EXPECT_NE(err.find(std::string("TAVOX : warning : ") + c.warning), std::string::npos)
                << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        } else {
            EXPECT_EQ(err, "");
        }
    }
}
