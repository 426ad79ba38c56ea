// Board paths map into the board folder, never out of it.
#include "board.h"
#include "board_sim.h"
#include "board_test_util.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

using BoardPathTest = BoardTest;

TEST_F(BoardPathTest, MapsAbsolutePathsInsideTheRootOnly)
{
    const std::string root = board.Root();
    const std::string parent = board.Parent();
    const struct {
        std::string in, out;
    } cases[] = {
        {"/mnt/mmc", root + "/mnt/mmc"},
        {"/mnt/mmc/", root + "/mnt/mmc/"},
        {"/", root},
        {"/mnt//mmc/./Normal/x.avi", root + "/mnt/mmc/Normal/x.avi"},
        {"/mnt/../../etc/passwd", root + "/etc/passwd"},
        {"/../../..", root},
        {"/mnt/mmc/..", root + "/mnt"},
        {"", ""},
        {"relative/file", "relative/file"},
        // Already a host path inside the board: unchanged (a program's own directory).
        {root + "/mnt/blackbox/bin/kdscreen", root + "/mnt/blackbox/bin/kdscreen"},
        // ".." out of the board's own host path stays a board path.
        {root + "/../sentinel", root + parent + "/sentinel"},
        {"/dev/mmcblk0p1", root + "/dev/mmcblk0p1"},
    };
    for (const auto& c : cases) EXPECT_EQ(BoardPath(c.in), c.out) << "for " << c.in;
}

TEST_F(BoardPathTest, UnmapsHostPathsOfTheBoardOnly)
{
    const std::string root = board.Root();
    const struct {
        std::string in, out;
    } cases[] = {
        {root + "/mnt/mmc/Event", "/mnt/mmc/Event"},
        {root, "/"},
        {root + "x/mnt", root + "x/mnt"},   // a sibling that only shares the prefix
        {"/usr/bin", "/usr/bin"},
    };
    for (const auto& c : cases) EXPECT_EQ(BoardUnmapPath(c.in), c.out) << "for " << c.in;
}

TEST_F(BoardPathTest, InsideResolvesLinksThatPointOut)
{
    const std::string root = board.Root();
    fs::create_directory(board.Parent() + "/sentinel");
    fs::create_directory_symlink(board.Parent() + "/sentinel", root + "/mnt/mmc/escape");
    EXPECT_EQ(BoardHostInside(root + "/mnt/mmc/escape", false), 1) << "the link itself lies inside";
    EXPECT_EQ(BoardHostInside(root + "/mnt/mmc/escape", true), 0);
    EXPECT_EQ(BoardHostInside(root + "/mnt/mmc/escape/file", false), 0);
    EXPECT_EQ(BoardHostInside(root + "/mnt/mmc/new", true), 1);
    EXPECT_EQ(BoardHostInside(root, true), 1);
    EXPECT_EQ(BoardHostInside(root + "/../sentinel", false), 0);
    EXPECT_EQ(BoardHostInside("/etc/passwd", true), 0);
}

