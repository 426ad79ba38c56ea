// The commands of the system, acted out on the board folder and journaled.
#include "board.h"
#include "board_sim.h"
#include "board_test_util.h"
#include "board_child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <regex>

namespace fs = std::filesystem;

// A PCM WAV of that many seconds: 16 kHz mono, 16 bits.
std::string Wav(uint32_t seconds)
{
    // Little-endian, as RIFF wants its numbers: le(16000, 4) gives the bytes 80 3e 00 00.
    auto le = [](uint32_t v, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; i++) out += static_cast<char>((v >> (8 * i)) & 0xff);
        return out;
    };
    // 16000 samples a second of 2 bytes each, so Wav(60) carries 1920000 bytes of samples.
    const uint32_t bytes = 32000 * seconds;
    // The RIFF size leaves out its own first 8 bytes: the header is 44 bytes long, hence 36 plus
    // the samples. The samples are all zero, which is silence. The header fields must agree with
    // each other, since the length in seconds follows from the data size and the byte rate.
    return "RIFF" + le(36 + bytes, 4) + "WAVE" + "fmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(16000, 4) +
           le(32000, 4) + le(2, 2) + le(16, 2) + "data" + le(bytes, 4) + std::string(bytes, '\0');
}

// Lays out the folders and files that the command lines below name, on top of what BoardTest
// prepares. Tests delete, move and overwrite these, so gtest's fresh SetUp before each test is
// what lets them run in any order.
class BoardRunnerTest : public BoardTest {
protected:
    void SetUp() override
    {
        // The override replaces the base version, so it has to be called by hand, and first,
        // before the board is written to.
        BoardTest::SetUp();
        fs::create_directories(board.Path("/sys/devices/platform/led_dimming"));
        fs::create_directories(board.Path("/mnt/mmc/isp_config"));
        fs::create_directories(board.Path("/mnt/mmc/apifile"));
        fs::create_directories(board.Path("/mnt/mmc/Normal"));
        fs::create_directories(board.Path("/mnt/mmc/MyFolder"));
        board.WriteFile("/mnt/mmc/isp_config/isp_ver_2.txt", "v2\n");
        board.WriteFile("/mnt/mmc/isp_config/other.txt", "x\n");
        // b.bin is made before a.bin on purpose of the find case below, which expects a.bin first:
        // the order of creation must not decide the output.
        board.WriteFile("/mnt/mmc/apifile/b.bin", "b");
        board.WriteFile("/mnt/mmc/apifile/a.bin", "a");
        board.WriteFile("/mnt/mmc/Normal/20240101-10h00m00s_I.avi", "video");
        // Two names with a dot and one without, for the pattern speedcam*.* in the rm case: the
        // first two must go, the third must stay.
        board.WriteFile("/mnt/userdata/speedcam_e.bin", "db");
        board.WriteFile("/mnt/userdata/speedcam.old.txt", "old");
        board.WriteFile("/mnt/userdata/speedcamnodot", "keep");
        board.WriteFile("/dev/kmsg", "line1\nline2\nline3\n");
        board.WriteFile("/mnt/blackbox/bin/sound/start.wav", "RIFF");
    }
};

