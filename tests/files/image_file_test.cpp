#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

#include "devices/devices.h"
#include "files/image_file.h"
#include "files/logic_files.h"
#include "files_fixture.h"
#include "logic/fuse_map.h"

std::vector<std::string> FilesTest::directory_names() const {
    std::vector<std::string> names;
    DIR* d = opendir(".");
    while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(d);
    return names;
}

namespace {

int load(Context& ctx, const char* name) {
    FILE* f = std::fopen(name, "rb");
    EXPECT_NE(f, nullptr);
    if (!f) return -99;
    int r = image_load(ctx, f);
    std::fclose(f);
    return r;
}

struct LoadCase {
    const char* what;
    int type;
    size_t file_length;
};

// Memory mode: file bytes up to the image size, then the type's blank value;
// the block above the image stays as it was.
class RawLoadMemory : public FilesTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(RawLoadMemory, FileBytesThenBlankTail) {
    const LoadCase& c = GetParam();
    select_type(ctx, c.type);
    std::memset(ctx.design.image.block(), 0x5A, IMAGE_BLOCK_SIZE);
    std::vector<uint8_t> data = test_pattern_bytes(c.file_length);
    test_write_file("in.bin", data);
    ASSERT_EQ(load(ctx, "in.bin"), 0);
    size_t used = std::min<size_t>(c.file_length, current_device(ctx).size);
    for (size_t a = 0; a < used; ++a)
        ASSERT_EQ(ctx.design.image.block()[a], data[a]) << "address " << a;
    for (size_t a = used; a < current_device(ctx).size; ++a)
        ASSERT_EQ(ctx.design.image.block()[a], current_device(ctx).blank) << "address " << a;
    for (size_t a = current_device(ctx).size; a < IMAGE_BLOCK_SIZE; ++a)
        ASSERT_EQ(ctx.design.image.block()[a], 0x5A) << "address " << a;
}

INSTANTIATE_TEST_SUITE_P(Cases, RawLoadMemory,
                         ::testing::Values(LoadCase{"2716_short", TYPE_2716, 100},
                                           LoadCase{"rt5_blank_ff", TYPE_556RT5, 100},
                                           LoadCase{"rt6_blank_00", TYPE_556RT6, 100},
                                           LoadCase{"2716_long", TYPE_2716, 4096},
                                           LoadCase{"2716_empty", TYPE_2716, 0},
                                           LoadCase{"27512_whole_block", TYPE_27512, 70000},
                                           LoadCase{"pld_data_plane_only", TYPE_85C060, 3000}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(FilesTest, NibbleLoadKeepsUpperBits) {
    select_type(ctx, TYPE_556RT4);
    test_write_file("in.bin", {0xFF, 0xA5});
    ASSERT_EQ(load(ctx, "in.bin"), 0);
    EXPECT_EQ(ctx.design.image.block()[0], 0xFF);
    EXPECT_EQ(ctx.design.image.block()[1], 0xA5);
    EXPECT_EQ(ctx.design.image.block()[2], 0x00);
}

// A memory type takes every file but a .jed one as its image: a ROM image
// may hold STX, "*" and ETX by chance, or even a whole JEDEC text. Under a
// .jed name the same bytes are refused and the image stays as it was.
TEST_F(FilesTest, MemoryTypeLoadsEveryFileButAJedOneRaw) {
    std::string ff(2048, '\xff');
    ff.replace(0x100, 3, "\x02*\x03");
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"frame_in_ff", ff},
        {"hello_frame_then_zeros", std::string("\x02Hello*\x03", 8) + std::string(1000, '\0')},
        {"damaged_transmission", "\x02x*L0 1*\x03 1234"},
        {"whole_jedec_file", "\x02"
                             "Device: p16l8*QF2048*L0 1*\x03"
                             "0000\r\n"},
    };
    select_type(ctx, TYPE_2716);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes(c.bytes.begin(), c.bytes.end());
        for (const char* name : {"i.rf2", "i.JED"}) {
            SCOPED_TRACE(name);
            const bool raw = name[2] == 'r';
            test_write_file(name, bytes);
            std::memset(ctx.design.image.block(), 0x5A, IMAGE_BLOCK_SIZE);
            FILE* f = std::fopen(name, "rb");
            ASSERT_NE(f, nullptr);
            HexFault fault;
            const int r = image_load_file(ctx, f, name, &fault);
            std::fclose(f);
            if (!raw) {
                EXPECT_NE(r, 0);
                EXPECT_NE(fault.reason[0], 0);
                EXPECT_EQ(ctx.design.image.block()[0], 0x5A) << "a .jed file loaded raw";
                continue;
            }
            ASSERT_EQ(r, 0) << fault.reason;
            for (size_t a = 0; a < 2048; ++a)
                ASSERT_EQ(ctx.design.image.block()[a], a < bytes.size() ? bytes[a] : 0xFF) << a;
        }
    }
}

