// The simulated wall clock, power and card mounts.
#include "board.h"
#include "board_test_util.h"

#include <signal.h>
#include <sys/time.h>
#include <sys/vfs.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

using BoardWallClockTest = BoardTest;

// The board's clock is compared with the host's before and after it is set, so a simulated shift
// can be told from a real change of the host's time. The one-second tolerance absorbs a tick
// between two reads.
TEST_F(BoardWallClockTest, SettingTheTimeMovesTheBoardsClockOnly)
{
    // These two checks have to come before the time is set: they hold only for a board whose clock
    // nobody has touched.
    EXPECT_FALSE(fs::exists(board.Path("/clock.offset")));
    EXPECT_LE(std::llabs(static_cast<long long>(BoardWallTime() - time(nullptr))), 1) << "no offset: host time";

    const time_t target = 1700000000;   // 2023-11-14
    const time_t hostBefore = time(nullptr);
    ASSERT_EQ(BoardSetWallTime(target), 1);
    EXPECT_LE(std::llabs(static_cast<long long>(BoardWallTime() - target)), 1);
    struct timeval now;
    ASSERT_EQ(BoardWallTimeOfDay(&now), 0);
    EXPECT_LE(std::llabs(static_cast<long long>(now.tv_sec - target)), 1);
    // Had the host's clock been set to the target, the difference would be the whole distance to
    // 2023, far beyond the 5 seconds allowed for the run.
    EXPECT_LE(std::llabs(static_cast<long long>(time(nullptr) - hostBefore)), 5) << "the host clock moved";
    // 1700000000 is 22:13:20 UTC on the 14th, so a time zone well east of UTC already has the
    // 15th; "1\d" takes either. The offset is negative when the host's time is later than the
    // target.
    EXPECT_TRUE(board.WaitForJournal(R"(clock: wall time set to 2023-11-1\d .* \(offset -?\d+ s\)$)", 0));

    // Another program of the board reads the same clock.
    kdtest::Program probe(board, "kd_board_probe", {"time"});
    ASSERT_TRUE(probe.Start()) << probe.Error();
    ASSERT_TRUE(probe.WaitForLine("^time "));
    // Skips the five characters of "time ": "time 1700000003" gives 1700000003, 3 seconds from the
    // target and within the limit. The wait above must succeed first, as substr throws when the
    // log is shorter than 5.
    long long seen = atoll(probe.Log().substr(5).c_str());
    EXPECT_LE(std::llabs(seen - static_cast<long long>(target)), 5) << probe.Log();
}

using BoardPowerTest = BoardTest;

// Each mode runs in a program of its own because the call ends its process; the exit status then
// tells the three ends apart.
TEST_F(BoardPowerTest, PowerEndsTheProcessWithAJournalLine)
{
    const struct {
        const char* mode;
        int status;
        const char* line;
    } cases[] = {
        {"poweroff", BOARD_EXIT_POWER_OFF, R"(kd_board_probe\[\d+\] power-off: probe asked)"},
        {"reboot", BOARD_EXIT_REBOOT, R"(kd_board_probe\[\d+\] reboot: probe asked)"},
        {"watchdog", BOARD_EXIT_WATCHDOG, R"(kd_board_probe\[\d+\] watchdog: expired: probe asked)"},
    };
    for (const auto& c : cases) {
        kdtest::Program probe(board, "kd_board_probe", {c.mode});
        ASSERT_TRUE(probe.Start()) << probe.Error();
        // The exit status means something only once the process has ended, so the wait comes
        // first.
        ASSERT_TRUE(probe.Wait()) << c.mode;
        EXPECT_EQ(probe.ExitStatus(), c.status) << c.mode;
        EXPECT_TRUE(board.WaitForJournal(c.line, 0)) << c.mode << "\n" << board.Journal();
    }
}