TEST_F(BoardPathTest, CardDevicesStandForTheCardFolders)
{
    const struct {
        const char* device;
        const char* folder;
    } cases[] = {
        {"/dev/mmcblk0p1", "/mnt/mmc"}, {"/dev/mmcblk0", "/mnt/mmc"}, {"/dev/mmcblk1p1", "/mnt/mmc1"},
        {"/dev/mmcblk1", "/mnt/mmc1"},  {"/dev/sda1", ""},            {"/dev/nanda", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(BoardCardFolder(c.device), c.folder) << "for " << c.device;
    EXPECT_EQ(BoardCardFolder(board.Root() + "/dev/mmcblk0p1"), "/mnt/mmc");
}

// A link on a card is reported first once per board folder: the same board
// path planted on the next board of the process is a link of its own.
TEST_F(BoardPathTest, ACardLinkIsNewOnEachBoard)
{
    auto plantAndAsk = [](const kdtest::BoardFolder& here) {
        fs::create_directory_symlink(here.Parent(), here.Path("/mnt/mmc/Normal"));
        int first = -1;
        EXPECT_EQ(BoardCardLink("/mnt/mmc/Normal/20240101-10h00m00s_N.avi", &first), 1);
        EXPECT_EQ(first, 1);
        EXPECT_EQ(BoardCardLink("/mnt/mmc/Normal/20240101-10h00m00s_N.avi", &first), 1);
        EXPECT_EQ(first, 0) << "asked again on the same board";
        EXPECT_EQ(BoardCardLink("/mnt/mmc/Event", &first), 0);
    };
    plantAndAsk(board);
    kdtest::BoardFolder next;
    ASSERT_TRUE(next.Ok()) << next.Error();
    SCOPED_TRACE("the next board");
    plantAndAsk(next);
}

// A program that touches the board refuses to start without a board folder, with one line.
TEST_F(BoardPathTest, ProgramRefusesToStartWithoutABoardFolder)
{
    const struct {
        const char* root;   // null: unset
        const char* expected;
    } cases[] = {
        {nullptr, "kd_board_probe: KD_BOARD_ROOT is not set"},
        {"", "kd_board_probe: KD_BOARD_ROOT is not set"},
        {"/nonexistent/board", "kd_board_probe: KD_BOARD_ROOT=/nonexistent/board is not a board folder"},
    };
    for (const auto& c : cases) {
        std::string err = board.Parent() + "/refusal.txt";
        int status = InChild([&] {
            if (c.root) setenv("KD_BOARD_ROOT", c.root, 1);
            else unsetenv("KD_BOARD_ROOT");
            freopen(err.c_str(), "w", stderr);
            execl(KD_BOARD_PROBE, "kd_board_probe", "exit", "0", static_cast<char*>(nullptr));
            _exit(99);
        });
        EXPECT_EQ(status, 1);
        std::string text = Slurp(err);
        EXPECT_EQ(text.rfind(c.expected, 0), 0u) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << "one line: " << text;
    }
}

// A program's threads still map board paths and journal while exit() runs
// the destructors (kdmain ends from its signal thread so): what the mapping
// keeps outlives them, also when it changes then.
TEST_F(BoardPathTest, PathsStillMapWhileTheProgramExits)
{
    const std::string root = board.Root();
    // Longer than the root, so the cache's strings must grow.
    const std::string later = root + "/mnt/mmc/a-folder-named-at-length";
    fs::create_directories(later);
    std::string out = board.Parent() + "/after-exit.txt";
    int status = InChild([&] {
        freopen(out.c_str(), "w", stdout);
        execl(KD_BOARD_PROBE, "kd_board_probe", "after-exit", later.c_str(), static_cast<char*>(nullptr));
        _exit(99);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Slurp(out), "before " + root + "\nafter " + later + " " + later + "/mnt kd_board_probe\n");
    std::string journal = Slurp(later + "/journal.log");
    EXPECT_NE(journal.find("kd_board_probe["), std::string::npos) << journal;
    EXPECT_NE(journal.find("probe: mapped after exit"), std::string::npos) << journal;
}

// Without a board folder a board path leads nowhere: every open fails.
TEST(BoardPathNoRoot, PathsLeadNowhereAndCommandsAreRefused)
{
    unsetenv("KD_BOARD_ROOT");
    std::string mapped = BoardPath("/mnt/userdata/pointercal");
    EXPECT_EQ(mapped, "/dev/null/mnt/userdata/pointercal");
    FILE* file = fopen(mapped.c_str(), "w");
    EXPECT_EQ(file, nullptr);
    if (file) fclose(file);
    EXPECT_EQ(BoardSystem("echo 1 > /tmp/kd-no-board"), 127);
    EXPECT_FALSE(fs::exists("/tmp/kd-no-board"));
    EXPECT_EQ(BoardRunArgv({"/bin/dd", "if=/dev/zero", "of=/tmp/kd-no-board", "count=1"}), -1);
    EXPECT_FALSE(fs::exists("/tmp/kd-no-board"));
}
