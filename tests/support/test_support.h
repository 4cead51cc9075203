// Test helpers: a scripted keyboard, screen rows as text, and a fresh program state.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "ui/console.h"

// Attaches the scripted backend and returns all program state to its start
// (program_reset), then interactive mode with type 0 selected and ports that
// lead nowhere. Call at the start of every test that touches program state.
void test_reset();

// Keys for the next reads; extended keys as KEY_* codes, text as its characters.
void test_keys(std::initializer_list<int> keys);
void test_keys_text(const std::string& text);
int test_keys_left(); // keys scripted but not read yet
int test_key_reads(); // reads attempted after the script ran out (each answered with Esc)

// The screen as it stood at each key read since test_reset (boxes that wait
// for a key can be checked after they closed).
const std::vector<std::vector<std::string>>& test_screens_at_keys();

// Screen row (0-based) as text; CP866 frame and shade characters kept as bytes.
std::string screen_row(int row);
std::string screen_text(int column, int row, int length);
uint8_t screen_attr(int column, int row);
std::vector<std::string> screen_rows();

// The whole contents of a file (empty when it cannot be read), and its bytes.
std::string test_file_text(const std::string& path);
std::vector<uint8_t> test_file_bytes(const std::string& path);

// A fresh directory, made the current one for the object's life and removed
// afterwards, so the swap files and outputs of tests never meet.
class ScopedWorkDir {
public:
    explicit ScopedWorkDir(const char* tag = "tavox");
    ~ScopedWorkDir();
    ScopedWorkDir(const ScopedWorkDir&) = delete;
    ScopedWorkDir& operator=(const ScopedWorkDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

private:
    std::filesystem::path path_, previous_;
};
