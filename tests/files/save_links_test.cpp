// A save does not follow a symbolic link that another user planted in a
// sticky directory open to all (as /tmp): run as root, the save would land on
// any file the link names. Links of one's own, or of the directory's owner,
// are followed; the swap file and the lock file follow no link at all.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "files/image_file.h"
#include "files_fixture.h"
#include "shell/run_lock.h"

namespace {

std::string refused_text(const std::string& link) {
    return "the symbolic link " + link +
           " is another user's, in a sticky directory anyone may write: a save does not "
           "follow it";
}

// Every name below dir, links not entered.
std::set<std::string> tree_of(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        names.insert(e.path().lexically_relative(dir).string());
    return names;
}

// The directories of the cases, in the test's directory (the other user may
// enter it), all but the last open to that user for planting links:
//   open/    root's, 1777: another user's link there is not followed
//   theirs/  the other user's, 1777: their links there are the owner's
//   plain/   root's, 0777 without the sticky bit: no one's entry is guarded there
//   rootdir/ root's, 0755: where a link could lead a save
void make_case_dirs(const std::string& base) {
    const struct {
        const char* name;
        mode_t mode;
        uid_t owner;
    } dirs[] = {
        {"open", 01777, 0},
        {"theirs", 01777, TEST_OTHER_USER},
        {"plain", 0777, 0},
        {"rootdir", 0755, 0},
    };
    ASSERT_EQ(chmod(base.c_str(), 0755), 0);
    for (const auto& d : dirs) {
        const std::string path = base + "/" + d.name;
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << d.name;
        ASSERT_EQ(chown(path.c_str(), d.owner, d.owner), 0) << d.name;
        ASSERT_EQ(chmod(path.c_str(), d.mode), 0) << d.name;
    }
}

struct Plant {
    bool theirs; // made by the other user, else by the test (root)
    const char* link;
    const char* target;
};

struct LinkCase {
    const char* what;
    std::vector<Plant> plants;
    const char* save;
    const char* refused; // the link named in the refusal; null: the save follows
    const char* written; // the file that gets the image when the save follows
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.what; }

const LinkCase LINK_CASES[] = {
    {"theirs_as_the_name",
     {{true, "open/out.bin", "../victim.bin"}},
     "open/out.bin",
     "open/out.bin",
     nullptr},
    {"theirs_behind_ours",
     {{true, "open/theirs.bin", "../victim.bin"}, {false, "open/out.bin", "theirs.bin"}},
     "open/out.bin",
     "open/theirs.bin",
     nullptr},
    {"theirs_behind_ours_from_elsewhere",
     {{true, "open/theirs.bin", "../victim.bin"}, {false, "rootdir/out.bin", "../open/theirs.bin"}},
     "rootdir/out.bin",
     "open/theirs.bin",
     nullptr},
    {"theirs_as_a_directory_on_the_way",
     {{true, "open/sub", "../rootdir"}},
     "open/sub/out.bin",
     "open/sub",
     nullptr},
    {"theirs_dangling",
     {{true, "open/out.bin", "../made.bin"}},
     "open/out.bin",
     "open/out.bin",
     nullptr},
    {"ours", {{false, "open/out.bin", "../victim.bin"}}, "open/out.bin", nullptr, "victim.bin"},
    {"the_directory_owners",
     {{true, "theirs/out.bin", "../victim.bin"}},
     "theirs/out.bin",
     nullptr,
     "victim.bin"},
    {"theirs_where_nothing_is_sticky",
     {{true, "plain/out.bin", "../victim.bin"}},
     "plain/out.bin",
     nullptr,
     "victim.bin"},
};

class SaveThroughLink : public FilesTest, public ::testing::WithParamInterface<LinkCase> {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        if (geteuid() != 0) GTEST_SKIP() << "another user's link takes root to make";
        make_case_dirs(dir_);
        test_write_file("victim.bin", old_);
    }
    const std::vector<uint8_t> old_ = test_pattern_bytes(100, 3);
};

