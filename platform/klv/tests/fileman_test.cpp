// The card file manager on a simulated card: folders and reserve files by
// the card-share arithmetic, names for new recordings, the notices.
#include "klv_fileman.h"
#include "media_sim.h"
#include "recorder_entries.h"

#include "board.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Runs the card manager against a board folder on the host and checks what it leaves on disk, what
// it answers and which callbacks it fires. A typical test sets the simulated card size, starts the
// manager with the recorder's folder table, asks for names through GetFileName and reports the
// outcome through CloseFile or RenameFile. The board folder, the table and the handle live in the
// fixture, while the removal and repair callbacks append to two global lists that are cleared
// before each test. A recording is named .tmp while it is open and .avi once it is kept.
const uint64_t kGiB = 1ull << 30;
const uint64_t kMiB = 1ull << 20;

// Board paths passed to the removal callback, in call order. The callback is a plain function
// without a context argument, so the list has to be global.
std::vector<std::string> removed;
void* Removed(void* path)
{
    removed.push_back(static_cast<char*>(path));
    return path;
}

std::vector<std::string> repaired;
// Repairs files whose name holds "01s", fails the others.
int Repair(char* path)
{
    // Noted before the outcome is decided, so refused files show up in the list as well.
    repaired.push_back(path);
    std::string name = path;
    if (name.find("01s") == std::string::npos) return 1;
    // Swaps the three-letter extension: "..._N.tmp" becomes "..._N.avi". The name must therefore
    // end in three letters.
    std::string final = name.substr(0, name.size() - 3) + "avi";
    if (rename(BoardPath(name).c_str(), BoardPath(final).c_str()) != 0) return 1;
    // The new name goes back through the caller's own buffer, as a board path and not a host path;
    // the buffer must hold KLV_FILEMAN_PATH_MAX bytes.
    snprintf(path, KLV_FILEMAN_PATH_MAX, "%s", final.c_str());
    return 0;
}

// A name maker that ignores what is on the card.
int CarelessMaker(char* dst, const char* folder, struct tm* t, const char* prefix, int channel, const char* ext)
{
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as 2024 and 01.
    snprintf(dst, KLV_FILEMAN_PATH_MAX, "%s/%04d%02d%02d-%02dh%02dm%02ds_%s.%s", folder, t->tm_year + 1900,
             t->tm_mon + 1, t->tm_mday, t->tm_hour, t->tm_min, t->tm_sec, prefix, ext);
    return 0;
}

// Takes calendar values as people write them and converts them to the offsets of struct tm: 2024,
// 1, 2 is stored as 124, 0, 2.
struct tm Time(int year, int month, int day, int hour, int minute, int second)
{
    struct tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // A negative value leaves it to mktime to find out whether daylight saving applies; 0 would
    // claim that it does not.
    t.tm_isdst = -1;
    return t;
}

