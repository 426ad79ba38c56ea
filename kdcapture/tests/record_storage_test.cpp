// Card storage through the card file manager on simulated cards: folders and
// reserve files by the share arithmetic, the newest-recording time report,
// recording names and the removal notice.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>

#include "harness.h"
#include "ipc_service.h"
#include "klv_fileman.h"
#include "media_sim.h"
#include "record.h"
#include "record_vvr.h"
#include "system_message_service.h"
#include "test_main.h"

namespace fs = std::filesystem;

namespace {

// The ULL suffix keeps the product in 64 bits, where plain int multiplication would stay in 32 and
// fail from 2 GiB up.
const uint64_t GiB = 1024ULL * 1024ULL * 1024ULL;
// A separate literal of the same 950 MiB as RECORD_VVR_MYFOLDER_SIZE, so changing the module's
// value makes the counts here disagree until both are changed.
const uint64_t myFolderReserve = 996147200;

// How many files of a share kind a card holds: its percentage of the space
// left after the reserve, one file less than the share holds.
uint64_t ShareFiles(uint64_t storage, uint64_t percent, uint64_t fileSize)
{
    // The product is taken in integers and the fraction of a byte is cut off after the division.
    // For the drive share of a 4 GiB card, 60 percent of 2936569856 is 1761941913.6, which becomes
    // 1761941913.
    uint64_t share = static_cast<uint64_t>(static_cast<double>(percent * storage) / 100.0);
    // The division rounds down before one is taken off: 1761941913 / 98795520 gives 17, so 16
    // files are expected. The share must hold at least one file, because 0 - 1 wraps round in
    // unsigned arithmetic, and fileSize must not be zero.
    return share / fileSize - 1;
}

// Fixture for the storage tests. Card paths such as /mnt/mmc are board paths, and board.Path()
// turns them into the place on the host where the files really lie. The capture record, the file
// managers and the message queue are shared by the whole process, so SetUp and TearDown have to
// put them in order around each test.
class RecordStorage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before anything touches a message queue, so a run without private IPC stops here;
        // TearDown asks the same question before it removes the queue.
        KD_REQUIRE_PRIVATE_IPC();
        ASSERT_TRUE(board.Ok()) << board.Error();
        controller = std::make_unique<kdtest::FakePeer>(1000);
        ASSERT_TRUE(controller->Ok());
        // The queue must exist before a test hands a notice from the IPC side to the command side
        // through it.
        ASSERT_EQ(SystemMessageInit(RECORD_SYSTEM_MESSAGE_KEY, "kdcapture-test"), 1);
        RecordLogInit();
        RECORD_VVR_DebugInit();
        int rear[KDCAPTURE_REAR_MAX] = {0, 0, 0};
        // Tests change ratios, counts and modes directly in the shared record, so it gets its
        // defaults again before each of them. Every rear camera is marked as not connected.
        RecordSetDefaultInfo(rear, 0);
        // kdmain sends every size; the defaults leave the parking-event one out.
        Info()->fixedSize.fixedParkEvt[0] = 32931840;
    }
    void TearDown() override
    {
        // Open file managers outlive a preparation, so without this the next test would go on with
        // managers for a card folder that is no longer its own.
        RECORD_VVR_FileMan_DeInit();
        // GoogleTest runs TearDown even when SetUp skipped the test, hence the second check:
        // without private IPC the queue is not this test's to remove.
        if (KdTestHasPrivateIpc()) SystemMessageRemove();
    }

    static KDCAPTURE_INFO* Info() { return GetRecordInfo(); }
    static int Prepare(int* fileCount = nullptr)
    {
        int count = 0;
        BB_STRUCT_TM clock;
        memset(&clock, 0, sizeof(clock));
        // Record mode 0 prepares for driving (1), any other mode for parking (4). The zeroed clock
        // is good enough because the preparation only passes it along. A caller that gives no
        // fileCount gets its count dropped into the local variable.
        return RECORD_VVR_SDInit(Info()->recordMode == 0 ? 1 : 4, clock, fileCount ? fileCount : &count);
    }
    // A fatal assertion leaves only this function. The test that called it is marked as failed but
    // runs on to its next line.
    static void Sim(const std::string& command) { ASSERT_EQ(SendMediaSimCommand(command), 1) << command; }

    void File(const std::string& boardPath, size_t size = 4096)
    {
        // Parent folders are made on demand, so a test can put recordings on a card before any
        // preparation has created its folders.
        fs::create_directories(fs::path(board.Path(boardPath)).parent_path());
        std::ofstream out(board.Path(boardPath), std::ios::binary);
        out << std::string(size, 'r');
    }
    bool Exists(const std::string& boardPath) const { return fs::exists(board.Path(boardPath)); }
    // Reserve files in a folder of the board.
    size_t Reserves(const std::string& folder) const
    {
        static const std::regex reserve("^\\.TFF_RECRESERVED[0-9]{4}\\.SYS$");
        size_t n = 0;
        std::error_code error;
        // With the error code a missing folder yields an empty range instead of an exception, so a
        // count of 0 stands for both an absent folder and one without reserve files. Tests that
        // care which it is also call Exists().
        for (const auto& entry : fs::directory_iterator(board.Path(folder), error))
            n += std::regex_match(entry.path().filename().string(), reserve);
        return n;
    }
    // Every file under a board folder with its size.
    std::map<std::string, uintmax_t> Tree(const std::string& folder) const
    {
        std::map<std::string, uintmax_t> files;
        // Without an error code this throws when the folder is missing. Two results compare equal
        // when paths and sizes match; changed content of the same length does not show.
        for (const auto& entry : fs::recursive_directory_iterator(board.Path(folder)))
            if (entry.is_regular_file()) files[entry.path().string()] = entry.file_size();
        return files;
    }
    BB_STRUCT_TM RtcReport()
    {
        IPC_MESSAGE message;
        BB_STRUCT_TM time;
        memset(&time, 0x7f, sizeof(time));
        // EXPECT is used because ASSERT does a plain return and cannot compile in a function that
        // returns a value. A missing report therefore fails the test without ending it.
        EXPECT_TRUE(controller->WaitFor(1112, kdtest::kPatienceMs, &message)) << "no 1112";
        EXPECT_EQ(message.size, 44);
        memcpy(&time, message.data, sizeof(time));
        return time;
    }
    // Newest recording known to the first card's manager, as a board path and not a host path. A
    // null answer becomes an empty string, since building a std::string from null is undefined.
    static std::string Latest()
    {
        const char* path = KLV_FileMan_GetLatestFilePath(RECORD_VVR_GetFileMan(0));
        return path ? path : "";
    }

    kdtest::BoardFolder board;
    std::unique_ptr<kdtest::FakePeer> controller;
};

