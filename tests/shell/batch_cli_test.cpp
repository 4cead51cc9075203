// The real program run from the command line, as a script would: each
// command line in a fresh temporary directory, standard input not a terminal,
// COM1 on the built-in virtual programmer at 57600 bit/s (or on a port that
// does not exist).
#include <gtest/gtest.h>

#include "support/test_support.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

struct CliCase {
    const char* what;
    std::vector<std::string> args;
    const char* com1; // TAVOX_COM1
    int exit_code;
    std::vector<std::string> output; // each must appear on standard output
    std::string error = "";          // all of standard error, when not empty
    const char* made_file = nullptr; // a file that must exist afterwards
    long made_size = 0;              // its size; -1: the file must not exist
};

void PrintTo(const CliCase& c, std::ostream* os) { *os << c.what; }

class BatchCli : public ::testing::TestWithParam<CliCase> {
protected:
    void SetUp() override {
        work_.emplace("tavox-cli");
        dir_ = work_->str();
        // The fastest speed keeps the paced transfers short.
        const std::string speed = "baud=57600\n";
        test_write_file(dir_ + "/tavox.cfg", {speed.begin(), speed.end()});
    }
    void TearDown() override { work_.reset(); }
    std::optional<ScopedWorkDir> work_;
    // Runs the program; gives its exit code (-1 when it did not exit), output in out.
    int run(const std::vector<std::string>& args, const char* com1, std::string& out) {
        std::string out_path = dir_ + "/stdout.txt";
        ChildOptions options;
        options.dir = dir_;
        options.stdout_path = out_path;
        options.stderr_path = dir_ + "/stderr.txt";
        options.set_env = {{"TAVOX_COM1", com1}};
        options.unset_env = {"TAVOX_COM2"};
        int code = test_run_child(test_exec(TAVOX_BINARY, args), options);
        out = test_file_text(out_path);
        return code;
    }
    std::string dir_;
};

TEST_P(BatchCli, Run) {
    const CliCase& c = GetParam();
    // Source files every case may name.
    test_write_file(dir_ + "/file.rf2", test_pattern_bytes(2048));
    std::string out;
    int code = run(c.args, c.com1, out);
    EXPECT_EQ(code, c.exit_code) << out << "\nstderr: " << test_file_text(dir_ + "/stderr.txt");
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), '\n') << "the shell prompt would follow on the last line";
    for (const std::string& piece : c.output)
        EXPECT_NE(out.find(piece), std::string::npos) << "missing: " << piece << "\nin: " << out;
    if (!c.error.empty()) {
        EXPECT_EQ(test_file_text(dir_ + "/stderr.txt"), c.error);
    }
    if (c.made_file && c.made_size < 0) {
        EXPECT_NE(access((dir_ + "/" + c.made_file).c_str(), F_OK), 0) << c.made_file;
    } else if (c.made_file) {
        std::string made = test_file_text(dir_ + "/" + c.made_file);
        EXPECT_EQ(static_cast<long>(made.size()), c.made_size) << c.made_file;
    }
}

const std::string VERSION =
    "\nProm Programmer. Version 3.42    Host software for the TAVOX device programmer\n";
const std::string ILLEGAL =
    VERSION + "\nTAVOX : fatal error : Illegal option\n\t Type prog /h for help";

