// Test helpers for chip operations: the screen as it stood at every key wait
// (boxes are gone once the operation ends), the tones sounded, and a temporary
// current directory for the swap file.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "devices/devices.h"
#include "image/image.h"
#include "state/state.h"
#include "support/test_support.h"
#include "ui/console.h"

namespace watch {

inline std::vector<std::vector<std::string>> screens; // one per key wait
inline std::vector<bool> swap_open;                   // at each key wait
inline std::vector<int> tones;
inline const ConsoleBackend* inner = nullptr;
inline ConsoleBackend backend;
inline const Context* run = nullptr; // the case's, whose swap file is looked at

inline int wait_key() {
    screens.push_back(screen_rows());
    swap_open.push_back(run->design.image.swap_file != nullptr);
    return inner->wait_key();
}
inline void tone(int hz) { tones.push_back(hz); }

// Call after test_reset(ctx): wraps the scripted keyboard.
inline void attach(const Context& ctx) {
    run = &ctx;
    inner = console.backend;
    backend = *inner;
    backend.wait_key = wait_key;
    backend.tone = tone;
    console_attach(&backend);
    screens.clear();
    swap_open.clear();
    tones.clear();
}

// True when a screen seen at key wait k holds the text.
inline bool shown(size_t k, const std::string& text) {
    return k < screens.size() && screen_holds(screens[k], text);
}
inline bool ever_shown(const std::string& text) {
    for (size_t k = 0; k < screens.size(); ++k)
        if (shown(k, text)) return true;
    return false;
}

// The screen is back to what it was before the operation.
inline bool screen_blank() {
    for (const auto& row : screen_rows())
        if (row != std::string(SCREEN_COLS, ' ')) return false;
    return true;
}

} // namespace watch

// Runs each test in a fresh directory, so the swap files of tests never meet,
// with a run of its own that starts there.
class TempDirTest : public RunTest {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        work_.emplace("tavox-ops");
        dir = work_->path();
        RunTest::SetUp();
    }
    void TearDown() override {
        RunTest::TearDown();
        work_.reset();
    }

private:
    std::optional<ScopedWorkDir> work_;
};