// ---- card preparation ----

TEST_F(RecordStorage, EmptyCardGetsFoldersAndReserveFilesByTheShares)
{
    for (uint64_t size : {4 * GiB, 16 * GiB}) {
        SCOPED_TRACE("card of " + std::to_string(size / GiB) + " GiB");
        // A preparation keeps managers that are already open, so the second card size would be
        // judged with the first card's managers if they were not closed here.
        RECORD_VVR_FileMan_DeInit();
        fs::remove_all(board.Path("/mnt/mmc"));
        fs::create_directories(board.Path("/mnt/mmc"));
        Sim("card-size /mnt/mmc " + std::to_string(size));
        // Drops the report of the previous round, so that the one read below belongs to this card.
        controller->Clear();

        int fileCount = 0;
        ASSERT_EQ(Prepare(&fileCount), 0);
        const KDCAPTURE_INFO* info = Info();
        // My Folder and the ten manual files (and one more) come off first.
        uint64_t reserve = myFolderReserve + info->fixedSize.fixedUser[0] * (info->sdRatio[0].numManual + 1);
        // On the 4 GiB card, 996147200 for My Folder and 11 manual files of 32931840 make
        // 1358397440, which leaves 2936569856 bytes to be shared by percentage.
        uint64_t storage = size - reserve;
        // For the 4 GiB card this comes to 16 drive, 16 event, 7 motion and 7 parking files. The
        // manual folder has a fixed count of 10 and takes no percentage, as its space has already
        // come off.
        const struct {
            const char* folder;
            uint64_t files;
        } expected[] = {
            {"/mnt/mmc/Normal", ShareFiles(storage, 60, info->fixedSize.fixedDrv[0])},
            {"/mnt/mmc/Event", ShareFiles(storage, 20, info->fixedSize.fixedEvt[0])},
            {"/mnt/mmc/Motion", ShareFiles(storage, 10, info->fixedSize.fixedPark[0])},
            {"/mnt/mmc/Parking", ShareFiles(storage, 10, info->fixedSize.fixedParkEvt[0])},
            {"/mnt/mmc/Camcorder", 10},
        };
        uint64_t total = 0;
        for (const auto& e : expected) {
            EXPECT_EQ(Reserves(e.folder), e.files) << e.folder;
            total += e.files;
        }
        // The reported count is the sum over the kinds, 56 on the 4 GiB card.
        EXPECT_EQ(static_cast<uint64_t>(fileCount), total);
        EXPECT_TRUE(fs::is_directory(board.Path("/mnt/mmc/MyFolder")));
        EXPECT_FALSE(Exists("/mnt/mmc/Jpg")) << "user images are off";
        EXPECT_FALSE(Exists("/mnt/mmc/Ejpg")) << "event images are off";
        // My Folder's space is only left free; no reserve files are laid down in it.
        EXPECT_EQ(Reserves("/mnt/mmc/MyFolder"), 0u);

        BB_STRUCT_TM none = RtcReport();
        BB_STRUCT_TM zero;
        memset(&zero, 0, sizeof(zero));
        EXPECT_EQ(memcmp(&none, &zero, sizeof(zero)), 0) << "an empty card reports an all-zero time";
    }
}

