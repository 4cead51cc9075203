// Fixture of the chip-operation tests: the in-process virtual programmer on
// the link, a fresh image and streams, a temporary current directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "devices/devices.h"
#include "emu/vprog.h"
#include "image/image.h"
#include "link/link.h"
#include "ops/ops.h"
#include "ops/screen_watch.h"
#include "shell/reset.h"
#include "ui/popup.h"
#include "ui/reporters.h"

// The packets as short words: "SEL", "ADR 1f0", "RD 16", "WR 64", "BLANK".
inline std::vector<std::string> trace(const VirtualProgrammer& vp) {
    std::vector<std::string> out;
    char text[32];
    for (const VprogPacket& p : vp.log) {
        switch (p.command) {
        case SELECT_TYPE: out.push_back("SEL"); break;
        case SET_ADDRESS:
            std::snprintf(text, sizeof text, "ADR %x",
                          p.payload[0] | p.payload[1] << 8 | p.payload[2] << 16);
            out.push_back(text);
            break;
        case READ_BLOCK:
            out.push_back("RD " + std::to_string(p.payload[0] ? p.payload[0] : 256));
            break;
        case WRITE_BLOCK: out.push_back("WR " + std::to_string(p.payload[0])); break;
        case BLANK_CHECK: out.push_back("BLANK"); break;
        default: out.push_back("CMD " + std::to_string(p.command)); break;
        }
    }
    return out;
}

inline std::vector<std::string> words(std::initializer_list<std::string> head,
                                      const std::string& repeated = "", int times = 0) {
    std::vector<std::string> v(head);
    for (int i = 0; i < times; ++i) v.push_back(repeated);
    return v;
}

inline const std::vector<int> ERROR_TONE = {90, 150, 70, 0};
inline const std::vector<int> DONE_TONE = {500, 0};

class ChipOpsTest : public TempDirTest {
protected:
    VirtualProgrammer vp;

    void SetUp() override {
        TempDirTest::SetUp();
        watch::attach(ctx);
        ASSERT_TRUE(image_allocate(ctx.design.image));
        vprog_attach(vp, ctx.link);
    }
    void TearDown() override {
        link_attach(ctx.link, nullptr);
        program_reset(ctx);
        TempDirTest::TearDown();
    }
    void use(int type) {
        select_type(ctx, type);
        vprog_chip_of_type(vp, type); // made blank
    }
    int code() const { return device_type(ctx.app.current_type).programmer_code; }
    void chip_bytes(uint32_t address, std::vector<uint8_t> bytes) {
        vprog_write(vp, code(), address, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    std::vector<uint8_t> chip_contents() {
        std::vector<uint8_t> v(current_device(ctx).size);
        vprog_read(vp, code(), 0, v.data(), current_device(ctx).size);
        return v;
    }
    bool stream_closed() const {
        return ctx.design.image.swap_file == nullptr && !ctx.design.image.owned;
    }
    // Nothing of the operation is left: boxes gone, stream closed, no run flag.
    void expect_clean_end() {
        EXPECT_TRUE(watch::screen_blank());
        EXPECT_TRUE(stream_closed());
        EXPECT_FALSE(ctx.link.programming_run);
    }
    // What run prints in batch mode.
    std::string batch_run(const std::function<void()>& run) {
        ctx.app.reporter = &batch_reporter();
        FILE* out = std::tmpfile();
        batch_set_stream(out);
        run();
        batch_set_stream(stdout);
        ctx.app.reporter = &screen_reporter();
        std::string text;
        std::rewind(out);
        for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
        std::fclose(out);
        return text;
    }
};