// Holds one board folder and at most one manager handle per test. Init and InitDriveOnly store the
// new handle without releasing an earlier one, so a test that starts the manager twice has to call
// KLV_FileMan_DeInit in between.
class FileManTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        board_ = std::make_unique<kdtest::BoardFolder>();
        // The skip ends SetUp here and the test body does not run, but TearDown still does, with
        // handle_ null.
        if (!board_->Ok()) GTEST_SKIP() << "SKIPPED LOUDLY: no board folder: " << board_->Error();
        mediasim::Reset();
        removed.clear();
        repaired.clear();
        KLV_FileMan_SetRecFileRemovedCB(Removed);
    }
    void TearDown() override
    {
        // The handle is null when SetUp skipped or the manager refused to start. It is released
        // here, while the board folder still exists, because the members are destroyed only after
        // TearDown.
        if (handle_) KLV_FileMan_DeInit(handle_);
    }
    KLV_FILEMAN* Init(uint64_t capacity, const klvtest::EntrySizes& sizes = klvtest::EntrySizes(), bool myFolder = true)
    {
        // The size has to be set before KLV_FileMan_Init, which plans folders and reserve files
        // from it.
        SendMediaSimCommand("card-size /mnt/mmc " + std::to_string(capacity));
        entries_ = klvtest::RecorderFolderEntries(sizes, Repair);
        KLV_FILEMAN_RESERVE reserve{};
        snprintf(reserve.name, sizeof reserve.name, "MyFolder");
        // 950 MiB, the same My Folder reservation the card-share test uses, so its worked numbers
        // hold here too.
        reserve.size = 996147200;
        handle_ = KLV_FileMan_Init("/mnt/mmc", entries_.data(), static_cast<int>(entries_.size()), 0,
                                   myFolder ? &reserve : nullptr);
        return handle_;
    }
    // Only the Normal folder, a share of 100 % of a card of `files` + 1 fixed sizes.
    KLV_FILEMAN* InitDriveOnly(int files, bool fixedEnable)
    {
        klvtest::EntrySizes sizes;
        sizes.fixedDrv = kMiB;
        sizes.fixedEnable = fixedEnable;
        entries_ = klvtest::RecorderFolderEntries(sizes, Repair);
        // Keeps just the first entry, Normal, so that no other kind takes a part of the card.
        entries_.resize(1);
        entries_[0].m_ratio = 100;
        // By the share rule, 3 files give a card of 4.5 MiB: floor(4.5) - 1 = 3. The extra half
        // keeps the division away from an exact boundary.
        SendMediaSimCommand("card-size /mnt/mmc " + std::to_string((files + 1) * kMiB + kMiB / 2));
        handle_ = KLV_FileMan_Init("/mnt/mmc", entries_.data(), 1, 0, nullptr);
        return handle_;
    }
    std::string Host(const std::string& boardPath) { return board_->Path(boardPath); }
    // Lists either the reserve files or everything else in a folder. A missing folder gives an
    // empty list too, so an empty result alone does not show that the folder exists.
    std::vector<std::string> Folder(const std::string& boardDir, bool reserves)
    {
        std::vector<std::string> names;
        DIR* dir = opendir(Host(boardDir).c_str());
        if (!dir) return names;
        while (struct dirent* e = readdir(dir)) {
            std::string n = e->d_name;
            if (n == "." || n == "..") continue;
            // ".TFF_RECRESERVED" is 16 characters long; the number and the extension after it are
            // not compared.
            if ((n.compare(0, 16, ".TFF_RECRESERVED") == 0) == reserves) names.push_back(n);
        }
        closedir(dir);
        // readdir gives no fixed order; sorting lets tests compare whole lists and find the lowest
        // reserve number at the front.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string Request(int type, const char* prefix, struct tm t, int* result = nullptr,
                        KLV_FILEMAN_MAKE_NAME maker = nullptr, const char* ext = "tmp")
    {
        char dst[KLV_FILEMAN_PATH_MAX];
        // The manager gets the address of this function's own copy of the time, so a change made
        // through it does not reach the test. It must leave a terminated string in dst even when
        // it refuses, as dst is not preset; tests see a refusal as "".
        int r = handle_->GetFileName(handle_, type, &t, prefix, 0, ext, dst, maker);
        if (result) *result = r;
        return dst;
    }
    // A finished recording: named, written a little, closed.
    std::string Record(int type, const char* prefix, struct tm t)
    {
        std::string name = Request(type, prefix, t);
        EXPECT_NE(name, "");
        {
            // Opening for both reading and writing keeps the content and length of a reserve file
            // that was given the new name. That mode fails when the file is missing, as it is
            // without reserves, and then the plain output mode creates it.
            std::fstream file(Host(name), std::ios::binary | std::ios::in | std::ios::out);
            if (!file.is_open()) file.open(Host(name), std::ios::binary | std::ios::out);
            file << "RIFF recording";
        }
        // The stream is closed by the end of the block above, so the data is on disk before the
        // notice. The last argument 0 reports a recording to be kept.
        EXPECT_EQ(handle_->CloseFile(handle_, type, name.c_str(), "avi", 0, 0), 0);
        return name.substr(0, name.size() - 3) + "avi";
    }
    void Touch(const std::string& boardPath, const std::string& text = "old recording")
    {
        // Creates the file or cuts an existing one to the new text; the unnamed stream closes it
        // at the end of the statement.
        std::ofstream(Host(boardPath), std::ios::binary) << text;
    }
    bool Exists(const std::string& boardPath) { return access(Host(boardPath).c_str(), F_OK) == 0; }

    std::unique_ptr<kdtest::BoardFolder> board_;
    std::vector<KLV_FILEMAN_INFO> entries_;
    KLV_FILEMAN* handle_ = nullptr;
};

