// The scenario-test harness: board folders, programs on them, fake peers.
#include "harness.h"
#include "ipc_service.h"
#include "test_main.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

TEST(HarnessBoardFolder, LaysOutAFreshBoardAndRemovesItAtTheEnd)
{
    // A known earlier value lets the end of the test check that the destructor restores it.
    setenv("KD_BOARD_ROOT", "/before", 1);
    // If it were set in the caller's environment, the folder would stay and the last checks would
    // fail.
    unsetenv("KD_KEEP_BOARD");
    std::string parent;
    {
        kdtest::BoardFolder board;
        ASSERT_TRUE(board.Ok()) << board.Error();
        parent = board.Parent();
        EXPECT_STREQ(getenv("KD_BOARD_ROOT"), board.Root().c_str());
        for (const char* dir : {"/mnt/mmc", "/mnt/mmc1", "/mnt/userdata", "/mnt/blackbox/bin", "/tmp", "/sys", "/dev"})
            EXPECT_TRUE(fs::is_directory(board.Path(dir))) << dir;
        // The names are compared as a whole list, so anything else on the card fails the test too.
        std::vector<std::string> card;
        for (const auto& entry : fs::directory_iterator(board.Path("/mnt/mmc"))) card.push_back(entry.path().filename());
        EXPECT_EQ(card, std::vector<std::string>{".CONFIG"}) << "an empty card but for its service folder";
        EXPECT_TRUE(fs::is_empty(board.Path("/mnt/mmc/.CONFIG")));
        EXPECT_EQ(board.Journal(), "");
        EXPECT_EQ(board.ReadFile("/proc/mounts"), "");
        EXPECT_EQ(board.ReadFile("/mnt/userdata/pointercal"), "7680 0 0 0 12800 0 65536 480 800");
        EXPECT_EQ(board.ReadFile("/sys/devices/platform/soc/sdc0/sunxi_insert"), "inserted\n");
        EXPECT_TRUE(fs::exists(board.Path("/dev/mmcblk0p1")));
        EXPECT_FALSE(fs::exists(board.Path("/clock.offset")));
        // The built programs sit where the board has them, as copies.
        for (const char* program : {"kdmain", "kdcapture", "kdscreen", "kdreplay", "avimend"}) {
            std::string built = kdtest::BoardFolder::DefaultBinDir() + "/" + program;
            // A program that was not built is left out, so the test also runs with a partial
            // build.
            if (!fs::exists(built)) continue;
            EXPECT_TRUE(board.HasProgram(program)) << program;
            EXPECT_FALSE(fs::is_symlink(board.Path(std::string("/mnt/blackbox/bin/") + program))) << program;
        }
        ASSERT_TRUE(board.InstallProgram(KD_BOARD_PROBE));
        EXPECT_TRUE(board.HasProgram("kd_board_probe"));
    }
    // The inner block has ended, so the board's destructor has run.
    EXPECT_FALSE(fs::exists(parent));
    EXPECT_STREQ(getenv("KD_BOARD_ROOT"), "/before") << "the variable is given back";
}

TEST(HarnessBoardFolder, KeepsTheFolderWhenAsked)
{
    setenv("KD_KEEP_BOARD", "1", 1);
    std::string parent;
    {
        kdtest::BoardFolder board;
        ASSERT_TRUE(board.Ok()) << board.Error();
        parent = board.Parent();
    }
    // Unset again, or later boards in this process would be kept as well. The destructor has
    // already read it.
    unsetenv("KD_KEEP_BOARD");
    EXPECT_TRUE(fs::is_directory(parent + "/board"));
    // The kept folder is the test's own to remove.
    fs::remove_all(parent);
}