TEST_F(RecordStorage, SecondCardGetsItsOwnSharesWithoutMyFolder)
{
    Sim("card-size /mnt/mmc 4294967296");
    Sim("card-size /mnt/mmc1 2147483648");
    // These are set before Prepare, which reads the record while opening the managers. Only the
    // drive and event kinds are switched on here, which is why no Motion folder may appear on this
    // card.
    SD_RATIO* sd2 = &Info()->sdRatio[1];
    sd2->ratioDrive = 70;
    sd2->ratioEvent = 30;
    sd2->infEnable = 1;
    sd2->evtEnable = 1;
    int fileCount = 0;
    ASSERT_EQ(Prepare(&fileCount), 0);
    ASSERT_NE(RECORD_VVR_GetFileMan(1), nullptr);
    // The percentages apply to the full 2 GiB, with nothing taken off for My Folder or manual
    // files. 70 percent holds 15 drive files, so 14 are expected; 30 percent holds 19 event files,
    // so 18 are expected.
    uint64_t normal = ShareFiles(2 * GiB, 70, Info()->fixedSize.fixedDrv[0]);
    uint64_t event = ShareFiles(2 * GiB, 30, Info()->fixedSize.fixedEvt[0]);
    EXPECT_EQ(Reserves("/mnt/mmc1/Normal"), normal);
    EXPECT_EQ(Reserves("/mnt/mmc1/Event"), event);
    EXPECT_FALSE(Exists("/mnt/mmc1/MyFolder"));
    EXPECT_FALSE(Exists("/mnt/mmc1/Motion"));
    // One count covers both cards, so the first card's own total has to be added.
    EXPECT_EQ(static_cast<uint64_t>(fileCount),
              RECORD_VVR_GetFileMan(0)->m_totalFileCount + normal + event);
}

TEST_F(RecordStorage, NewestRecordingTimeGoesToTheController)
{
    Sim("card-size /mnt/mmc 4294967296");
    File("/mnt/mmc/Normal/20240501-12h00m00s_N.avi");
    File("/mnt/mmc/Event/20240601-08h30m15s_E.avi");
    // Written last but oldest by name, so a choice by file modification time would report this one
    // instead of the event recording.
    File("/mnt/mmc/Parking/20230101-00h00m00s_P.avi");
    ASSERT_EQ(Prepare(), 0);
    BB_STRUCT_TM newest = RtcReport();
    // struct tm counts years from 1900 and months from 0, so June 2024 reads as 124 and 5.
    EXPECT_EQ(newest.tm_year, 124);
    EXPECT_EQ(newest.tm_mon, 5);
    EXPECT_EQ(newest.tm_mday, 1);
    EXPECT_EQ(newest.tm_hour, 8);
    EXPECT_EQ(newest.tm_min, 30);
    EXPECT_EQ(newest.tm_sec, 15);
    EXPECT_EQ(newest.tm_zone, 0u) << "no pointer crosses the queue";
    // Filling the card with reserve files must not cost it recordings that were there before.
    EXPECT_TRUE(Exists("/mnt/mmc/Normal/20240501-12h00m00s_N.avi"));
    EXPECT_TRUE(Exists("/mnt/mmc/Event/20240601-08h30m15s_E.avi"));
}

TEST_F(RecordStorage, NewestRecordingWithoutATimeSendsNoGarbage)
{
    Sim("card-size /mnt/mmc 4294967296");
    File("/mnt/mmc/Normal/20240501-12h00m00s_N.avi");
    // Sorts last, but month 13 is no time.
    File("/mnt/mmc/Normal/20241399-99h99m99s_N.avi");
    ASSERT_EQ(Prepare(), 0);
    // Checked first so that a failure below points at the time report and not at the manager's
    // choice of file.
    ASSERT_EQ(Latest(), "/mnt/mmc/Normal/20241399-99h99m99s_N.avi") << "the card manager should name it newest";
    BB_STRUCT_TM time = RtcReport();
    BB_STRUCT_TM zero;
    memset(&zero, 0, sizeof(zero));
    // The report does not fall back to the valid May recording. A newest name that holds no time
    // gives the same zeros as an empty card.
    EXPECT_EQ(memcmp(&time, &zero, sizeof(zero)), 0);
}

