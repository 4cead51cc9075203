// A save never destroys the old file, and nothing waits for good on a file
// that is no regular file: saves where no temporary file can be made, a full
// disk (a file-size limit), a swap file that is refused, and runs of the
// program ended by a limit or a signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/image_file.h"
#include "files_fixture.h"

namespace {

constexpr uid_t NOBODY = 65534;

// In a child: root passes every permission check, so it becomes nobody there.
bool drop_root() {
    if (geteuid() != 0) return true;
    return setgid(NOBODY) == 0 && setuid(NOBODY) == 0;
}

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    return names;
}

// The new file takes the old one's permission bits, but not setuid, setgid
// or sticky: those were granted to the old contents. Its owner stays where
// the process may give it (root can).
TEST_F(FilesTest, SaveKeepsPermissionsWithoutSpecialBits) {
    select_type(ctx, TYPE_155RE3);
    std::memset(ctx.design.image.block(), 0x42, 32);
    const struct {
        mode_t old_mode, new_mode;
    } cases[] = {{04755, 0755}, {02775, 0775}, {01644, 0644}, {06750, 0750}, {0640, 0640}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.old_mode);
        test_write_file("out.bin", {1});
        ASSERT_EQ(chmod("out.bin", c.old_mode), 0);
        const bool root = geteuid() == 0;
        if (root) {
            ASSERT_EQ(chown("out.bin", NOBODY, NOBODY), 0);
        }
        ASSERT_EQ(image_save_file(ctx, "out.bin"), SAVE_OK);
        struct stat st {};
        ASSERT_EQ(stat("out.bin", &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.new_mode);
        EXPECT_EQ(st.st_uid, root ? NOBODY : geteuid());
        EXPECT_EQ(test_file_bytes("out.bin"), std::vector<uint8_t>(32, 0x42));
        std::filesystem::remove("out.bin");
    }
}

// A save's temporary file is ".NAME.tavox-" and six letters or digits. One
// that a SIGKILL left goes with the next save of the same file, when it is
// the user's own regular file and no live save holds it. Every other file
// beside the target stays, whatever it looks like: a file of the user's must
// never be taken for a leftover.
TEST_F(FilesTest, SaveRemovesOnlyTheTemporaryFilesAKilledSaveLeft) {
    enum class Kind { file, others_file, fifo, directory, link, held };
    const struct {
        const char* name;
        Kind kind;
        bool removed;
    } files[] = {
        {".out.bin.tavox-Ab12Cd", Kind::file, true},
        {".out.bin.tavox-zzzzzz", Kind::file, true},
        {".out.bin.tavox-000000", Kind::file, true},
        // The user's own files, some of the form temporary files once had.
        {".out.bin.backup", Kind::file, false},
        {".out.bin.keep12", Kind::file, false},
        {".out.bin.Ab12Cd", Kind::file, false},
        {".out.bin.tavox-Ab12C", Kind::file, false},
        {".out.bin.tavox-Ab12Cde", Kind::file, false},
        {".out.bin.tavox-Ab-2Cd", Kind::file, false},
        {".out.bin.tavox-Ab1\xc3\xa9"
         "d",
         Kind::file, false}, // six bytes, not six letters
        {".out.bin.TAVOX-Ab12Cd", Kind::file, false},
        {".out.bin.tavoxAb12Cd", Kind::file, false},
        {".other.bin.tavox-Ab12Cd", Kind::file, false},
        {"out.bin.tavox-Ab12Cd", Kind::file, false},
        // Marked, but no leftover of this user's to remove.
        {".out.bin.tavox-abc123", Kind::others_file, false},
        {".out.bin.tavox-Fifo00", Kind::fifo, false},
        {".out.bin.tavox-Dir000", Kind::directory, false},
        {".out.bin.tavox-Link00", Kind::link, false},
        {".out.bin.tavox-Live00", Kind::held, false},
    };
    select_type(ctx, TYPE_155RE3);
    std::memset(ctx.design.image.block(), 0x42, 32);
    test_write_file("out.bin", {1});
    std::vector<std::string> kept = {"out.bin"};
    int live = -1;
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        switch (f.kind) {
        case Kind::file: test_write_file(f.name, {9}); break;
        case Kind::others_file:
            if (geteuid() != 0) continue; // no other user's file to make
            test_write_file(f.name, {9});
            ASSERT_EQ(chown(f.name, TEST_OTHER_USER, TEST_OTHER_USER), 0);
            break;
        case Kind::fifo: ASSERT_EQ(mkfifo(f.name, 0600), 0); break;
        case Kind::directory: ASSERT_EQ(mkdir(f.name, 0700), 0); break;
        case Kind::link: ASSERT_EQ(symlink("out.bin", f.name), 0); break;
        case Kind::held:
            // A save of the same file under way in another process.
            test_write_file(f.name, {9});
            live = open(f.name, O_RDONLY);
            ASSERT_GE(live, 0);
            ASSERT_EQ(flock(live, LOCK_EX), 0);
            break;
        }
        if (!f.removed) kept.push_back(f.name);
    }
    EXPECT_EQ(test_run_child([&] { return image_save_file(ctx, "out.bin") == SAVE_OK ? 0 : 1; }),
              0);
    if (live >= 0) close(live);
    std::vector<std::string> names = names_in(".");
    std::sort(names.begin(), names.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(names, kept);
    EXPECT_EQ(test_file_bytes("out.bin"), std::vector<uint8_t>(32, 0x42));
    EXPECT_EQ(test_file_bytes(".out.bin.tavox-Link00"), std::vector<uint8_t>(32, 0x42));
}