// Each command line the system runs, with what it must do to the board.
TEST_F(BoardRunnerTest, ActsOutTheSystemsCommands)
{
    // The rows run in order on one board, and some build on earlier ones: the cat reads the 3000
    // written just before, and the append then leaves "3000\n1\n". Insert new rows with that in
    // mind. The refused rows near the end also name a file or folder that shows no part of the
    // line was carried out: "echo 1 > /tmp/a; echo 2 > /tmp/b" must not even leave /tmp/a.
    const struct {
        const char* command;
        int status;
        const char* output;      // popen output, null: not compared
        const char* file;        // board file to check afterwards, null: none
        const char* content;     // its content, null: must not exist
    } cases[] = {
        {"echo 3000 > /sys/devices/platform/led_dimming/speed", 0, "", "/sys/devices/platform/led_dimming/speed",
         "3000\n"},
        {"cat /sys/devices/platform/led_dimming/speed", 0, "3000\n", nullptr, nullptr},
        {"echo 1 >> /sys/devices/platform/led_dimming/speed", 0, "", "/sys/devices/platform/led_dimming/speed",
         "3000\n1\n"},
        {"echo 1 > /sys/devices/platform/nothing/node", 1, "", "/sys/devices/platform/nothing/node", nullptr},
        {"cat /sys/devices/platform/soc/sdc0/sunxi_insert", 0, "inserted\n", nullptr, nullptr},
        {"cat /sys/block/nothing/device/csd", 1, "", nullptr, nullptr},
        {"mkdir /mnt/mmc/SCREENSHOT", 0, "", "/mnt/mmc/SCREENSHOT", ""},
        {"rm -rf /mnt/userdata/speedcam*.*", 0, "", "/mnt/userdata/speedcam_e.bin", nullptr},
        {"rm -rf /mnt/mmc/Normal", 0, "", "/mnt/mmc/Normal", nullptr},
        {"find /mnt/mmc/isp_config/ -name \"*ver*.txt\"", 0, "/mnt/mmc/isp_config/isp_ver_2.txt\n", nullptr, nullptr},
        {"find /mnt/mmc/apifile -name *.bin 2>/dev/null | head -n 1", 0, "/mnt/mmc/apifile/a.bin\n", nullptr, nullptr},
        {"find /mnt/mmc/none -name *.bin 2>/dev/null | head -n 1", 0, "", nullptr, nullptr},
        {"dmesg | tail", 0, "line1\nline2\nline3\n", nullptr, nullptr},
        {"dmesg | tail -n 1", 0, "line3\n", nullptr, nullptr},
        {"aplay -t wav /mnt/blackbox/bin/sound/start.wav", 0, "", nullptr, nullptr},
        {"aplay -t wav /mnt/blackbox/bin/sound/none.wav", 1, "", nullptr, nullptr},
        {"amixer -c 0 sset 'SPXMIX Mixer Mic1',0 on", 0, "", nullptr, nullptr},
        {"stty -F /dev/ttyS4 -echo -echoe -echok -echoctl -echoke", 0, "", nullptr, nullptr},
        {"stty -F /dev/ttyS9 -echo", 1, "", nullptr, nullptr},
        {"/etc/init.d/S01app restart", 0, "", nullptr, nullptr},
        {"ps", 0, nullptr, nullptr, nullptr},
        {"frobnicate --now", 127, "", nullptr, nullptr},
        {"echo 1 > /tmp/a; echo 2 > /tmp/b", 127, "", "/tmp/a", nullptr},
        {"echo $(id) > /tmp/a", 127, "", "/tmp/a", nullptr},
        {"echo `id` > /tmp/a", 127, "", "/tmp/a", nullptr},
        {"cat /tmp/x && rm -rf /mnt", 127, "", "/mnt/mmc", ""},
        {"/usr/bin/env", 127, "", nullptr, nullptr},
        {"sh -c 'rm -rf /mnt'", 127, "", "/mnt/mmc", ""},
    };
    for (const auto& c : cases) {
        std::string output;
        EXPECT_EQ(BoardPopen(c.command, &output), c.status) << c.command;
        if (c.output) {
            EXPECT_EQ(output, c.output) << c.command;
        }
        if (c.file) {
            std::string host = board.Path(c.file);
            // Null content means the path must be gone or never made. For a folder the content is
            // "", which here only says that it must exist.
            if (!c.content) {
                EXPECT_FALSE(fs::exists(host)) << c.command;
            } else if (fs::is_directory(host)) {
                EXPECT_STREQ(c.content, "") << c.command;
            } else {
                EXPECT_EQ(Slurp(host), c.content) << c.command;
            }
        }
        std::string result = ResultOf(c.command);
        // Status 127 marks a command the runner would not act out. One it did act out but that
        // failed, such as cat on a missing file with status 1, is still journaled as done.
        const char* expected = c.status == 127 ? "refused: " : "done: ";
        // rfind with position 0 can match only at the start, so this is a test for the prefix.
        EXPECT_EQ(result.rfind(expected, 0), 0u) << c.command << " -> " << result;
        EXPECT_NE(result.find("status " + std::to_string(c.status)), std::string::npos) << result;
    }
    EXPECT_TRUE(fs::exists(board.Path("/mnt/userdata/speedcamnodot"))) << "only names with a dot match";
}