TEST_F(RecordStorage, LaterPreparationsKeepTheManagersAndReportNoTime)
{
    Sim("card-size /mnt/mmc 4294967296");
    ASSERT_EQ(Prepare(), 0);
    KLV_FILEMAN* first = RECORD_VVR_GetFileMan(0);
    // The first report has to be in before the second preparation, so that the count of two below
    // can only be reached by a further one.
    ASSERT_TRUE(controller->WaitFor(1112));
    ASSERT_EQ(Prepare(), 0);
    EXPECT_EQ(RECORD_VVR_GetFileMan(0), first);
    // Absence can only be shown by letting the wait run out, so a passing test spends the full 300
    // here.
    EXPECT_FALSE(controller->WaitForCount(1112, 2, 300));
}

TEST_F(RecordStorage, CardFaultsAreReported)
{
    // A positive result is the number of the card that needs formatting, a negative one means that
    // no card is usable. The controller gets its time message in both cases.
    const struct {
        const char* name;
        const char* command;
        int result;
    } cases[] = {
        {"card to format", "need-format /mnt/mmc on", 1},
        {"card removed", "card-removed /mnt/mmc on", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RECORD_VVR_FileMan_DeInit();
        // Clears the fault of the previous case; otherwise the removed card would still be marked
        // for formatting as well.
        mediasim::Reset();
        Sim("card-size /mnt/mmc 4294967296");
        Sim(c.command);
        controller->Clear();
        EXPECT_EQ(Prepare(), c.result);
        EXPECT_TRUE(controller->WaitFor(1112));
    }
}

TEST_F(RecordStorage, CardWithEveryKindOffIsNotStarted)
{
    SD_RATIO* sd1 = &Info()->sdRatio[0];
    // With these five off and the still images off by default, no kind is left to open a manager
    // for, so the card counts as unusable although it is present.
    sd1->infEnable = sd1->evtEnable = sd1->parkEnable = sd1->userEnable = sd1->parkEvtEnable = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Prepare(), -1);
    fflush(stdout);
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("KLV_FileMan_Init SD1 Skip. Total:0"), std::string::npos) << output;
    EXPECT_NE(output.find("SD Error. Check or Format SD"), std::string::npos) << output;
    EXPECT_EQ(RECORD_VVR_GetFileMan(0), nullptr);
}

TEST_F(RecordStorage, KindWithoutAShareIsLeftOutAndTheRestPassed)
{
    Sim("card-size /mnt/mmc 4294967296");
    // The kind stays enabled and only its share is zero. That is enough to leave its folder out,
    // and it must not fail the preparation of the others.
    Info()->sdRatio[0].ratioDrive = 0;
    ASSERT_EQ(Prepare(), 0);
    EXPECT_FALSE(Exists("/mnt/mmc/Normal"));
    EXPECT_GT(Reserves("/mnt/mmc/Event"), 0u);
    EXPECT_GT(Reserves("/mnt/mmc/Parking"), 0u);
    EXPECT_EQ(Reserves("/mnt/mmc/Camcorder"), 10u);
}

// ---- the storage table ----

TEST_F(RecordStorage, StorageTableTakesTheRecordInSeconds)
{
    // The record holds milliseconds and the table whole seconds, with the remainder cut off: 30999
    // becomes 30, not 31.
    VIDEO_DURATION* d = &Info()->duration;
    d->driveDuration = 60000;
    d->eventPreDuration = 10000;
    d->eventDuration = 20000;
    d->parkEventDuration = 30999;
    Info()->sdRatio[0].ujpegEnable = 1;
    Info()->sdRatio[0].numUserJpeg = 40;
    // Fills the table from the record alone; no card has been prepared at this point.
    RECORD_VVR_StorageInit();
    const RECORD_VVR_STORAGE* st = &RECORD_VVR_GetParam()->storage[0];
    EXPECT_EQ(st->enable, 1);
    EXPECT_EQ(st->margin, 10000);
    EXPECT_EQ(st->myFolderSize, 996147200u);
    // Kinds sized by percentage carry 9999 as their file number, while those with a fixed count
    // carry that count: 10 manual files and 40 user images. The disabled image row keeps its names
    // but has zero count and size.
    const struct {
        const char* folder;
        const char* prefix;
        const char* extension;
        int enable, duration, preDuration, ratio, fileNum;
        int fileSize;
    } rows[] = {
        {"Normal", "N", "avi", 1, 60, 0, 60, 9999, 98795520},
        {"Event", "E", "avi", 1, 20, 10, 20, 9999, 32931840},
        {"Motion", "M", "avi", 1, 0, 0, 10, 9999, 32931840},
        {"Parking", "P", "avi", 1, 30, 0, 10, 9999, 32931840},
        {"Camcorder", "C", "avi", 1, 0, 0, 0, 10, 32931840},
        {"Jpg", "J", "jpg", 1, 0, 0, 0, 40, 524288},
        {"Ejpg", "J", "jpg", 0, 0, 0, 0, 0, 0},
    };
    // The order is part of the contract, since the row name operations are called with these
    // indexes: 0 for Normal, 3 for Parking, 5 for Jpg.
    for (int f = 0; f < 7; f++) {
        SCOPED_TRACE(rows[f].folder);
        const RECORD_VVR_FILE_ROW* row = &st->file[f];
        EXPECT_STREQ(row->mountPath, "/mnt/mmc");
        EXPECT_STREQ(row->folderName, rows[f].folder);
        EXPECT_STREQ(row->prefix, rows[f].prefix);
        EXPECT_STREQ(row->extension, rows[f].extension);
        EXPECT_EQ(row->enable, rows[f].enable);
        EXPECT_EQ(row->duration, rows[f].duration);
        EXPECT_EQ(row->preDuration, rows[f].preDuration);
        EXPECT_EQ(row->ratio, rows[f].ratio);
        EXPECT_EQ(row->fileNum, rows[f].fileNum);
        EXPECT_EQ(row->fileSize[0], rows[f].fileSize);
    }
}