TEST_F(FilesTest, ReadErrorIsReported) {
    // Reading a directory fails with EISDIR: a damaged source, not a short one.
    ASSERT_EQ(mkdir("sub", 0755), 0);
    for (int type : {TYPE_2716, TYPE_27010}) {
        select_type(ctx, type);
        FILE* f = std::fopen("sub", "rb");
        ASSERT_NE(f, nullptr);
        EXPECT_NE(image_load(ctx, f), 0) << "type " << type;
        std::fclose(f);
    }
}

struct SwapLoadCase {
    const char* what;
    size_t file_length;
    bool small_buffer; // the 1024-byte fallback
};

// Swap mode: the swap file always ends up at the full image size.
class RawLoadSwap : public FilesTest, public ::testing::WithParamInterface<SwapLoadCase> {};

TEST_P(RawLoadSwap, SwapFileHoldsFileThenBlank) {
    const SwapLoadCase& c = GetParam();
    select_type(ctx, TYPE_27010);
    auto saved_alloc = ctx.design.image.heap_alloc;
    if (c.small_buffer) ctx.design.image.heap_alloc = [](size_t) -> void* { return nullptr; };
    test_write_swap_file(std::vector<uint8_t>(300000, 0x11)); // left over, longer
    std::vector<uint8_t> data = test_pattern_bytes(c.file_length);
    test_write_file("in.bin", data);
    int r = load(ctx, "in.bin");
    ctx.design.image.heap_alloc = saved_alloc;
    ASSERT_EQ(r, 0);
    std::vector<uint8_t> swap = test_file_bytes(SWAP_FILE_NAME);
    ASSERT_EQ(swap.size(), 131072u);
    size_t used = std::min<size_t>(c.file_length, 131072);
    for (size_t a = 0; a < used; ++a) ASSERT_EQ(swap[a], data[a]) << "address " << a;
    for (size_t a = used; a < swap.size(); ++a) ASSERT_EQ(swap[a], 0xFF) << "address " << a;
    EXPECT_FALSE(ctx.design.image.owned);
}

INSTANTIATE_TEST_SUITE_P(Cases, RawLoadSwap,
                         ::testing::Values(SwapLoadCase{"empty", 0, false},
                                           SwapLoadCase{"not_chunk_multiple", 5000, false},
                                           SwapLoadCase{"chunk_multiple", 8192, false},
                                           SwapLoadCase{"exact", 131072, false},
                                           SwapLoadCase{"longer", 140000, false},
                                           SwapLoadCase{"fallback_chunks", 5000, true}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(FilesTest, SwapLoadFailures) {
    select_type(ctx, TYPE_27010);
    test_write_file("in.bin", test_pattern_bytes(1000));
    // The swap file can't be created.
    ASSERT_EQ(mkdir(SWAP_FILE_NAME, 0755), 0);
    EXPECT_EQ(load(ctx, "in.bin"), -1);
    ASSERT_EQ(rmdir(SWAP_FILE_NAME), 0);
    // A write to it fails.
    ASSERT_EQ(symlink("/dev/full", SWAP_FILE_NAME), 0);
    EXPECT_EQ(load(ctx, "in.bin"), -1);
    EXPECT_FALSE(ctx.design.image.owned);
}

// The swap file named as the source is the image already: nothing is lost.
TEST_F(FilesTest, LoadingTheSwapFileItself) {
    select_type(ctx, TYPE_27010);
    std::vector<uint8_t> data = test_pattern_bytes(5000);
    test_write_swap_file(data);
    ASSERT_EQ(load(ctx, SWAP_FILE_NAME), 0);
    std::vector<uint8_t> swap = test_file_bytes(SWAP_FILE_NAME);
    ASSERT_EQ(swap.size(), 131072u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), swap.begin()));
    EXPECT_EQ(swap[5000], 0xFF);
    EXPECT_EQ(swap[131071], 0xFF);
}