TEST_F(BoardRunnerTest, JournalLinesCarryTimeProgramAndResult)
{
    EXPECT_EQ(BoardSystem("echo 700 > /sys/devices/platform/led_dimming/speed"), 0);
    std::vector<std::string> lines = board.JournalLines();
    // Guards the index size() - 2 below, which would wrap around on a shorter journal.
    ASSERT_GE(lines.size(), 2u);
    // One command adds two lines at the end of the journal: first the command as given, then its
    // result. Earlier lines may precede them, so both are taken from the end.
    const std::regex run(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \S+\[\d+\] run: echo 700 > /sys/devices/platform/led_dimming/speed$)");
    const std::regex done(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \S+\[\d+\] done: wrote "700" to /sys/devices/platform/led_dimming/speed; status 0$)");
    EXPECT_TRUE(std::regex_match(lines[lines.size() - 2], run)) << lines[lines.size() - 2];
    EXPECT_TRUE(std::regex_match(lines.back(), done)) << lines.back();
}

TEST_F(BoardRunnerTest, MvMovesInsideTheBoard)
{
    EXPECT_EQ(BoardSystem("mv /mnt/mmc/Normal/20240101-10h00m00s_I.avi /mnt/mmc/MyFolder/20240101-10h00m00s_I.avi"), 0);
    EXPECT_EQ(Slurp(board.Path("/mnt/mmc/MyFolder/20240101-10h00m00s_I.avi")), "video");
    EXPECT_FALSE(fs::exists(board.Path("/mnt/mmc/Normal/20240101-10h00m00s_I.avi")));
    // The target is an existing folder, so the file goes into it and keeps its name. The same
    // command form with a full file name as target, as above, names the result itself.
    EXPECT_EQ(BoardSystem("mv /mnt/mmc/MyFolder/20240101-10h00m00s_I.avi /mnt/mmc/Normal"), 0) << "into a folder";
    EXPECT_TRUE(fs::exists(board.Path("/mnt/mmc/Normal/20240101-10h00m00s_I.avi")));
    EXPECT_EQ(BoardSystem("mv /mnt/mmc/missing.avi /mnt/mmc/x.avi"), 1);
}

TEST_F(BoardRunnerTest, ReadOnlyCheckPipelineSeesTheMountOptions)
{
    // awk splits the mount line at "(", so $2 is all that follows it, closing parenthesis
    // included: "... type vfat (ro,relatime)" gives "ro,relatime)". It uses printf, so no newline
    // is added.
    const char* check = "mount | grep '/dev/mmcblk0p1' | awk 'BEGIN{FS=\"(\"}{printf $2}'";
    std::string output;
    // As in a shell, the status is that of the last command in the pipeline, so a grep that finds
    // nothing does not make the check fail.
    EXPECT_EQ(BoardPopen(check, &output), 0);
    EXPECT_EQ(output, "") << "nothing mounted yet";
    ASSERT_EQ(BoardMount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, "ro,relatime"), 0);
    EXPECT_EQ(BoardPopen(check, &output), 0);
    EXPECT_EQ(output, "ro,relatime)");
    EXPECT_EQ(BoardPopen("mount", &output), 0);
    // The string still held the previous result, so equality also shows that BoardPopen replaces
    // the text and does not append to it.
    EXPECT_EQ(output, "/dev/mmcblk0p1 on /mnt/mmc type vfat (ro,relatime)\n");
}