TEST(HarnessBoardFolder, EndsWhatStillRunsOnTheBoard)
{
    pid_t detached = -1;
    {
        kdtest::BoardFolder board;
        ASSERT_TRUE(board.Ok()) << board.Error();
        ASSERT_TRUE(board.InstallProgram(KD_BOARD_PROBE));
        // The first probe runs a shell command ending in "&", so it ends while the second goes on
        // in the background. Program knows only the first, which leaves the second to the board's
        // destructor.
        kdtest::Program probe(board, "kd_board_probe", {"system", "/mnt/blackbox/bin/kd_board_probe stubborn &"});
        ASSERT_TRUE(probe.Start()) << probe.Error();
        ASSERT_TRUE(probe.Wait());
        // The pid of the background program is known only from the journal, so its line must be
        // there before it is read.
        ASSERT_TRUE(board.WaitForJournal(R"(started .* \[(\d+)\] in the background)"));
        std::string journal = board.Journal();
        size_t at = journal.find("kd_board_probe [");
        ASSERT_NE(at, std::string::npos);
        // atoi starts just behind the bracket and stops at the first character that is no digit:
        // "kd_board_probe [4711]" gives 4711.
        detached = atoi(journal.c_str() + at + strlen("kd_board_probe ["));
        ASSERT_GT(detached, 0);
        // Signal 0 sends nothing and only checks that the process exists.
        EXPECT_EQ(kill(detached, 0), 0) << "the detached program runs";
    }
    bool gone = kdtest::WaitUntil([detached] {
        FILE* file = fopen(("/proc/" + std::to_string(detached) + "/stat").c_str(), "r");
        // With no stat file the process is gone, and the starting value 'Z' reports just that.
        char state = 'Z';
        if (file) {
            // The fields are pid, name and state. Skipping the name with %*s works because this
            // program's name has no space.
            fscanf(file, "%*d %*s %c", &state);
            fclose(file);
        }
        // A zombie counts as ended: it was killed, and only its parent has yet to collect it.
        return state == 'Z';
    });
    EXPECT_TRUE(gone) << "pid " << detached << " outlived its board";
}

TEST(HarnessProgram, StartsOnTheBoardAndReportsHowItEnded)
{
    // Declared before the programs, so it is destroyed after them. Each Program holds a reference
    // to its board.
    kdtest::BoardFolder board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    ASSERT_TRUE(board.InstallProgram(KD_BOARD_PROBE));

    kdtest::Program env(board, "kd_board_probe", {"env"}, {"KD_EXTRA=1"});
    ASSERT_TRUE(env.Start()) << env.Error();
    EXPECT_TRUE(env.WaitForLine("^root=" + board.Root() + "$")) << env.Log();
    // Waited for after "root=" because a wait looks only behind the last matched line, so the two
    // checks follow the order of the output.
    EXPECT_TRUE(env.WaitForLine("^cwd=" + board.Root() + "$")) << "runs from the board's root: " << env.Log();
    ASSERT_TRUE(env.Wait());
    EXPECT_EQ(env.ExitStatus(), 0);

    kdtest::Program exits(board, "kd_board_probe", {"exit", "9"});
    ASSERT_TRUE(exits.Start());
    ASSERT_TRUE(exits.Wait());
    EXPECT_EQ(exits.ExitStatus(), 9);
    // WaitForLine looks through the log once and returns, as an ended program adds no more lines.
    EXPECT_FALSE(exits.WaitForLine("never", 100)) << "an ended program's log gives up at once";

    kdtest::Program sleeper(board, "kd_board_probe", {"sleep"});
    ASSERT_TRUE(sleeper.Start());
    // Waiting for this line makes sure the program is up before Stop signals it.
    ASSERT_TRUE(sleeper.WaitForLine("^ready \\d+$"));
    EXPECT_FALSE(sleeper.WaitForLine("^ready", 100)) << "a line is matched once";
    EXPECT_TRUE(sleeper.Running());
    // 128 + 15 = 143: SIGTERM alone was enough.
    EXPECT_EQ(sleeper.Stop(), 128 + SIGTERM);

    kdtest::Program stubborn(board, "kd_board_probe", {"stubborn"});
    ASSERT_TRUE(stubborn.Start());
    ASSERT_TRUE(stubborn.WaitForLine("^ready"));
    // The probe outlasts SIGTERM for the 200 ms given, so Stop goes on to SIGKILL and the status
    // is 128 + 9 = 137.
    EXPECT_EQ(stubborn.Stop(200), 128 + SIGKILL);

    kdtest::Program missing(board, "kdnothing");
    // Start finds no such file on the board and fails before it forks.
    EXPECT_FALSE(missing.Start());
    EXPECT_NE(missing.Error().find("not on the board"), std::string::npos);
}