struct LockedDirCase {
    const char* what;
    int type;
    size_t file_limit; // 0: none
};

void PrintTo(const LockedDirCase& c, std::ostream* os) { *os << c.what; }

class SaveInLockedDir : public FilesTest, public ::testing::WithParamInterface<LockedDirCase> {};

// The file may be written, its directory takes no new file: the save is
// refused before a byte is written, so the old file stays whole.
TEST_P(SaveInLockedDir, OldFileStaysWhole) {
    const LockedDirCase& c = GetParam();
    select_type(ctx, c.type);
    std::memset(ctx.design.image.block(), 0x42, 2048);
    const std::vector<uint8_t> old = test_pattern_bytes(3000);
    ASSERT_EQ(mkdir("locked", 0755), 0);
    test_write_file("locked/keep.bin", old);
    if (geteuid() == 0) {
        // nobody owns the file, root the directory; nobody must reach both.
        ASSERT_EQ(chown("locked/keep.bin", NOBODY, NOBODY), 0);
        ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    } else {
        ASSERT_EQ(chmod("locked", 0555), 0);
    }
    int code = test_run_child([&] {
        if (!drop_root()) return 90;
        if (access("locked/keep.bin", W_OK) != 0) return 91; // the case needs a writable file
        std::optional<ScopedFileSizeLimit> limit;
        if (c.file_limit && !limit.emplace(c.file_limit).ok()) return 92;
        int r = image_save_file(ctx, "locked/keep.bin");
        return r == SAVE_CANT_OPEN ? 0 : r == SAVE_OK ? 1 : 2;
    });
    chmod("locked", 0755);
    EXPECT_EQ(code, 0) << "1: written in place, 2: failed after it began";
    EXPECT_EQ(test_file_bytes("locked/keep.bin"), old);
    EXPECT_EQ(names_in("locked"), std::vector<std::string>{"keep.bin"});
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveInLockedDir,
                         ::testing::Values(LockedDirCase{"room_enough", TYPE_2716, 0},
                                           LockedDirCase{"disk_full", TYPE_2716, 1000},
                                           LockedDirCase{"disk_full_large_type", TYPE_27010, 1000}),
                         [](const auto& info) { return std::string(info.param.what); });

// A swap file that is there but refused (not followed, not waited on) is no
// image: the save fails rather than pass blank values off as the image.
TEST_F(FilesTest, RefusedSwapFileFailsTheSave) {
    select_type(ctx, TYPE_27010);
    test_write_file("elsewhere.bin", test_pattern_bytes(131072));
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    struct {
        const char* what;
        int (*make)();
    } swaps[] = {
        {"link", [] { return symlink("elsewhere.bin", SWAP_FILE_NAME); }},
        {"fifo", [] { return mkfifo(SWAP_FILE_NAME, 0644); }},
        {"directory", [] { return mkdir(SWAP_FILE_NAME, 0755); }},
    };
    for (const auto& swap : swaps) {
        std::filesystem::remove_all(SWAP_FILE_NAME);
        ASSERT_EQ(swap.make(), 0) << swap.what;
        for (const char* out : {"out.bin", "out.hex", "out.s28"}) {
            SCOPED_TRACE(std::string(swap.what) + " " + out);
            test_write_file(out, old);
            EXPECT_EQ(image_save_file(ctx, out), SAVE_FAILED);
            EXPECT_EQ(test_file_bytes(out), old);
        }
    }
    std::filesystem::remove_all(SWAP_FILE_NAME);
    for (const std::string& n : directory_names())
        EXPECT_EQ(n.find(".out."), std::string::npos) << "left behind: " << n;
}