TEST_F(FilesTest, SaveMemoryModeWritesImageSize) {
    select_type(ctx, TYPE_2716);
    std::vector<uint8_t> data = test_pattern_bytes(2048);
    std::memcpy(ctx.design.image.block(), data.data(), data.size());
    ASSERT_EQ(image_save_file(ctx, "out.bin"), SAVE_OK);
    EXPECT_EQ(test_file_bytes("out.bin"), data);
}

struct SwapSaveCase {
    const char* what;
    long swap_length; // -1: no swap file
    size_t from_swap; // bytes expected from the swap file, the rest 0xFF
};

class RawSaveSwap : public FilesTest, public ::testing::WithParamInterface<SwapSaveCase> {};

TEST_P(RawSaveSwap, FullSizeWithBlankWhereSwapIsShort) {
    const SwapSaveCase& c = GetParam();
    select_type(ctx, TYPE_27010);
    std::vector<uint8_t> swap =
        test_pattern_bytes(c.swap_length < 0 ? 0 : static_cast<size_t>(c.swap_length));
    if (c.swap_length >= 0) test_write_swap_file(swap);
    ASSERT_EQ(image_save_file(ctx, "out.bin"), SAVE_OK);
    std::vector<uint8_t> out = test_file_bytes("out.bin");
    ASSERT_EQ(out.size(), 131072u);
    for (size_t a = 0; a < c.from_swap; ++a) ASSERT_EQ(out[a], swap[a]) << "address " << a;
    for (size_t a = c.from_swap; a < out.size(); ++a) ASSERT_EQ(out[a], 0xFF) << "address " << a;
    EXPECT_FALSE(ctx.design.image.owned);
}