TEST(HarnessProgram, FeedsStandardInputAndKeepsTheStreamsApart)
{
    kdtest::BoardFolder board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    ASSERT_TRUE(board.InstallProgram("/bin/cat"));
    ASSERT_TRUE(board.InstallProgram("/usr/bin/head"));
    ASSERT_TRUE(board.InstallProgram(KD_BOARD_PROBE));

    // cat copies its standard input for "-" and then complains about "/missing" on standard error,
    // so one run fills both streams.
    kdtest::Program cat(board, "cat", {"-", "/missing"});
    cat.PipeInput();
    cat.SeparateOutput();
    ASSERT_TRUE(cat.Start()) << cat.Error();
    EXPECT_TRUE(cat.Input("one\n"));
    EXPECT_TRUE(cat.Input("two\n"));
    // cat reads until its input ends. Without this, the Wait below would run into its timeout.
    cat.CloseInput();
    ASSERT_TRUE(cat.Wait());
    EXPECT_EQ(cat.Output(), "one\ntwo\n");
    EXPECT_NE(cat.Log().find("/missing"), std::string::npos) << cat.Log();
    EXPECT_EQ(cat.Log().find("one"), std::string::npos) << "standard output went into the log";
    EXPECT_FALSE(cat.Input("late\n")) << "input after CloseInput";

    // Input for a program that stopped reading fails; the test process lives on.
    kdtest::Program head(board, "head", {"-n", "1"});
    head.PipeInput();
    ASSERT_TRUE(head.Start()) << head.Error();
    EXPECT_TRUE(head.Input("first\n"));
    // Once head has ended, its end of the socket is closed and sending can fail.
    ASSERT_TRUE(head.Wait());
    bool refused = false;
    // Stops at the first refusal. The limit of 100 keeps the loop finite if none comes.
    for (int i = 0; i < 100 && !refused; i++) refused = !head.Input(std::string(4096, 'x'));
    EXPECT_TRUE(refused);
    // Without SeparateOutput() the standard output is in the log.
    EXPECT_EQ(head.Log(), "first\n");

    kdtest::Program hidden(board, "kd_board_probe", {"env"});
    hidden.HideBoard();
    ASSERT_TRUE(hidden.Start()) << hidden.Error();
    ASSERT_TRUE(hidden.Wait());
    // Start removes the variable from the child's environment even though the board has set it in
    // this process.
    EXPECT_EQ(hidden.ExitStatus(), 1);
    EXPECT_NE(hidden.Log().find("KD_BOARD_ROOT is not set"), std::string::npos) << hidden.Log();
}