TEST_F(BoardRunnerTest, FormatEmptiesTheCardFolderOnlyWhenUnmounted)
{
    const char* format = "mkfs.fat -I -v -n BLACKBOX -s64 -F32 /dev/mmcblk0p1";
    // The same format command runs twice, first on a mounted card and then on an unmounted one, so
    // the mount alone makes the difference between status 1 and 0.
    ASSERT_EQ(BoardMount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, ""), 0);
    EXPECT_EQ(BoardSystem(format), 1);
    EXPECT_TRUE(fs::exists(board.Path("/mnt/mmc/Normal/20240101-10h00m00s_I.avi"))) << "a mounted card is kept";
    ASSERT_EQ(BoardUmount("/mnt/mmc"), 0);
    EXPECT_EQ(BoardSystem(format), 0);
    // The folder itself has to survive the format: it is the mount point for the card, and only
    // its contents go.
    EXPECT_TRUE(fs::is_directory(board.Path("/mnt/mmc")));
    EXPECT_TRUE(fs::is_empty(board.Path("/mnt/mmc")));
    EXPECT_NE(ResultOf(format).find("emptied /mnt/mmc"), std::string::npos) << ResultOf(format);
    EXPECT_EQ(BoardSystem("mkfs.fat -n X /dev/mmcblk1p1"), 1) << "no second card in the slot";
    EXPECT_EQ(BoardSystem("mkfs.fat -n X /dev/sda1"), 1) << "not a card of the board";
}

// The NAND partitions are block devices: dd writes into the pre-sized node,
// never makes or cuts one, and a part past the partition's end fails.
TEST_F(BoardRunnerTest, DdCopiesOnePartOfTheImageOntoTheNand)
{
    board.WriteFile("/mnt/mmc/fw.img", "0123456789");
    uintmax_t size = fs::file_size(board.Path("/dev/nandb"));
    // The check below looks at one byte beyond the four that dd writes, so the partition must be
    // larger than that.
    ASSERT_GT(size, 4u);
    // With skip_bytes the skip counts bytes, not blocks: 2 bytes are passed over and one block of
    // 4 is copied, giving "2345". Without the flag it would pass over 2 * 4 = 8 bytes and copy
    // "89".
    std::vector<std::string> dd = {"/bin/dd", "if=/mnt/mmc/fw.img", "of=/dev/nandb", "bs=4", "skip=2",
                                   "iflag=skip_bytes", "count=1"};
    EXPECT_EQ(BoardRunArgv(dd), 0);
    // The explicit length 5 is needed because a string built from the literal alone would end at
    // the zero. That fifth byte shows that dd wrote no further than its one block.
    EXPECT_EQ(Slurp(board.Path("/dev/nandb")).substr(0, 5), std::string("2345\0", 5));
    EXPECT_EQ(fs::file_size(board.Path("/dev/nandb")), size) << "the partition keeps its size";
    // The input file is missing here, while the partition exists; the next case turns this around.
    EXPECT_EQ(BoardRunArgv({"/bin/dd", "if=/mnt/mmc/none.img", "of=/dev/nandc", "bs=4", "count=1"}), 1);
    fs::remove(board.Path("/dev/nandc"));
    EXPECT_EQ(BoardRunArgv({"/bin/dd", "if=/mnt/mmc/fw.img", "of=/dev/nandc", "bs=4", "count=1"}), 1);
    EXPECT_FALSE(fs::exists(board.Path("/dev/nandc"))) << "a missing partition is not made";
    // The write starts 2 bytes before the end, again counted in bytes, so only half of the 4-byte
    // block would fit.
    std::vector<std::string> past = {"/bin/dd", "if=/mnt/mmc/fw.img", "of=/dev/nandb", "bs=4",
                                     "seek=" + std::to_string(size - 2), "oflag=seek_bytes", "count=1"};
    EXPECT_EQ(BoardRunArgv(past), 1) << "past the end of the partition";
    // BoardRunArgv reports a refusal as -1, unlike a command line through BoardSystem or
    // BoardPopen, which gives 127.
    EXPECT_EQ(BoardRunArgv({"/opt/tool", "x"}), -1) << "an unknown program is refused";
}

