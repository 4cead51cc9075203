// The logic read of a secured chip on the virtual programmer: every real
// design read back into a map that a second chip, programmed from it,
// answers the whole observation with, and whose V fields check the copy.
#include <chrono>
#include <cstdio>

#include "devices/devices.h"
#include "editor/logic_editors.h"
#include "emu/logic_designs.h"
#include "logic/equations.h"
#include "logic/fuse_map.h"
#include "logic/logic.h"
#include "logic/logic_eval.h"
#include "logic/logic_read_chip.h"
#include "ops/ops_fixture.h"
#include "ops/test_vectors.h"
#include "ui/console.h"

namespace {

using namespace designs_fixture;

class LogicReadTest : public ChipOpsTest {
protected:
    // A fresh chip of the type in the socket, programmed with the run's map.
    void program_map(int type) {
        vp.chips.erase(code());
        vprog_chip_of_type(vp, type);
        ctx.design.map_ready = true;
        auto box = ctx.app.report().progress("     Programming PROM", current_device(ctx).name);
        ASSERT_TRUE(chip_connect(ctx, 0));
        const bool pal = device_class(type) == DeviceClass::pal;
        ASSERT_EQ(pal ? pal_program(ctx, *box) : fpla_program(ctx, *box), ChipStatus::ok);
    }
    void load_vectors(const Design& d) {
        ctx.design.vectors.pins = static_cast<uint8_t>(d.vectors[0].size());
        ctx.design.vectors.count = static_cast<uint16_t>(d.vectors.size());
        for (size_t v = 0; v < d.vectors.size(); ++v)
            std::memcpy(vector_store(ctx.design.vectors, static_cast<int>(v) + 1),
                        d.vectors[v].data(), d.vectors[v].size());
    }
    void secure_design(const Design& d) {
        vp.socket_type = d.type;
        use(d.type);
        design_to_map(ctx, d);
        program_map(d.type);
        vprog_chip_of_type(vp, d.type).secret_bit = true;
    }
    // Every observation sent again, in order, to the chip in the socket:
    // the first vector whose answer differs, or -1.
    long replay(const LogicRead& read, LogicDevice device) {
        const int pins = logic_chip(device).pins;
        for (size_t i = 0; i < read.observed.size(); ++i) {
            const ReadObservation& o = read.observed[i];
            const std::string text = logic_read_text(device, {o.vector, 0});
            char answer[VECTOR_PINS_MAX];
            if (link_test_vector(ctx.link, text.data(), answer, pins, o.vector.flags) != 0)
                return static_cast<long>(i);
            for (int p = 1; p <= pins; ++p)
                if ((o.vector.sensed >> p & 1) &&
                    (answer[p - 1] == 'H') != ((o.levels >> p & 1) != 0))
                    return static_cast<long>(i);
        }
        return -1;
    }
};

LogicDevice device_of(int type) { return LOGIC_TYPE_DEVICES[type - first_fpla]; }

bool has_note(const LogicRead& read, const std::string& part) {
    for (const std::string& n : read.notes)
        if (n.find(part) != std::string::npos) return true;
    return false;
}

// Read, program a second chip from the result, replay: every answer equal,
// and the copy passes its own V fields through the host's check.
TEST_F(LogicReadTest, EveryRealDesignReadsBackIntoACopyThatAnswersAlike) {
    for (const Design& d : designs) {
        SCOPED_TRACE(d.name);
        secure_design(d);
        const int64_t start = link_now_ms(ctx.link);
        const LogicRead read = chip_read_logic(ctx);
        ASSERT_EQ(read.status, ReadStatus::done) << read.error;
        std::printf("[ read ] %-34s %6ld vectors, %5.1f s on the line, %zu kept as V fields\n",
                    d.name, read.sent, static_cast<double>(link_now_ms(ctx.link) - start) / 1000.0,
                    read.vectors.size());
        EXPECT_FALSE(read.vectors.empty());
        EXPECT_EQ(ctx.design.vectors.count, read.vectors.size());
        // The copy on a second, open chip.
        program_map(d.type);
        ASSERT_FALSE(vprog_chip_of_type(vp, d.type).secret_bit);
        EXPECT_EQ(replay(read, device_of(d.type)), -1);
        ChipResult r;
        const std::string text = batch_run([&] { r = chip_test_vectors(ctx); });
        EXPECT_TRUE(r.clean()) << text;
        // The design's own vectors pass on the copy too.
        load_vectors(d);
        const std::string own = batch_run([&] { r = chip_test_vectors(ctx); });
        EXPECT_TRUE(r.clean()) << own << logic_equations(ctx, "x");
    }
}

// Pins 19 and 12 of the first 16L8 design are always enabled but have no
// feedback, so no answer tells a disabled pin from one driving high there;
// pin 18's enable shows through pin 17, which reads it back.
TEST_F(LogicReadTest, TheNotesNameTheEnablesThatCannotBeSeen) {
    secure_design(designs[0]);
    const LogicRead read = chip_read_logic(ctx);
    ASSERT_EQ(read.status, ReadStatus::done) << read.error;
    EXPECT_TRUE(has_note(read, "Enable not observable at pins 19, 17, 12")) << read.notes.size();
    // The registered types say where their state starts.
    secure_design(designs[3]);
    const LogicRead registered = chip_read_logic(ctx);
    ASSERT_EQ(registered.status, ReadStatus::done) << registered.error;
    EXPECT_TRUE(has_note(registered, "power-up at Q = 0"));
    EXPECT_TRUE(has_note(registered, "register states reached"));
    // The latch is named as one.
    secure_design(designs[5]);
    const LogicRead latch = chip_read_logic(ctx);
    ASSERT_EQ(latch.status, ReadStatus::done) << latch.error;
    EXPECT_TRUE(has_note(latch, "Holding their own state through their feedback: pin 18"));
}

// At 57600 bit/s on the simulated clock (so the line time costs no wall
// time): each real design within the time the read is meant to take. The
// FPLA's 65 536 vectors of 28 pins take 12.5 ms each on the line, so its
// sweep needs 14 minutes.
TEST_F(LogicReadTest, ReadsKeepToTheirTimeAt57600) {
    for (const Design& d : designs) {
        SCOPED_TRACE(d.name);
        secure_design(d);
        vp.line_baud = 57600;
        const LogicDevice device = device_of(d.type);
        const double goal_s = !logic_is_pal(device)           ? 14 * 60
                              : logic_chip(device).registered ? 4 * 60
                                                              : 3 * 60;
        const int64_t start = link_now_ms(ctx.link);
        const auto wall = std::chrono::steady_clock::now();
        const LogicRead read = chip_read_logic(ctx);
        const double line_s = static_cast<double>(link_now_ms(ctx.link) - start) / 1000.0;
        const double wall_s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
        ASSERT_EQ(read.status, ReadStatus::done) << read.error;
        std::printf("[ 57600 ] %-34s %6ld vectors, %6.1f s on the line (%.1f ms each), "
                    "%.2f s here\n",
                    d.name, read.sent, line_s, line_s * 1000 / static_cast<double>(read.sent),
                    wall_s);
        EXPECT_LE(line_s, goal_s);
        vp.line_baud = 0;
    }
}

// Esc in the progress box ends the read: nothing put into the design.
TEST_F(LogicReadTest, StoppingLeavesTheDesignAlone) {
    secure_design(designs[0]);
    pal_clear_table(ctx.design.fuse_map);
    ctx.design.vectors.count = 0;
    test_keys({KEY_ESC});
    const LogicRead read = chip_read_logic(ctx);
    EXPECT_EQ(read.status, ReadStatus::stopped);
    EXPECT_EQ(ctx.design.vectors.count, 0);
    EXPECT_LT(read.sent, 100);
}

// F3 in the PAL editor asks first, with the warning, and fills the map; N
// leaves the chip untouched.
TEST_F(LogicReadTest, TheEditorsKeyAsksThenFillsTheMap) {
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        secure_design(designs[0]);
        pal_clear_table(ctx.design.fuse_map);
        ctx.design.vectors.count = 0;
        vp.log.clear();
        test_keys({KEY_F3, yes ? 'y' : 'n'});
        pal_editor(ctx);
        EXPECT_TRUE(shown_at_a_key("Pins driven low fight high outputs for one vector"));
        size_t vectors = 0;
        for (uint8_t c : vprog_commands(vp)) vectors += c == TEST_VECTOR;
        EXPECT_EQ(vectors > 1000, yes) << vectors;
        EXPECT_EQ(ctx.design.vectors.count > 0, yes);
        EXPECT_EQ(shown_at_a_key("  Ok  "), yes);
        if (!yes) continue;
        // The map found runs the design's own vectors.
        program_map(designs[0].type);
        load_vectors(designs[0]);
        ChipResult r;
        const std::string text = batch_run([&] { r = chip_test_vectors(ctx); });
        EXPECT_TRUE(r.clean()) << text;
    }
}

TEST_F(LogicReadTest, AMemoryTypeIsRefusedWithAReason) {
    use(TYPE_27256);
    const LogicRead read = chip_read_logic(ctx);
    EXPECT_EQ(read.status, ReadStatus::no_fit);
    EXPECT_NE(read.error.find("PAL or FPLA type"), std::string::npos) << read.error;
    EXPECT_TRUE(vp.log.empty() || vprog_commands(vp).empty());
}

} // namespace
