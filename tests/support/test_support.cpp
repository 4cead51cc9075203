#include "support/test_support.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>

#include "devices/devices.h"
#include "link/link.h"
#include "shell/reset.h"
#include "shell/state.h"
#include "ui/popup.h"

namespace {

std::deque<int> script;
int exhausted_reads = 0;
std::vector<std::vector<std::string>> screens_at_keys;

int scripted_wait_key() {
    screens_at_keys.push_back(screen_rows());
    if (script.empty()) {
        // A screen that keeps asking for keys after the script is a bug in the
        // code under test: answer Esc, and stop it from looping forever.
        if (++exhausted_reads > 1000) {
            std::fprintf(stderr, "test script exhausted: the code under test loops on keys\n");
            std::abort();
        }
        return KEY_ESC;
    }
    int k = script.front();
    script.pop_front();
    return k;
}

int scripted_poll_key() {
    if (script.empty()) return -1;
    return scripted_wait_key();
}

const ConsoleBackend test_backend = {scripted_wait_key, scripted_poll_key, nullptr, nullptr,
                                     nullptr};

} // namespace

void test_reset() {
    script.clear();
    screens_at_keys.clear();
    exhausted_reads = 0;
    console_attach(&test_backend);
    program_reset();
    app.batch_mode = false;
    select_current_type();
    // A test that reopens the port (F1, F2) must never reach a real serial device.
    link_set_port_path(0, "/nonexistent/tavox-test-com1");
    link_set_port_path(1, "/nonexistent/tavox-test-com2");
}

void test_keys(std::initializer_list<int> keys) {
    for (int k : keys) script.push_back(k);
}

void test_keys_text(const std::string& text) {
    for (unsigned char c : text) script.push_back(c);
}

const std::vector<std::vector<std::string>>& test_screens_at_keys() { return screens_at_keys; }

int test_keys_left() { return static_cast<int>(script.size()); }
int test_key_reads() { return exhausted_reads; }

std::string screen_text(int column, int row, int length) {
    std::string s;
    for (int c = column; c < column + length && c < SCREEN_COLS; ++c)
        s += static_cast<char>(console.cells[row][c].ch);
    return s;
}

std::string screen_row(int row) { return screen_text(0, row, SCREEN_COLS); }

uint8_t screen_attr(int column, int row) { return console.cells[row][column].attr; }

std::vector<std::string> screen_rows() {
    std::vector<std::string> rows;
    for (int r = 0; r < SCREEN_ROWS; ++r) rows.push_back(screen_row(r));
    return rows;
}

ScopedWorkDir::ScopedWorkDir(const char* tag) {
    previous_ = std::filesystem::current_path();
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(tag) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    path_ = std::filesystem::canonical(pattern);
    std::filesystem::current_path(path_);
}

ScopedWorkDir::~ScopedWorkDir() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string test_file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> test_file_bytes(const std::string& path) {
    std::string text = test_file_text(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}
