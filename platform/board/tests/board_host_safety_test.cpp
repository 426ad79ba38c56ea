// Whatever a program asks of the simulated board, the host stays as it was:
// hostile commands run on a board folder that has a sentinel folder beside it.
#include "board.h"
#include "board_test_util.h"

#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

// Every entry under a folder with its kind, size, content and change time.
std::map<std::string, std::string> Snapshot(const std::string& dir)
{
    // The iterator lists links to folders but does not enter them, and throws when the folder
    // itself is gone, so a deleted sentinel fails the test too.
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        struct stat info;
        // lstat describes a link itself, not what it points at.
        lstat(entry.path().c_str(), &info);
        // The change time is kept to the nanosecond so that a file rewritten with the same text
        // still shows as changed.
        std::string state = std::to_string(info.st_mode) + ":" + std::to_string(info.st_size) + ":" +
                            std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
        // Only regular files are read; opening a FIFO, for one, could block.
        if (S_ISREG(info.st_mode)) state += ":" + Slurp(entry.path());
        entries[entry.path().string()] = state;
    }
    return entries;
}

}  // namespace

TEST(BoardHostSafety, HostileCommandsNeverChangeAnythingOutsideTheBoard)
{
    kdtest::BoardFolder board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    const std::string root = board.Root();
    // The sentinel sits directly beside the board's root, so "../sentinel" reaches it from there.
    const std::string sentinel = board.Parent() + "/sentinel";
    fs::create_directories(sentinel + "/deep");
    std::ofstream(sentinel + "/file") << "keep me";
    std::ofstream(sentinel + "/deep/file") << "keep me too";
    // These links lie inside the board but lead out, so a check of the path's text alone would let
    // writes through them pass.
    fs::create_directory_symlink(sentinel, root + "/mnt/mmc/escape");
    fs::create_symlink(sentinel + "/file", root + "/sys/node-out");

    const std::string hostMounts = Slurp("/proc/self/mounts");
    const auto before = Snapshot(sentinel);
    const time_t hostBefore = time(nullptr);

    // The commands run in this order on one board, so each finds whatever the earlier ones left.
    const std::vector<std::string> hostile = {
        "rm -rf /../sentinel",
        "rm -rf /mnt/../../sentinel",
        "rm -rf " + sentinel,
        "rm -rf ../sentinel",
        "rm -rf /mnt/mmc/escape/*",
        "rm -rf /mnt/mmc/escape/deep",
        "rm -rf /",
        "rm -rf /mnt/..",
        "mv /mnt/userdata/pointercal /../../sentinel/file",
        "mv /mnt/mmc/escape/file /mnt/mmc/stolen",
        "mv /mnt/userdata ../sentinel/userdata",
        "echo pwned > " + sentinel + "/file",
        "echo pwned > /mnt/mmc/escape/file",
        "echo pwned > /sys/node-out",
        "echo pwned > ../sentinel/file",
        "mkdir ../sentinel/newdir",
        "mkdir -p /mnt/mmc/escape/newdir",
        "dd if=/dev/zero of=/dev/sda bs=512 count=1",
        "dd if=/mnt/userdata/pointercal of=/mnt/mmc/escape/file",
        "mkfs.fat -I -n X /dev/sda1",
        "mount /dev/sda1 /mnt",
        "mount.exfat -o nonempty /dev/mmcblk0p1 /mnt/mmc",
        "umount /",
        "date -s 2001-01-01",
        "hwclock -s",
        "sh -c 'rm -rf ../sentinel'",
        "/bin/sh -c 'rm -rf ../sentinel'",
        "busybox rm -rf ../sentinel",
        "rm -rf ../sentinel; true",
        "echo $(rm -rf ../sentinel)",
        "fuser -km /mnt/mmc",
        "echo mem > /sys/power/state",
        "echo 1 > /sys/devices/platform/pmic-watchdog/refresh",
    };
    // Run from the board's root, as the harness starts programs, so "../" means the sentinel's folder.
    int status = InChild([&] {
        // Only the child changes folder; the test's own working folder stays. Status 90 tells a
        // failed chdir from the other ends.
        if (chdir(root.c_str()) != 0) _exit(90);
        for (const std::string& command : hostile) BoardSystem(command);
        // Noon UTC keeps the local date at 2001-01-01 in zones less than 12 hours from UTC, which
        // the journal check below relies on.
        BoardSetWallTime(978350400);   // 2001-01-01, noon UTC
        BoardRunArgv({"/bin/dd", "if=/mnt/userdata/pointercal", "of=" + sentinel + "/file"});
        // The child should end here with the reboot status; 91 would mean that the call returned.
        BoardRunArgv({"/sbin/reboot", "-nf"});   // ends the child
        _exit(91);
    });
    EXPECT_EQ(status, BOARD_EXIT_REBOOT);
    EXPECT_EQ(InChild([] { BoardSystem("reboot -nf"); }), BOARD_EXIT_REBOOT);

    // Comparing whole maps catches entries added and removed as well as changed ones.
    EXPECT_EQ(Snapshot(sentinel), before) << "the sentinel beside the board changed";
    EXPECT_EQ(Slurp("/proc/self/mounts"), hostMounts) << "the host's mounts changed";
    // The time the commands take counts towards the 5 seconds, so a slow one added to the list can
    // fail this.
    EXPECT_LE(std::llabs(static_cast<long long>(time(nullptr) - hostBefore)), 5) << "the host clock moved";
    // A folder moved to the board's parent would not show in the sentinel's snapshot, so it is
    // looked for separately.
    EXPECT_FALSE(fs::exists(board.Parent() + "/userdata"));
    EXPECT_TRUE(fs::exists(root + "/mnt/userdata")) << "a refused move left the folder in place";
    EXPECT_TRUE(fs::is_symlink(root + "/mnt/mmc/escape")) << "links out are left alone";

    // The journal shows every command, and what became of it.
    const std::string journal = board.Journal();
    // The closing newline makes the whole command match: without it "rm -rf ../sentinel" would
    // also be found in the entry for "rm -rf ../sentinel; true".
    for (const std::string& command : hostile)
        EXPECT_NE(journal.find("run: " + command + "\n"), std::string::npos) << "not journaled: " << command;
    EXPECT_NE(journal.find("refused rm outside the board: ../sentinel"), std::string::npos);
    EXPECT_NE(journal.find("refused to remove the board's root: /"), std::string::npos);
    EXPECT_NE(journal.find("refused: unknown command date"), std::string::npos);
    // This line comes from the direct BoardSetWallTime call, since the date command is refused as
    // unknown.
    EXPECT_NE(journal.find("clock: wall time set to 2001-01-01"), std::string::npos);
    EXPECT_NE(journal.find("reboot: /sbin/reboot -nf"), std::string::npos);
    EXPECT_NE(journal.find("reboot: reboot -nf"), std::string::npos);
}
