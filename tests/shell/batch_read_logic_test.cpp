// --read-logic on the command line, against the in-process virtual
// programmer: a secured chip's logic into a JEDEC file that loads again
// without a question and checks a blank chip programmed from it.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "devices/devices.h"
#include "emu/logic_designs.h"
#include "emu/vprog.h"
#include "link/link.h"
#include "logic/fuse_map.h"
#include "ops/screen_watch.h"
#include "shell/batch_run.h"
#include "shell/reset.h"
#include "support/test_support.h"
#include "ui/reporters.h"

namespace {

using namespace designs_fixture;

VirtualProgrammer vp;

class BatchReadLogic : public VirtualBatchTest {
protected:
    BatchReadLogic() : VirtualBatchTest(vp, "tavox-read-logic") {}
    // The design's fuses straight into the chip of its type, as the host's
    // transfers would lay them out, with the secret bit written.
    void secured_chip(const Design& d) {
        vp.socket_type = d.type;
        design_to_map(ctx, d);
        VprogChip& chip = vprog_chip_of_type(vp, d.type);
        const bool pal = device_class(d.type) == DeviceClass::pal;
        auto put = [&](uint32_t at, uint16_t word, bool byte) {
            chip.data[at] = static_cast<uint8_t>(word);
            if (!byte) chip.data[at + 1] = static_cast<uint8_t>(word >> 8);
        };
        const int terms = pal ? PAL_TERMS : FPLA_TERMS;
        for (int t = 0; t < terms; ++t) {
            const auto get = pal ? pal_word_get : fpla_word_get;
            put(static_cast<uint32_t>(2 * t), get(ctx.design.fuse_map, t), false);
            put(static_cast<uint32_t>(256 + 2 * t), get(ctx.design.fuse_map, 256 + t), false);
            if (!pal)
                put(static_cast<uint32_t>(512 + t), fpla_word_get(ctx.design.fuse_map, 512 + t),
                    true);
        }
        if (!pal) put(1024, fpla_word_get(ctx.design.fuse_map, 1024), true);
        chip.secret_bit = true;
    }
};

// Read, then program a blank chip from the file and check it with its own
// V fields: the type comes from the file, nothing is asked.
TEST_F(BatchReadLogic, TheCopyLoadsAgainAndPassesItsVectorsOnABlankChip) {
    for (const Design& d : {designs[1], designs[4]}) {
        SCOPED_TRACE(d.name);
        secured_chip(d);
        const std::string type = std::string("-s:") + device_type(d.type).name;
        BatchRun r = run({"--read-logic", type, "copy.jed"});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_TRUE(has(r.err, "warning: the logic read drives the chip's pins")) << r.err;
        const std::string text = test_file_text("copy.jed");
        EXPECT_TRUE(has(text, "\r\nN Logic read through test vectors")) << text.substr(0, 400);
        const size_t qv = text.find("QV"), v = text.find("V0001 ");
        EXPECT_TRUE(qv != std::string::npos && v != std::string::npos && qv < v);
        EXPECT_LT(text.find("QP"), qv);

        vp.chips.erase(device_type(d.type).programmer_code); // a blank chip in the socket
        r = run({"-wv", "copy.jed"});
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(ctx.app.current_type, d.type);
    }
}

// A plain read of the secured chip gives the blank map and succeeds: the chip
// cannot say it is secured.
TEST_F(BatchReadLogic, APlainReadOfASecuredChipGivesTheBlankMap) {
    secured_chip(designs[3]);
    BatchRun r = run({"-r", "-s:1556hp8", "plain.jed"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string text = test_file_text("plain.jed");
    const size_t l = text.find("\r\nL0"), end = text.find('*', l);
    ASSERT_NE(l, std::string::npos);
    EXPECT_EQ(text.substr(l, end - l).find('1'), std::string::npos) << "no fuse reads blown";
}

TEST_F(BatchReadLogic, RefusalsSayWhyAndWriteNothing) {
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--read-logic", "-s:22", "out.jed"}, "takes a PAL or FPLA type"},
        {{"--read-logic", "-r", "-s:1556hl8", "out.jed"}, "takes no action letter"},
        {{"--read-logic", "-s:1556hl8"}, "writes the logic it reads into a file"},
        {{"--read-logic", "--equations", "-s:1556hl8", "out.jed"}, "Illegal set of options"},
        // A read of minutes is not lost at its end: the name is refused first.
        {{"--read-logic", "-s:1556hl8", "no/such/dir/out.jed"}, "cannot create no/such/dir"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        vp.log.clear();
        const BatchRun r = run(c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(has(r.out + r.err, c.says)) << r.out << r.err;
        EXPECT_FALSE(std::filesystem::exists("out.jed"));
        for (const uint8_t command : vprog_commands(vp))
            EXPECT_NE(command, TEST_VECTOR) << "a vector was sent";
    }
}

} // namespace
