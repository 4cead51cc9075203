// PAL and FPLA maps against the virtual programmer: program, read, compare,
// write test and blank check, their packets, progress and difference boxes.
#include <random>

#include "devices/devices.h"
#include "editor/editor.h"
#include "logic_fixture.h"
#include "ops/ops_fixture.h"
#include "shell/class_table.h"

using namespace lt;

namespace {

class LogicOps : public ChipOpsTest {
protected:
    std::mt19937 random{7};

    // A map no chip type shares by chance: every cell code and link in use.
    void random_map() {
        if (is_pal(ctx.app.current_type)) {
            for (int i = 0; i < PAL_CELLS; ++i)
                ctx.design.fuse_map[i] = static_cast<uint8_t>(random() % 4);
            return;
        }
        fpla_blank(ctx.design.fuse_map);
        for (int t = 0; t < FPLA_TERMS; ++t) {
            for (int j = 0; j < FPLA_INPUTS; ++j)
                fpla_and_cell(ctx.design.fuse_map, t, j) = static_cast<uint8_t>(random() % 4);
            fpla_word_set(ctx.design.fuse_map, 512 + t, static_cast<uint16_t>(random() % 256));
        }
        fpla_word_set(ctx.design.fuse_map, 1024, 0x5A);
    }
    std::vector<uint16_t> map_words() {
        std::vector<uint16_t> w;
        if (is_pal(ctx.app.current_type)) {
            for (int t = 0; t < PAL_TERMS; ++t)
                w.push_back(pal_word_get(ctx.design.fuse_map, t)),
                    w.push_back(pal_word_get(ctx.design.fuse_map, t + 256));
        } else {
            for (int t = 0; t < FPLA_TERMS; ++t)
                for (int base : {0, 256, 512})
                    w.push_back(fpla_word_get(ctx.design.fuse_map, base + t));
            w.push_back(fpla_word_get(ctx.design.fuse_map, 1024));
        }
        return w;
    }
    std::vector<uint8_t> chip_at(uint32_t address, uint32_t n) {
        std::vector<uint8_t> v(n);
        vprog_read(vp, code(), address, v.data(), n);
        return v;
    }
    // The screen row at key wait k that holds text, or "".
    std::string row_with(size_t k, const std::string& text) {
        if (k >= watch::screens.size()) return "";
        for (const std::string& row : watch::screens[k])
            if (row.find(text) != std::string::npos) return row;
        return "";
    }
};

const int all_types[] = {TYPE_556RT1,  TYPE_556RT2,  TYPE_1556HL8,
                         TYPE_1556HP4, TYPE_1556HP6, TYPE_1556HP8};

TEST_F(LogicOps, ProgramReadAndCompareEveryType) {
    for (int type : all_types) {
        SCOPED_TRACE(device_type(type).name);
        TearDown();
        SetUp();
        vp.line_baud = 9600; // paced like the real line, on the simulated clock
        use(type);
        ctx.design.map_ready = true;
        random_map();
        const std::vector<uint16_t> written = map_words();
        ASSERT_EQ(current_class_ops(ctx).program(ctx, 0, current_device(ctx).size), ChipStatus::ok);
        EXPECT_EQ(watch::tones, DONE_TONE);

        // The chip holds the words at the addresses of its class.
        if (is_pal(ctx.app.current_type)) {
            const std::vector<uint8_t> upper = chip_at(0, 128), lower = chip_at(256, 128);
            for (int t = 0; t < PAL_TERMS; ++t) {
                EXPECT_EQ(upper[2 * t] | upper[2 * t + 1] << 8,
                          pal_word_get(ctx.design.fuse_map, t))
                    << t;
                EXPECT_EQ(lower[2 * t] | lower[2 * t + 1] << 8,
                          pal_word_get(ctx.design.fuse_map, t + 256))
                    << t;
            }
            EXPECT_EQ(trace(vp),
                      words({"SEL", "ADR 0", "WR 64", "WR 64", "ADR 100", "WR 64", "WR 64"}));
        } else {
            const std::vector<uint8_t> upper = chip_at(0, 96), lower = chip_at(256, 96),
                                       links = chip_at(512, 48), polarity = chip_at(1024, 1);
            for (int t = 0; t < FPLA_TERMS; ++t) {
                EXPECT_EQ(upper[2 * t] | upper[2 * t + 1] << 8,
                          fpla_word_get(ctx.design.fuse_map, t))
                    << t;
                EXPECT_EQ(lower[2 * t] | lower[2 * t + 1] << 8,
                          fpla_word_get(ctx.design.fuse_map, 256 + t))
                    << t;
                EXPECT_EQ(links[t], fpla_word_get(ctx.design.fuse_map, 512 + t)) << t;
            }
            EXPECT_EQ(polarity[0], 0x5A);
            EXPECT_EQ(trace(vp),
                      words({"SEL", "ADR 0", "WR 32", "WR 32", "WR 32", "ADR 100", "WR 32", "WR 32",
                             "WR 32", "ADR 200", "WR 48", "ADR 400", "WR 1"}));
        }

        clear_fuse_map(ctx);
        vp.log.clear();
        ASSERT_EQ(current_class_ops(ctx).read(ctx, 0, current_device(ctx).size), ChipStatus::ok);
        EXPECT_EQ(map_words(), written);
        if (is_pal(ctx.app.current_type))
            EXPECT_EQ(trace(vp), words({"SEL", "ADR 0", "RD 128", "ADR 100", "RD 128"}));
        else
            EXPECT_EQ(trace(vp), words({"SEL", "ADR 0", "RD 96", "ADR 100", "RD 96", "ADR 200",
                                        "RD 48", "ADR 400", "RD 1"}));

        watch::screens.clear();
        EXPECT_EQ(current_class_ops(ctx).compare(ctx, 0, current_device(ctx).size),
                  ChipResult::found(0));
        EXPECT_TRUE(watch::shown(0, "No difference found"));
        // The same map can go again.
        EXPECT_EQ(current_class_ops(ctx).write_test(ctx, 0, current_device(ctx).size),
                  ChipResult::found(0));
        EXPECT_EQ(current_class_ops(ctx).blank_check(ctx), ChipResult::found(1));
        expect_clean_end();
    }
}

TEST_F(LogicOps, ReadOfABlankChipGivesTheBlankMap) {
    for (int type : all_types) {
        SCOPED_TRACE(device_type(type).name);
        TearDown();
        SetUp();
        use(type);
        random_map();
        ctx.design.map_ready = true;
        ASSERT_EQ(current_class_ops(ctx).read(ctx, 0, current_device(ctx).size), ChipStatus::ok);
        const std::vector<uint16_t> read = map_words();
        clear_fuse_map(ctx);
        EXPECT_EQ(read, map_words());
        EXPECT_EQ(current_class_ops(ctx).blank_check(ctx),
                  ChipResult::found(0)); // a new chip is blank, and says so
        EXPECT_EQ(current_class_ops(ctx).write_test(ctx, 0, current_device(ctx).size),
                  ChipResult::found(0));
    }
}

TEST_F(LogicOps, FailedFirstReadLeavesABlankMapNotZeros) {
    use(TYPE_556RT1);
    ASSERT_FALSE(ctx.design.map_ready);
    vprog_silence(vp, READ_BLOCK);
    EXPECT_TRUE(current_class_ops(ctx).read(ctx, 0, current_device(ctx).size).failed());
    EXPECT_TRUE(ctx.design.map_ready);
    EXPECT_EQ(fpla_word_get(ctx.design.fuse_map, 512), 0xFF);
    EXPECT_EQ(fpla_word_get(ctx.design.fuse_map, 1024), 0xFF);
}

TEST_F(LogicOps, ProgressFigures) {
    struct Case {
        int type;
        bool program;
        const char* shown;
    };
    const Case cases[] = {
        {TYPE_1556HL8, true, "\r25 %\r50 %\r75 %\r100 %"},
        {TYPE_1556HL8, false, "\r50 %\r100 %"},
        {TYPE_556RT1, true, "\r13 %\r26 %\r39 %\r53 %\r66 %\r79 %\r99 %"},
        {TYPE_556RT1, false, "\r40 %\r80 %\r99 %\r100 %"},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        use(c.type);
        clear_fuse_map(ctx);
        ctx.design.map_ready = true;
        const std::string out = batch_run([&] {
            c.program ? current_class_ops(ctx).program(ctx, 0, current_device(ctx).size)
                      : current_class_ops(ctx).read(ctx, 0, current_device(ctx).size);
        });
        const size_t at = out.find('\r');
        ASSERT_NE(at, std::string::npos) << out;
        EXPECT_EQ(out.substr(at), c.shown)
            << device_type(c.type).name << (c.program ? " program" : " read");
    }
}

struct WriteCase {
    const char* what;
    int type;
    uint32_t address; // of the chip byte changed from blank
    uint8_t chip;
    bool map_same; // the map has the chip's value there, else blank
    int result;    // 0 possible, 1 not possible
};

TEST_F(LogicOps, WriteTestRules) {
    // clang-format off
    const WriteCase cases[] = {
        {"PAL blank chip",                   TYPE_1556HP4, 0,    0x00, false, 0},
        {"PAL upper fuse blown, map intact", TYPE_1556HP4, 10,   0x08, false, 1},
        {"PAL lower fuse blown, map intact", TYPE_1556HP4, 256 + 127, 0x80, false, 1},
        {"PAL fuse blown in map too",        TYPE_1556HP4, 10,   0x08, true,  0},
        {"FPLA blank chip",                  TYPE_556RT2, 0,     0x00, false, 0},
        {"FPLA AND fuse blown, map intact",  TYPE_556RT2, 300,   0x01, false, 1},
        {"FPLA OR link blown, map intact",   TYPE_556RT2, 519,   0xFE, false, 1},
        {"FPLA OR link blown in map too",    TYPE_556RT2, 519,   0xFE, true,  0},
        {"FPLA polarity blown, map intact",  TYPE_556RT2, 1024,  0x7F, false, 1},
    };
    // clang-format on
    for (const WriteCase& c : cases) {
        TearDown();
        SetUp();
        use(c.type);
        if (c.chip) chip_bytes(c.address, {c.chip});
        clear_fuse_map(ctx);
        ctx.design.map_ready = true;
        if (c.map_same) {
            ASSERT_EQ(current_class_ops(ctx).read(ctx, 0, current_device(ctx).size),
                      ChipStatus::ok);
        } else if (c.result == 0 && c.chip == 0) {
            random_map(); // a blank chip takes any map
        }
        EXPECT_EQ(current_class_ops(ctx).write_test(ctx, 0, current_device(ctx).size),
                  ChipResult::found(c.result))
            << c.what;
        if (c.result) {
            // The write attempt agrees: programming the map needs that fuse back.
            EXPECT_EQ(current_class_ops(ctx).program(ctx, 0, current_device(ctx).size),
                      ChipStatus::stopped)
                << c.what;
            EXPECT_TRUE(watch::ever_shown("PROM is not clear")) << c.what;
        }
    }
}

TEST_F(LogicOps, PalDifferenceBoxes) {
    use(TYPE_1556HL8);
    pal_clear_table(ctx.design.fuse_map);
    ctx.design.map_ready = true;
    // Term 5 differs in both planes, term 9 in one, term 40 too.
    chip_bytes(2 * 5, {0x01, 0x00});
    chip_bytes(256 + 2 * 5, {0x03, 0x80});
    chip_bytes(2 * 9, {0x00, 0x80});
    chip_bytes(2 * 40, {0x10, 0x00});
    test_keys({'x', 'x', 'x', 'x'});
    EXPECT_EQ(current_class_ops(ctx).compare(ctx, 0, current_device(ctx).size),
              ChipResult::found(3));
    ASSERT_GE(watch::screens.size(), 4u);
    EXPECT_TRUE(watch::shown(0, "        1 difference's found"));
    EXPECT_NE(row_with(0, "Buf.:05\xB3 . . . . . . . . . . . . . . . . \xB3"), "");
    EXPECT_NE(row_with(0, "PROM:05\xB3 - L . . . . . . . . . . . . . L \xB3"), "");
    EXPECT_NE(row_with(1, "PROM:09\xB3 . . . . . . . . . . . . . . . H \xB3"), "");
    EXPECT_TRUE(watch::shown(2, "        3 difference's found"));
    // The rule of a 41-wide box has its junction only at column 11.
    const std::string rule = row_with(0, "\xC3\xC4\xC4\xC4");
    EXPECT_EQ(std::count(rule.begin(), rule.end(), '\xC2'), 1) << rule;
    expect_clean_end();

    // Esc in a box ends the listing there.
    watch::screens.clear();
    test_keys({KEY_ESC, 'x'});
    EXPECT_EQ(current_class_ops(ctx).compare(ctx, 0, current_device(ctx).size),
              ChipResult::found(1));
}

TEST_F(LogicOps, FplaDifferenceBoxes) {
    use(TYPE_556RT1);
    fpla_blank(ctx.design.fuse_map);
    ctx.design.map_ready = true;
    chip_bytes(512 + 3, {0x7E}); // term 3: outputs 7 and 0 unlinked
    chip_bytes(1024, {0xFE});    // output 0 active low
    test_keys({'x', 'x', 'x'});
    EXPECT_EQ(current_class_ops(ctx).compare(ctx, 0, current_device(ctx).size),
              ChipResult::found(2));
    EXPECT_TRUE(watch::shown(0, "       1 difference's found"));
    EXPECT_NE(row_with(0, "PROM:03\xB3 . . . . . . . . . . . . . . . . \xB3 . A A A A A A . "), "");
    EXPECT_NE(row_with(0, "Buf.:03\xB3 . . . . . . . . . . . . . . . . \xB3 A A A A A A A A "), "");
    const std::string rule = row_with(0, "\xC3\xC4\xC4\xC4");
    EXPECT_EQ(std::count(rule.begin(), rule.end(), '\xC2'), 2) << rule; // columns 11 and 45
    EXPECT_TRUE(watch::shown(1, "  2 difference's found"));
    EXPECT_NE(row_with(1, "Buf.:  \xB3 H H H H H H H H "), "");
    EXPECT_NE(row_with(1, "PROM:  \xB3 H H H H H H H L "), "");
    expect_clean_end();

    // Only the polarity differs: one box, one difference.
    fpla_word_set(ctx.design.fuse_map, 512 + 3, 0x7E);
    watch::screens.clear();
    test_keys({'x', 'x'});
    EXPECT_EQ(current_class_ops(ctx).compare(ctx, 0, current_device(ctx).size),
              ChipResult::found(1));
    EXPECT_TRUE(watch::shown(0, "  1 difference's found"));
}

TEST_F(LogicOps, BatchDifferenceLines) {
    use(TYPE_1556HP8);
    pal_clear_table(ctx.design.fuse_map);
    ctx.design.map_ready = true;
    chip_bytes(2 * 2, {0x01, 0x00});
    chip_bytes(2 * 63, {0x00, 0x80});
    const std::string out =
        batch_run([&] { current_class_ops(ctx).compare(ctx, 0, current_device(ctx).size); });
    const std::string bar = "\u2502";
    const std::string dots = " . . . . . . . . . . . . . . .";
    EXPECT_NE(out.find("\n\nBuf.:02" + bar + " ." + dots + " " + bar + "\nPROM:02" + bar + " H" +
                       dots + " " + bar),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("PROM:63" + bar + dots + " H " + bar), std::string::npos) << out;
    EXPECT_EQ(out.find("difference's"), std::string::npos); // no count lines in batch mode

    use(TYPE_556RT1);
    fpla_blank(ctx.design.fuse_map);
    chip_bytes(1024, {0x7F});
    const std::string fpla =
        batch_run([&] { current_class_ops(ctx).compare(ctx, 0, current_device(ctx).size); });
    EXPECT_NE(
        fpla.find("\n\nBuf.:  " + bar + " H H H H H H H H \nPROM:  " + bar + " L H H H H H H H "),
        std::string::npos)
        << fpla;
}

TEST_F(LogicOps, ProgrammingOverABlownFuseIsRefused) {
    use(TYPE_1556HL8);
    chip_bytes(256 + 64, {0x01}); // lower plane of term 32
    pal_clear_table(ctx.design.fuse_map);
    ctx.design.map_ready = true;
    EXPECT_EQ(current_class_ops(ctx).program(ctx, 0, current_device(ctx).size),
              ChipStatus::stopped);
    EXPECT_TRUE(watch::ever_shown("PROM is not clear"));
    EXPECT_EQ(trace(vp), words({"SEL", "ADR 0", "WR 64", "WR 64", "ADR 100", "WR 64", "WR 64"}));
    expect_clean_end();
}

TEST_F(LogicOps, PalToFplaTypeChangeShowsABlankFplaMap) {
    use(TYPE_1556HL8);
    for (int i = 0; i < PAL_CELLS; ++i) ctx.design.fuse_map[i] = static_cast<uint8_t>(2 + i % 2);
    ctx.design.map_ready = true;
    use(TYPE_556RT1);
    test_keys({KEY_ESC});
    edit_buffer(ctx);
    EXPECT_EQ(screen_text(40, 3, 16), "H H H H H H H H ");
    for (int row = 6; row <= 22; ++row) {
        EXPECT_EQ(screen_text(5, row, 32), " . . . . . . . . . . . . . . . .") << row;
        EXPECT_EQ(screen_text(40, row, 16), "A A A A A A A A ") << row;
    }
}

} // namespace
