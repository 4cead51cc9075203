/*
 * Exercises the two homes of an image: a block in memory for types that fit it, and a swap file,
 * read and written in chunks, for larger ones. A stream is opened with image_open_read or
 * image_open_write, moved along by swap_next or swap_put, and ended by image_close_stream; a step
 * that fails has to show its message and close the stream itself. The editor differs in that it
 * keeps one file and buffer open across streams while window.held is set. Other tests plant
 * unsuitable files under the swap file's name and check what each opener does with them.
 */
#include "image/image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "devices/devices.h"
#include "image/swap_window.h"
#include "ops/screen_watch.h"
#include "shell/reset.h"
#include "ui/popup.h"

namespace {

// Each case in a fresh directory, so the swap files of cases never meet.
class ImageTest : public RunTest {
protected:
    void SetUp() override {
        // The directory comes first, so that files made by the later steps and by the test land in
        // it; TearDown gives it up last.
        work_.emplace("tavox-ops");
        RunTest::SetUp();
        watch::attach(ctx);
        ASSERT_TRUE(image_allocate(ctx.design.image));
    }
    void TearDown() override {
        RunTest::TearDown();
        program_reset(ctx);
        work_.reset();
    }
    // Both halves matter: a stream holds an open file and, through owned, its buffer, and a
    // failure path could release one and forget the other.
    bool stream_closed() const {
        return ctx.design.image.swap_file == nullptr && !ctx.design.image.owned;
    }

private:
    std::optional<ScopedWorkDir> work_;
};

TEST_F(ImageTest, BlockStartsAllFFAndClearFillsOnlyTheImage) {
    select_type(ctx, TYPE_556RT6);
    for (uint32_t a = 0; a < IMAGE_BLOCK_SIZE; ++a)
        ASSERT_EQ(ctx.design.image.block()[a], 0xFF) << a;
    // With false, the clear writes the type's blank value, 0x00 here, over the 2048 bytes of the
    // image and stops there. With true, below, it sets the entire block to 0xFF whatever the type.
    ASSERT_EQ(image_clear(image_use(ctx), false), 0);
    for (uint32_t a = 0; a < 2048; ++a) ASSERT_EQ(ctx.design.image.block()[a], 0x00) << a;
    for (uint32_t a = 2048; a < IMAGE_BLOCK_SIZE; ++a)
        ASSERT_EQ(ctx.design.image.block()[a], 0xFF) << a;
    ASSERT_EQ(image_clear(image_use(ctx), true), 0);
    for (uint32_t a = 0; a < IMAGE_BLOCK_SIZE; ++a)
        ASSERT_EQ(ctx.design.image.block()[a], 0xFF) << a;
}

TEST_F(ImageTest, MemoryModeStreamsTouchNoFile) {
    // The image of this type fits in the block, so opening and closing a stream has to succeed
    // without creating a swap file.
    select_type(ctx, TYPE_27512);
    EXPECT_EQ(image_open_read(image_use(ctx), 0), 0);
    EXPECT_EQ(image_open_write(image_use(ctx), 0), 0);
    image_close_stream(image_use(ctx));
    EXPECT_TRUE(stream_closed());
    EXPECT_FALSE(std::filesystem::exists(SWAP_FILE_NAME));
}

TEST_F(ImageTest, ClearInSwapModeWritesBlankOverTheWholeImage) {
    select_type(ctx, TYPE_27010);
    ctx.design.image.block()[0] = 0x12;
    // Longer than the 131072 bytes of the selected type, so the size check below fails if the
    // clear overwrites the start of the file without cutting the rest.
    test_write_swap_file(test_pattern_bytes(300000)); // left over from a larger type
    ASSERT_EQ(image_clear(image_use(ctx), false), 0);
    auto data = test_file_bytes(SWAP_FILE_NAME);
    ASSERT_EQ(data.size(), 131072u);
    for (uint32_t a = 0; a < data.size(); ++a) ASSERT_EQ(data[a], 0xFF) << a;
    EXPECT_EQ(ctx.design.image.block()[0], 0x12); // the block is not the image in swap mode
    EXPECT_TRUE(stream_closed());
}

TEST_F(ImageTest, ClearWhileTheEditorHoldsTheFileKeepsItOpenAndBlanksTheWindow) {
    select_type(ctx, TYPE_27010);
    test_write_swap_file(test_pattern_bytes(131072));
    // Puts the image in the state the editor leaves it in: file open, stream buffer acquired,
    // window marked as held. The streams and the clear go by these fields, so no editor has to
    // run.
    ctx.design.image.swap_file = std::fopen(SWAP_FILE_NAME, "r+b");
    stream_buffer_acquire(ctx.design.image);
    ctx.design.image.window.held = true;
    // A byte that differs from blank, to show that the clear also refreshes the block, which
    // serves as the editor's window while held is set. Without held, the block stays as it was in
    // swap mode.
    ctx.design.image.block()[5] = 0x00;
    ASSERT_EQ(image_clear(image_use(ctx), false), 0);
    EXPECT_NE(ctx.design.image.swap_file, nullptr);
    EXPECT_TRUE(ctx.design.image.owned);
    EXPECT_EQ(ctx.design.image.block()[5], 0xFF);
    auto data = test_file_bytes(SWAP_FILE_NAME);
    ASSERT_EQ(data.size(), 131072u);
    for (uint32_t a = 0; a < data.size(); ++a) ASSERT_EQ(data[a], 0xFF) << a;
    image_close_stream(image_use(ctx)); // the editor's file stays open
    EXPECT_NE(ctx.design.image.swap_file, nullptr);
}

struct ReadCase {
    bool heap;
    uint32_t chunk_before; // chunk size left by an earlier stream
    uint32_t start, end;
    // The start rounded down to the chunk size in use. With chunks of 4096, 0x1234 gives 0x1000.
    // With chunks of 1024, 0x1FFF0 gives 0x1FC00, where 4096 would give 0x1F000; that case is the
    // one that catches an offset worked out with a stale size.
    long first_chunk; // file position of the first chunk fetched
};

class ReadStreamTest : public ImageTest, public ::testing::WithParamInterface<ReadCase> {};

// Pieces as the chip operations ask for them: up to a 256 boundary, then 256s.
TEST_P(ReadStreamTest, HandsOutTheImageBytesOfTheRange) {
    const ReadCase& c = GetParam();
    select_type(ctx, TYPE_27010);
    test_write_swap_file(test_pattern_bytes(131072));
    // Makes the buffer allocation fail, so that the stream has to fall back to its smaller chunk
    // of 1024 bytes.
    if (!c.heap) ctx.design.image.heap_alloc = no_heap;
    ctx.design.image.chunk_size = c.chunk_before;
    ASSERT_EQ(image_open_read(image_use(ctx), c.start), 0);
    EXPECT_EQ(ctx.design.image.chunk_size, c.heap ? 4096u : 1024u);
    // From 0x1234 the first piece is 256 - 0x34 = 204 bytes, up to 0x1300. Both chunk sizes are
    // multiples of 256, so with this split no piece straddles two chunks and each can be handed
    // out as one run of bytes.
    uint32_t a = c.start, n = 256 - c.start % 256;
    bool first = true;
    while (a < c.end) {
        if (c.end - a < n) n = c.end - a;
        const uint8_t* p = swap_next(image_use(ctx), static_cast<int>(n));
        ASSERT_NE(p, nullptr) << a;
        if (first) {
            // Checked on the first piece alone, because the position moves on with later chunks.
            // After one fetch it stands a full chunk past the chunk's start: 0x1000 + 4096 =
            // 0x2000.
            EXPECT_EQ(std::ftell(ctx.design.image.swap_file),
                      c.first_chunk + static_cast<long>(ctx.design.image.chunk_size));
        }
        first = false;
        for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(p[i], test_pattern(a + i)) << a + i;
        a += n;
        n = 256;
    }
    image_close_stream(image_use(ctx));
    EXPECT_TRUE(stream_closed());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Chunks, ReadStreamTest, ::testing::Values(
    ReadCase{true,  1024, 0,       131072, 0},
    ReadCase{true,  4096, 0x1234,  0x5000, 0x1000},
    ReadCase{false, 1024, 0x1234,  0x2000, 0x1000},
    ReadCase{false, 4096, 0x1234,  0x2000, 0x1000},  // offset taken with the fallback's size
    ReadCase{false, 4096, 0x1FFF0, 131072, 0x1FC00}));
// clang-format on

TEST_F(ImageTest, WriteStreamPutsTheRangeAtItsAddresses) {
    select_type(ctx, TYPE_27010);
    // Neither end lies on a 256 boundary: the first piece is 16 bytes, up to 0x200, and the last
    // is 16 bytes from 0x2400. The range also spans several chunks and ends inside one.
    constexpr uint32_t start = 0x1F0, end = 0x2410;
    ASSERT_EQ(image_open_write(image_use(ctx), start), 0);
    uint8_t block[256];
    uint32_t a = start, n = 256 - start % 256;
    while (a < end) {
        if (end - a < n) n = end - a;
        for (uint32_t i = 0; i < n; ++i) block[i] = test_pattern(a + i);
        // The last argument marks the final piece, which makes swap_put write out a chunk that is
        // not yet full. It has to be worked out before a moves on.
        ASSERT_EQ(swap_put(image_use(ctx), block, static_cast<int>(n), a + n == end), 0);
        a += n;
        n = 256;
    }
    image_close_stream(image_use(ctx));
    EXPECT_TRUE(stream_closed());
    auto data = test_file_bytes(SWAP_FILE_NAME);
    // The file ends exactly where the range does, so the part chunk was written at its own length
    // and not padded to a full one.
    ASSERT_EQ(data.size(), end);
    for (uint32_t x = start; x < end; ++x) ASSERT_EQ(data[x], test_pattern(x)) << x;
}

TEST_F(ImageTest, CancelledWriteStreamDropsThePartChunk) {
    select_type(ctx, TYPE_27010);
    ASSERT_EQ(image_open_write(image_use(ctx), 0), 0);
    uint8_t block[256] = {};
    // 17 pieces make 4352 bytes: one full chunk of 4096, which goes to the file, and 256 bytes
    // still in the buffer. No piece is marked as the last, so closing the stream drops them.
    for (int i = 0; i < 17; ++i) ASSERT_EQ(swap_put(image_use(ctx), block, 256, false), 0);
    image_close_stream(image_use(ctx));
    EXPECT_EQ(test_file_bytes(SWAP_FILE_NAME).size(), 4096u);
}

// Every failure shows its message over the progress box, closes both boxes
// and leaves no stream open.
struct FailureCase {
    const char* name;
    void (*prepare)();
    int (*run)(Context& ctx); // -1 expected
    const char* message;
};

// Leaves the stream alone when a step fails, so that the callers' stream_closed() checks show
// whether the failing call closed it. The short file of 8292 bytes passes two chunks and fails at
// the third, which finds just 100 bytes.
int read_whole_image(Context& ctx) {
    if (image_open_read(image_use(ctx), 0) != 0) return -1;
    for (uint32_t a = 0; a < current_device(ctx).size; a += 256)
        if (!swap_next(image_use(ctx), 256)) return -1;
    image_close_stream(image_use(ctx));
    return 0;
}

// Like read_whole_image, returns on a failure without closing the stream. The step of 256 needs a
// device size that is a multiple of 256; otherwise no piece would be marked as the last.
int write_whole_image(Context& ctx) {
    if (image_open_write(image_use(ctx), 0) != 0) return -1;
    uint8_t block[256] = {};
    for (uint32_t a = 0; a < current_device(ctx).size; a += 256)
        if (swap_put(image_use(ctx), block, 256, a + 256 == current_device(ctx).size) != 0)
            return -1;
    image_close_stream(image_use(ctx));
    return 0;
}

// clang-format off
const FailureCase failure_cases[] = {
    {"missing file",   [] {},                                                     read_whole_image,  "Can't open TMP file"},
    {"short file",     [] { test_write_swap_file(test_pattern_bytes(8192 + 100)); },   read_whole_image,  "Read TMP file error"},
    {"empty file",     [] { test_write_swap_file(test_pattern_bytes(0)); },            read_whole_image,  "Read TMP file error"},
    {"cannot create",  [] { std::filesystem::create_directory(SWAP_FILE_NAME); }, write_whole_image, "Can't open TMP file"},
    {"link refused",   [] { (void)symlink("/dev/full", SWAP_FILE_NAME); },        write_whole_image, "Can't open TMP file"},
    {"clear, link",    [] { (void)symlink("/dev/full", SWAP_FILE_NAME); },
                       [](Context& ctx) { return image_clear(image_use(ctx), false); }, "Can't open TMP file"},
};
// clang-format on

TEST_F(ImageTest, SwapFileFailuresShowTheirMessageAndCloseEverything) {
    for (const FailureCase& c : failure_cases) {
        SCOPED_TRACE(c.name);
        test_reset(ctx);
        watch::attach(ctx);
        // remove_all rather than remove, since one case plants a directory; it has to go before
        // prepare plants the next obstacle.
        std::filesystem::remove_all(SWAP_FILE_NAME);
        select_type(ctx, TYPE_27010);
        c.prepare();
        // One key to dismiss the message. That none is left at the end shows that the message did
        // wait for it.
        test_keys({'x'});
        {
            // The box lives in a scope of its own, so that it is closed by the time the screen is
            // checked for being blank.
            auto box = ctx.app.report().progress("       Reading PROM", current_device(ctx).name);
            EXPECT_EQ(c.run(ctx), -1);
        }
        ASSERT_EQ(watch::screens.size(), 1u);
        EXPECT_TRUE(watch::shown(0, c.message));
        EXPECT_TRUE(watch::screen_blank());
        EXPECT_TRUE(stream_closed());
        EXPECT_EQ(test_keys_left(), 0);
    }
}

// Whatever else is planted under the swap file's name, every opener refuses
// it with "Can't open TMP file" and leaves it, and what it leads to, alone.
TEST_F(ImageTest, SwapFileThatIsNotOursIsRefusedAndLeftAlone) {
    struct Plant {
        const char* name;
        int (*make)(); // 0 when planted
    } plants[] = {
        {"link to a file", [] { return symlink("victim.bin", SWAP_FILE_NAME); }},
        {"dangling link", [] { return symlink("made.bin", SWAP_FILE_NAME); }},
        {"hard link", [] { return link("victim.bin", SWAP_FILE_NAME); }},
        {"fifo", [] { return mkfifo(SWAP_FILE_NAME, 0600); }},
    };
    struct Opener {
        const char* name;
        // Each opener is tried against each plant, so a new way to open the swap file belongs in
        // this list.
        int (*run)(Context& ctx); // -1 expected
    } openers[] = {
        {"read stream", [](Context& ctx) { return read_whole_image(ctx); }},
        {"write stream", [](Context& ctx) { return write_whole_image(ctx); }},
        {"clear", [](Context& ctx) { return image_clear(image_use(ctx), false); }},
        {"editor", [](Context& ctx) { return swap_attach_editor(image_use(ctx), 0, nullptr); }},
    };
    const std::vector<uint8_t> victim = test_pattern_bytes(5000);
    for (const Plant& p : plants)
        for (const Opener& o : openers) {
            SCOPED_TRACE(std::string(p.name) + ", " + o.name);
            test_reset(ctx);
            watch::attach(ctx);
            select_type(ctx, TYPE_27010);
            // Removed before the victim is written again: in the hard link rounds both names lead
            // to one file, and taking this name away leaves the other in place.
            std::filesystem::remove(SWAP_FILE_NAME);
            test_write_file("victim.bin", victim);
            ASSERT_EQ(p.make(), 0);
            struct stat before {};
            // lstat looks at the entry itself; stat would follow a link to the victim, or fail on
            // the dangling one.
            ASSERT_EQ(lstat(SWAP_FILE_NAME, &before), 0);
            test_keys({'x'});
            // For the fifo this also shows that the opener does not block, as a plain open for
            // reading would with no writer at the other end.
            EXPECT_EQ(o.run(ctx), -1);
            ASSERT_EQ(watch::screens.size(), 1u);
            EXPECT_TRUE(watch::shown(0, "Can't open TMP file"));
            EXPECT_TRUE(stream_closed());
            // A refused attach must not leave the window marked as held, or later streams would
            // take the file for the editor's and not close it.
            EXPECT_FALSE(ctx.design.image.window.held);
            EXPECT_EQ(test_file_bytes("victim.bin"), victim);
            EXPECT_FALSE(std::filesystem::exists("made.bin"));
            struct stat after {};
            ASSERT_EQ(lstat(SWAP_FILE_NAME, &after), 0);
            EXPECT_EQ(after.st_mode, before.st_mode);
            // The same inode and mode mean that the planted entry itself is still there, not a new
            // file under its name.
            EXPECT_EQ(after.st_ino, before.st_ino);
        }
}

// A swap file of another user's, or one open to group or others (left in a
// shared directory), is no image: it is removed, and whoever needs a swap
// file makes a new one of its own, readable by its owner only.
TEST_F(ImageTest, SwapFileOfAnotherUserOrOpenToOthersIsReplaced) {
    constexpr uid_t NOBODY = 65534;
    struct Plant {
        const char* name;
        mode_t mode;
        bool foreign_owner; // root only: the file is nobody's
    } plants[] = {
        {"open to group", 0640, false},
        {"open to others", 0606, false},
        {"another user's", 0600, true},
    };
    struct Opener {
        const char* name;
        int (*run)(Context& ctx);
        int result;
        // The read stream removes the planted file and then has nothing to read, so it fails and
        // leaves none. The write stream and the editor go on to make their own. The start-up claim
        // succeeds by the removal alone.
        bool file_after; // a new swap file of the full image size
    } openers[] = {
        {"read stream", [](Context& ctx) { return read_whole_image(ctx); }, -1, false},
        {"write stream", [](Context& ctx) { return write_whole_image(ctx); }, 0, true},
        {"editor",
         [](Context& ctx) {
             int r = swap_attach_editor(image_use(ctx), 0, nullptr);
             swap_detach_editor(image_use(ctx));
             return r;
         },
         0, true},
        {"start-up", [](Context&) { return swap_file_claim(); }, 0, false},
    };
    // As long as a real image of this type, so its size alone gives no reason to turn it down; the
    // pattern lets the last check tell whether its content was taken over.
    const std::vector<uint8_t> planted = test_pattern_bytes(131072, 0x77);
    for (const Plant& p : plants) {
        // Giving a file to another user takes root, so an ordinary run covers the two mode cases
        // only.
        if (p.foreign_owner && geteuid() != 0) continue;
        for (const Opener& o : openers) {
            SCOPED_TRACE(std::string(p.name) + ", " + o.name);
            test_reset(ctx);
            watch::attach(ctx);
            select_type(ctx, TYPE_27010);
            test_write_file(SWAP_FILE_NAME, planted);
            // Set explicitly, because the mode given at creation depends on the umask, and a file
            // left by the previous opener would keep its own.
            ASSERT_EQ(chmod(SWAP_FILE_NAME, p.mode), 0);
            if (p.foreign_owner) {
                ASSERT_EQ(chown(SWAP_FILE_NAME, NOBODY, NOBODY), 0);
            }
            // Used up by the read stream's message; the other openers succeed and show none.
            test_keys({'x'});
            EXPECT_EQ(o.run(ctx), o.result);
            EXPECT_TRUE(stream_closed());
            struct stat st {};
            if (!o.file_after) {
                EXPECT_NE(lstat(SWAP_FILE_NAME, &st), 0) << "the planted file is still there";
                continue;
            }
            ASSERT_EQ(lstat(SWAP_FILE_NAME, &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0600u);
            EXPECT_EQ(st.st_uid, geteuid());
            const std::vector<uint8_t> bytes = test_file_bytes(SWAP_FILE_NAME);
            EXPECT_EQ(bytes.size(), current_device(ctx).size);
            EXPECT_NE(bytes, planted) << "the planted image was used";
        }
    }
}

TEST_F(ImageTest, NewSwapFileIsReadableByItsOwnerOnly) {
    // Under this mask a file created with the usual 0666 would come out as 0644, so the 0600 below
    // has to be asked for by the code that creates it.
    const mode_t old_mask = umask(022);
    struct {
        const char* name;
        int (*run)(Context& ctx);
    } creators[] = {
        {"write stream", [](Context& ctx) { return write_whole_image(ctx); }},
        {"clear", [](Context& ctx) { return image_clear(image_use(ctx), false); }},
        {"editor",
         [](Context& ctx) {
             int r = swap_attach_editor(image_use(ctx), 0, nullptr);
             swap_detach_editor(image_use(ctx));
             return r;
         }},
    };
    select_type(ctx, TYPE_27010);
    for (const auto& c : creators) {
        SCOPED_TRACE(c.name);
        // Each creator has to start without a file; otherwise the later ones would open the first
        // one's and the check would say nothing about them.
        std::filesystem::remove(SWAP_FILE_NAME);
        EXPECT_EQ(c.run(ctx), 0);
        struct stat st {};
        ASSERT_EQ(lstat(SWAP_FILE_NAME, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        // Also holds for the editor, which writes nothing here after attaching: a new swap file
        // gets its full length at once.
        EXPECT_EQ(test_file_bytes(SWAP_FILE_NAME).size(), current_device(ctx).size);
    }
    umask(old_mask);
}

// A disk that fills up during a write: the write message, not the open one.
TEST_F(ImageTest, FullDiskGivesTheWriteMessage) {
    select_type(ctx, TYPE_27010);
    struct {
        const char* name;
        int (*run)(Context& ctx);
    } writers[] = {
        {"write stream", [](Context& ctx) { return write_whole_image(ctx); }},
        {"clear", [](Context& ctx) { return image_clear(image_use(ctx), false); }},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        std::filesystem::remove(SWAP_FILE_NAME);
        test_keys({'x'});
        // The write stream gets two chunks of 4096 into the file, 8192 bytes, and the third
        // crosses the limit. So opening succeeds and the failure falls in the middle of the
        // writing.
        int code = test_run_with_file_limit(10000, [&] {
            // The body reports through its return value, and the first check that fails decides
            // the number; the message after the EXPECT says what each one means.
            if (w.run(ctx) != -1) return 1;
            if (watch::screens.size() != 1 || !watch::shown(0, "Write TMP file error")) return 2;
            return stream_closed() ? 0 : 3;
        });
        EXPECT_EQ(code, 0) << "1: no failure, 2: wrong message, 3: stream left open";
        EXPECT_LE(test_file_bytes(SWAP_FILE_NAME).size(), 10000u);
    }
}

TEST_F(ImageTest, SwapErrorBoxHasItsWidthAndColour) {
    select_type(ctx, TYPE_27010);
    test_keys({'x'});
    show_swap_error(image_use(ctx), SwapError::write);
    ASSERT_EQ(watch::screens.size(), 1u);
    // Width 22, 8 rows below the centre: frame columns 27 and 50, title on row 19.
    const std::string& row = watch::screens[0][19];
    // The frame leaves 22 columns, 28 to 49; the text takes 20 of them, with one blank on either
    // side.
    EXPECT_EQ(row.substr(29, 20), "Write TMP file error");
    // The cast is needed where char is signed: there the byte 179 would read as -77 and not match.
    EXPECT_EQ(static_cast<uint8_t>(row[27]), 179);
    EXPECT_EQ(static_cast<uint8_t>(row[50]), 179);
    EXPECT_EQ(static_cast<uint8_t>(watch::screens[0][18][27]), 218);
    EXPECT_EQ(static_cast<uint8_t>(watch::screens[0][20][27]), 192);
}

TEST_F(ImageTest, BatchModePrintsTheSwapMessageWithoutWaiting) {
    select_type(ctx, TYPE_27010);
    ctx.app.reporter = &batch_reporter();
    FILE* out = std::tmpfile();
    batch_set_stream(out);
    // No swap file was made and no key is queued: the open fails at once, and the message must not
    // wait for a key.
    EXPECT_EQ(read_whole_image(ctx), -1);
    batch_set_stream(stdout);
    std::rewind(out);
    char text[128] = {};
    EXPECT_GT(std::fread(text, 1, sizeof text - 1, out), 0u);
    std::fclose(out);
    EXPECT_STREQ(text, "\nTAVOX : Can't open TMP file");
    EXPECT_TRUE(watch::screens.empty());
}

TEST_F(ImageTest, StreamsInsideTheEditorUseItsFileAndLeaveItOpen) {
    select_type(ctx, TYPE_27010);
    test_write_swap_file(test_pattern_bytes(131072));
    FILE* f = std::fopen(SWAP_FILE_NAME, "r+b");
    ctx.design.image.swap_file = f;
    stream_buffer_acquire(ctx.design.image);
    // Kept to compare with the end: a stream that released the editor's buffer and took another
    // would leave the editor with a stale pointer.
    uint8_t* buffer = ctx.design.image.stream_buffer;
    ctx.design.image.window.held = true;
    ASSERT_EQ(image_open_read(image_use(ctx), 0x300), 0);
    const uint8_t* p = swap_next(image_use(ctx), 256);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], test_pattern(0x300));
    image_close_stream(image_use(ctx));
    // In swap mode a write stream outside the editor starts a new file. Here it has to work on the
    // editor's file, where the bytes it does not write must survive.
    ASSERT_EQ(image_open_write(image_use(ctx), 0x100), 0);
    uint8_t block[16];
    std::memset(block, 0x5A, sizeof block);
    ASSERT_EQ(swap_put(image_use(ctx), block, 16, true), 0);
    image_close_stream(image_use(ctx));
    EXPECT_EQ(ctx.design.image.swap_file, f);
    EXPECT_EQ(ctx.design.image.stream_buffer, buffer);
    EXPECT_TRUE(ctx.design.image.owned);
    // Read by name while the editor still has the file open, so the 16 bytes must already have
    // left the buffers of that open stream.
    auto data = test_file_bytes(SWAP_FILE_NAME);
    ASSERT_EQ(data.size(), 131072u); // updated in place, not cut
    EXPECT_EQ(data[0x100], 0x5A);
    // The first byte after the 16 written: it shows that the short final piece did not drag the
    // rest of a chunk into the file.
    EXPECT_EQ(data[0x110], test_pattern(0x110));
}

} // namespace
