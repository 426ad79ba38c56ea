// kdquota: the count arithmetic on hand-made tables, and whole runs over the
// settings store on a simulated card, in process and as the program.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "board.h"
#include "harness.h"
#include "hw_card.h"
#include "hw_sim.h"
#include "kdquota.h"
#include "settings_store.h"

namespace {

namespace fs = std::filesystem;

// The bytes the board fixture's card also comes to: 8192 MiB, or 262144 blocks of 32768 bytes, is
// 8589934592. The suffix makes the shift 64 bits wide, since the result does not fit in 32.
const unsigned long long kEightGiB = 8ULL << 30;

// Blank lines inside the text are kept as empty strings, which the count test relies on for its
// first expected line. A final newline adds no extra entry, and an empty text gives an empty list,
// so a silent stream counts as 0 lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Each number must be followed by one space, the last one included, so "10 20 " matches while "10
// 20" and an empty line do not. The expression is static so that it is built once, not for each
// line tested.
bool IsNumberList(const std::string& line)
{
    static const std::regex numbers("^([0-9]+ )+$");
    return std::regex_match(line, numbers);
}

// One bit-rate level with a distinct size per kind, so a kind that takes
// another's entry shows.
SFileSize Level(bool driveSize = true)
{
    VIDEO_FIXED_SIZE size{};
    VIDEO_DURATION duration{};
    // Every channel gets the same size, so the expected fixedSize does not depend on which channel
    // the count reads.
    for (int ch = 0; ch < KDCAPTURE_CHANNEL_MAX; ch++) {
        // A zero here stands for a kind that has a share but no file size; the count must then
        // come out as 0 instead of dividing by zero.
        size.fixedDrv[ch] = driveSize ? 98795520 : 0;
        size.fixedEvt[ch] = 32931840;
        size.fixedPark[ch] = 16465920;
        size.fixedUser[ch] = 40000000;
        // Both still types, EVENT_JPG and USER_JPG, are expected with this one size: there are
        // seven record types but only six kinds of size.
        size.fixedJpeg[ch] = 524288;
        size.fixedParkEvt[ch] = 20000000;
    }
    // Filled by position, so the order must follow the struct's fields. The expected lines show
    // the effect: 3600000 ms gives a time-lapse of 3600 x 5 = 18000, and manual's 5000 before and
    // 25000 after give a duration of 30.
    duration = {60000, 3600000, 10000, 20000, 3600000, 10000, 20000, 5000, 25000, 10000, 20000};
    std::vector<SFileSize> levels;
    InsertFileSize(&levels, size, duration);
    return levels[0];
}

// One row of the table: the shares of both cards, the size of the card, and the text that
// GetFileCount must print for them. The rows run against a single level and a single mode, so both
// indexes in the headers are 0.
struct CountCase {
    // Used twice: as the mode name in the printed header and as the suffix of the test's name. The
    // second use limits it to letters, digits and underscores, and it must differ from row to row.
    const char* name;
    SD_RATIO card1;
    SD_RATIO card2;
    // May be smaller than the base reserve of 996147200 bytes. With 536870912 the space left must
    // print as 0, because an unsigned subtraction would otherwise wrap to a huge number, and the
    // file count must be 0 too, not one less.
    unsigned long long cardSize;
    bool driveSize;
    // For stills the reserve and maxSize differ. Three user stills add 3 x 524288 + 5242880 =
    // 6815744 to the reserve, taking 1556147200 to 1562962944, while their maxSize is 4 x 524288 =
    // 2097152. For manual files both use one extra file: ten of 40000000 make 440000000.
    std::vector<std::string> lines;   // after the card-0 header, to the end
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CountCase. Without it a failing row would be shown as a dump of its bytes.
void PrintTo(const CountCase& c, std::ostream* out)
{
    *out << c.name;
}

// A zero leaves a type out of the output. Manual recording has both a share and a number of files,
// and the number wins: 5 % with 10 files is reserved as 10 files, while 5 % with 0 files is
// treated as a share and gives 379689369 / 40000000 = 9, less one, so 8 files.
SD_RATIO Ratio(unsigned drive, unsigned park, unsigned event, unsigned manualShare, unsigned manualFiles,
               unsigned eventStills, unsigned userStills, unsigned parkEvent)
{
    SD_RATIO r{};
    r.ratioDrive = drive;
    r.ratioPark = park;
    r.ratioEvent = event;
    r.ratioManual = manualShare;
    r.numManual = manualFiles;
    r.numEventJpeg = eventStills;
    r.numUserJpeg = userStills;
    r.ratioParkEvent = parkEvent;
    return r;
}

// Needs no board or card, because GetFileCount works from the tables and the size it is handed.
class QuotaCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(QuotaCount, PrintsEachCardsReserveSharesAndFiles)
{
    const CountCase& c = GetParam();
    std::vector<SFileSize> levels = {Level(c.driveSize)};
    std::vector<SRecTypeInfo> modes;
    // CreateRatio takes a plain pointer to QUOTA_SD_NUM entries and cannot check the length, so
    // both cards must be present even when one has no shares. Index 0 is printed as sdNum(0).
    SD_RATIO cards[2] = {c.card1, c.card2};
    CreateRatio(&modes, c.name, cards);
    // Both streams are captured because the split between them is part of what is tested: this
    // report belongs on standard error, and standard output must stay empty.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    GetFileCount(levels, modes, c.cardSize);
    std::string err = testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    std::vector<std::string> expected = {"",
                                         "######################################### bitrateLevel(0)",
                                         std::string("****************************** [0] ") + c.name,
                                         "------------------- sdNum(0)"};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    // The whole list is compared, so a missing, extra or reordered line fails as surely as a wrong
    // number. This is how a type with no share is shown to print nothing.
    EXPECT_EQ(Lines(err), expected);
    EXPECT_EQ(out, "");
}

// Worked by hand. S = card - reserve; a share of v % holds floor(v S / 100)
// bytes and floor(that / F) - 1 files; a count of n reserves n F and one more
// F (5 MiB for stills); duration (dur + pre) / 1000, time-lapse (t / 1000) x 5.
INSTANTIATE_TEST_SUITE_P(
    Tables, QuotaCount,
    ::testing::Values(
        CountCase{"ContinuousShareOfEightGiB",
                  Ratio(60, 0, 0, 0, 0, 0, 0, 0),
                  Ratio(0, 0, 0, 0, 0, 0, 0, 0),
                  kEightGiB,
                  true,
                  {"storageSize(7593787392) = realStorageSize(8589934592) - reservedSize(996147200)",
                   "isManual(0), fixedSize(98795520), duration(60)(dur(60000), pre(0)), timelapse(18000)",
                   "[0] INF : filsCount(45), maxSize(4556272435), totalDuration(2700 (duration(60))), "
                   "totalTimelapseDuration(810000 (timelapseDuration(18000)))",
                   "------------------- sdNum(1)",
                   "storageSize(7593787392) = realStorageSize(8589934592) - reservedSize(996147200)"}},
        CountCase{"TenManualFilesAndTheSecondCardsReserve",
                  Ratio(0, 0, 0, 5, 10, 0, 0, 0),
                  Ratio(50, 0, 0, 0, 2, 0, 3, 0),
                  kEightGiB,
                  true,
                  {"[3] MANUAL : reservedSize(996147200) + (vecSdRatio[0](10) * fixedSize(40000000))",
                   "reservedSize(1436147200)",
                   "storageSize(7153787392) = realStorageSize(8589934592) - reservedSize(1436147200)",
                   "isManual(1), fixedSize(40000000), duration(30)(dur(25000), pre(5000)), timelapse(0)",
                   "[3] MANUAL : filsCount(10), maxSize(440000000), totalDuration(300 (duration(30))), "
                   "totalTimelapseDuration(0 (timelapseDuration(0)))",
                   "------------------- sdNum(1)",
                   // Card 2 goes on from card 1's reserve.
                   "[3] MANUAL : reservedSize(1436147200) + (vecSdRatio[1](2) * fixedSize(40000000))",
                   "reservedSize(1556147200)",
                   "[5] USER_JPG : reservedSize(1556147200) + (vecSdRatio[1](3) * fixedSize(524288))",
                   "reservedSize(1562962944)",
                   "storageSize(7026971648) = realStorageSize(8589934592) - reservedSize(1562962944)",
                   "isManual(0), fixedSize(98795520), duration(60)(dur(60000), pre(0)), timelapse(18000)",
                   "[0] INF : filsCount(34), maxSize(3513485824), totalDuration(2040 (duration(60))), "
                   "totalTimelapseDuration(612000 (timelapseDuration(18000)))",
                   "isManual(1), fixedSize(40000000), duration(30)(dur(25000), pre(5000)), timelapse(0)",
                   "[3] MANUAL : filsCount(2), maxSize(120000000), totalDuration(60 (duration(30))), "
                   "totalTimelapseDuration(0 (timelapseDuration(0)))",
                   "isManual(1), fixedSize(524288), duration(0)(dur(0), pre(0)), timelapse(0)",
                   "[5] USER_JPG : filsCount(3), maxSize(2097152), totalDuration(0 (duration(0))), "
                   "totalTimelapseDuration(0 (timelapseDuration(0)))"}},
        CountCase{"ManualShareWithoutACount",
                  Ratio(0, 0, 0, 5, 0, 0, 0, 0),
                  Ratio(0, 0, 0, 0, 0, 0, 0, 0),
                  kEightGiB,
                  true,
                  {"storageSize(7593787392) = realStorageSize(8589934592) - reservedSize(996147200)",
                   "isManual(0), fixedSize(40000000), duration(30)(dur(25000), pre(5000)), timelapse(0)",
                   "[3] MANUAL : filsCount(8), maxSize(379689369), totalDuration(240 (duration(30))), "
                   "totalTimelapseDuration(0 (timelapseDuration(0)))",
                   "------------------- sdNum(1)",
                   "storageSize(7593787392) = realStorageSize(8589934592) - reservedSize(996147200)"}},
        CountCase{"FiftyEventStills",
                  Ratio(0, 0, 0, 0, 0, 50, 0, 0),
                  Ratio(0, 0, 0, 0, 0, 0, 0, 0),
                  kEightGiB,
                  true,
                  {"[4] EVENT_JPG : reservedSize(996147200) + (vecSdRatio[0](50) * fixedSize(524288))",
                   "reservedSize(1027604480)",
                   "storageSize(7562330112) = realStorageSize(8589934592) - reservedSize(1027604480)",
                   "isManual(1), fixedSize(524288), duration(0)(dur(0), pre(0)), timelapse(0)",
                   "[4] EVENT_JPG : filsCount(50), maxSize(26738688), totalDuration(0 (duration(0))), "
                   "totalTimelapseDuration(0 (timelapseDuration(0)))",
                   "------------------- sdNum(1)",
                   "storageSize(7562330112) = realStorageSize(8589934592) - reservedSize(1027604480)"}},
        CountCase{"ParkingKindsAndUserStillsTakeTheirOwnEntries",
                  Ratio(0, 10, 0, 0, 0, 0, 10, 10),
                  Ratio(0, 0, 0, 0, 0, 0, 0, 0),
                  kEightGiB,
                  true,
                  {"[5] USER_JPG : reservedSize(996147200) + (vecSdRatio[0](10) * fixedSize(524288))",
                   "reservedSize(1006632960)",
                   "storageSize(7583301632) = realStorageSize(8589934592) - reservedSize(1006632960)",
                   "isManual(0), fixedSize(16465920), duration(30)(dur(20000), pre(10000)), timelapse(18000)",
                   "[2] PARK : filsCount(45), maxSize(758330163), totalDuration(1350 (duration(30))), "
                   "totalTimelapseDuration(810000 (timelapseDuration(18000)))",
                   "isManual(1), fixedSize(524288), duration(0)(dur(0), pre(0)), timelapse(0)",
                   "[5] USER_JPG : filsCount(10), maxSize(5767168), totalDuration(0 (duration(0))), "
                   "totalTimelapseDuration(0 (timelapseDuration(0)))",
                   "isManual(0), fixedSize(20000000), duration(30)(dur(20000), pre(10000)), timelapse(0)",
                   "[6] PARK_EVENT : filsCount(36), maxSize(758330163), totalDuration(1080 (duration(30))), "
                   "totalTimelapseDuration(0 (timelapseDuration(0)))",
                   "------------------- sdNum(1)",
                   "storageSize(7583301632) = realStorageSize(8589934592) - reservedSize(1006632960)"}},
        CountCase{"ShareWithoutAFileSize",
                  Ratio(60, 0, 0, 0, 0, 0, 0, 0),
                  Ratio(0, 0, 0, 0, 0, 0, 0, 0),
                  kEightGiB,
                  false,
                  {"storageSize(7593787392) = realStorageSize(8589934592) - reservedSize(996147200)",
                   "isManual(0), fixedSize(0), duration(60)(dur(60000), pre(0)), timelapse(18000)",
                   "[0] INF : filsCount(0), maxSize(4556272435), totalDuration(0 (duration(60))), "
                   "totalTimelapseDuration(0 (timelapseDuration(18000)))",
                   "------------------- sdNum(1)",
                   "storageSize(7593787392) = realStorageSize(8589934592) - reservedSize(996147200)"}},
        CountCase{"CardSmallerThanItsReserve",
                  Ratio(60, 0, 0, 0, 0, 0, 0, 0),
                  Ratio(0, 0, 0, 0, 0, 0, 0, 0),
                  512ULL << 20,
                  true,
                  {"storageSize(0) = realStorageSize(536870912) - reservedSize(996147200)",
                   "isManual(0), fixedSize(98795520), duration(60)(dur(60000), pre(0)), timelapse(18000)",
                   "[0] INF : filsCount(0), maxSize(0), totalDuration(0 (duration(60))), "
                   "totalTimelapseDuration(0 (timelapseDuration(18000)))",
                   "------------------- sdNum(1)",
                   "storageSize(0) = realStorageSize(536870912) - reservedSize(996147200)"}}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

// A fresh board with its card mounted: 8 GiB in 32 KiB clusters.
class QuotaOnBoard : public ::testing::Test {
protected:
    // A failed assertion here is fatal and GoogleTest then skips the test body, so the tests can
    // rely on a mounted card. The model is written before the mount that uses the card.
    void SetUp() override
    {
        ASSERT_TRUE(board.Ok()) << board.Error();
        ASSERT_TRUE(BoardInit("kdquota_test"));
        hw::CardModel card;
        card.sizeMb = 8192;
        ASSERT_TRUE(hw::WriteCardModel(0, card));
        ASSERT_EQ(HwCardMount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, ""), 0) << strerror(errno);
    }
    // The store as the tool finds it: loaded, level and mode chosen.
    static void Settings(int level, int mode)
    {
        SettingLoad(0);
        SaveSettingValue(0, level);
        SaveSettingValue(131, mode);
    }
    // Plans in this process and replaces out and err with the text of the latest run. Both
    // captures are closed before returning, so a test can call it and then read the two strings.
    int Run()
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int status = QuotaMain();
        err = testing::internal::GetCapturedStderr();
        out = testing::internal::GetCapturedStdout();
        return status;
    }
    // The lines of one mode's section of one level.
    std::vector<std::string> Section(int level, const std::string& mode) const
    {
        std::vector<std::string> lines;
        // No level matches -1, so the lines before the first header are dropped.
        int inLevel = -1;
        bool inMode = false;
        for (const std::string& line : Lines(err)) {
            std::smatch m;
            if (std::regex_match(line, m, std::regex("^#+ bitrateLevel\\(([0-9])\\)$"))) {
                inLevel = std::stoi(m[1]);
                // A new level ends the mode before it; otherwise lines between the level header
                // and its first mode header would be taken for the old mode's.
                inMode = false;
            } else if (std::regex_match(line, m, std::regex("^\\*+ \\[[0-9]\\] (.*)$"))) {
                inMode = m[1] == mode;
            } else if (inLevel == level && inMode) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    // GoogleTest builds a new fixture object for each test, so a test that deletes the mount
    // folder does not affect the others.
    kdtest::BoardFolder board;
    std::string out;
    std::string err;
};

TEST_F(QuotaOnBoard, PlansEveryLevelAndModeAndPutsBothSettingsBack)
{
    Settings(2, 1);
    ASSERT_EQ(Run(), 0) << err;
    EXPECT_EQ(GetSettingValue(0), 2);
    EXPECT_EQ(GetSettingValue(131), 1);

    std::vector<std::string> lines = Lines(err);
    // Fatal, because the next lines index the first four entries directly.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "start!!");
    EXPECT_EQ(lines[1], "rootPath(/mnt/mmc)");
    EXPECT_EQ(lines[2], "retStorageSize(8589934592) = f_bsize(32768) * f_blocks(262144)");
    EXPECT_EQ(lines[3], "rootPath(/mnt/mmc), realStorageSize(8589934592)");
    EXPECT_EQ(lines.back(), "end!!");
    // The number lists, and nothing else, on standard output: 3 levels x 6
    // kinds of four sizes, 4 modes x 7 types of two values.
    std::vector<std::string> numbers = Lines(out);
    std::vector<std::string> numberLists;
    // Filters by shape because the settings store may write its own notes to this stream. The
    // program quiets them through BB_DEBUG_SETTING in main, which a direct call to QuotaMain does
    // not pass through.
    for (const std::string& line : numbers)
        if (IsNumberList(line)) numberLists.push_back(line);
    // 3 x 6 + 4 x 7 = 46 lists.
    EXPECT_EQ(numberLists.size(), 3u * 6 + 4u * 7) << out;
    for (const std::string& line : lines) EXPECT_FALSE(IsNumberList(line)) << line;

    // Each level and mode has its section; DriveOnly has no parking kinds, and
    // no mode keeps event stills (the store gives none).
    for (int level = 0; level < 3; level++) {
        for (const char* mode : {"DriveFirst", "EventFirst", "ParkFirst", "DriveOnly"})
            EXPECT_FALSE(Section(level, mode).empty()) << level << " " << mode;
        for (const std::string& line : Section(level, "DriveOnly"))
            EXPECT_EQ(line.find("] PARK"), std::string::npos) << line;
    }
    EXPECT_EQ(err.find("EVENT_JPG :"), std::string::npos) << err;

    // The continuous share of DriveFirst is 60 % of what the card keeps for shares.
    std::vector<std::string> driveFirst = Section(0, "DriveFirst");
    // Zero means not found yet, so only the first match of each is kept. A section holds both
    // cards, and the two figures have to come from the first one to be comparable.
    unsigned long long storage = 0, maxSize = 0;
    for (const std::string& line : driveFirst) {
        std::smatch m;
        if (storage == 0 && std::regex_search(line, m, std::regex("^storageSize\\(([0-9]+)\\)")))
            storage = std::stoull(m[1]);
        if (maxSize == 0 && std::regex_search(line, m, std::regex("^\\[0\\] INF : filsCount\\([0-9]+\\), maxSize\\(([0-9]+)\\)")))
            maxSize = std::stoull(m[1]);
    }
    // Without this check two figures that were never found would both be 0 and the comparison
    // below would pass.
    ASSERT_GT(storage, 0u);
    // Multiplying first matters for the rounding: 7593787392 x 60 / 100 is 4556272435, while
    // dividing first would give 4556272380.
    EXPECT_EQ(maxSize, storage * 60 / 100);
}

TEST_F(QuotaOnBoard, AFailingFileSystemCallEndsWithOneAndTouchesNoSetting)
{
    Settings(1, 3);
    std::error_code error;
    // Takes away the folder the size is asked of, so GetStorageSize fails. The error_code form
    // does not throw; if the removal did not work, the status check that follows would show it.
    fs::remove_all(board.Path("/mnt/mmc"), error);
    ASSERT_EQ(Run(), 1);
    // Comparing the complete text also proves that the run stops there: no table is printed and
    // there is no "end!!".
    EXPECT_EQ(err, "start!!\nrootPath(/mnt/mmc)\nFailed!\nGetStorageSize is failed!\n");
    for (const std::string& line : Lines(out)) EXPECT_FALSE(IsNumberList(line)) << line;
    EXPECT_EQ(GetSettingValue(0), 1);
    EXPECT_EQ(GetSettingValue(131), 3);
}

TEST_F(QuotaOnBoard, TheProgramKeepsItsStreamsApartAndLeavesTheStoredSettingsAlone)
{
    // Stored settings the program loads: saved here, compared after each run.
    Settings(1, 2);
    ASSERT_GT(SettingSave(1), 0);
    // The bytes are kept for comparison after each run. The program steps through every level and
    // mode, and none of those passing values may reach the stored file.
    std::string stored = board.ReadFile("/mnt/userdata/.config.bin");
    ASSERT_FALSE(stored.empty());

    const struct {
        const char* name;
        bool removeCard;
        int status;
    } cases[] = {{"card", false, 0}, {"no card folder", true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.removeCard) {
            std::error_code error;
            fs::remove_all(board.Path("/mnt/mmc"), error);
        }
        kdtest::Program quota(board, "kdquota");
        // Has to be asked for before the start. Afterwards Output holds standard output and Log
        // holds standard error, which lets each be checked by itself.
        quota.SeparateOutput();
        ASSERT_TRUE(quota.Start()) << quota.Error();
        ASSERT_TRUE(quota.Wait(10000));
        EXPECT_EQ(quota.ExitStatus(), c.status) << quota.Log();
        std::vector<std::string> output = Lines(quota.Output());
        // Unlike the run in process, nothing is filtered here: standard output must hold exactly
        // 46 lines, or none at all when the size cannot be read.
        EXPECT_EQ(output.size(), c.status == 0 ? 3u * 6 + 4u * 7 : 0u) << quota.Output();
        for (const std::string& line : output) EXPECT_TRUE(IsNumberList(line)) << line;
        for (const std::string& line : Lines(quota.Log())) EXPECT_FALSE(IsNumberList(line)) << line;
        EXPECT_EQ(board.ReadFile("/mnt/userdata/.config.bin"), stored);
    }
}

TEST_F(QuotaOnBoard, HelpWorksWithoutABoardAndArgumentsAreRefused)
{
    const struct {
        std::vector<std::string> args;
        bool hide;
        int status;
        const char* line;
    } cases[] = {
        {{"-h"}, true, 0, "Usage: kdquota"},
        {{"8"}, false, 2, "Usage: kdquota"},
        {{}, true, 1, "KD_BOARD_ROOT is not set"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        kdtest::Program quota(board, "kdquota", c.args);
        if (c.hide) quota.HideBoard();
        ASSERT_TRUE(quota.Start()) << quota.Error();
        ASSERT_TRUE(quota.Wait(10000));
        EXPECT_EQ(quota.ExitStatus(), c.status);
        // The streams are not separated here, so Log can be searched for the usage text whether
        // main sent it to standard output, as for -h, or to standard error.
        EXPECT_NE(quota.Log().find(c.line), std::string::npos) << quota.Log();
        // "start!!" is the first line a planning run prints, so its absence shows that none of
        // these cases got as far as QuotaMain.
        EXPECT_EQ(quota.Log().find("start!!"), std::string::npos) << quota.Log();
    }
}

}  // namespace
