// The designs of logic_designs.h, programmed through the host's own PAL and
// FPLA transfers into the virtual programmer and checked with their vectors.
#include <random>
#include <sstream>

#include "devices/devices.h"
#include "emu/logic_designs.h"
#include "logic/fuse_map.h"
#include "logic/logic.h"
#include "logic/logic_eval.h"
#include "ops/ops_fixture.h"
#include "ops/test_vectors.h"
#include "ui/popup.h"

namespace {

using namespace designs_fixture;

// ---- Running vectors as the host sends them ----

struct Outcome {
    int failed = 0; // the first vector that failed, from 1; 0 when all passed
    std::string sent, answer;
};

// Stored characters become the characters sent, a clock pin's steps follow
// the first sending, and the answer must give back every character sent.
Outcome run_vectors(Context& ctx, const std::vector<std::string>& vectors) {
    Outcome out;
    for (size_t v = 0; v < vectors.size(); ++v) {
        std::string sent = vectors[v], steps;
        int clock = -1;
        for (size_t k = 0; k < sent.size(); ++k) {
            const char c = sent[k];
            const char* step = c == 'C'   ? "10"
                               : c == 'K' ? "01"
                               : c == 'D' ? "0"
                               : c == 'U' ? "1"
                                          : "";
            if (*step) clock = static_cast<int>(k), steps = step;
            if (c == 'X' || c == 'C' || c == 'U') sent[k] = '0';
            if (c == 'Z' || c == 'F' || c == 'K' || c == 'D') sent[k] = '1';
        }
        const uint8_t flags =
            static_cast<uint8_t>((v == 0 ? 1 : 0) | (v + 1 == vectors.size() ? 2 : 0));
        const int n = static_cast<int>(sent.size());
        std::string answer(sent.size(), '?');
        EXPECT_EQ(link_test_vector(ctx.link, sent.data(), answer.data(), n, flags), 0);
        for (char s : steps) {
            sent[static_cast<size_t>(clock)] = s;
            EXPECT_EQ(link_test_vector(ctx.link, sent.data(), answer.data(), n, flags), 0);
        }
        if (answer != sent) {
            std::string ignored(sent.size(), '?');
            link_test_vector(ctx.link, sent.data(), ignored.data(), n, 2);
            return {static_cast<int>(v) + 1, sent, answer};
        }
    }
    return out;
}

class LogicSim : public ChipOpsTest {
protected:
    // A new chip of the design's type, programmed with the fuses through the
    // host's transfer.
    void program(const Design& d, const std::vector<bool>& blown) {
        use(d.type);
        vp.chips.erase(code());
        vprog_chip_of_type(vp, d.type);
        if (device_class(d.type) == DeviceClass::pal) {
            pal_clear_table(ctx.design.fuse_map);
            for (int n = 0; n < 2048; ++n) pal_fuse(ctx, n, blown[n]);
        } else {
            fpla_blank(ctx.design.fuse_map);
            for (int n = 0; n < 1928; ++n) fpla_fuse(ctx, n, blown[n]);
        }
        ctx.design.map_ready = true;
        // The program operation without its closing tone, which takes wall time.
        auto box = ctx.app.report().progress("     Programming PROM", current_device(ctx).name);
        ASSERT_TRUE(chip_connect(ctx, 0));
        const bool pal = device_class(d.type) == DeviceClass::pal;
        ASSERT_EQ(pal ? pal_program(ctx, *box) : fpla_program(ctx, *box), ChipStatus::ok);
    }
    static std::vector<bool> fuses(const Design& d) {
        return device_class(d.type) == DeviceClass::pal ? pal_fuses(d.type, d.pal)
                                                        : fpla_fuses(d.fpla, d.active_low);
    }
};

std::string describe(const Outcome& o) {
    return "vector " + std::to_string(o.failed) + " sent " + o.sent + " answered " + o.answer;
}

TEST_F(LogicSim, EveryDesignPassesOnItsChip) {
    for (const Design& d : designs) {
        SCOPED_TRACE(d.name);
        vp.socket_type = d.type;
        program(d, fuses(d));
        Outcome o = run_vectors(ctx, d.vectors);
        EXPECT_EQ(o.failed, 0) << describe(o);
        // Straight again: the first vector powers the chip up afresh.
        o = run_vectors(ctx, d.vectors);
        EXPECT_EQ(o.failed, 0) << describe(o);
    }
}

// The host's own check (F4, -v), which turns the stored characters into
// what it sends: "  Ok  " on the programmed chip, and the failing vector with
// the sampled pins once a fuse is changed.
TEST_F(LogicSim, TheHostsCheckPassesAndNamesTheFailingVector) {
    for (const Design& d : designs) {
        for (bool changed : {false, true}) {
            SCOPED_TRACE(std::string(d.name) + (changed ? " changed" : ""));
            vp.socket_type = d.type;
            std::vector<bool> blown = fuses(d);
            const auto [fuse, vector] = d.significant.at(0);
            if (changed) blown[fuse] = !blown[fuse];
            program(d, blown);
            ctx.design.vectors.pins = static_cast<uint8_t>(d.vectors[0].size());
            ctx.design.vectors.count = static_cast<uint16_t>(d.vectors.size());
            for (size_t v = 0; v < d.vectors.size(); ++v)
                std::memcpy(vector_store(ctx.design.vectors, static_cast<int>(v) + 1),
                            d.vectors[v].data(), d.vectors[v].size());
            ChipResult r;
            const std::string text = batch_run([&] { r = chip_test_vectors(ctx); });
            char failed[16];
            std::snprintf(failed, sizeof failed, "V%04d sent", vector);
            EXPECT_EQ(r, ChipResult::found(changed ? 1 : 0)) << text;
            EXPECT_EQ(text.find("  Ok  ") != std::string::npos, !changed) << text;
            EXPECT_EQ(text.find(failed) != std::string::npos, changed) << text;
        }
    }
}

TEST_F(LogicSim, TheFplaDesignRunsOnThe82S101Too) {
    Design d = designs[4];
    d.type = TYPE_556RT2;
    vp.socket_type = TYPE_556RT2;
    program(d, fuses(d));
    const Outcome o = run_vectors(ctx, d.vectors);
    EXPECT_EQ(o.failed, 0) << describe(o);
}

TEST_F(LogicSim, OneSignificantFuseChangedFailsAVector) {
    for (const Design& d : designs) {
        for (const auto& [fuse, vector] : d.significant) {
            SCOPED_TRACE(std::string(d.name) + " fuse " + std::to_string(fuse));
            vp.socket_type = d.type;
            std::vector<bool> blown = fuses(d);
            blown[fuse] = !blown[fuse];
            program(d, blown);
            const Outcome o = run_vectors(ctx, d.vectors);
            EXPECT_EQ(o.failed, vector) << describe(o);
        }
    }
}

// The four PAL types share one programmer code: only the socket knows which
// family is there, and a design of another family fails on it.
TEST_F(LogicSim, AChipOfAnotherPalFamilyFails) {
    const struct {
        int design;
        int socket; // -1: none named, which is a 16L8
    } cases[] = {
        {0, TYPE_1556HP8}, {3, -1}, {3, TYPE_1556HL8}, {1, TYPE_1556HP6}, {2, TYPE_1556HP4}};
    for (const auto& c : cases) {
        const Design& d = designs[c.design];
        SCOPED_TRACE(std::string(d.name) + " in a socket of " + std::to_string(c.socket));
        vp.socket_type = c.socket;
        program(d, fuses(d));
        EXPECT_NE(run_vectors(ctx, d.vectors).failed, 0);
    }
}

// A failing vector shows the level the chip really has at the pin.
TEST_F(LogicSim, TheAnswerCarriesTheSampledLevels) {
    const Design& d = designs[0];
    vp.socket_type = d.type;
    program(d, fuses(d));
    std::string wrong = d.vectors[0];
    wrong[18] = 'H'; // pin 19 is low there
    wrong[11] = 'L'; // pin 12 is high
    const Outcome o = run_vectors(ctx, {wrong});
    EXPECT_EQ(o.failed, 1);
    EXPECT_EQ(o.answer, "111110100N1H0000HLLN"); // X goes out as 0
    // The log names the chip and what it answered (to the closing vector here).
    EXPECT_EQ(vp.log.back().note, "flags 2 on 1556hl8: 111110100N1H0000HLLN");
}

// Registers keep their state only while the chip stays powered.
TEST_F(LogicSim, PowerUpResetsTheRegisters) {
    const Design& d = designs[3]; // the 16R8
    vp.socket_type = d.type;
    program(d, fuses(d));
    // A clock loads 19, 17 and 16 low; without one they hold.
    EXPECT_EQ(run_vectors(ctx, {"C00000000N0HHHHLLHLN", "000000000N0HHHHLLHLN"}).failed, 0);
    // A new run powers up: every register pin high again.
    EXPECT_EQ(run_vectors(ctx, {"000000000N0HHHHHHHHN"}).failed, 0);
    // So does any other command between two vectors of one run.
    std::string answer(20, '?');
    ASSERT_EQ(link_test_vector(ctx.link, "000000000N0HHHHHHHHN", answer.data(), 20, 1), 0);
    ASSERT_EQ(link_test_vector(ctx.link, "100000000N0HHHHHHHHN", answer.data(), 20, 1), 0);
    EXPECT_EQ(answer, "100000000N0HHHHLLHLN");
    ASSERT_EQ(link_set_address(ctx.link, current_device(ctx).size), 0);
    ASSERT_EQ(link_test_vector(ctx.link, "000000000N0HHHHHHHHN", answer.data(), 20, 0), 0);
    EXPECT_EQ(answer, "000000000N0HHHHHHHHN");
}

// A secured chip hides its fuses from every read and refuses programming,
// while its logic answers test vectors as before; the chip file keeps it so.
TEST_F(LogicSim, ASecuredChipReadsBlankRefusesProgrammingAndStillRuns) {
    for (const Design& d : designs) {
        SCOPED_TRACE(d.name);
        vp.socket_type = d.type;
        program(d, fuses(d));
        const bool pal = device_class(d.type) == DeviceClass::pal;
        if (pal) {
            // The F3 write: one 0xFF at the chip size.
            ASSERT_EQ(link_select_type(ctx.link, d.type), 0);
            ASSERT_EQ(link_set_address(ctx.link, current_device(ctx).size), 0);
            const uint8_t v = 0xFF;
            ASSERT_EQ(link_write_block(ctx.link, &v, 1), 0);
        } else {
            vprog_chip_of_type(vp, d.type).secret_bit = true;
        }
        ASSERT_TRUE(vprog_chip_of_type(vp, d.type).secret_bit);
        EXPECT_EQ(run_vectors(ctx, d.vectors).failed, 0);

        // The map read gives the blank chip's; so does the blank check.
        FuseMap blank;
        std::memcpy(blank, ctx.design.fuse_map, sizeof blank);
        if (pal)
            pal_clear_table(blank);
        else
            fpla_blank(blank);
        {
            auto box = ctx.app.report().progress("       Reading PROM", current_device(ctx).name);
            ASSERT_TRUE(chip_connect(ctx, 0));
            ASSERT_EQ(pal ? pal_read_compare(ctx, *box, MapPass::read)
                          : fpla_read_compare(ctx, *box, MapPass::read),
                      ChipStatus::ok);
        }
        EXPECT_EQ(std::memcmp(blank, ctx.design.fuse_map, pal ? PAL_CELLS : FUSE_CELLS), 0);
        EXPECT_EQ(batch_run([&] { chip_blank_check(ctx); }).find("not blank"), std::string::npos);

        // Programming does not verify.
        design_to_map(ctx, d);
        {
            auto box = ctx.app.report().progress("     Programming PROM", current_device(ctx).name);
            ASSERT_TRUE(chip_connect(ctx, 0));
            ChipResult r;
            batch_run([&] { r = pal ? pal_program(ctx, *box) : fpla_program(ctx, *box); });
            EXPECT_TRUE(r.failed());
        }
        EXPECT_EQ(run_vectors(ctx, d.vectors).failed, 0);

        const std::string file = (dir / "chips").string();
        ASSERT_EQ(vprog_save(vp, file.c_str()), 0);
        VirtualProgrammer again;
        vprog_reset(again);
        ASSERT_EQ(vprog_load(again, file.c_str(), nullptr), 0);
        EXPECT_TRUE(vprog_chip_of_type(again, d.type).secret_bit);
    }
}

TEST_F(LogicSim, OtherChipsEchoEveryPin) {
    use(TYPE_27256);
    ASSERT_EQ(link_select_type(ctx.link, TYPE_27256), 0);
    char answer[6] = {};
    ASSERT_EQ(link_test_vector(ctx.link, "01HLNC", answer, 6, 3), 0);
    EXPECT_EQ(std::string(answer, 6), "01HLNC");
}

// Any planes and any characters: an answer always comes, a level at every pin
// sent as H or L and the character itself everywhere else.
TEST(LogicSimModel, AnyPlanesAndCharactersGiveAnAnswer) {
    std::mt19937 random(11);
    const char chars[] = "01HLNPXZC\x00\xff";
    for (int round = 0; round < 2000; ++round) {
        LogicPlanes planes;
        planes.device = static_cast<LogicDevice>(round % 6);
        for (int t = 0; t < LOGIC_TERMS_MAX; ++t) {
            // Mostly blown, so that terms come true and loops through the
            // feedback form.
            planes.true_blown[t] = static_cast<uint16_t>(random() | random());
            planes.complement_blown[t] = static_cast<uint16_t>(random() | random());
            planes.or_links[t] = static_cast<uint8_t>(random());
        }
        planes.polarity = static_cast<uint8_t>(random());
        LogicState state;
        for (int v = 0; v < 8; ++v) {
            const int n = static_cast<int>(random() % 43);
            char pins[42], answer[42];
            for (int k = 0; k < n; ++k) pins[k] = chars[random() % (sizeof chars - 1)];
            logic_apply(planes, state, static_cast<uint8_t>(random() % 4), pins, n, answer);
            for (int k = 0; k < n; ++k) {
                if (pins[k] == 'H' || pins[k] == 'L')
                    EXPECT_TRUE(answer[k] == 'H' || answer[k] == 'L');
                else
                    EXPECT_EQ(answer[k], pins[k]);
            }
        }
    }
}

// An output fed back into its own term never settles: the answer comes all
// the same.
TEST(LogicSimModel, ALoopThatNeverSettlesStillAnswers) {
    LogicPlanes planes;
    planes.device = LogicDevice::pal16l8;
    for (int t = 0; t < LOGIC_TERMS_MAX; ++t) planes.true_blown[t] = planes.complement_blown[t] = 0;
    planes.true_blown[8] = planes.complement_blown[8] = 0xFFFF; // pin 18 always enabled
    planes.complement_blown[9] = 0xFFFF;                        // 18 = /18
    planes.true_blown[9] = static_cast<uint16_t>(~(1u << 9));
    LogicState state;
    char answer[20];
    logic_apply(planes, state, 3, "000000000N0XXXXXXHXN", 20, answer);
    EXPECT_TRUE(answer[17] == 'H' || answer[17] == 'L');
}

} // namespace