TEST_F(BoardRunnerTest, OurOwnProgramsRunForReal)
{
    const std::string probe = "/mnt/blackbox/bin/kd_board_probe";
    std::string output;
    EXPECT_EQ(BoardPopen(probe + " exit 7", &output), 7);
    EXPECT_EQ(BoardPopen(board.Root() + probe + " exit 3", &output), 3) << "the host path of the program directory";
    // Unescaped, the line reads: args 'two words' "q\"uote" /mnt/mmc. The quotes group words and
    // are taken off, the escaped one stays, and the path arrives as a board path, not as a host
    // path.
    EXPECT_EQ(BoardPopen(probe + " args 'two words' \"q\\\"uote\" /mnt/mmc", &output), 0);
    EXPECT_EQ(output, "[two words]\n[q\"uote]\n[/mnt/mmc]\n") << "arguments reach it as written";
    EXPECT_EQ(BoardPopen(probe + " env", &output), 0);
    EXPECT_NE(output.find("root=" + board.Root()), std::string::npos) << "the same environment";

    // Without a shell, every word is one argument.
    EXPECT_EQ(BoardRunArgv({probe, "exit", "5"}), 5);

    // A copy outside the program directory is not one of ours.
    fs::copy_file(KD_BOARD_PROBE, board.Path("/tmp/kd_board_probe"));
    EXPECT_EQ(BoardSystem("/tmp/kd_board_probe exit 0"), 127);
}

TEST_F(BoardRunnerTest, BackgroundProgramIsDetachedAndListedByPs)
{
    kdtest::BoardFolder other;   // a second board: its processes are not ours
    ASSERT_TRUE(other.Ok());
    ASSERT_TRUE(other.InstallProgram(KD_BOARD_PROBE));
    kdtest::Program stranger(other, "kd_board_probe", {"sleep"});
    ASSERT_TRUE(stranger.Start()) << stranger.Error();
    // The stranger must be running before the listing is taken, or its absence from ps would prove
    // nothing.
    ASSERT_TRUE(stranger.WaitForLine("^ready"));
    setenv("KD_BOARD_ROOT", board.Root().c_str(), 1);   // `other` took the variable over

    EXPECT_EQ(BoardSystem("/mnt/blackbox/bin/kd_board_probe sleep &"), 0);
    ASSERT_TRUE(board.WaitForJournal(R"(done: started /mnt/blackbox/bin/kd_board_probe \[\d+\] in the background)"));
    std::string listing;
    // The runner returns without waiting for the program, so its command line may take a moment to
    // appear in ps. If it never does, the check below fails and prints the last listing.
    kdtest::WaitUntil([&] {
        BoardPopen("ps", &listing);
        return listing.find("kd_board_probe sleep") != std::string::npos;
    });
    EXPECT_NE(listing.find("/mnt/blackbox/bin/kd_board_probe sleep"), std::string::npos) << listing;
    EXPECT_EQ(listing.find(std::to_string(stranger.Pid()) + " "), std::string::npos) << "another board's process: " << listing;
}

TEST_F(BoardRunnerTest, FuserAndUmountSeeTheProcessesHoldingTheCard)
{
    // Without a mount the first umount would also give 32, and the test could not tell busy from
    // not mounted.
    ASSERT_EQ(BoardMount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, ""), 0);
    kdtest::Program holder(board, "kd_board_probe", {"hold", "/mnt/mmc/Normal/20240101-10h00m00s_I.avi"});
    ASSERT_TRUE(holder.Start()) << holder.Error();
    // The probe prints ready only after it has opened the file, so from here on the card is held.
    ASSERT_TRUE(holder.WaitForLine("^ready"));
    std::string output;
    EXPECT_EQ(BoardPopen("fuser -m /mnt/mmc", &output), 0);
    EXPECT_EQ(output, " " + std::to_string(holder.Pid()) + "\n");
    EXPECT_EQ(BoardSystem("umount /mnt/mmc"), 32) << "busy";
    holder.Stop();
    // Once the holder has ended, its descriptor is closed: fuser finds nobody and returns 1, and
    // the umount goes through.
    EXPECT_EQ(BoardPopen("fuser -m /mnt/mmc", &output), 1);
    EXPECT_EQ(BoardSystem("umount /mnt/mmc"), 0);
    EXPECT_EQ(BoardSystem("umount /mnt/mmc"), 32) << "not mounted any more";
}

