// Process-wide functions: program directory, debug print and usage report.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "app.h"
#include "board.h"
#include "harness.h"

namespace {

// Exercises state that the whole process shares: the program directory, the debug print and the
// usage report. The directory tests change the working directory, call SetCurrPath with a program
// name as typed on a command line, and read the result back through GetCurrPath. Since the working
// directory outlives a test, it is saved first and restored at the end. The print and usage tests
// set up the global appContext and compare captured standard output.
class KdmainProgramDirectory : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppDebugInit();
        ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
        // mkdtemp replaces the X characters in place, so this must be a writable array; afterwards
        // it holds the real folder name.
        char pattern[] = "/tmp/kdmain-path-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        top = pattern;
        ASSERT_EQ(system(("mkdir -p " + top + "/mnt/blackbox/bin " + top + "/mnt/blackbox/run").c_str()), 0);
    }
    void TearDown() override
    {
        // The process leaves the temporary tree before the tree is deleted.
        if (chdir(saved) != 0) ADD_FAILURE() << "cannot return to " << saved;
        // top stays empty when SetUp stopped before the folder was made, and then there is nothing
        // to delete.
        if (!top.empty()) {
            int ignored = system(("rm -rf " + top).c_str());
            (void)ignored;
        }
    }
    char saved[PATH_MAX];
    std::string top;
};

}  // namespace