INSTANTIATE_TEST_SUITE_P(Cases, RawSaveSwap,
                         ::testing::Values(SwapSaveCase{"no_swap_file", -1, 0},
                                           // The short piece at the end is dropped too.
                                           SwapSaveCase{"short_swap_file", 5000, 4096},
                                           SwapSaveCase{"whole", 131072, 131072},
                                           SwapSaveCase{"longer", 200000, 131072}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(FilesTest, LargeImageRoundTripThroughSwapFile) {
    select_type(ctx, TYPE_27080);
    std::vector<uint8_t> data = test_pattern_bytes(1048576);
    test_write_file("in.bin", data);
    ASSERT_EQ(load(ctx, "in.bin"), 0);
    ASSERT_EQ(image_save_file(ctx, "out.bin"), SAVE_OK);
    EXPECT_EQ(test_file_bytes("out.bin"), data);
}

// A save that fails part-way leaves the old file exactly as it was and no
// temporary file behind.
TEST_F(FilesTest, FailedSaveKeepsOldFile) {
    std::vector<uint8_t> old = {'o', 'l', 'd'};
    test_write_file("keep.bin", old);
    for (int type : {TYPE_2716, TYPE_27010}) {
        select_type(ctx, type);
        int r = 0;
        {
            ScopedFileSizeLimit limit(1000);
            ASSERT_TRUE(limit.ok());
            r = image_save_file(ctx, "keep.bin");
        }
        EXPECT_EQ(r, SAVE_FAILED) << "type " << type;
        EXPECT_EQ(test_file_bytes("keep.bin"), old);
        std::vector<std::string> names = directory_names();
        for (const std::string& n : names)
            EXPECT_TRUE(n == "keep.bin" || n == SWAP_FILE_NAME) << "left behind: " << n;
    }
}

TEST_F(FilesTest, SaveTargets) {
    select_type(ctx, TYPE_155RE3);
    std::memset(ctx.design.image.block(), 0x42, 32);
    // Of the devices only /dev/null is written (directly): any other could
    // block the save or take the bytes nowhere.
    EXPECT_EQ(image_save_file(ctx, "/dev/full"), SAVE_CANT_OPEN);
    EXPECT_EQ(image_save_file(ctx, "/dev/null"), SAVE_OK);
    // A directory that does not exist: nothing can be created.
    EXPECT_EQ(image_save_file(ctx, "missing/out.bin"), SAVE_CANT_OPEN);
    EXPECT_EQ(image_save_file(ctx, ""), SAVE_CANT_OPEN);
    EXPECT_EQ(image_save_file(ctx, "newdir/"), SAVE_CANT_OPEN);
    // An existing file keeps its permissions; a link keeps pointing at the new contents.
    test_write_file("mode.bin", {1});
    ASSERT_EQ(chmod("mode.bin", 0640), 0);
    ASSERT_EQ(symlink("mode.bin", "link.bin"), 0);
    ASSERT_EQ(image_save_file(ctx, "link.bin"), SAVE_OK);
    struct stat st {};
    ASSERT_EQ(lstat("link.bin", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat("mode.bin", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(test_file_bytes("mode.bin"), std::vector<uint8_t>(32, 0x42));
    // A write-protected file is refused, as opening it for writing would be.
    test_write_file("ro.bin", {7});
    ASSERT_EQ(chmod("ro.bin", 0444), 0);
    if (access("ro.bin", W_OK) != 0) { // not when the tests run as root
        EXPECT_EQ(image_save_file(ctx, "ro.bin"), SAVE_CANT_OPEN);
        EXPECT_EQ(test_file_bytes("ro.bin"), std::vector<uint8_t>{7});
    }
    // The Save item's name with capitals stays as typed.
    ASSERT_EQ(image_save_file(ctx, "Chip.BIN"), SAVE_OK);
    EXPECT_TRUE(exists("Chip.BIN"));
}

TEST_F(FilesTest, OutputAbortLeavesTargetAlone) {
    test_write_file("t.txt", {'a'});
    SafeOutput out;
    ASSERT_NE(output_open(out, "t.txt", "w"), nullptr);
    std::fputs("new text", out.stream);
    output_abort(out);
    EXPECT_EQ(test_file_bytes("t.txt"), std::vector<uint8_t>{'a'});
    EXPECT_EQ(directory_names().size(), 1u);
}

// The FPLA/PAL map counts as set up once a load was tried, also when the file
// then fails; it is blanked first, not left as zeros.
TEST_F(FilesTest, FuseMapCountsAsSetUpOnceALoadWasTried) {
    test_write_file("in.bin", test_pattern_bytes(100));
    for (int type : {TYPE_556RT1, TYPE_1556HL8}) {
        select_type(ctx, type);
        ctx.design.map_ready = false;
        EXPECT_EQ(load(ctx, "in.bin"), type == TYPE_556RT1 ? -1 : 0)
            << "a short FPLA fuse file fails";
        EXPECT_TRUE(ctx.design.map_ready);
        if (type == TYPE_556RT1) {
            EXPECT_EQ(fpla_word_get(ctx.design.fuse_map, 1024),
                      0xFF); // the polarity links it never reached
        }
    }
    select_type(ctx, TYPE_85C060);
    EXPECT_EQ(image_save_file(ctx, "out.jed"), SAVE_OK);
    FILE* f = std::fopen("out.jed", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(jedec_detect(f));
    std::fclose(f);
}

} // namespace