// A program started from another keeps none of its starter's descriptors:
// one open on a card file would keep the card busy for the program's life.
TEST_F(BoardRunnerTest, AStartedProgramGetsNoDescriptorOfItsStarter)
{
    const std::string probe = "/mnt/blackbox/bin/kd_board_probe";
    const std::string card = board.Path("/mnt/mmc/Normal/20240101-10h00m00s_I.avi");
    int held = open(card.c_str(), O_RDONLY);   // as a library's plain fopen leaves it
    ASSERT_GE(held, 0);
    std::string output;
    // The probe lists what its descriptors from 3 up point to. Those links carry host paths, so
    // the search uses the host path of the card file.
    ASSERT_EQ(BoardPopen(probe + " fds", &output), 0);
    EXPECT_EQ(output.find(card), std::string::npos) << "waited for:\n" << output;

    // Started in the background, by the runner's "&" and by a spawn, they live
    // on; so does a prompt while it plays.
    auto Holds = [&](int pid) {
        // With an error code, a process that has already gone gives an empty loop and not an
        // exception, and so counts as holding nothing. Callers therefore have to make sure that
        // the process is alive, or a dead one would pass.
        bool holds = false;
        std::error_code error;
        for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
            holds = holds || fs::read_symlink(fd.path(), error).string() == card;
        return holds;
    };
    // Its own program runs once its command line says so.
    auto Runs = [&](int pid) {
        // The kernel ends each argument with a zero byte, so this matches exactly two arguments.
        // Between fork and exec the child still shows the test's command line and may still have
        // its descriptors; looking that early would raise a false alarm.
        return kdtest::WaitUntil([&] {
            return Slurp("/proc/" + std::to_string(pid) + "/cmdline") ==
                   probe + std::string(1, '\0') + "hold" + std::string(1, '\0');
        });
    };
    // hold without a path opens nothing and just waits, so a descriptor on the card file could
    // only come from this test.
    ASSERT_EQ(BoardSystem(probe + " hold &"), 0);
    std::smatch started;
    std::string journal = board.Journal();
    // BoardSystem returns a status and no pid, so the pid is read from the journal's line about
    // the start.
    ASSERT_TRUE(std::regex_search(journal, started, std::regex(R"(started \S+kd_board_probe \[(\d+)\])")));
    const int background = std::stoi(started[1]);
    ASSERT_TRUE(Runs(background));
    EXPECT_FALSE(Holds(background)) << "started with \"&\"";
    kill(background, SIGKILL);
    const int spawned = BoardSpawn({probe, "hold"});
    ASSERT_GT(spawned, 0);
    ASSERT_TRUE(Runs(spawned));
    EXPECT_FALSE(Holds(spawned)) << "spawned";
    kill(spawned, SIGKILL);
    // The spawned program is a child of this test and stays a zombie until it is reaped.
    waitpid(spawned, nullptr, 0);

    // The silent player, a fork that never execs, lets them go as it starts:
    // long before its sound ends.
    ASSERT_TRUE(board.WriteFile("/mnt/blackbox/res/wav/long.wav", Wav(60)));
    // The sound lasts a minute, so the prompt is still playing while its descriptors are looked
    // at.
    const int prompt = BoardChildStart({"/usr/bin/aplay", "-q", "/mnt/blackbox/res/wav/long.wav"});
    ASSERT_GT(prompt, 0);
    // Kept apart from the result of WaitUntil, because the wait also stops when the prompt has
    // ended, and that must not count as having let go.
    bool freed = false;
    kdtest::WaitUntil([&] {
        std::string stat = Slurp("/proc/" + std::to_string(prompt) + "/stat");
        // The state letter follows the last ") ". A zombie has no descriptors left and would look
        // as if it had let go of them, so Z ends the wait with freed still false.
        size_t name = stat.rfind(") ");
        if (name == std::string::npos || stat.compare(name + 2, 1, "Z") == 0) return true;   // it ended
        // An assignment, not a comparison: it records the answer and ends the wait as soon as the
        // card file is let go.
        return freed = !Holds(prompt);
    });
    EXPECT_TRUE(freed) << "a prompt, while it plays";
    // A result of 1 says there was still a prompt to stop, so the descriptor was released during
    // play and not by its end.
    EXPECT_EQ(BoardChildStop(prompt), 1);
    BoardChildWait(prompt);
    close(held);
}