TEST_F(KdmainProgramDirectory, ComesFromTheResolvedPathOfTheProgram)
{
    // Neither bin2 nor any kdmain file is created in the tree, so the result must not depend on
    // the program existing. From run, "../bin/kdmain" resolves to the bin folder. A program
    // directly in the root gives "/", and a bare name without a slash gives a fixed folder, whose
    // trailing slash is kept.
    struct {
        const char* workDir;   // under the test folder
        const char* program;
        std::string expected;  // "@" stands for the test folder
    } cases[] = {
        {"/mnt/blackbox/bin", "./kdmain", "@/mnt/blackbox/bin"},
        {"/mnt/blackbox/run", "../bin/kdmain", "@/mnt/blackbox/bin"},
        {"/mnt/blackbox/bin", "../../blackbox/./bin/kdmain", "@/mnt/blackbox/bin"},
        {"/mnt/blackbox/run", "bin2/kdmain", "@/mnt/blackbox/run/bin2"},
        {"/mnt", "/mnt/blackbox/bin/kdmain", "/mnt/blackbox/bin"},
        {"/mnt", "/kdmain", "/"},
        {"/mnt", "kdmain", "/mnt/blackbox/bin/"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(chdir((top + c.workDir).c_str()), 0);
        char program[PATH_MAX];
        snprintf(program, sizeof(program), "%s", c.program);
        SetCurrPath(program);
        std::string expected = c.expected;
        // The folder name differs on each run, so the expected path is put together here;
        // substr(1) drops the "@".
        if (expected[0] == '@') expected = top + expected.substr(1);
        EXPECT_EQ(std::string(GetCurrPath()), expected) << c.program << " from " << c.workDir;
    }
}

// A program in a board folder of 250 characters, named by its host path or
// from a working folder there: the program folder is the board's, and the
// log speaks board paths.
TEST(KdmainProgramDirectoryOnABoard, IsTheBoardPathWhateverTheBoardFoldersLength)
{
    kdtest::BoardFolder board("", 250);
    ASSERT_TRUE(board.Ok()) << board.Error();
    ASSERT_EQ(board.Root().size(), 250u);
    // The second case uses the run folder as its working directory, so it has to exist in the
    // board.
    ASSERT_TRUE(board.WriteFile("/mnt/blackbox/run/.keep", ""));
    char saved[PATH_MAX];
    ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
    AppDebugInit();
    const struct {
        const char* workDir;   // a board folder
        std::string program;
    } cases[] = {
        {"/mnt/blackbox/bin", "./kdmain"},
        {"/mnt/blackbox/run", "../bin/kdmain"},
        {"/mnt", board.Path("/mnt/blackbox/bin/kdmain")},
        {"/mnt", "/mnt/blackbox/bin/kdmain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program + " from " + c.workDir);
        ASSERT_EQ(chdir(board.Path(c.workDir).c_str()), 0);
        std::vector<char> program(c.program.begin(), c.program.end());
        // The iterator range leaves out the string's terminator, which SetCurrPath's C string
        // needs.
        program.push_back('\0');
        testing::internal::CaptureStdout();
        SetCurrPath(program.data());
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_STREQ(GetCurrPath(), "/mnt/blackbox/bin");
        EXPECT_EQ(out.find(board.Root()), std::string::npos) << out;
    }
    // Later tests in this process inherit the working directory.
    ASSERT_EQ(chdir(saved), 0);
}

TEST(KdmainAppDebugPrint, IsSilentBeforeInitAndFollowsTheLevel)
{
    // An earlier test may already have run AppDebugInit, so the state before it is put back by
    // hand.
    appContext.debugText = nullptr;
    testing::internal::CaptureStdout();
    AppDebug(-1, "before init\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    setenv("BB_DEBUG_APP", "2", 1);
    AppDebugInit();
    testing::internal::CaptureStdout();
    // With the level at 2, messages of level -1 and 2 pass and level 3 is dropped. Level -1 was
    // silent above only because the print had not been initialised.
    AppDebug(-1, "error\n");
    AppDebug(2, "trace\n");
    AppDebug(3, "detail\n");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "[APP] error\n[APP] trace\n");
    unsetenv("BB_DEBUG_APP");
}

TEST(KdmainAppDebugPrint, LongLineIsCutAtTheBuffer)
{
    AppDebugInit();
    std::string longText(3000, 'x');
    testing::internal::CaptureStdout();
    AppDebug(0, "%s\n", longText.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    // The prefix, 3000 letters and the newline would make 3007 characters; 1023 remain, so the
    // newline is lost as well.
    EXPECT_EQ(out.size(), 1023u);
    EXPECT_EQ(out.compare(0, 6, "[APP] "), 0);
}

TEST(KdmainUsageReport, ReadsTheBoardsMemoryFigures)
{
    kdtest::BoardFolder board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    ASSERT_EQ(BoardInit("kdmain_test"), 1);
    AppDebugInit();
    // Used memory is total less free, buffers and cached: 262144 - 102400 - 10240 - 51200 = 98304
    // kB, or 96M. Of 256M that is 37.5 percent, printed as 37. MemAvailable would give another
    // figure and plays no part. CMA in use is 65536 - 32768 kB, or 32M.
    ASSERT_TRUE(board.WriteFile("/proc/meminfo",
                                "MemTotal:         262144 kB\nMemFree:          102400 kB\nMemAvailable:     150000 kB\n"
                                "Buffers:           10240 kB\nCached:            51200 kB\nSwapCached:            0 kB\n"
                                "CmaTotal:          65536 kB\nCmaFree:           32768 kB\n"));
    appContext.info.temperature = 41;
    appContext.info.voltageLevel = 12.5f;
    appContext.info.gpsSnr = 33;
    appContext.cpuUser = 7;
    appContext.cpuSystem = 3;
    testing::internal::CaptureStdout();
    AppDisplayUsage(0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Temp:041 'C. Volt:12.5 V GPS:33 dB\n"), std::string::npos) << out;
    EXPECT_NE(out.find("MEM: 96M/256M 37% (CMA 32M/64M, free 32.0M)\n"), std::string::npos) << out;
    // The report also leaves its figures in appContext as whole numbers: memory used and total in
    // megabytes, then user and system CPU.
    EXPECT_EQ(appContext.usageReport[0], 96);
    EXPECT_EQ(appContext.usageReport[1], 256);
    EXPECT_EQ(appContext.usageReport[2], 7);
    EXPECT_EQ(appContext.usageReport[3], 3);
}