// Through output_open (which the command line's read and the printouts use)
// and image_save_file (the Save item).
TEST_P(SaveThroughLink, FollowedOnlyWhereNoOtherUserCouldHavePlantedIt) {
    const LinkCase& c = GetParam();
    for (const Plant& p : c.plants) {
        if (p.theirs)
            ASSERT_TRUE(test_link_as_other_user(p.target, p.link)) << p.link;
        else
            ASSERT_EQ(symlink(p.target, p.link), 0) << p.link;
    }
    select_type(ctx, TYPE_2716);
    std::memset(ctx.design.image.block(), 0x42, 2048);
    const std::set<std::string> before = tree_of(dir_);
    SafeOutput out;
    FILE* f = output_open(out, c.save, "wb");
    if (c.refused) {
        EXPECT_EQ(f, nullptr);
        EXPECT_EQ(std::string(out.why), refused_text(dir_ + "/" + c.refused));
        if (f) output_abort(out);
        EXPECT_EQ(image_save_file(ctx, c.save), SAVE_CANT_OPEN);
        EXPECT_EQ(test_file_bytes("victim.bin"), old_);
        EXPECT_EQ(tree_of(dir_), before) << "a file was made or removed";
    } else {
        ASSERT_NE(f, nullptr) << out.why;
        output_abort(out);
        EXPECT_EQ(image_save_file(ctx, c.save), SAVE_OK);
        EXPECT_EQ(test_file_bytes(c.written), std::vector<uint8_t>(2048, 0x42));
        struct stat st {};
        ASSERT_EQ(lstat(c.save, &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link itself was replaced";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveThroughLink, ::testing::ValuesIn(LINK_CASES),
                         [](const auto& info) { return std::string(info.param.what); });

// The real program, run by root with the built-in virtual programmer, in a
// directory that holds the sticky one.
class LinkRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "another user's link takes root to make";
        work_.emplace("tavox-links");
        dir_ = work_->str();
        make_case_dirs(dir_);
        test_write_file(dir_ + "/victim.bin", old_);
    }
    void TearDown() override { work_.reset(); }

    int run(const std::vector<std::string>& args, const std::string& where) const {
        ChildOptions o;
        o.dir = dir_ + "/" + where;
        o.stdout_path = dir_ + "/stdout.txt";
        o.stderr_path = dir_ + "/stderr.txt";
        o.set_env = {{"TAVOX_COM1", "virtual"}};
        o.unset_env = {"TAVOX_COM2"};
        o.alarm_seconds = 20;
        return test_run_child(test_exec(TAVOX_BINARY, args), o);
    }
    std::string text(const char* name) const { return test_file_text(dir_ + "/" + name); }
    std::string path(const char* name) const { return dir_ + "/" + name; }

    const std::vector<uint8_t> old_ = test_pattern_bytes(100, 3);
    std::optional<ScopedWorkDir> work_;
    std::string dir_;
};

// Refused before the chip is read: the reason on stderr, exit 1, the file
// the link names untouched and nothing left beside the link. A link of one's
// own in the same directory is followed.
TEST_F(LinkRun, ReadIntoAnotherUsersLinkIsRefusedBeforeTheRead) {
    ASSERT_TRUE(test_link_as_other_user("../victim.bin", path("open/out.bin")));
    EXPECT_EQ(run({"-r", "-s:22", "open/out.bin"}, "."), 1);
    EXPECT_EQ(text("stderr.txt"),
              "TAVOX : cannot create open/out.bin: " + refused_text(path("open/out.bin")) + "\n");
    const std::string out = text("stdout.txt");
    EXPECT_NE(out.find("TAVOX : fatal error :  Can't open file open/out.bin"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("Reading PROM"), std::string::npos) << "the chip was read: " << out;
    EXPECT_EQ(test_file_bytes(path("victim.bin")), old_);
    EXPECT_EQ(tree_of(path("open")), std::set<std::string>{"out.bin"});

    ASSERT_EQ(symlink("../victim.bin", path("open/mine.bin").c_str()), 0);
    EXPECT_EQ(run({"-r", "-s:22", "mine.bin"}, "open"), 0) << text("stderr.txt");
    EXPECT_EQ(test_file_bytes(path("victim.bin")), std::vector<uint8_t>(2048, 0xFF));
    EXPECT_EQ(tree_of(path("open")), (std::set<std::string>{"mine.bin", "out.bin"}));
}

// Another user's links as the lock file and the swap file, in the sticky
// directory the run works in: neither is followed. The run locks the
// directory itself instead of the lock file; a large type, whose image needs
// the swap file, fails without writing through the link.
TEST_F(LinkRun, LockFileAndSwapFileFollowNoLink) {
    const std::string lock = std::string("open/") + RUN_LOCK_FILE_NAME;
    const std::string swap = std::string("open/") + SWAP_FILE_NAME;
    // Private, so that a lock file taken through the link would show: the
    // run opens its lock file to all users.
    ASSERT_EQ(chmod(path("victim.bin").c_str(), 0600), 0);
    ASSERT_TRUE(test_link_as_other_user("../victim.bin", path(lock.c_str())));
    EXPECT_EQ(run({"-r", "-s:22", "out.bin"}, "open"), 0) << text("stderr.txt");
    EXPECT_EQ(test_file_bytes(path("open/out.bin")).size(), 2048u);
    EXPECT_EQ(test_file_bytes(path("victim.bin")), old_);
    struct stat victim {};
    ASSERT_EQ(stat(path("victim.bin").c_str(), &victim), 0);
    EXPECT_EQ(victim.st_mode & 07777, 0600u);

    ASSERT_TRUE(test_link_as_other_user("../victim.bin", path(swap.c_str())));
    EXPECT_EQ(run({"-r", "-s:27010_12.5v", "big.bin"}, "open"), 1);
    EXPECT_NE(text("stderr.txt").find(std::string("swap file ") + SWAP_FILE_NAME + ": "),
              std::string::npos)
        << text("stderr.txt");
    EXPECT_EQ(test_file_bytes(path("victim.bin")), old_);
    for (const std::string& name : {lock, swap}) {
        struct stat st {};
        ASSERT_EQ(lstat(path(name.c_str()).c_str(), &st), 0) << name;
        EXPECT_TRUE(S_ISLNK(st.st_mode) && st.st_uid == TEST_OTHER_USER) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(path("open/big.bin")));
}

} // namespace