TEST_F(FileManTest, EmptyCardGetsItsFoldersAndTheReserveFilesTheArithmeticGives)
{
    ASSERT_NE(Init(8 * kGiB), nullptr);
    // 8 GiB, My Folder, 10 manual files, 50 + 50 images: see the card-share test for the numbers.
    struct Expected {
        const char* folder;
        size_t files;
        uint64_t size;
    };
    // The reserve is 1421312000 bytes, which leaves S = 7168622592. Normal gets 60 %, 4301173555
    // bytes or 43.5 files of its size, hence 43 - 1 = 42. Motion gets 10 %, 21.8 files of its
    // size, hence 20.
    const Expected expected[] = {{"Normal", 42, 98795520}, {"Event", 42, 32931840}, {"Motion", 20, 32931840},
                                 {"Camcorder", 10, 32931840}, {"Ejpg", 50, 524288}, {"Jpg", 50, 524288},
                                 {"Parking", 20, 32931840}};
    int total = 0;
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.folder);
        std::string folder = std::string("/mnt/mmc/") + e.folder;
        std::vector<std::string> reserves = Folder(folder, true);
        EXPECT_EQ(reserves.size(), e.files);
        EXPECT_TRUE(Folder(folder, false).empty());
        // Stops the test before the first and last elements of an empty list are read.
        ASSERT_FALSE(reserves.empty());
        EXPECT_EQ(reserves[0], ".TFF_RECRESERVED0000.SYS");
        struct stat info;
        ASSERT_EQ(stat(Host(folder + "/" + reserves.back()).c_str(), &info), 0);
        EXPECT_EQ(static_cast<uint64_t>(info.st_size), e.size);
        // st_blocks counts units of 512 bytes that are really allocated. The planned files add up
        // to about 7.2 GB, which the host disk would have to hold if they were not sparse.
        EXPECT_LT(static_cast<uint64_t>(info.st_blocks) * 512, kMiB) << "reserve files are sparse on the host";
        total += static_cast<int>(e.files);
    }
    // The table sums to 234: 42 + 42 + 20 + 10 + 50 + 50 + 20. On an empty card the whole file
    // count consists of reserves.
    EXPECT_EQ(handle_->m_totalFileCount, total);
    EXPECT_EQ(handle_->m_reserveCount, total);
    EXPECT_EQ(KLV_FileMan_IsNeedFormat(handle_), 0);
    EXPECT_EQ(KLV_FileMan_GetLatestFilePath(handle_), nullptr);
}

