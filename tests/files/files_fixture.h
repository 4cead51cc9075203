// A fresh state in a temporary working directory (the swap file lives in the
// current directory), with helpers to make and read files there.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "devices/devices.h"
#include "image/image.h"
#include "shell/reset.h"
#include "state/state.h"
#include "support/test_support.h"
#include "ui/popup.h"

class FilesTest : public RunTest {
protected:
    void SetUp() override {
        work_.emplace("tavox-files");
        dir_ = work_->str();
        RunTest::SetUp();
        ASSERT_TRUE(image_allocate(ctx.design.image));
    }
    void TearDown() override {
        RunTest::TearDown();
        program_reset(ctx);
        work_.reset();
    }

    static bool exists(const char* name) { return access(name, F_OK) == 0; }
    // Names in the working directory other than "." and "..".
    std::vector<std::string> directory_names() const;

    std::optional<ScopedWorkDir> work_;
    std::string dir_;
};
