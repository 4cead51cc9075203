// Block commands that act on the chip, against the in-process virtual programmer,
// in memory mode and through the editor's open swap file.
#include "devices/devices.h"
#include "editor_fixture.h"
#include "emu/vprog.h"
#include "link/link.h"

using namespace edtest;

namespace {

// The operations poll for Esc between blocks, which would swallow the keys
// scripted for later: here keys are only taken by reads that wait.
void without_typeahead() {
    static ConsoleBackend waits_only;
    waits_only = *console.backend;
    waits_only.poll_key = nullptr;
    console_attach(&waits_only);
}

class EditorChip : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        without_typeahead();
        vprog_attach(vp, ctx.link);
    }
    void TearDown() override {
        link_attach(ctx.link, nullptr);
        EditorTest::TearDown();
    }
    std::vector<uint8_t>& chip() { return vprog_chip_of_type(vp, ctx.app.current_type).data; }
    // Puts the block marks on [begin, end] directly.
    void set_block(int32_t begin, int32_t end) {
        ctx.editors.bytes.block_begin = begin;
        ctx.editors.bytes.block_end = end;
        ctx.editors.bytes.block_flags = BLOCK_VALID;
    }
    VirtualProgrammer vp;
};

TEST_F(EditorChip, ReadBlockFillsOnlyTheBlock) {
    for (int type : {TYPE_2716, TYPE_27010}) {
        SCOPED_TRACE(type);
        test_reset(ctx);
        without_typeahead();
        select_type(ctx, type);
        std::filesystem::remove(SWAP_FILE_NAME);
        std::memset(ctx.design.image.block(), 0xFF, IMAGE_BLOCK_SIZE);
        const auto contents = test_pattern_bytes(current_device(ctx).size);
        vprog_write(vp, device_type(type).programmer_code, 0, contents.data(),
                    current_device(ctx).size);
        const int32_t begin = 0x1F3,
                      end = type == TYPE_2716 ? 0x6FE : 0x1402; // unaligned, over chunks
        set_block(begin, end);
        run_editor(ctx, cat({go_to("1F3"), {KEY_F3, 'R', KEY_F2}}));
        std::vector<uint8_t> image =
            current_device(ctx).large()
                ? test_file_bytes(SWAP_FILE_NAME)
                : std::vector<uint8_t>(ctx.design.image.block(),
                                       ctx.design.image.block() + current_device(ctx).size);
        ASSERT_EQ(image.size(), current_device(ctx).size);
        for (uint32_t a = 0; a < current_device(ctx).size; ++a)
            ASSERT_EQ(image[a], static_cast<int32_t>(a) >= begin && static_cast<int32_t>(a) <= end
                                    ? contents[a]
                                    : 0xFF)
                << a;
        // The lines were drawn from the new image (the window reloaded in swap mode).
        char line[32];
        std::snprintf(line, sizeof line, "001F0 FF FF FF %02X", contents[0x1F3]);
        EXPECT_EQ(screen_text(5, 3, 17), line);
        EXPECT_FALSE(ctx.design.image.window.held);
        EXPECT_EQ(ctx.design.image.swap_file, nullptr);
    }
}

TEST_F(EditorChip, ProgramBlockWritesTypedBytesToTheChip) {
    for (int type : {TYPE_2716, TYPE_27010}) {
        SCOPED_TRACE(type);
        test_reset(ctx);
        without_typeahead();
        select_type(ctx, type);
        vprog_fill(vp, device_type(type).programmer_code, 0xFF);
        std::filesystem::remove(SWAP_FILE_NAME);
        std::memset(ctx.design.image.block(), 0xFF, IMAGE_BLOCK_SIZE);
        // Bytes typed into the window just before: the window must be written back first.
        set_block(0x1000 - 32, 0x1000 + 31);
        run_editor(ctx, cat({go_to("FF0"), {'1', '2', '3', '4'}, {KEY_F3, 'W', KEY_F2, KEY_F2}}));
        const auto& c = chip();
        for (uint32_t a = 0; a < current_device(ctx).size; ++a) {
            uint8_t want = a == 0xFF0 ? 0x12 : a == 0xFF1 ? 0x34 : 0xFF;
            ASSERT_EQ(c[a], want) << a;
        }
    }
}

TEST_F(EditorChip, CompareAndWriteTestReturnToTheEditor) {
    select_type(ctx, TYPE_27010);
    set_block(0, 0xFFF);
    run_editor(ctx, {KEY_F3, 'V', KEY_F2, KEY_F2, KEY_F3, 'T', KEY_F2, KEY_F2, '5'});
    EXPECT_FALSE(ctx.design.image.window.held);
    const auto bytes = test_file_bytes(SWAP_FILE_NAME);
    ASSERT_EQ(bytes.size(), 131072u);
    EXPECT_EQ(bytes[0], 0x5F);      // the editor kept working on its open file
    EXPECT_EQ(console.win_left, 5); // data window current again
}

} // namespace