// A power-off, reboot or watchdog reset takes with it what a real one does:
// the board's other processes, the mounts and the RAM folders; the card's
// files and the unit's data stay.
TEST_F(BoardPowerTest, EndOfARunClearsWhatTheBoardKeepsInRam)
{
    // All three modes run on the same board, so each pass also starts from what the restart before
    // it left behind.
    for (const char* mode : {"poweroff", "reboot", "watchdog"}) {
        SCOPED_TRACE(mode);
        // A mount surviving from the previous pass would make this fail with EBUSY, as the mount
        // test below shows.
        ASSERT_EQ(BoardMount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, ""), 0);
        ASSERT_TRUE(board.WriteFile("/tmp/kdmain.pid", "1"));
        ASSERT_TRUE(board.WriteFile("/run/lock", "1"));
        ASSERT_TRUE(board.WriteFile("/mnt/mmc/Normal/kept.avi", "video"));
        kdtest::Program bystander(board, "kd_board_probe", {"stubborn"});
        ASSERT_TRUE(bystander.Start()) << bystander.Error();
        // The bystander must be up before the probe ends the board, or its end would prove
        // nothing.
        ASSERT_TRUE(bystander.WaitForLine("^ready"));

        kdtest::Program probe(board, "kd_board_probe", {mode});
        ASSERT_TRUE(probe.Start()) << probe.Error();
        ASSERT_TRUE(probe.Wait());
        ASSERT_TRUE(bystander.Wait()) << "the other process of the board ended with it";
        // 128 plus the signal number, 137 here: it was killed outright; a plain SIGTERM would give
        // 143.
        EXPECT_EQ(bystander.ExitStatus(), 128 + SIGKILL);
        EXPECT_EQ(Slurp(board.Path("/proc/mounts")), "") << "nothing is mounted after the restart";
        // The folders themselves must survive, with the files written above gone from them.
        EXPECT_TRUE(fs::is_directory(board.Path("/tmp")) && fs::is_empty(board.Path("/tmp")));
        EXPECT_TRUE(fs::is_directory(board.Path("/run")) && fs::is_empty(board.Path("/run")));
        EXPECT_EQ(board.ReadFile("/mnt/mmc/Normal/kept.avi"), "video");
        EXPECT_TRUE(board.WaitForJournal(R"(the board's other processes end: kd_board_probe \[\d+\])", 0));
    }
}

using BoardMountTest = BoardTest;

TEST_F(BoardMountTest, StatfsReportsTheMountedCardType)
{
    // The f_type values statfs gives for FAT and for FUSE; the exFAT mount below is expected to
    // show as FUSE.
    const long fat = 0x4D44, fuse = 0x65735546;
    struct statfs info;
    // Unmounted, the folder has the type of the file system that holds the board folder, so this
    // test needs that one not to be FAT.
    ASSERT_EQ(BoardStatfs("/mnt/mmc", &info), 0);
    EXPECT_NE(info.f_type, fat) << "not mounted: the host's own type";

    fs::create_directories(board.Path("/mnt/mmc/Event"));
    ASSERT_EQ(BoardMount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, ""), 0);
    for (const char* path : {"/mnt/mmc", "/mnt/mmc/", "/mnt/mmc/Event"}) {
        ASSERT_EQ(BoardStatfs(path, &info), 0) << path;
        EXPECT_EQ(info.f_type, fat) << path;
    }
    // "/mnt/mmc1" starts with the characters of "/mnt/mmc", so matching mount points by bare
    // prefix would wrongly report FAT here.
    ASSERT_EQ(BoardStatfs("/mnt/mmc1", &info), 0);
    EXPECT_NE(info.f_type, fat) << "the other slot";
    // errno is read straight after each refused call, before another call can overwrite it.
    EXPECT_EQ(BoardMount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, ""), -1);
    EXPECT_EQ(errno, EBUSY);
    ASSERT_EQ(BoardUmount("/mnt/mmc"), 0);
    EXPECT_EQ(BoardUmount("/mnt/mmc"), -1);
    EXPECT_EQ(errno, EINVAL);

    EXPECT_EQ(BoardSystem("mount.exfat -o nonempty /dev/mmcblk0p1 /mnt/mmc"), 0);
    ASSERT_EQ(BoardStatfs("/mnt/mmc", &info), 0);
    EXPECT_EQ(info.f_type, fuse);
    EXPECT_EQ(BoardSystem("umount /mnt/mmc"), 0);

    EXPECT_EQ(BoardMount("/dev/mmcblk1p1", "/mnt/mmc1", "vfat", 0, ""), -1) << "no card in slot 1";
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(BoardMount("/dev/mmcblk0p1", "/mnt/none", "vfat", 0, ""), -1) << "no mount point";
    EXPECT_EQ(errno, ENOENT);
    // Neither refused mount may leave an entry, and both earlier mounts were undone.
    EXPECT_EQ(Slurp(board.Path("/proc/mounts")), "");
}