TEST(HarnessFakePeer, RecordsWhatItReceivesAndSendsWhatItIsAsked)
{
    KD_REQUIRE_PRIVATE_IPC();
    // Both peers use the one queue and are told apart by record type, 1000 and 2000.
    kdtest::FakePeer kdmain(1000, "fake kdmain");
    kdtest::FakePeer kdscreen(2000, "fake kdscreen");
    ASSERT_TRUE(kdmain.Ok() && kdscreen.Ok());

    const char payload[] = "KDMAIN_INFO";
    // sizeof counts the ending zero, 11 + 1 = 12 bytes, so the received data can be compared as a
    // string.
    ASSERT_TRUE(kdmain.Send(2000, 2026, payload, sizeof payload));
    ASSERT_TRUE(kdmain.SendInt(2000, 2007, 47));
    IPC_MESSAGE got;
    ASSERT_TRUE(kdscreen.WaitFor(2026, kdtest::kPatienceMs, &got));
    EXPECT_EQ(got.type, 2000);
    EXPECT_EQ(got.size, static_cast<int>(sizeof payload));
    EXPECT_STREQ(got.data, payload);
    ASSERT_TRUE(kdscreen.WaitFor(2007, kdtest::kPatienceMs, &got));
    int notice = 0;
    // The payload is plain bytes, so the int is copied out, not read through a cast pointer.
    memcpy(&notice, got.data, sizeof notice);
    EXPECT_EQ(notice, 47);
    EXPECT_EQ(kdscreen.Count(2026), 1u);
    EXPECT_EQ(kdmain.Count(2026), 0u) << "each peer takes its own type only";

    ASSERT_TRUE(kdscreen.Send(1000, 1134));
    ASSERT_TRUE(kdscreen.Send(1000, 1134));
    // Waiting for one record would not do: the second could still be on its way when the list is
    // read.
    EXPECT_TRUE(kdmain.WaitForCount(1134, 2));
    std::vector<kdtest::FakePeer::Received> all = kdmain.Messages();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_LE(all[0].when, all[1].when);

    // After a sync what was sent before is in, and the sync's marker is not kept.
    ASSERT_TRUE(kdscreen.Send(1000, 1135));
    ASSERT_TRUE(kdmain.Sync());
    EXPECT_EQ(kdmain.Count(1135), 1u);
    // Two records 1134 and one 1135. A kept marker would make four.
    EXPECT_EQ(kdmain.Messages().size(), 3u);

    // A record nobody takes keeps the queue from being empty.
    ASSERT_TRUE(kdmain.Send(7000, 7001));
    EXPECT_FALSE(kdtest::IpcQueueEmpty());
    IPC_MESSAGE left;
    ASSERT_EQ(IPCMessageReceive(&left, 7000, 1), 1);
    EXPECT_TRUE(kdtest::IpcQueueEmpty());

    // One byte over the limit, so Send refuses it before it reaches the queue.
    char big[801] = {};
    EXPECT_FALSE(kdmain.Send(2000, 2026, big, sizeof big)) << "over 800 bytes";
    // This wait is meant to run out, so it is kept short.
    EXPECT_FALSE(kdscreen.WaitFor(9999, 200));
    kdscreen.Clear();
    EXPECT_EQ(kdscreen.Count(2026), 0u);
}

// A queue one test leaves behind, with a record waiting in it, is not there
// for the next test of the same process. The two run, in this order, in a
// process of their own (below), as ctest starts every test alone.
TEST(HarnessTestMain, DISABLED_AQueueLeftBehindByOneTest)
{
    KD_REQUIRE_PRIVATE_IPC();
    int queue = msgget(IPC_QUEUE_KEY, IPC_CREAT | 0660);
    ASSERT_GE(queue, 0);
    struct {
        long type;
        char body[8];
    } record = {1000, "left"};
    ASSERT_EQ(msgsnd(queue, &record, sizeof record.body, IPC_NOWAIT), 0);
    // A second queue under another key shows that the clean-up removes every queue, not just the
    // one the programs use.
    ASSERT_GE(msgget(43214321, IPC_CREAT | 0600), 0);
}

TEST(HarnessTestMain, DISABLED_IsGoneInTheNext)
{
    KD_REQUIRE_PRIVATE_IPC();
    // Without IPC_CREAT msgget only looks, so a negative result means that no queue has this key.
    EXPECT_LT(msgget(IPC_QUEUE_KEY, 0), 0);
    EXPECT_LT(msgget(43214321, 0), 0);
    // The listener removed both queues before this test began, so nothing is left to count.
    EXPECT_EQ(KdTestRemoveAllQueues(), 0);
}

TEST(HarnessTestMain, AQueueLeftBehindByOneTestIsGoneInTheNext)
{
    KD_REQUIRE_PRIVATE_IPC();
    std::string text;
    // Runs this same test program again with just the two tests above. Their DISABLED_ prefix
    // keeps them out of a normal run, where their order and shared process would not be given.
    EXPECT_EQ(kdtest::RunTool({"/proc/self/exe", "--gtest_also_run_disabled_tests",
                               "--gtest_filter=HarnessTestMain.DISABLED_AQueueLeftBehindByOneTest:"
                               "HarnessTestMain.DISABLED_IsGoneInTheNext"},
                              &text),
              0)
        << text;
    // The exit status alone is not enough: it is 0 as well when the tests are skipped or the
    // filter matches none.
    EXPECT_NE(text.find("[  PASSED  ] 2 tests."), std::string::npos) << text;
}