// A started program is named by its board path, whatever path its starter
// used, and the board knows it from its own register.
TEST_F(BoardRunnerTest, SpawnedProgramCarriesItsBoardPathAndIsRegistered)
{
    const std::string boardPath = "/mnt/blackbox/bin/kd_board_probe";
    // The same program by its board path and by its host path; both must show up under the board
    // path in the command line, the journal and ps.
    for (const std::string& given : {boardPath, board.Root() + boardPath}) {
        SCOPED_TRACE(given);
        int pid = BoardSpawn({given, "sleep"});
        ASSERT_GT(pid, 0);
        std::string cmdline;
        // Until the exec is done, the file shows the command line of this test, so it is read
        // again until the argument appears. The last text read is kept for the exact comparison
        // below.
        kdtest::WaitUntil([&] {
            return (cmdline = Slurp("/proc/" + std::to_string(pid) + "/cmdline")).find("sleep") != std::string::npos;
        });
        EXPECT_EQ(cmdline, boardPath + std::string(1, '\0') + "sleep" + std::string(1, '\0'));
        // The text is a regular expression, so the brackets around the pid are escaped.
        EXPECT_TRUE(board.WaitForJournal("done: started " + boardPath + " \\[" + std::to_string(pid) +
                                              "\\] in the background; status 0",
                                          0));
        std::string listing;
        BoardPopen("ps", &listing);
        EXPECT_NE(listing.find(std::to_string(pid) + " "), std::string::npos) << listing;
        EXPECT_NE(listing.find("    " + boardPath + " sleep\n"), std::string::npos) << listing;
        kill(pid, SIGKILL);
        // Reaped before the next round, so that no zombie of the first program is left while the
        // second is looked at.
        waitpid(pid, nullptr, 0);
    }
    EXPECT_EQ(BoardSpawn({"/tmp/kd_board_probe", "sleep"}), -1) << "not one of our programs";
    // An empty list names no program and gets the same -1 as a refused one.
    EXPECT_EQ(BoardSpawn({}), -1);
}

