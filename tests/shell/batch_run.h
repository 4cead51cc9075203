// One command line through batch_main in the test process, with its standard
// output and error captured.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "emu/vprog.h"
#include "image/image.h"
#include "link/link.h"
#include "shell/batch.h"
#include "shell/reset.h"
#include "state/state.h"
#include "support/test_support.h"
#include "ui/popup.h"

inline constexpr int RETURNED = 100; // expected codes: RETURNED + start for a run that goes on

struct BatchRun {
    int code; // the exit code, or RETURNED + start when the run goes on
    std::string out, err;
};

inline std::string take_text(FILE* f) {
    std::string text;
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
    std::fclose(f);
    return text;
}

// Whether a run's output holds a piece of text.
inline bool has(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

// A text file for a case to load.
inline void put(const std::string& name, const std::string& text) {
    test_write_file(name, std::vector<uint8_t>(text.begin(), text.end()));
}

inline BatchRun run_batch(Context& ctx, std::vector<std::string> args) {
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    batch_set_stream(out);
    batch_set_error_stream(err);
    std::vector<char*> argv;
    std::string program = "tavox";
    argv.push_back(program.data());
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    BatchResult r = batch_main(ctx, static_cast<int>(argv.size()) - 1, argv.data());
    batch_set_stream(stdout);
    batch_set_error_stream(stderr);
    return {r.ends_run ? r.exit_code : RETURNED + static_cast<int>(r.start), take_text(out),
            take_text(err)};
}

// Command lines on the in-process virtual programmer, each case in a fresh
// directory of its own, so the swap files of cases never meet.
class VirtualBatchTest : public RunTest {
protected:
    VirtualBatchTest(VirtualProgrammer& programmer, const char* dir)
        : programmer_(programmer), dir_(dir) {}
    void SetUp() override {
        RunTest::SetUp();
        work_.emplace(dir_);
        ASSERT_TRUE(image_allocate(ctx.design.image));
        ctx.app.reporter = &batch_reporter();
        vprog_attach(programmer_, ctx.link);
    }
    void TearDown() override {
        RunTest::TearDown();
        link_attach(ctx.link, nullptr);
        program_reset(ctx);
        work_.reset();
    }
    BatchRun run(std::vector<std::string> args) {
        programmer_.log.clear();
        return run_batch(ctx, std::move(args));
    }
    bool nothing_sent() const { return vprog_commands(programmer_).empty(); }

private:
    VirtualProgrammer& programmer_;
    const char* dir_;
    std::optional<ScopedWorkDir> work_;
};