// The real program, reading a 2716 from the built-in virtual programmer into
// out.bin, which holds an old image; at 57600 bit/s, to keep the reads short.
class ReadRun : public ::testing::Test {
protected:
    void SetUp() override {
        work_.emplace("tavox-noloss");
        dir_ = work_->str();
        test_write_file(dir_ + "/out.bin", old_);
        const std::string speed = "baud=57600\n";
        test_write_file(dir_ + "/tavox.cfg", {speed.begin(), speed.end()});
    }
    void TearDown() override { work_.reset(); }

    ChildOptions options() const {
        ChildOptions o;
        o.dir = dir_;
        o.stdout_path = dir_ + "/stdout.txt";
        o.stderr_path = dir_ + "/stderr.txt";
        o.set_env = {{"TAVOX_COM1", "virtual"}};
        o.unset_env = {"TAVOX_COM2"};
        o.alarm_seconds = 20;
        return o;
    }
    std::string text(const char* name) const { return test_file_text(dir_ + "/" + name); }
    // Nothing of the save is left but out.bin, as it was.
    void expect_old_file_alone() const {
        EXPECT_EQ(test_file_bytes(dir_ + "/out.bin"), old_);
        for (const std::string& n : names_in(dir_))
            EXPECT_EQ(n.find(".out.bin."), std::string::npos) << "left behind: " << n;
    }

    const std::vector<uint8_t> old_ = test_pattern_bytes(3000, 7);
    const std::vector<std::string> args_ = {"-r", "-s:22", "out.bin"};
    std::optional<ScopedWorkDir> work_;
    std::string dir_;
};

// A file-size limit fails the write: the message, no temporary file, exit 1,
// instead of the run killed on the spot with its temporary file left.
TEST_F(ReadRun, FileSizeLimitFailsTheSave) {
    ChildOptions o = options();
    o.stdout_pipe = true; // pipes don't count against the limit
    o.stdout_path.clear();
    TestChild child(
        [&] {
            ScopedFileSizeLimit limit(1024);
            if (!limit.ok()) return 92;
            std::signal(SIGXFSZ, SIG_DFL); // the program must ignore it itself
            return test_exec(TAVOX_BINARY, args_)();
        },
        o);
    int code = child.wait(); // what it prints fits in the pipe
    std::string out;
    for (int k = 0; k < 64; ++k) out += child.read_line() + "\n";
    EXPECT_EQ(code, 1) << out;
    EXPECT_NE(out.find("TAVOX : Save file error"), std::string::npos) << out;
    const std::string err = text("stderr.txt");
    EXPECT_NE(err.find(std::string("cannot write out.bin: ") + std::strerror(EFBIG)),
              std::string::npos)
        << err;
    expect_old_file_alone();
}

// SIGINT, SIGTERM or SIGHUP while the chip is read: the run ends by the signal,
// its temporary file goes with it.
TEST_F(ReadRun, SignalRemovesTheTemporaryFile) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        std::vector<std::string> args = args_;
        args[1] = "-s:34"; // a 27256: long enough to be caught reading
        std::filesystem::remove(dir_ + "/stdout.txt");
        TestChild child(test_exec(TAVOX_BINARY, args), options());
        // The progress box opens after the temporary file is made.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (text("stdout.txt").find("Reading PROM") == std::string::npos &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_NE(text("stdout.txt").find("Reading PROM"), std::string::npos);
        bool temp_seen = false;
        for (const std::string& n : names_in(dir_))
            temp_seen |= n.rfind(".out.bin.tavox-", 0) == 0 && n.size() == 21;
        EXPECT_TRUE(temp_seen) << "the read was over before the signal";
        EXPECT_EQ(child.stop(sig), -1) << "the run did not end by the signal";
        expect_old_file_alone();
    }
}

} // namespace