// Only what the board started or registered is the board's: a process that
// merely carries the board's folder in its environment is not, and a register
// entry whose pid now belongs to another process is dropped.
TEST_F(BoardRunnerTest, ProcessListComesFromTheBoardsRegisterOnly)
{
    pid_t outsider = fork();
    if (outsider == 0) {
        // The string must live until execve, since envp points into it. It is the only variable
        // the outsider gets, so the board's folder is all that links it to the board.
        std::string env = "KD_BOARD_ROOT=" + board.Root();
        char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>("30"), nullptr};
        char* envp[] = {const_cast<char*>(env.c_str()), nullptr};
        execve("/bin/sleep", argv, envp);
        // Reached only if execve fails; without it the child would go on running the test as a
        // second copy.
        _exit(127);
    }
    ASSERT_GT(outsider, 0);
    std::string cmdline = "/proc/" + std::to_string(outsider) + "/cmdline";
    // Waits for the exec, so that the listing meets a process which already carries the board's
    // folder in its environment.
    ASSERT_TRUE(kdtest::WaitUntil([&] { return Slurp(cmdline).find("sleep") == 0; })) << "the outsider runs sleep";
    kdtest::Program probe(board, "kd_board_probe", {"sleep"});
    ASSERT_TRUE(probe.Start()) << probe.Error();
    ASSERT_TRUE(probe.WaitForLine("^ready"));

    // A stale entry: a live pid (this test's own) under a start time it never had.
    std::string stale = board.Path("/sim/processes/" + std::to_string(getpid()));
    // Entries are named by pid, and the first line here is a start time of 1. The zero byte is
    // appended as a character because a literal would end at it.
    ASSERT_TRUE(board.WriteFile("/sim/processes/" + std::to_string(getpid()), std::string("1\nkdmain") + '\0'));

    std::vector<int> pids;
    for (const BoardProcess& p : BoardListProcesses()) pids.push_back(p.pid);
    // Comparing the whole list leaves no room for extras: neither the outsider nor this test's own
    // pid may be in it.
    EXPECT_EQ(pids, std::vector<int>{probe.Pid()});
    // Taking the list is what removes the entry, so this check has to come after
    // BoardListProcesses.
    EXPECT_FALSE(fs::exists(stale)) << "a stale entry is removed";
    kill(outsider, SIGKILL);
    waitpid(outsider, nullptr, 0);
}

// The silent prompt player is a fork of the caller: stopped, it ends by the
// signal itself and never runs a handler the caller installed (which would
// take the caller's own shutdown path).
int s_handlerPipe[2] = {-1, -1};

// A handler takes no argument of ours, hence the pipe at file scope. write may be called from a
// signal handler, and a forked child shares the pipe, so a note written there can be read here.
void NoteSignal(int)
{
    char note = 1;
    ssize_t ignored = write(s_handlerPipe[1], &note, 1);
    (void)ignored;
}

TEST_F(BoardRunnerTest, AStoppedSilentPromptEndsWithoutTheCallersSignalHandler)
{
    // Two seconds of sound outlast the pause of 0.2 seconds below, so the prompt is still playing
    // when it is stopped.
    ASSERT_TRUE(board.WriteFile("/mnt/blackbox/res/wav/prompt.wav", Wav(2)));
    ASSERT_EQ(pipe(s_handlerPipe), 0);
    // With an empty pipe, read then returns -1 at once; a blocking read would hang in the very
    // case the test hopes for.
    ASSERT_EQ(fcntl(s_handlerPipe[0], F_SETFL, O_NONBLOCK), 0);
    struct sigaction action, previous;
    memset(&action, 0, sizeof(action));
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    // Installed before the prompt starts, because a fork inherits the handlers in place at that
    // moment. The former action is kept so it can be restored.
    ASSERT_EQ(sigaction(SIGTERM, &action, &previous), 0);

    int pid = BoardChildStart({"/usr/bin/aplay", "-q", "/mnt/blackbox/res/wav/prompt.wav"});
    ASSERT_GT(pid, 0);
    usleep(200000);
    EXPECT_EQ(BoardChildStop(pid), 1);
    // SIGTERM is 15, so the expected value is 143, the shell's way of telling death by a signal
    // from a plain exit code.
    EXPECT_EQ(BoardChildWait(pid), 128 + SIGTERM) << "ended by the signal, not by a handler that returned";
    char note;
    // Read only after the child has been reaped, when a note from it would already be in the pipe.
    EXPECT_EQ(read(s_handlerPipe[0], &note, 1), -1) << "the caller's handler ran in the child";
    EXPECT_EQ(BoardChildStop(pid), 0) << "a reaped child is not stopped again";

    // The handler goes before the pipe is closed, so a late SIGTERM cannot write to a closed or
    // reused descriptor.
    sigaction(SIGTERM, &previous, nullptr);
    close(s_handlerPipe[0]);
    close(s_handlerPipe[1]);
}
