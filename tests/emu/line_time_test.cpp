// Slow lines: a packet takes its line time to reach the programmer, so the
// reply deadline may only start once it is through. The virtual programmer
// on a paced pty takes host bytes at the line speed, as a real line does.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>

#include "emu/vprog_pty.h"
#include "link/serial_posix.h"
#include "ops/ops_fixture.h"

namespace {

// The virtual programmer of the fixture, served on a paced pty of its own
// thread; the link opens the pty's other side like a serial port.
class PacedPtyTest : public ChipOpsTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        ChipOpsTest::SetUp();
        link_attach(ctx.link, nullptr);
        int slave = -1;
        master = serial_open_pty(path, sizeof path, &slave);
        ASSERT_GE(master, 0);
        ASSERT_EQ(pipe(stop_pipe), 0);
        use(TYPE_2716); // the chip is made before the programmer's thread owns vp
        server = std::thread([this, slave] {
            VprogServeOptions options;
            options.stop_fd = stop_pipe[0];
            vprog_serve(vp, master, slave, path, options);
        });
        link_set_port_path(ctx.link, 0, path);
        ctx.link.speed_code = GetParam();
        ASSERT_EQ(link_open(ctx.link), 0) << link_open_error(ctx.link);
    }
    // Stops the programmer, so that its log and chip can be looked at.
    void stop() {
        if (!server.joinable()) return;
        link_close(ctx.link);
        ssize_t ignored = write(stop_pipe[1], "x", 1);
        (void)ignored;
        server.join();
    }
    void TearDown() override {
        stop();
        if (master >= 0) close(master);
        close(stop_pipe[0]);
        close(stop_pipe[1]);
        ChipOpsTest::TearDown();
    }
    char path[256] = "";
    int master = -1;
    int stop_pipe[2] = {-1, -1};
    std::thread server;
};

// A first block of 64 bytes 0x03 goes out as 136 bytes: 312 ms at 4800
// bit/s, far longer than the ACK window after it (and 78 ms at 19200).
TEST_P(PacedPtyTest, EscapedBlockIsWrittenAndReadWithoutRetry) {
    std::vector<uint8_t> image(2048, 0xFF);
    std::memset(image.data(), 0x03, 64);
    std::memcpy(ctx.design.image.block(), image.data(), 2048);
    EXPECT_EQ(chip_program(ctx, 0, 2048), ChipStatus::ok);
    std::memset(ctx.design.image.block(), 0x00, 2048);
    EXPECT_EQ(chip_read(ctx, 0, 256), ChipStatus::ok);
    EXPECT_EQ(std::vector<uint8_t>(ctx.design.image.block(), ctx.design.image.block() + 256),
              std::vector<uint8_t>(image.begin(), image.begin() + 256));
    EXPECT_FALSE(watch::ever_shown("Communication error"));
    stop();
    EXPECT_EQ(trace(vp),
              (std::vector<std::string>{"SEL", "ADR 0", "WR 64", "SEL", "ADR 0", "RD 256"}));
    EXPECT_EQ(chip_contents(), image);
}

INSTANTIATE_TEST_SUITE_P(Speeds, PacedPtyTest, ::testing::Values(6, 7, 8),
                         [](const auto& info) { return std::to_string(link_baud(info.param)); });

} // namespace