// Trailing fields of a row default to "no file to check".
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
// clang-format off
const CliCase cases[] = {
    {"help",              {"-h"},                     "virtual",        0, {VERSION + "\t\tUsage: prog [-options] file", " Type table:\n   0 - 155re3      [re3]"}},
    {"illegal_option",    {"-x"},                     "virtual",        1, {ILLEGAL}},
    {"illegal_type",      {"-s:nosuch", "file.rf2"},  "virtual",        1, {ILLEGAL}},
    {"illegal_set",       {"-rw", "file.rf2"},        "virtual",        1, {"\nTAVOX : fatal error : Illegal set of options"}},
    {"no_output_file",    {"-r"},                     "virtual",        1, {"\nTAVOX : fatal error : No output file\n"}, "TAVOX : r reads the chip into a file: give its name last (tavox -r -s:34 image.bin), or add e to edit what was read\n"},
    {"no_source_file",    {"-t"},                     "virtual",        1, {"\nTAVOX : fatal error :  No source file.\n"}, "TAVOX : no file to load is given: its name goes last, after the options (tavox -w -s:34 image.bin)\n"},
    {"missing_source",    {"-c", "gone.256"},         "virtual",        1, {"\nTAVOX : fatal error : Can't open file gone.256"}},
    {"blank_check",       {"-z"},                     "virtual",        0, {"\nTAVOX : ROM is clear"}},
    {"program",           {"file.rf2"},               "virtual",        0, {"\nTAVOX :      Programming PROM 2716 12.5v", "100 %"}},
    {"check_then_program",{"-zw", "file.rf2"},        "virtual",        0, {"ROM is clear", "Programming PROM"}},
    {"write_test",        {"-t", "file.rf2"},         "virtual",        0, {"Writing PROM is possible"}},
    {"compare_differs",   {"-c", "file.rf2"},         "virtual",        1, {"differences found"}},
    {"program_verify",    {"-wv", "file.rf2"},        "virtual",        0, {"Programming PROM", "\nTAVOX : No difference found\n"}},
    {"version",           {"--version"},              "virtual",        0, {VERSION}},
    {"args_after_file",   {"file.rf2", "-z"},         "virtual",        1, {ILLEGAL}},
    {"read",              {"-r", "-s:22", "Read.Bin"},"virtual",        0, {"Reading PROM"}, "", "Read.Bin", 2048},
    {"read_no_programmer",{"-r", "-s:22", "x.bin"},   "/nonexistent/tty", 1, {"No answer from PROM programmer"}, "", nullptr, 0},
    // The listings stand alone: with an action they would end with 0 and nothing done.
    {"ports",             {"--ports"},                "virtual",        0, {"erial ports"}, "", "out.bin", -1},
    {"ports_with_read",   {"-r", "--ports", "out.bin"}, "virtual",      1, {"\nTAVOX : fatal error : Illegal set of options\n"}, "TAVOX : --ports takes no action, type or file: give it alone\n", "out.bin", -1},
    {"version_with_read", {"-r", "--version", "out.bin"}, "virtual",    1, {"\nTAVOX : fatal error : Illegal set of options\n"}, "TAVOX : --version takes no action, type or file: give it alone\n", "out.bin", -1},
    {"help_with_file",    {"-h", "file.rf2"},         "virtual",        1, {"\nTAVOX : fatal error : Illegal set of options\n"}, "TAVOX : no type name or part number matches file.rf2 (-h WORD lists the types a word matches, and takes no action or file)\n"},
    {"no_programmer",     {"-z"},                     "/nonexistent/tty", 1, {"No answer from PROM programmer"}},
    // A device's own name is the device under /dev, unless a file here has it.
    {"port_by_device_name", {"-z"},                   "ttyTAVOXNOSUCH", 1, {"No answer from PROM programmer"}, "TAVOX : cannot open serial port /dev/ttyTAVOXNOSUCH: No such file or directory (tavox --ports lists the serial ports)\n"},
    {"port_file_here",    {"-z"},                     "file.rf2",       1, {"No answer from PROM programmer"}, "TAVOX : cannot open serial port file.rf2: " + std::string(std::strerror(ENOTTY)) + "\n"},
    {"ports_list_virtual",{"--ports"},                "virtual",        0, {"\n  virtual        the built-in virtual programmer (TAVOX_COM1=virtual)\n"}},
    {"unknown_letter",    {"-q", "x.bin"},            "virtual",        1, {ILLEGAL + "\n"}, "TAVOX : -q: q is no option letter (the letters are h, t, w, r, c, z, e, v, s:type and p:0 or p:1)\n"},
    {"unknown_long",      {"--verbose"},              "virtual",        1, {ILLEGAL + "\n"}, "TAVOX : --verbose is no option (the long options are --help, --version, --equations, --read-logic and --ports)\n"},
    {"option_after_file", {"-r", "x.bin", "-s:22"},   "virtual",        1, {ILLEGAL + "\n"}, "TAVOX : -s:22 comes after the file name x.bin: give the options before the file\n"},
    {"part_number",       {"-z", "-s:M27C256B-12F1"}, "virtual",        0, {"Checking ROM on clearness 27256 12.5v\nTAVOX : ROM is clear\n"}},
};
// clang-format on
#pragma GCC diagnostic pop

INSTANTIATE_TEST_SUITE_P(Cases, BatchCli, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
