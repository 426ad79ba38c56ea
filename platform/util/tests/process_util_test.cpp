// Finding and ending processes by name, on this board only.
#include "harness.h"
#include "platform_util.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

// Starts a small probe program on the board in different modes and checks that AppIsRunning and
// KillApp act on the right process. The fixture installs the probe before each test, and the tests
// then start it to sleep, to exit at once or to resist SIGTERM. A process must match by name and
// belong to the current board before it is reported or signalled. The call stack test stands apart
// and uses a forked child instead of a board.
class ProcessUtilTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(board.Ok()) << board.Error();
        ASSERT_TRUE(board.InstallProgram(KD_BOARD_PROBE));
    }
    kdtest::BoardFolder board;
};

TEST_F(ProcessUtilTest, FindsOnlyThisBoardsProcessOfExactlyThatName)
{
    EXPECT_LT(AppIsRunning("kd_board_probe"), 0);
    kdtest::Program probe(board, "kd_board_probe", {"sleep"});
    ASSERT_TRUE(probe.Start()) << probe.Error();
    // The ready line shows that the probe itself is running, so the lookup by name cannot come too
    // early.
    ASSERT_TRUE(probe.WaitForLine("^ready"));
    EXPECT_EQ(AppIsRunning("kd_board_probe"), probe.Pid());
    for (const char* name : {"kd_board_prob", "kd_board_probe2", "board_probe", "", "kdmain"})
        EXPECT_LT(AppIsRunning(name), 0) << name;
    EXPECT_LT(AppIsRunning(nullptr), 0);

    // The same program on another board is not seen from this one.
    {
        // While this second board exists, lookups go to it; when the block ends they must go back
        // to the first, which the check after it confirms.
        kdtest::BoardFolder other;
        ASSERT_TRUE(other.Ok());
        EXPECT_LT(AppIsRunning("kd_board_probe"), 0) << "the other board runs nothing";
    }
    EXPECT_EQ(AppIsRunning("kd_board_probe"), probe.Pid());
}

TEST_F(ProcessUtilTest, SkipsZombies)
{
    kdtest::Program probe(board, "kd_board_probe", {"exit", "0"});
    ASSERT_TRUE(probe.Start()) << probe.Error();
    // Not reaped yet: a zombie until the harness waits for it.
    kdtest::WaitUntil([&] {
        // Stays 0 when the stat file cannot be opened, so that round simply counts as not yet a
        // zombie.
        char state = 0;
        FILE* stat = fopen(("/proc/" + std::to_string(probe.Pid()) + "/stat").c_str(), "r");
        if (stat) {
            // The state is the third field, after the pid and the name in brackets; skipping the
            // name with %*s works because this one has no spaces.
            fscanf(stat, "%*d %*s %c", &state);
            fclose(stat);
        }
        return state == 'Z';
    });
    EXPECT_LT(AppIsRunning("kd_board_probe"), 0);
    EXPECT_EQ(KillApp("kd_board_probe", probe.Pid()), 0);
}

TEST_F(ProcessUtilTest, KillAppEndsTheNamedProcessAndNoOther)
{
    kdtest::Program probe(board, "kd_board_probe", {"sleep"});
    kdtest::Program stubborn(board, "kd_board_probe", {"stubborn"});
    ASSERT_TRUE(probe.Start() && stubborn.Start());
    ASSERT_TRUE(probe.WaitForLine("^ready") && stubborn.WaitForLine("^ready"));

    EXPECT_EQ(KillApp("kd_board_probe", AppIsRunning("kdcapture")), 0) << "not running: pid -1";
    EXPECT_EQ(KillApp("kdcapture", probe.Pid()), 0) << "a pid under another name is left alone";
    EXPECT_EQ(KillApp("kd_board_probe", getpid()), 0) << "a process of no board is left alone";
    EXPECT_TRUE(probe.Running());

    EXPECT_EQ(KillApp("kd_board_probe", probe.Pid()), 1);
    ASSERT_TRUE(probe.Wait());
    // A death by signal is reported as 128 plus its number: 143 for SIGTERM (15), 137 for SIGKILL
    // (9).
    EXPECT_EQ(probe.ExitStatus(), 128 + SIGTERM);

    EXPECT_EQ(KillApp("kd_board_probe", stubborn.Pid()), 1) << "SIGTERM ignored: SIGKILL follows";
    ASSERT_TRUE(stubborn.Wait());
    EXPECT_EQ(stubborn.ExitStatus(), 128 + SIGKILL);
    EXPECT_TRUE(board.WaitForJournal(R"(kill: kd_board_probe \[\d+\] still running, SIGKILL)", 0));
}

TEST(CallStack, PrintsTheFramesOnStandardOutput)
{
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    // The child redirects its own standard output, so the test runner's stays as it was.
    pid_t child = fork();
    if (child == 0) {
        dup2(out[1], 1);
        API_PrintCallStack();
        // Leaves without running the exit handlers the child inherited from the test runner.
        _exit(0);
    }
    // While the parent holds a write end, read never reports the end of the data and the loop
    // below would hang.
    close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    // Reaped only after the pipe is drained; a child blocked on a full pipe would never exit.
    waitpid(child, nullptr, 0);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(text.rfind("Call stack (", 0), 0u) << text;
    EXPECT_GE(std::count(text.begin(), text.end(), '\n'), 3) << text;
    EXPECT_NE(text.find("API_PrintCallStack"), std::string::npos) << "function names: " << text;
}
