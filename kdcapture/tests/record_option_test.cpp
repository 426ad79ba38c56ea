// The recorder's service and debug option files and the ISP tuning version,
// on a simulated board.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "record.h"
#include "record_option.h"
#include "record_vvr.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own BoardFolder, writes files under board paths that board.Path turns into
// host paths, runs the recorder's reading call and checks the getters. The modes, clocks and
// version that the getters return outlive a single call, so a test has to set or reload whatever
// it depends on.
class RecordOption : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no test works on a board that
        // failed to set up.
        ASSERT_TRUE(board.Ok()) << board.Error();
        RecordLogInit();
    }
    // Creates the missing parent folders first. The assertion returns from this helper only, so
    // after a failed write the calling test still runs on.
    void Write(const std::string& boardPath, const std::string& text)
    {
        fs::create_directories(fs::path(board.Path(boardPath)).parent_path());
        ASSERT_TRUE(board.WriteFile(boardPath, text));
    }
    // A path that does not exist is no error for remove_all, so the first row of a table can call
    // this too.
    void Remove(const std::string& boardPath) { fs::remove_all(board.Path(boardPath)); }

    kdtest::BoardFolder board;
};

TEST_F(RecordOption, OptionFilesSetTheModesAndCodecClocks)
{
    // Accepted clocks are rounded up to a multiple of 24: 101 gives 120, 480 stays, and 9999 gives
    // 10008, above the input limit. 100 and 10000 are both refused, and a refused line keeps its
    // place as 0. The set flag follows the presence of lines, not their validity: four refused
    // lines still give 1, an empty file gives 0.
    const struct {
        const char* name;
        std::vector<std::pair<const char*, const char*>> files;   // name in .CONFIG, text
        int isp, ahd, clockSet;
        int clocks[4];
    } cases[] = {
        {"no files", {}, 0, 0, 0, {0, 0, 0, 0}},
        {"isp marker", {{"isp_debug.txt", ""}}, 1, 0, 0, {0, 0, 0, 0}},
        {"ahd marker", {{"ahd_debug.txt", "1\n"}}, 0, 1, 0, {0, 0, 0, 0}},
        {"clocks rounded to 24", {{"codec-clk.txt", "100\n101\n480\n9999\n"}}, 0, 0, 1, {0, 120, 480, 10008}},
        {"out of range clocks", {{"codec-clk.txt", "24\n10000\n-200\nabc\n"}}, 0, 0, 1, {0, 0, 0, 0}},
        {"empty clock file", {{"codec-clk.txt", ""}}, 0, 0, 0, {0, 0, 0, 0}},
        {"lines after the fourth", {{"codec-clk.txt", "200\n300\n400\n500\n600\n"}}, 0, 0, 1, {216, 312, 408, 504}},
        {"two lines", {{"codec-clk.txt", "121\n144"}}, 0, 0, 1, {144, 144, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the marker of one row would still count in the next. The zeros expected
        // after a row that set something also check that RecordStartOptionCheck clears old
        // results.
        Remove("/mnt/mmc/.CONFIG");
        for (const auto& f : c.files) Write(std::string("/mnt/mmc/.CONFIG/") + f.first, f.second);
        RecordStartOptionCheck();
        EXPECT_EQ(Record_get_isp_debug_mode(), c.isp);
        EXPECT_EQ(Record_get_ahd_debug_mode(), c.ahd);
        EXPECT_EQ(RecordIsCustomClockSet(), c.clockSet);
        for (int i = 0; i < 4; i++) EXPECT_EQ(RecordGetCustomCodecCLK(i), c.clocks[i]) << "entry " << i;
    }
}

TEST_F(RecordOption, ClockEntriesOutsideTheTableGiveTheFirst)
{
    // Entry 0 becomes 120 and entry 1 stays 480, so an index outside the table that returns 120
    // can only have fallen back to entry 0.
    Write("/mnt/mmc/.CONFIG/codec-clk.txt", "101\n480\n");
    RecordStartOptionCheck();
    EXPECT_EQ(RecordGetCustomCodecCLK(7), 120);
    EXPECT_EQ(RecordGetCustomCodecCLK(4), 120);
    EXPECT_EQ(RecordGetCustomCodecCLK(-1), 120);
}

TEST_F(RecordOption, TuningVersionComesFromTheOnlyVersionFile)
{
    // Debug mode must be on for any version to be read. An existing card folder decides alone,
    // even when it holds no version file; otherwise the linear or wdr folder matching the argument
    // is searched, with no fallback between them. Exactly one version file must be found, at
    // whatever depth, and its first line is returned with its newline.
    const struct {
        const char* name;
        int debug;
        int wdr;
        std::vector<std::pair<const char*, const char*>> files;
        const char* version;   // null: none
    } cases[] = {
        {"debug mode off", 0, 0, {{"/mnt/mmc/isp_config/isp_ver.txt", "V1\n"}}, nullptr},
        {"card folder, nested", 1, 0, {{"/mnt/mmc/isp_config/day/tuning_ver_2.txt", "V2.13\nsecond\n"}}, "V2.13\n"},
        {"linear files", 1, 0, {{"/mnt/blackbox/bin/isp-ini/linear/ver.txt", "L7\n"}}, "L7\n"},
        {"wdr files", 1, 1,
         {{"/mnt/blackbox/bin/isp-ini/linear/ver.txt", "L7\n"}, {"/mnt/blackbox/bin/isp-ini/wdr/a_ver.txt", "W3\n"}},
         "W3\n"},
        {"wdr asked, only linear", 1, 1, {{"/mnt/blackbox/bin/isp-ini/linear/ver.txt", "L7\n"}}, nullptr},
        {"two version files", 1, 0, {{"/mnt/mmc/isp_config/a_ver.txt", "A\n"}, {"/mnt/mmc/isp_config/b_ver.txt", "B\n"}},
         nullptr},
        {"card folder without one decides", 1, 0,
         {{"/mnt/mmc/isp_config/readme.txt", "x\n"}, {"/mnt/blackbox/bin/isp-ini/linear/ver.txt", "L7\n"}}, nullptr},
        {"long line cut to 31", 1, 0, {{"/mnt/mmc/isp_config/ver.txt", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"}},
         "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both places are emptied, because a card folder left from an earlier row would hide the
        // board's own files.
        Remove("/mnt/mmc/isp_config");
        Remove("/mnt/blackbox/bin/isp-ini");
        for (const auto& f : c.files) Write(f.first, f.second);
        Record_set_isp_debug_mode(c.debug);
        const char* version = Record_isp_tuning_ver_reload(c.wdr);
        if (c.version == nullptr) {
            EXPECT_EQ(version, nullptr) << version;
        } else {
            ASSERT_NE(version, nullptr);
            EXPECT_STREQ(version, c.version);
            // The getter must give the text the reload just stored, without reading the files
            // again.
            EXPECT_STREQ(Record_isp_tuning_ver_get(), c.version);
        }
    }
}

// As the recorder starts: in a process of its own, since the tests before
// this one in this process read versions.
TEST_F(RecordOption, NoVersionBeforeOneWasRead)
{
    // This style starts the test binary again for the child. A plain fork would inherit a version
    // already read by an earlier test, and the getter would not return null.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(Record_isp_tuning_ver_get() == nullptr ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST_F(RecordOption, CardFolderNamesNeverReachAShell)
{
    // A folder on the card whose name is shell syntax.
    Write("/mnt/mmc/isp_config/x;touch pwned $(touch pwned2)`touch pwned3`/isp_ver.txt", "V9\n");
    // With the mode at 0 the reload returns null before the odd folder name matters.
    Record_set_isp_debug_mode(1);
    const char* version = Record_isp_tuning_ver_reload(0);
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version, "V9\n");
    for (const std::string& line : board.JournalLines())
        EXPECT_EQ(line.find("run:"), std::string::npos) << "a command ran: " << line;
    // A relative touch lands in the working directory of whatever shell ran it, so both the
    // board's root and the test's own directory are checked.
    for (const char* name : {"pwned", "pwned2", "pwned3"}) {
        EXPECT_FALSE(fs::exists(board.Path(std::string("/") + name)));
        EXPECT_FALSE(fs::exists(name));
    }
}

}  // namespace