TEST_F(FileManTest, ReusedReserveLosesItsHeadBeforeItGetsTheNewName)
{
    ASSERT_NE(Init(8 * kGiB), nullptr);
    // Old data in every reserve file, as a recycled card would hold.
    for (const std::string& r : Folder("/mnt/mmc/Normal", true)) {
        std::fstream f(Host("/mnt/mmc/Normal/" + r), std::ios::binary | std::ios::in | std::ios::out);
        // Twice the 64 KiB that are expected to be cleared, so the end of the cleared part can be
        // seen.
        std::string old(128 * 1024, 'X');
        f.write(old.data(), static_cast<std::streamsize>(old.size()));
    }
    int result = -1;
    std::string name = Request(1, "N", Time(2024, 1, 2, 12, 0, 0), &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(name, "/mnt/mmc/Normal/20240102-12h00m00s_N.tmp");
    EXPECT_EQ(Folder("/mnt/mmc/Normal", true).size(), 41u);
    std::ifstream f(Host(name), std::ios::binary);
    std::vector<char> head(65536 + 16);
    ASSERT_TRUE(f.read(head.data(), static_cast<std::streamsize>(head.size())));
    for (size_t i = 0; i < 65536; ++i) ASSERT_EQ(head[i], 0) << "byte " << i;
    // The first byte after the cleared head is still old data, so the file was neither cleared
    // further nor cut and extended again.
    EXPECT_EQ(head[65536], 'X');
    struct stat info;
    ASSERT_EQ(stat(Host(name).c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 98795520);
}

// Reserve numbers are handed out without gaps, and one that leaves the pool
// is the first taken again when a discarded file goes back into it.
TEST_F(FileManTest, DiscardedFilesTakeTheLowestFreeReserveNumber)
{
    // Four files mean a card of 5.5 MiB, and 5 - 1 = 4 reserves, numbered 0 to 3.
    ASSERT_NE(InitDriveOnly(4, true), nullptr);
    using Names = std::vector<std::string>;
    EXPECT_EQ(Folder("/mnt/mmc/Normal", true), (Names{".TFF_RECRESERVED0000.SYS", ".TFF_RECRESERVED0001.SYS",
                                                      ".TFF_RECRESERVED0002.SYS", ".TFF_RECRESERVED0003.SYS"}));
    std::string first = Request(1, "N", Time(2024, 1, 2, 12, 0, 0));
    std::string second = Request(1, "N", Time(2024, 1, 2, 12, 0, 10));
    EXPECT_EQ(Folder("/mnt/mmc/Normal", true), (Names{".TFF_RECRESERVED0002.SYS", ".TFF_RECRESERVED0003.SYS"}));
    // The last argument 1 discards the file. Both 0000 and 0001 are free now, and the file takes
    // 0000 although it was the second to leave the pool.
    ASSERT_EQ(handle_->CloseFile(handle_, 1, second.c_str(), "avi", 0, 1), 0);
    EXPECT_EQ(Folder("/mnt/mmc/Normal", true),
              (Names{".TFF_RECRESERVED0000.SYS", ".TFF_RECRESERVED0002.SYS", ".TFF_RECRESERVED0003.SYS"}));
    // With 0000 taken again, the next discarded file fills the gap at 0001 and not a new number
    // after 0003.
    ASSERT_EQ(handle_->CloseFile(handle_, 1, first.c_str(), "avi", 0, 1), 0);
    EXPECT_EQ(Folder("/mnt/mmc/Normal", true), (Names{".TFF_RECRESERVED0000.SYS", ".TFF_RECRESERVED0001.SYS",
                                                      ".TFF_RECRESERVED0002.SYS", ".TFF_RECRESERVED0003.SYS"}));
}

TEST_F(FileManTest, FullCountKindAnswersMinusThreeUntilOneGoes)
{
    klvtest::EntrySizes sizes;
    // Two manual recordings fill this kind, so the third request is the one that meets the limit.
    sizes.numManual = 2;
    ASSERT_NE(Init(8 * kGiB, sizes), nullptr);
    std::string first = Record(8, "C", Time(2024, 1, 2, 12, 0, 0));
    Record(8, "C", Time(2024, 1, 2, 12, 1, 0));
    int result = 0;
    EXPECT_EQ(Request(8, "C", Time(2024, 1, 2, 12, 2, 0), &result), "");
    EXPECT_EQ(result, KLV_FILEMAN_ERR_NO_OVERWRITE);
    EXPECT_TRUE(Exists(first)) << "a count kind is never recycled";
    // The screens removed one: the removal notice makes room.
    ASSERT_EQ(unlink(Host(first).c_str()), 0);
    // The file is already gone from the disk when the notice arrives. The notice must still
    // succeed, because it is what lowers the count and lets the next request through.
    EXPECT_EQ(handle_->CloseFile(handle_, 8, first.c_str(), "avi", 0, 1), 0);
    EXPECT_NE(Request(8, "C", Time(2024, 1, 2, 12, 3, 0), &result), "");
    EXPECT_EQ(result, 0);
}

TEST_F(FileManTest, ShareKindRecyclesItsOldestRecordingWhenNoReserveIsLeft)
{
    ASSERT_NE(InitDriveOnly(3, true), nullptr);
    ASSERT_EQ(Folder("/mnt/mmc/Normal", true).size(), 3u);
    std::string oldest = Record(1, "N", Time(2024, 1, 2, 12, 0, 0));
    Record(1, "N", Time(2024, 1, 2, 12, 0, 10));
    Record(1, "N", Time(2024, 1, 2, 12, 0, 20));
    EXPECT_TRUE(Folder("/mnt/mmc/Normal", true).empty());
    // All three reserves are used up, so this request has to take over the oldest recording: its
    // old name vanishes, the removal callback hears of it once, and the file lives on under the
    // new name.
    std::string name = Request(1, "N", Time(2024, 1, 2, 12, 0, 30));
    EXPECT_EQ(name, "/mnt/mmc/Normal/20240102-12h00m30s_N.tmp");
    EXPECT_FALSE(Exists(oldest));
    EXPECT_EQ(removed, std::vector<std::string>{oldest});
    std::ifstream f(Host(name), std::ios::binary);
    // The 14 bytes match the length of "RIFF recording". The first one starts as 1, so a read that
    // delivers nothing does not pass for a cleared head.
    char head[14] = {1};
    f.read(head, sizeof head);
    EXPECT_EQ(std::string(head, sizeof head), std::string(sizeof head, '\0')) << "the old recording's head is zeroed";
}

TEST_F(FileManTest, WithoutReservesTheOldestGoesWhenTheShareIsFull)
{
    // With fixedEnable off no files are made in advance, but the share still limits the folder to
    // two recordings. The third request deletes the oldest one instead of renaming it.
    ASSERT_NE(InitDriveOnly(2, false), nullptr);
    EXPECT_TRUE(Folder("/mnt/mmc/Normal", true).empty());
    std::string oldest = Record(1, "N", Time(2024, 1, 2, 12, 0, 0));
    Record(1, "N", Time(2024, 1, 2, 12, 0, 10));
    std::string name = Request(1, "N", Time(2024, 1, 2, 12, 0, 20));
    EXPECT_NE(name, "");
    EXPECT_FALSE(Exists(oldest));
    EXPECT_FALSE(Exists(name)) << "without reserve files the framework creates the file";
    EXPECT_EQ(removed, std::vector<std::string>{oldest});
}

// A new name never falls on a file that is there, whatever the name maker does.
struct NameCase {
    const char* name;
    // Board paths created after the manager has started, before the name is requested.
    std::vector<std::string> existing;
    struct tm time;
    // Null leaves the naming to the manager itself.
    KLV_FILEMAN_MAKE_NAME maker;
    const char* expected;
};

void PrintTo(const NameCase& c, std::ostream* out)
{
    *out << c.name;
}

// FileManTest is already a gtest Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class FreeNameTest : public FileManTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(FreeNameTest, TakesTheNextFreeSecond)
{
    const NameCase& c = GetParam();
    ASSERT_NE(Init(8 * kGiB), nullptr);
    // The files appear after Init and without a notice, so a list taken at start would miss them;
    // the free name has to be found from what is on the card at the time of the request.
    for (const std::string& e : c.existing) Touch(e);
    EXPECT_EQ(Request(1, "N", c.time, nullptr, c.maker), c.expected);
    for (const std::string& e : c.existing) EXPECT_TRUE(Exists(e)) << e;
}

// A finished .avi blocks its second for a new .tmp as well. With 00s and 01s taken the careless
// maker's answer moves on to 02s, and one second after 23:59:59 on 31 December the date has to
// roll over to 1 January 2025.
INSTANTIATE_TEST_SUITE_P(
    Names, FreeNameTest,
    ::testing::Values(NameCase{"Free", {}, Time(2024, 1, 2, 12, 0, 0), nullptr, "/mnt/mmc/Normal/20240102-12h00m00s_N.tmp"},
                      NameCase{"FinishedFileOfThatSecond", {"/mnt/mmc/Normal/20240102-12h00m00s_N.avi"},
                               Time(2024, 1, 2, 12, 0, 0), nullptr, "/mnt/mmc/Normal/20240102-12h00m01s_N.tmp"},
                      NameCase{"CarelessMaker",
                               {"/mnt/mmc/Normal/20240102-12h00m00s_N.avi", "/mnt/mmc/Normal/20240102-12h00m01s_N.tmp"},
                               Time(2024, 1, 2, 12, 0, 0), CarelessMaker, "/mnt/mmc/Normal/20240102-12h00m02s_N.tmp"},
                      NameCase{"PastMidnight", {"/mnt/mmc/Normal/20241231-23h59m59s_N.avi"},
                               Time(2024, 12, 31, 23, 59, 59), CarelessMaker,
                               "/mnt/mmc/Normal/20250101-00h00m00s_N.tmp"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

TEST_F(FileManTest, NoticesActOnlyOnFilesInsideTheCardsOwnFolders)
{
    ASSERT_NE(Init(8 * kGiB), nullptr);
    mkdir(Host("/mnt/mmc/MyFolder").c_str(), 0755);
    mkdir(Host("/mnt/mmc1/Normal").c_str(), 0755);
    mkdir(Host("/mnt/mmc/Normal/sub").c_str(), 0755);
    // Covers a folder that is not in the table, a second card, a subfolder of an own folder, a
    // path off the card, and two paths that start in Normal but leave it through "..".
    const char* outside[] = {"/mnt/mmc/MyFolder/20240102-12h00m00s_N.avi", "/mnt/mmc1/Normal/20240102-12h00m00s_N.avi",
                             "/mnt/mmc/Normal/../MyFolder/keep.avi",      "/mnt/mmc/Normal/sub/20240102-12h00m00s_N.avi",
                             "/tmp/20240102-12h00m00s_N.avi",              "/mnt/mmc/Normal/../../mmc/MyFolder/x.avi"};
    // The two paths with ".." resolve to these files, so they are created by their direct names.
    Touch("/mnt/mmc/MyFolder/keep.avi");
    Touch("/mnt/mmc/MyFolder/x.avi");
    for (const char* path : outside) {
        SCOPED_TRACE(path);
        if (std::string(path).find("..") == std::string::npos) Touch(path);
        // The discard value 1 is used on purpose: if the notice were accepted, the file would
        // leave its place and the check at the end would miss it.
        EXPECT_EQ(handle_->CloseFile(handle_, 1, path, "avi", 0, 1), -1);
        EXPECT_EQ(handle_->RenameFile(handle_, 1, path, "/mnt/mmc/Normal/20240102-12h00m09s_N.tmp", "avi", 0, 0), -1);
        // The rename is tried in both directions, since an outside path must be refused as the
        // target just as it is as the source.
        EXPECT_EQ(handle_->RenameFile(handle_, 1, "/mnt/mmc/Normal/x.tmp", path, "avi", 0, 0), -1);
    }
    for (const char* path : {"/mnt/mmc/MyFolder/20240102-12h00m00s_N.avi", "/mnt/mmc1/Normal/20240102-12h00m00s_N.avi",
                             "/mnt/mmc/MyFolder/keep.avi", "/mnt/mmc/Normal/sub/20240102-12h00m00s_N.avi",
                             "/tmp/20240102-12h00m00s_N.avi", "/mnt/mmc/MyFolder/x.avi"})
        EXPECT_TRUE(Exists(path)) << path;
    // The refused renames named a .tmp target with "avi" as the final extension, so this is where
    // an accepted one would have landed.
    EXPECT_FALSE(Exists("/mnt/mmc/Normal/20240102-12h00m09s_N.avi"));
}

TEST_F(FileManTest, CloseNoticeGivesTheFinalNameOrReturnsTheFileToTheReserves)
{
    ASSERT_NE(Init(8 * kGiB), nullptr);
    std::string kept = Request(1, "N", Time(2024, 1, 2, 12, 0, 0));
    std::string over = Request(1, "N", Time(2024, 1, 2, 12, 0, 10));
    std::string shortOne = Request(1, "N", Time(2024, 1, 2, 12, 0, 20));
    // Three names were handed out of 42 reserves.
    EXPECT_EQ(Folder("/mnt/mmc/Normal", true).size(), 39u);
    EXPECT_EQ(handle_->CloseFile(handle_, 1, kept.c_str(), "avi", 0, 0), 0);
    // The last argument decides the file's fate: 0 and -1 keep it under its final name, 2 sends it
    // back to the reserves, as 1 does in other tests.
    EXPECT_EQ(handle_->CloseFile(handle_, 1, over.c_str(), "avi", 0, -1), 0);
    EXPECT_EQ(handle_->CloseFile(handle_, 1, shortOne.c_str(), "avi", 0, 2), 0);
    EXPECT_TRUE(Exists("/mnt/mmc/Normal/20240102-12h00m00s_N.avi"));
    EXPECT_TRUE(Exists("/mnt/mmc/Normal/20240102-12h00m10s_N.avi")) << "a file that reached its size is kept";
    EXPECT_FALSE(Exists(shortOne));
    EXPECT_FALSE(Exists("/mnt/mmc/Normal/20240102-12h00m20s_N.avi"));
    EXPECT_EQ(Folder("/mnt/mmc/Normal", true).size(), 40u) << "the short one went back to the reserves";
    // The rename notice (a parking impact marked "I") lands on the final name.
    std::string parked = Request(64, "P", Time(2024, 1, 2, 12, 1, 0));
    std::string marked = "/mnt/mmc/Parking/20240102-12h01m00s_I.tmp";
    EXPECT_EQ(handle_->RenameFile(handle_, 64, parked.c_str(), marked.c_str(), "avi", 0, 0), 0);
    EXPECT_TRUE(Exists("/mnt/mmc/Parking/20240102-12h01m00s_I.avi"));
    EXPECT_STREQ(KLV_FileMan_GetLatestFilePath(handle_), "/mnt/mmc/Parking/20240102-12h01m00s_I.avi");
}

TEST_F(FileManTest, RepairRunsForEveryUnfinishedRecordingAtStart)
{
    // The folders and files must be there before Init, because the repair runs during the start.
    for (const char* dir : {"/mnt/mmc/Normal", "/mnt/mmc/Event"}) mkdir(Host(dir).c_str(), 0755);
    Touch("/mnt/mmc/Normal/20240102-12h00m01s_N.tmp");   // repaired
    Touch("/mnt/mmc/Normal/20240102-12h00m02s_N.tmp");   // cannot be repaired
    Touch("/mnt/mmc/Event/20240102-12h00m03s_E.tmp");    // cannot be repaired
    Touch("/mnt/mmc/Normal/20240102-11h00m00s_N.avi");   // finished
    ASSERT_NE(Init(8 * kGiB), nullptr);
    // Compared as a set, since the order in which folders are scanned does not matter here.
    std::set<std::string> asked(repaired.begin(), repaired.end());
    EXPECT_EQ(asked, (std::set<std::string>{"/mnt/mmc/Normal/20240102-12h00m01s_N.tmp",
                                            "/mnt/mmc/Normal/20240102-12h00m02s_N.tmp",
                                            "/mnt/mmc/Event/20240102-12h00m03s_E.tmp"}));
    EXPECT_TRUE(Exists("/mnt/mmc/Normal/20240102-12h00m01s_N.avi"));
    // The finished recording and the repaired one; the two that failed are left out of this count.
    EXPECT_EQ(handle_->m_recordingCount, 2);
    EXPECT_STREQ(KLV_FileMan_GetLatestFilePath(handle_), "/mnt/mmc/Normal/20240102-12h00m01s_N.avi");
    // The failed ones are kept as they are, never made reserve files; they
    // count in their kind's use, so the counts still hold.
    EXPECT_TRUE(Exists("/mnt/mmc/Normal/20240102-12h00m02s_N.tmp"));
    EXPECT_TRUE(Exists("/mnt/mmc/Event/20240102-12h00m03s_E.tmp"));
    // Three files that are not reserves leave room for 39 reserves, so the folder stays at its
    // planned 42.
    EXPECT_EQ(Folder("/mnt/mmc/Normal", true).size() + Folder("/mnt/mmc/Normal", false).size(), 42u);
    // Recording on never reuses them, and the next start tries them again.
    for (int second = 0; second < 60; second++) {
        std::string name = Request(1, "N", Time(2024, 1, 3, 12, 0, second));
        ASSERT_NE(name, "");
        ASSERT_EQ(handle_->CloseFile(handle_, 1, name.c_str(), "avi", 0, 0), 0);
    }
    EXPECT_TRUE(Exists("/mnt/mmc/Normal/20240102-12h00m02s_N.tmp"));
    // Released by hand because the second Init overwrites handle_. The list is emptied next, so it
    // shows just what the second start asks for; the repaired file is an .avi by now and is not
    // asked about again.
    KLV_FileMan_DeInit(handle_);
    repaired.clear();
    ASSERT_NE(Init(8 * kGiB), nullptr);
    EXPECT_EQ(std::set<std::string>(repaired.begin(), repaired.end()),
              (std::set<std::string>{"/mnt/mmc/Normal/20240102-12h00m02s_N.tmp", "/mnt/mmc/Event/20240102-12h00m03s_E.tmp"}));
}

// The card is planned from its size: the one set for the simulation, else
// its card model's, else the model's default; never the host disk's.
TEST_F(FileManTest, TheCardIsPlannedFromItsModelsSize)
{
    const uint64_t defaultSize = 30436 * kMiB;
    const struct {
        const char* name;
        const char* model;      // text of sim/card0.conf; null: no model file
        uint64_t cardSize;      // "card-size" set for the simulation; 0: none
        uint64_t capacity;
    } cases[] = {
        {"laid-out model", "fs=vfat\nsize_mb=30436\n", 0, defaultSize},
        {"8000 MB card", "fs=vfat\nsize_mb=8000\n", 0, 8000 * kMiB},
        {"128 GB card", "size_mb=122000\n", 0, 122000 * kMiB},
        {"model without a size", "fs=vfat\ncluster_kb=32\n", 0, defaultSize},
        {"size of nothing", "size_mb=0\n", 0, defaultSize},
        {"no model", nullptr, 0, defaultSize},
        {"simulation size wins", "size_mb=8000\n", 4 * kGiB, 4 * kGiB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (handle_) KLV_FileMan_DeInit(handle_);
        // Cleared at once, so that TearDown does not release the same handle again if an assertion
        // ends the loop early.
        handle_ = nullptr;
        mediasim::Reset();
        std::string model = Host("/sim/card0.conf");
        if (c.model) {
            std::ofstream(model) << c.model;
        } else {
            // Removes the model file written by an earlier case or present in the board folder.
            unlink(model.c_str());
        }
        if (c.cardSize) SendMediaSimCommand("card-size /mnt/mmc " + std::to_string(c.cardSize));
        entries_ = klvtest::RecorderFolderEntries(klvtest::EntrySizes(), Repair);
        handle_ = KLV_FileMan_Init("/mnt/mmc", entries_.data(), static_cast<int>(entries_.size()), 0, nullptr);
        ASSERT_NE(handle_, nullptr);
        std::string line;
        // The loop keeps the last match, so the line checked is the newest start and not that of
        // an earlier case.
        for (const std::string& l : MediaSimReadLog())
            if (l.rfind("KLV_FileMan_Init ", 0) == 0) line = l;
        // The spaces on both sides make the number match as a whole, not as the beginning of a
        // longer one.
        EXPECT_NE(line.find(" capacity=" + std::to_string(c.capacity) + " "), std::string::npos) << line;
        EXPECT_EQ(mediasim::CardCapacity("/mnt/mmc"), c.capacity);
    }
}

TEST_F(FileManTest, CardThatNeedsAFormatKeepsItsHandle)
{
    SendMediaSimCommand("need-format /mnt/mmc on");
    // A card to be formatted is no failed start: the caller gets a handle it can ask, but no
    // folders are made and requests for names are refused with an empty string.
    ASSERT_NE(Init(8 * kGiB), nullptr);
    EXPECT_GT(KLV_FileMan_IsNeedFormat(handle_), 0);
    EXPECT_FALSE(Exists("/mnt/mmc/Normal"));
    EXPECT_EQ(Request(1, "N", Time(2024, 1, 2, 12, 0, 0)), "");
}

TEST_F(FileManTest, NoCardNoManager)
{
    SendMediaSimCommand("card-size /mnt/mmc1 " + std::to_string(8 * kGiB));
    // The size is set but the mount folder is gone; a known size does not make up for a missing
    // card.
    rmdir(Host("/mnt/mmc1").c_str());
    entries_ = klvtest::RecorderFolderEntries(klvtest::EntrySizes(), nullptr);
    EXPECT_EQ(KLV_FileMan_Init("/mnt/mmc1", entries_.data(), static_cast<int>(entries_.size()), 0, nullptr), nullptr);
    // The card at /mnt/mmc is present this time, so the null result comes from the forced failure
    // alone.
    SendMediaSimCommand("fail KLV_FileMan_Init");
    EXPECT_EQ(Init(8 * kGiB), nullptr);
}

TEST_F(FileManTest, KindWithoutFixedSizeGetsTheDefault)
{
    klvtest::EntrySizes sizes;
    sizes.fixedParkEvt = 0;
    ASSERT_NE(Init(8 * kGiB, sizes), nullptr);
    std::vector<std::string> reserves = Folder("/mnt/mmc/Parking", true);
    ASSERT_FALSE(reserves.empty());
    struct stat info;
    ASSERT_EQ(stat(Host("/mnt/mmc/Parking/" + reserves[0]).c_str(), &info), 0);
    // 150 MiB, used when the entry gives a size of 0. The lookup below must answer with the same
    // value, and from the folder alone, as no file of that name was created.
    EXPECT_EQ(info.st_size, 157286400);
    EXPECT_EQ(KLV_FileMan_GetFixedSize(handle_, "/mnt/mmc/Parking/20240102-12h00m00s_P.tmp"), 157286400u);
}

}  // namespace