// ---- names ----

struct tm Time(int year, int month, int day, int hour, int minute, int second)
{
    struct tm t;
    memset(&t, 0, sizeof(t));
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // A negative value leaves it to mktime to find out whether daylight saving applies; a fixed
    // value could move the name by an hour.
    t.tm_isdst = -1;
    return t;
}

TEST_F(RecordStorage, NameMakerTakesTheNextFreeSecond)
{
    // A second is taken when either a finished or an unfinished recording bears it, so renaming
    // .tmp to .avi later cannot meet an existing file. The step goes through the calendar: one
    // second after 23:59:59 on 31 December 2024 is midnight of 1 January 2025.
    const struct {
        const char* name;
        std::vector<const char*> existing;
        struct tm time;
        const char* extension;
        const char* expected;
    } cases[] = {
        {"free", {}, Time(2024, 5, 1, 12, 0, 0), "tmp", "/mnt/mmc/Normal/20240501-12h00m00s_N.tmp"},
        {"finished file of that second", {"/mnt/mmc/Normal/20240501-12h00m00s_N.avi"}, Time(2024, 5, 1, 12, 0, 0),
         "tmp", "/mnt/mmc/Normal/20240501-12h00m01s_N.tmp"},
        {"unfinished file of that second", {"/mnt/mmc/Normal/20240501-12h00m00s_N.tmp"}, Time(2024, 5, 1, 12, 0, 0),
         "tmp", "/mnt/mmc/Normal/20240501-12h00m01s_N.tmp"},
        {"two seconds taken",
         {"/mnt/mmc/Normal/20240501-12h00m00s_N.avi", "/mnt/mmc/Normal/20240501-12h00m01s_N.avi"},
         Time(2024, 5, 1, 12, 0, 0), "tmp", "/mnt/mmc/Normal/20240501-12h00m02s_N.tmp"},
        {"into the next day", {"/mnt/mmc/Normal/20241231-23h59m59s_N.avi"}, Time(2024, 12, 31, 23, 59, 59), "tmp",
         "/mnt/mmc/Normal/20250101-00h00m00s_N.tmp"},
        {"still images", {"/mnt/mmc/Normal/20240501-12h00m00s_N.jpg"}, Time(2024, 5, 1, 12, 0, 0), "jpg",
         "/mnt/mmc/Normal/20240501-12h00m01s_N.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Files left from the previous case would occupy seconds and shift the expected name.
        fs::remove_all(board.Path("/mnt/mmc/Normal"));
        fs::create_directories(board.Path("/mnt/mmc/Normal"));
        for (const char* path : c.existing) File(path);
        char dst[RECORD_VVR_NAME_MAX];
        // The name maker takes a pointer to a changeable time, so it gets a copy and the table
        // stays constant.
        struct tm time = c.time;
        EXPECT_EQ(RECORD_VVR_FileMan_MakeFileName(dst, "/mnt/mmc/Normal", &time, "N", 0, c.extension), 0);
        EXPECT_STREQ(dst, c.expected);
    }
}

TEST_F(RecordStorage, NameRequestsGoToTheKindsFolder)
{
    Sim("card-size /mnt/mmc 4294967296");
    SD_RATIO* sd1 = &Info()->sdRatio[0];
    // Both image kinds are off by default and need a count as well as the switch, set before
    // Prepare creates their folders.
    sd1->ejpegEnable = sd1->ujpegEnable = 1;
    sd1->numEventJpeg = sd1->numUserJpeg = 5;
    ASSERT_EQ(Prepare(), 0);
    KLV_FILEMAN* handle = RECORD_VVR_GetFileMan(0);
    ASSERT_NE(handle, nullptr);
    // The record mode decides where type 2 goes: Event while driving, Parking while parked. Still
    // images go to the image folders but keep the letter of the type that asked for them, E or C,
    // not the J of the storage table. Requests that no kind serves end with an empty name.
    const struct {
        int recordMode;
        int jpg;
        int type;
        const char* expected;
    } cases[] = {
        {0, 0, 1, "/mnt/mmc/Normal/20240501-12h00m00s_N.tmp"},
        {0, 0, 2, "/mnt/mmc/Event/20240501-12h00m00s_E.tmp"},
        {1, 0, 2, "/mnt/mmc/Parking/20240501-12h00m00s_P.tmp"},
        {1, 0, 4, "/mnt/mmc/Motion/20240501-12h00m00s_M.tmp"},
        {0, 0, 8, "/mnt/mmc/Camcorder/20240501-12h00m00s_C.tmp"},
        {0, 1, 2, "/mnt/mmc/Ejpg/20240501-12h00m00s_E.jpg"},
        {0, 1, 8, "/mnt/mmc/Jpg/20240501-12h00m00s_C.jpg"},
        {0, 0, 16, ""},
        {0, 1, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("type ") + std::to_string(c.type) + (c.jpg ? " still" : "") + " mode " +
                     std::to_string(c.recordMode));
        Info()->recordMode = c.recordMode;
        struct tm time = Time(2024, 5, 1, 12, 0, 0);
        char dst[RECORD_VVR_NAME_MAX] = "";
        if (c.jpg)
            RECORD_VVR_JPGGetFileName(handle, 0, c.type, &time, dst);
        else
            RECORD_VVR_GetFileName(handle, 0, c.type, &time, dst);
        EXPECT_STREQ(dst, c.expected);
    }
}

TEST_F(RecordStorage, FullCountKindGivesAnEmptyName)
{
    Sim("card-size /mnt/mmc 4294967296");
    Info()->sdRatio[0].numManual = 2;
    ASSERT_EQ(Prepare(), 0);
    KLV_FILEMAN* handle = RECORD_VVR_GetFileMan(0);
    char dst[RECORD_VVR_NAME_MAX];
    // The requests themselves use up the limit of two; the test writes no recording in between.
    for (int i = 0; i < 2; i++) {
        struct tm time = Time(2024, 5, 1, 12, 0, i);
        RECORD_VVR_GetFileName(handle, 0, 8, &time, dst);
        EXPECT_NE(dst[0], '\0');
    }
    struct tm time = Time(2024, 5, 1, 12, 0, 5);
    testing::internal::CaptureStdout();
    // dst still holds the second name here, so the empty text below shows that a refusal clears it
    // and the caller cannot reuse an old path.
    EXPECT_EQ(RECORD_VVR_GetFileName(handle, 0, 8, &time, dst), KLV_FILEMAN_ERR_NO_OVERWRITE);
    fflush(stdout);
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_STREQ(dst, "");
    EXPECT_NE(output.find("RECORD_VVR_GetFileName(8) can not overwrite."), std::string::npos) << output;
    EXPECT_NE(output.find("RecordStopOverwrite"), std::string::npos) << output;
}

TEST_F(RecordStorage, PreallocatedListNamesByMode)
{
    // These variants work with a null handle and without a prepared card. Still images go to My
    // Folder here instead of the image folders.
    const struct {
        int recordMode;
        int jpg;
        int type;
        const char* expected;
    } cases[] = {
        {0, 0, 1, "/mnt/mmc/Normal/20240501-12h00m00s_N.tmp"},
        {0, 0, 2, "/mnt/mmc/Event/20240501-12h00m00s_E.tmp"},
        {1, 0, 2, "/mnt/mmc/Parking/20240501-12h00m00s_P.tmp"},
        {1, 0, 4, "/mnt/mmc/Motion/20240501-12h00m00s_M.tmp"},
        {1, 0, 8, "/mnt/mmc/Camcorder/20240501-12h00m00s_C.tmp"},
        {0, 1, 2, "/mnt/mmc/MyFolder/20240501-12h00m00s_E.jpg"},
        {0, 1, 8, "/mnt/mmc/MyFolder/20240501-12h00m00s_C.jpg"},
        {0, 0, 64, "untouched"},
    };
    for (const auto& c : cases) {
        Info()->recordMode = c.recordMode;
        struct tm time = Time(2024, 5, 1, 12, 0, 0);
        // The starting text tells an untouched buffer from a cleared one: an unknown type leaves
        // dst as it was.
        char dst[RECORD_VVR_NAME_MAX] = "untouched";
        if (c.jpg)
            RECORD_VVR_SFAT_JPGGetFileName(nullptr, 0, c.type, &time, dst);
        else
            RECORD_VVR_SFAT_GetFileName(nullptr, 0, c.type, &time, dst);
        EXPECT_STREQ(dst, c.expected) << "type " << c.type << " mode " << c.recordMode;
    }
}

TEST_F(RecordStorage, RowNamesAreBareNames)
{
    // The operations take a row index into the storage table, so the table is filled first.
    RECORD_VVR_StorageInit();
    struct tm time = Time(2024, 5, 1, 12, 3, 4);
    char dst[RECORD_VVR_NAME_MAX];
    // The last argument asks for a temporary name, which ends in upper-case TMP here, unlike the
    // lower-case tmp of the full paths. Still images keep jpg even when it is set.
    RECORD_VVR_FileMan_InfGetFileName(nullptr, 0, 0, &time, dst, 1);
    EXPECT_STREQ(dst, "20240501-12h03m04s_N.TMP");
    RECORD_VVR_FileMan_ParkEvtGetFileName(nullptr, 0, 3, &time, dst, 0);
    EXPECT_STREQ(dst, "20240501-12h03m04s_P.avi");
    RECORD_VVR_FileMan_UserJpgGetFileName(nullptr, 0, 5, &time, dst, 1);
    EXPECT_STREQ(dst, "20240501-12h03m04s_J.jpg");
}

TEST_F(RecordStorage, FileTimeComesFromTheName)
{
    struct tm time;
    EXPECT_EQ(RECORD_VVR_GetFileTime("/mnt/mmc/Event/20240601-08h30m15s_E.avi", &time), 0);
    EXPECT_EQ(time.tm_year, 124);
    EXPECT_EQ(time.tm_mon, 5);
    EXPECT_EQ(time.tm_mday, 1);
    EXPECT_EQ(time.tm_hour, 8);
    EXPECT_EQ(time.tm_min, 30);
    EXPECT_EQ(time.tm_sec, 15);
    for (const char* bad : {"/mnt/mmc/Event/20241399-08h30m15s_E.avi", "/mnt/mmc/Event/.TFF_RECRESERVED0001.SYS", ""}) {
        EXPECT_EQ(RECORD_VVR_GetFileTime(bad, &time), -1) << bad;
        // time still holds 2024 from the good name when the first bad one is tried, so this shows
        // that a failure clears it.
        EXPECT_EQ(time.tm_year, 0) << bad;
    }
}

// ---- the removal notice ----

class RecordRemove : public RecordStorage {
protected:
    void SetUp() override
    {
        RecordStorage::SetUp();
        // A fatal failure or skip in the base SetUp returns only from that function, so it has to
        // be checked before going on without a board or queue.
        if (IsSkipped() || HasFatalFailure()) return;
        Sim("card-size /mnt/mmc 4294967296");
        // The recording must be on the card before Prepare, because the manager learns of existing
        // files when it is opened.
        File(recording);
        File("/mnt/mmc/.CONFIG/bootcount.txt", 3);
        ASSERT_EQ(Prepare(), 0);
        ASSERT_EQ(Latest(), recording);
    }
    static REMOVE_FILE_INFO Notice(int type, const std::string& path)
    {
        REMOVE_FILE_INFO info;
        memset(&info, 0, sizeof(info));
        info.type = type;
        info.ch = 2;
        snprintf(info.path, sizeof(info.path), "%s", path.c_str());
        return info;
    }
    // What kdscreen does when it copies a recording to My Folder: moves it
    // and leaves an empty file of the same size at its old path.
    void MoveToMyFolder(const std::string& path)
    {
        // The size has to be read before the rename, after which nothing is left at the old path
        // to measure.
        uintmax_t size = fs::file_size(board.Path(path));
        fs::rename(board.Path(path), board.Path("/mnt/mmc/MyFolder/20240501-12h00m00s_N.avi"));
        std::ofstream(board.Path(path), std::ios::binary).close();
        // Growing the empty file gives it the old length, filled with zeros.
        fs::resize_file(board.Path(path), size);
    }
    static size_t FilesIn(const fs::path& folder)
    {
        size_t n = 0;
        for (const auto& entry : fs::directory_iterator(folder)) n += entry.is_regular_file();
        return n;
    }

    const std::string recording = "/mnt/mmc/Normal/20240501-12h00m00s_N.avi";
};

TEST_F(RecordRemove, RecordingMovedToMyFolderIsForgottenAndItsSlotKept)
{
    MoveToMyFolder(recording);
    // Counted after the move, so it includes the placeholder. Only the number is compared, so the
    // manager is free to rename that file.
    size_t before = FilesIn(board.Path("/mnt/mmc/Normal"));
    REMOVE_FILE_INFO notice = Notice(1, recording);
    EXPECT_EQ(RECORD_VVR_RecRemove(&notice), 1);
    // It was the only recording on the card, so once it is forgotten there is no newest one.
    EXPECT_EQ(Latest(), "") << "the manager still knows the recording";
    // The placeholder keeps the recording's slot in the folder.
    EXPECT_EQ(FilesIn(board.Path("/mnt/mmc/Normal")), before);
    EXPECT_EQ(fs::file_size(board.Path("/mnt/mmc/MyFolder/20240501-12h00m00s_N.avi")), 4096u);
}

TEST_F(RecordRemove, NoticeThroughTheIpcThreadAndTheCommandThread)
{
    MoveToMyFolder(recording);
    REMOVE_FILE_INFO notice = Notice(1, recording);
    IPC_MESSAGE message;
    memset(&message, 0, sizeof(message));
    message.type = 4000;
    message.id = 4054;
    message.size = sizeof(notice);
    memcpy(message.data, &notice, sizeof(notice));
    // Both halves run one after the other on the test's own thread. The first only queues a
    // command, which the test then takes off the queue and hands to the second, where the file is
    // forgotten. Receiving nothing in between would mean that the notice stopped at the IPC side.
    RecordIPCMessageProcess(&message);
    SYSTEM_MESSAGE command;
    ASSERT_GT(SystemMessageReceive(&command, RECORD_MSG_TYPE_RECORD, 1), 0);
    RecordCommandProcess(&command);
    EXPECT_EQ(Latest(), "");
}

TEST_F(RecordRemove, NoticesOutsideTheRecordingFoldersChangeNothing)
{
    // Written after the preparation, so the manager does not know it and Latest() stays at the May
    // recording although this name is newer. It exists so that its notice is refused for the wrong
    // type and not for a missing file.
    File("/mnt/mmc/Event/20240601-08h30m15s_E.avi");
    File("/mnt/mmc1/Normal/20240501-12h00m00s_N.avi");
    // The type and the folder must agree, and the path must be the plain path of a recording on
    // the first card. A path with a parent step is refused even when it leads back to the real
    // recording, as are a doubled slash, a further component, another ending and a reserve file.
    const struct {
        int type;
        const char* path;
    } notices[] = {
        {1, "/mnt/mmc/Normal/../.CONFIG/bootcount.txt"},
        {1, "/mnt/mmc/Normal/../Normal/20240501-12h00m00s_N.avi"},
        {1, "/mnt/mmc/.CONFIG/bootcount.txt"},
        {1, "/mnt/mmc/MyFolder/20240501-12h00m00s_N.avi"},
        {1, "/mnt/mmc/Event/20240601-08h30m15s_E.avi"},
        {2, "/mnt/mmc/Normal/20240501-12h00m00s_N.avi"},
        {1, "/mnt/mmc1/Normal/20240501-12h00m00s_N.avi"},
        {1, "/mnt/mmc/Normal/.TFF_RECRESERVED0000.SYS"},
        {1, "/mnt/mmc/Normal//20240501-12h00m00s_N.avi"},
        {1, "/mnt/mmc/Normal/20240501-12h00m00s_N.avi/x"},
        {1, "/mnt/mmc/Normal/20240501-12h00m00s_N.avi.bak"},
        {1, "Normal/20240501-12h00m00s_N.avi"},
        {1, "/etc/passwd"},
        {16, "/mnt/mmc/Ejpg/20240501-12h00m00s_E.jpg"},
        {0, "/mnt/mmc/Normal/20240501-12h00m00s_N.avi"},
    };
    // Taken after the extra files are written, so any later difference comes from a notice.
    auto card = Tree("/mnt");
    for (const auto& n : notices) {
        SCOPED_TRACE(std::to_string(n.type) + " " + n.path);
        REMOVE_FILE_INFO notice = Notice(n.type, n.path);
        EXPECT_EQ(RECORD_VVR_RecRemove(&notice), 0);
        EXPECT_EQ(Latest(), recording);
        EXPECT_EQ(Tree("/mnt"), card);
    }
}

TEST_F(RecordRemove, ParkingEventNoticeIsAccepted)
{
    // No such file is on the card. The result 1 says that the notice was passed on, not that the
    // manager found something to forget.
    REMOVE_FILE_INFO notice = Notice(64, "/mnt/mmc/Parking/20240501-12h00m00s_P.avi");
    EXPECT_EQ(RECORD_VVR_RecRemove(&notice), 1);
}

}  // namespace
