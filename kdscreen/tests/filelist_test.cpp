// The recording catalogue and the folder scans: which names the patterns and
// the parse let in, names and items formed back, insertion order and limits,
// the play lists of the play types, deletes, the my-image list, and a fixture
// tree on both cards listed by type and sorted.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "file_scan.h"
#include "filelist.h"
#include "harness.h"
#include "test_main.h"

namespace {

// gtest builds a new fixture object for each test, so every test has its own board folder and
// starts on an emptied catalogue. The board outlives TearDown, because members are destroyed after
// it.
class Catalogue : public ::testing::Test {
protected:
    // A failed ASSERT here leaves SetUp, and gtest then skips the test body but still runs
    // TearDown.
    void SetUp() override
    {
        ASSERT_TRUE(board.Ok()) << board.Error();
        ASSERT_EQ(FileListInit(), 1);
        // The tests compare absolute counts and positions, so the lists must start empty.
        FileListClear();
    }
    void TearDown() override { FileListDeinit(); }
    // An empty file on the board.
    void Put(const std::string& boardPath)
    {
        // The ASSERT returns only from this helper. The calling test is marked failed but carries
        // on.
        ASSERT_TRUE(board.WriteFile(boardPath, "")) << boardPath;
    }
    // Builds the item the catalogue parses from a name. It is zeroed first so that bytes the parse
    // leaves alone, padding included, are equal in later memcmp checks. EXPECT is used because
    // gtest's ASSERT needs a function returning void.
    FILELIST_ITEM Item(int scanType, const char* name)
    {
        FILELIST_ITEM item;
        memset(&item, 0, sizeof(item));
        EXPECT_EQ(FileListMakeItem(scanType, name, &item), 1) << name;
        return item;
    }
    kdtest::BoardFolder board;
};

// Pattern and parse are judged separately, because neither alone is enough: the parse takes a name
// ending in ".avi.tmp", and the pattern takes a wrong letter for the folder. Only a name with 1 in
// both columns is a recording of that type.
TEST_F(Catalogue, PatternsAndTheParseLetInOnlyTheRecordersNames)
{
    struct Case {
        const char* name;
        int scanType;
        int pattern;   // the type's pattern matches
        int parsed;    // the catalogue's parse accepts it
    } cases[] = {
        {"20240102-03h04m05s_N.avi", 1, 1, 1},
        {"20240102-03h04m05s_E.avi", 6, 1, 1},
        {"20240102-03h04m05s_M.avi", 3, 1, 1},
        {"20240102-03h04m05s_C.avi", 4, 1, 1},
        {"20240102-03h04m05s_P.avi", 7, 1, 1},
        {"20240102-03h04m05s_I.avi", 8, 1, 1},
        {"20240102-03h04m05s_myE.avi", 14, 1, 1},
        {"20240102-03h04m05s_P.avi", 8, 1, 0},     // a parking-event name offered to the AI list
        {"20240102-03h04m05s_E.avi", 1, 1, 0},     // wrong letter for the folder
        {"20240102-03h04m05s_n.AVI", 1, 1, 0},     // the pattern ignores case, the parse does not
        {"20240102-03h04m05s_N.AVI", 1, 1, 0},
        {"20240102-03h04m05s_myX.avi", 14, 1, 0},  // no such source list
        {"20240102-03h04m05s_xxN.avi", 14, 1, 0},  // the mark is not "my"
        {"20240102-03h04m05s_N.avi.tmp", 1, 0, 1}, // the recorder's unfinished name: only the pattern keeps it out
        {"notes.txt", 1, 0, 0},
        {"2024012-03h04m05s_N.avi", 1, 0, 1},      // seven date digits: only the pattern keeps it out
        {"20240102-03h04m05s_NN.avi", 1, 0, 0},
        {"20240102_030405_N.avi", 1, 0, 0},
        {".TFF_RECRESERVED0001.SYS", 1, 0, 0},
    };
    for (const Case& c : cases) {
        // Scan type 14 has its own pattern because its names carry "my" before the letter of the
        // source list.
        const char* pattern = c.scanType == 14 ? kFileScanMyFolderPattern : kFileScanRecordingPattern;
        EXPECT_EQ(PatternMatch(pattern, c.name), c.pattern) << c.name;
        FILELIST_ITEM item;
        // The item needs no clearing here, since only the return value is looked at.
        EXPECT_EQ(FileListMakeItem(c.scanType, c.name, &item), c.parsed) << c.name << " as " << c.scanType;
    }
    // The remaining patterns match the reserve file and the image names. An image name with the
    // index "007" matches and one with a bare "7" does not, while the extension may be in
    // capitals.
    EXPECT_EQ(PatternMatch(kFileScanReservePattern, ".TFF_RECRESERVED0001.SYS"), 1);
    EXPECT_EQ(PatternMatch(kFileScanImagePattern, "007_20240102-03h04m05s_N.jpg"), 1);
    EXPECT_EQ(PatternMatch(kFileScanMyImagePattern, "007_20240102-03h04m05s_myE.JPG"), 1);
    EXPECT_EQ(PatternMatch(kFileScanImagePattern, "7_20240102-03h04m05s_N.jpg"), 0);
    EXPECT_EQ(PatternMatch("([unclosed", "x"), 0) << "a pattern that does not compile matches nothing";
}

// Goes from name to item and back to name and path, so a field lost in either direction shows up
// as a different string.
TEST_F(Catalogue, ItemsFormBackToTheirNamesAndPaths)
{
    // The scan type is not the list number: scan type 1 fills list 0, 3 fills list 2 and 4 fills
    // list 3, while 6, 7 and 8 keep their number. Scan type 14 fills list 10, and myType then
    // holds the source list, 6 for "myE" and 8 for "myI".
    struct Case {
        int scanType;
        const char* name;
        int list, myType, sdNum;
        const char* path;
    } cases[] = {
        {1, "20240102-03h04m05s_N.avi", 0, 0, 0, "/mnt/mmc/Normal/20240102-03h04m05s_N.avi"},
        {3, "19991231-23h59m59s_M.avi", 2, 0, 1, "/mnt/mmc1/Motion/19991231-23h59m59s_M.avi"},
        {4, "20380119-03h14m07s_C.avi", 3, 0, 0, "/mnt/mmc/Camcorder/20380119-03h14m07s_C.avi"},
        {6, "20240229-12h00m00s_E.avi", 6, 0, 1, "/mnt/mmc1/Event/20240229-12h00m00s_E.avi"},
        {7, "20240102-03h04m05s_P.avi", 7, 0, 0, "/mnt/mmc/Parking/20240102-03h04m05s_P.avi"},
        {8, "20240102-03h04m05s_I.avi", 8, 0, 0, "/mnt/mmc/Parking/20240102-03h04m05s_I.avi"},
        {14, "20240102-03h04m05s_myE.avi", 10, 6, 1, "/mnt/mmc1/MyFolder/20240102-03h04m05s_myE.avi"},
        {14, "20240102-03h04m05s_myI.avi", 10, 8, 0, "/mnt/mmc/MyFolder/20240102-03h04m05s_myI.avi"},
    };
    for (const Case& c : cases) {
        FILELIST_ITEM item = Item(c.scanType, c.name);
        // The name says nothing about the card, so it is set by hand. Card 0 gives a path under
        // /mnt/mmc and card 1 one under /mnt/mmc1.
        item.sdNum = static_cast<uint8_t>(c.sdNum);
        EXPECT_EQ(item.type, c.list) << c.name;
        EXPECT_EQ(item.myType, c.myType) << c.name;
        EXPECT_EQ(item.channel, 2) << c.name;
        char name[FILELIST_NAME_MAX], path[FILELIST_NAME_MAX];
        ASSERT_EQ(FileListMakeFileName(item, name), 1);
        EXPECT_STREQ(name, c.name);
        ASSERT_EQ(FileListMakeFileNamePath(item, path), 1);
        EXPECT_STREQ(path, c.path);
    }
    // The time is the UTC reading of the name's fields.
    FILELIST_ITEM item = Item(1, "20240102-03h04m05s_N.avi");
    // 2024-01-02 00:00:00 UTC is 1704153600. Adding 3 h (10800), 4 min (240) and 5 s gives
    // 1704164645, whatever the time zone of the machine.
    EXPECT_EQ(static_cast<int32_t>(item.time), 1704164645);
    struct tm tm;
    FileListMakeTM(item, &tm);
    EXPECT_EQ(tm.tm_year + 1900, 2024);
    EXPECT_EQ(tm.tm_hour, 3);
    // A My Folder copy of an event recording names its source list and keeps the card.
    FILELIST_ITEM source = Item(6, "20240102-03h04m05s_E.avi");
    source.sdNum = 1;
    FILELIST_ITEM copy;
    ChangeItem2MyItem(&source, &copy);
    // The test sets list 10 itself after the conversion. The path below then shows that the source
    // letter E and card 1 were carried over.
    copy.type = 10;
    char path[FILELIST_NAME_MAX];
    FileListMakeFileNamePath(copy, path);
    EXPECT_STREQ(path, "/mnt/mmc1/MyFolder/20240102-03h04m05s_myE.avi");
    // Type 12 has no list, so neither a name nor a path can be formed. Both calls report that with
    // 0.
    FILELIST_ITEM wrong = item;
    wrong.type = 12;
    EXPECT_EQ(FileListMakeFileName(wrong, path), 0);
    EXPECT_EQ(FileListMakeFileNamePath(wrong, path), 0);
}

TEST_F(Catalogue, ListsStayNewestFirstAndRefuseBeyondTheirCapacity)
{
    // Four items that differ in one point each: b is a second later than a, c has channel 1
    // instead of 2, and twin differs from a only in its card.
    FILELIST_ITEM a = Item(1, "20240102-03h04m05s_N.avi");
    FILELIST_ITEM b = Item(1, "20240102-03h04m06s_N.avi");
    FILELIST_ITEM c = a;
    c.channel = 1;
    FILELIST_ITEM twin = a;
    twin.sdNum = 1;
    for (const FILELIST_ITEM& i : {a, b, c, twin}) EXPECT_EQ(FileListInsert(i), 1);
    // Newest first; equal times by rising channel; an equal item after those there.
    std::vector<FILELIST_ITEM> expected = {b, c, a, twin};
    // The count is asserted first so that the loop below reads only positions that exist.
    ASSERT_EQ(GetFileListTotalNum(0), 4);
    for (int pos = 1; pos <= 4; pos++) {
        FILELIST_ITEM got;
        ASSERT_EQ(GetFileListItem(0, pos, &got), 1);
        // Compares whole items byte by byte. This tells a from twin, which have the same time and
        // channel.
        EXPECT_EQ(memcmp(&got, &expected[pos - 1], sizeof(got)), 0) << pos;
    }
    FILELIST_ITEM got;
    // Positions run from 1 to the count, so with four items both 0 and 5 are refused.
    EXPECT_EQ(GetFileListItem(0, 0, &got), 0);
    EXPECT_EQ(GetFileListItem(0, 5, &got), 0);
    // Only the equal item goes; a delete of something absent changes nothing.
    EXPECT_EQ(FileListDeleteItem(twin), 1);
    // The first delete took twin and left a, although only the card differs. The second finds
    // nothing equal, returns 0, and the count stays at 3.
    EXPECT_EQ(FileListDeleteItem(twin), 0);
    EXPECT_EQ(GetFileListTotalNum(0), 3);

    FileListClearType(0);
    // Each item is a second newer than the one before, so with newest first each insert goes in at
    // position 1.
    for (int i = 0; i < FILELIST_TYPE_MAX; i++) {
        FILELIST_ITEM n = a;
        n.time = a.time + i;
        ASSERT_EQ(FileListInsert(n), 1) << i;
    }
    // This item is newer than everything in the list and is still refused: a full list does not
    // push out its oldest entry to make room.
    FILELIST_ITEM extra = a;
    extra.time = a.time + 99999;
    EXPECT_EQ(FileListInsert(extra), 0) << "the 4001st item is dropped";
    EXPECT_EQ(GetFileListTotalNum(0), FILELIST_TYPE_MAX);
    FILELIST_ITEM first;
    GetFileListItem(0, 1, &first);
    // The newest entry is still the last one accepted, at a.time + FILELIST_TYPE_MAX - 1, so the
    // refused item left no trace.
    EXPECT_EQ(static_cast<int32_t>(first.time), a.time + FILELIST_TYPE_MAX - 1);
    extra.type = 12;
    EXPECT_EQ(FileListInsert(extra), 0);
}

// One play type can join several lists. The times are chosen so that the lists interleave, which
// shows a real merge by time and not lists laid end to end.
TEST_F(Catalogue, PlayListsGatherTheirListsInOrderAndNeverOverflow)
{
    FILELIST_ITEM drive = Item(1, "20240102-03h04m05s_N.avi");
    FILELIST_ITEM event = Item(6, "20240102-03h04m07s_E.avi");
    FILELIST_ITEM parkOld = Item(7, "20240101-00h00m00s_P.avi");
    FILELIST_ITEM parkNew = Item(7, "20240103-00h00m00s_P.avi");
    FILELIST_ITEM ai = Item(8, "20240102-03h04m06s_I.avi");
    for (const FILELIST_ITEM& i : {drive, event, parkOld, parkNew, ai}) FileListInsert(i);
    // Sort 0 puts the newest first and sort 1 the oldest. Play type 7 joins lists 7 and 8, type 2
    // adds the event list to them, type 9 joins drive and event, and type 0 takes all five items.
    // Type 11 comes out empty.
    struct Case {
        int playType, sortType;
        std::vector<int32_t> times;
    } cases[] = {
        {1, 0, {drive.time}},
        {7, 0, {parkNew.time, ai.time, parkOld.time}},
        {7, 1, {parkOld.time, ai.time, parkNew.time}},
        {2, 0, {parkNew.time, event.time, ai.time, parkOld.time}},
        {9, 0, {event.time, drive.time}},
        {0, 0, {parkNew.time, event.time, ai.time, drive.time, parkOld.time}},
        {11, 0, {}},
    };
    for (const Case& c : cases) {
        // MakePlayList returns the number of entries. The assert stops the test before it reads
        // positions that were not filled.
        ASSERT_EQ(MakePlayList(c.playType, c.sortType), static_cast<int>(c.times.size())) << c.playType;
        for (size_t i = 0; i < c.times.size(); i++) {
            FILELIST_ITEM got;
            ASSERT_EQ(GetFileListSortItem(static_cast<int>(i) + 1, &got), 1);
            EXPECT_EQ(static_cast<int32_t>(got.time), c.times[i]) << "play type " << c.playType << " sort " << c.sortType << " #" << i;
        }
    }
    // A play type it does not know gives 0, the same result as an empty play list.
    EXPECT_EQ(MakePlayList(16, 0), 0);
    int scanType = 0;
    // Under play type 2 with newest first, position 1 is parkNew, hence scan type 7 below.
    MakePlayList(2, 0);
    GetFileListSortItemType(1, &scanType);
    EXPECT_EQ(scanType, 7);
    // Deleting a play-list entry takes it out of its own list too.
    EXPECT_EQ(FileListDeletePlayList(1), 1);
    // The play list goes from 4 entries to 3 and list 7 from 2 to 1, where only parkOld is left.
    EXPECT_EQ(GetFileListSortTotalNum(), 3);
    EXPECT_EQ(GetFileListTotalNum(7), 1);
    EXPECT_EQ(FileListDeletePlayList(0), 0);

    // Play type 0 gathers more than the play list holds: it stops when full.
    FileListClear();
    // Six full lists give 6 * FILELIST_TYPE_MAX candidates. The returned count must be the play
    // list's own limit.
    for (int list : {0, 2, 6, 7, 8, 3})
        for (int i = 0; i < FILELIST_TYPE_MAX; i++) {
            FILELIST_ITEM n = drive;
            n.type = static_cast<uint8_t>(list);
            n.time = drive.time + i;
            FileListInsert(n);
        }
    EXPECT_EQ(MakePlayList(0, 0), FILELIST_PLAYLIST_MAX);
    FILELIST_ITEM newest, oldest;
    GetFileListSortItem(1, &newest);
    GetFileListSortItem(FILELIST_PLAYLIST_MAX, &oldest);
    // All six lists carry the same times, so neighbours can be equal. The check only asks that the
    // last entry is not newer than the first.
    EXPECT_GE(static_cast<int32_t>(newest.time), static_cast<int32_t>(oldest.time));
}

TEST_F(Catalogue, MyImageListKeepsFallingIndexesAndTenAtMost)
{
    // The number before the underscore becomes the index. Inserted as 3, 7, 5, the items must come
    // back as 7, 5, 3.
    for (const char* name : {"003_a.jpg", "007_b.jpg", "005_c.jpg"}) EXPECT_EQ(MyImgFileListInsert(name), 1);
    std::vector<int> indexes;
    for (int pos = 1; pos <= GetMyImgFileListTotalNum(); pos++) {
        MYIMG_FILELIST_ITEM item;
        GetMyImgFileListItem(pos, &item);
        indexes.push_back(item.index);
    }
    EXPECT_EQ(indexes, (std::vector<int>{7, 5, 3}));
    EXPECT_EQ(GetMyImgFileListMaxIndex(), 7);
    char name[FILELIST_NAME_MAX], path[FILELIST_NAME_MAX];
    ASSERT_EQ(GetListMyImgFileName(1, name), 1);
    EXPECT_STREQ(name, "007_b.jpg");
    // Position 3 is the lowest index, 003. The path is formed in MyFolder on card 0.
    ASSERT_EQ(GetListMyImgFilePath(3, path), 1);
    EXPECT_STREQ(path, "/mnt/mmc/MyFolder/003_a.jpg");
    // Seven more fill the list from 3 to its limit of 10. These names have two digits, which the
    // insert takes.
    for (int i = 10; i < 17; i++) EXPECT_EQ(MyImgFileListInsert((std::to_string(i) + "_x.jpg").c_str()), 1);
    // Index 99 would be the highest, but a full list refuses it and does not drop a lower one.
    EXPECT_EQ(MyImgFileListInsert("099_y.jpg"), 0) << "the eleventh is refused";
    EXPECT_EQ(MyImgFileListDelete(0), 0);
    // Position 10 is the lowest index, 3, so 5 is now the lowest. After the rising sort below it
    // must stand at position 1.
    EXPECT_EQ(MyImgFileListDelete(10), 1);
    EXPECT_EQ(GetMyImgFileListTotalNum(), 9);
    MyImgFileListPlayListSort(1);
    MYIMG_FILELIST_ITEM lowest;
    GetMyImgFileListItem(1, &lowest);
    EXPECT_EQ(lowest.index, 5);
}

TEST_F(Catalogue, BothCardsAreScannedIntoTheirListsSkippingWhatIsNoRecording)
{
    // Next to the recordings lie names that must be left out: a hidden one, an unfinished .tmp, a
    // text file, a reserve file, an N recording in the Event folder and an image with a one-digit
    // index. Each would change a count below if it were let in.
    const std::vector<std::string> files = {
        "/mnt/mmc/Normal/20240102-03h00m00s_N.avi",
        "/mnt/mmc/Normal/20240102-03h02m00s_N.avi",
        "/mnt/mmc/Normal/20240102-03h01m00s_N.avi",
        "/mnt/mmc/Normal/.20240102-03h03m00s_N.avi",
        "/mnt/mmc/Normal/20240102-03h04m00s_N.avi.tmp",
        "/mnt/mmc/Normal/notes.txt",
        "/mnt/mmc/Normal/.TFF_RECRESERVED0001.SYS",
        "/mnt/mmc/Event/20240102-03h01m30s_E.avi",
        "/mnt/mmc/Event/20240102-03h01m31s_N.avi",
        "/mnt/mmc/Parking/20240101-22h00m00s_P.avi",
        "/mnt/mmc/Parking/20240101-22h10m00s_I.avi",
        "/mnt/mmc/MyFolder/20240101-20h00m00s_myN.avi",
        "/mnt/mmc/MyFolder/004_20240101-20h00m00s_myN.jpg",
        "/mnt/mmc/MyFolder/012_20240102-03h00m00s_N.jpg",
        "/mnt/mmc/MyFolder/5_20240102-03h00m00s_N.jpg",
        "/mnt/mmc1/Normal/20240102-03h01m10s_N.avi",
        "/mnt/mmc1/Motion/20240101-23h00m00s_M.avi",
    };
    for (const std::string& f : files) Put(f);
    ASSERT_EQ(mkdir(board.Path("/mnt/mmc/Normal/20240102_030000").c_str(), 0755), 0) << "a sub-folder is skipped";
    EXPECT_EQ(FolderScan(0, 9), 0) << "no scan offers type 9";
    EXPECT_EQ(FolderScan(0, 4), 0) << "no Camcorder folder on this card";
    // The first call fills the lists from card 0, and the second adds card 1 to the same lists
    // without emptying them.
    ASSERT_EQ(PlaySDScanInit(0), 1);
    ASSERT_EQ(PlaySDScan(1), 1);
    // List 0 holds both cards in one order by time: the recording of 03:01:10 on the second card
    // stands between 03:02:00 and 03:01:00 on the first.
    struct Case {
        int list;
        std::vector<std::string> paths;   // newest first
    } cases[] = {
        {0,
         {"/mnt/mmc/Normal/20240102-03h02m00s_N.avi", "/mnt/mmc1/Normal/20240102-03h01m10s_N.avi",
          "/mnt/mmc/Normal/20240102-03h01m00s_N.avi", "/mnt/mmc/Normal/20240102-03h00m00s_N.avi"}},
        {6, {"/mnt/mmc/Event/20240102-03h01m30s_E.avi"}},
        {2, {"/mnt/mmc1/Motion/20240101-23h00m00s_M.avi"}},
        {7, {"/mnt/mmc/Parking/20240101-22h00m00s_P.avi"}},
        {8, {"/mnt/mmc/Parking/20240101-22h10m00s_I.avi"}},
        {10, {"/mnt/mmc/MyFolder/20240101-20h00m00s_myN.avi"}},
        {3, {}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(GetFileListTotalNum(c.list), static_cast<int>(c.paths.size())) << "list " << c.list;
        for (size_t i = 0; i < c.paths.size(); i++) {
            char path[FILELIST_NAME_MAX];
            ASSERT_EQ(GetListFilePath(c.list, static_cast<int>(i) + 1, path), 1);
            EXPECT_EQ(path, c.paths[i]) << "list " << c.list;
        }
    }
    // The images 004 and 012 are taken and "5_" is not, so there are two and the highest index is
    // 12.
    EXPECT_EQ(GetMyImgFileListTotalNum(), 2);
    EXPECT_EQ(GetMyImgFileListMaxIndex(), 12);
    // The drive and event play list across both cards, oldest first.
    ASSERT_EQ(MakePlayList(9, 1), 5);
    char first[FILELIST_NAME_MAX], last[FILELIST_NAME_MAX];
    GetPlayListFilePath(1, first);
    GetPlayListFilePath(5, last);
    EXPECT_STREQ(first, "/mnt/mmc/Normal/20240102-03h00m00s_N.avi");
    EXPECT_STREQ(last, "/mnt/mmc/Normal/20240102-03h02m00s_N.avi");
    // Oldest first the times are 03:00:00, 03:01:00, 03:01:10, 03:01:30 and 03:02:00. Position 3
    // is the one from the second card. Starting at -1 shows that the call wrote the number.
    int sdNum = -1;
    GetPlayListSDNum(3, &sdNum);
    EXPECT_EQ(sdNum, 1);
}

TEST_F(Catalogue, DeletingRemovesTheFileAndTheEntryEvenWhenTheFileIsGone)
{
    Put("/mnt/mmc/Normal/20240102-03h00m00s_N.avi");
    Put("/mnt/mmc/Normal/20240102-03h01m00s_N.avi");
    PlaySDScanInit(0);
    // Newest first, so position 1 is the recording of 03:01:00 and the next call must delete that
    // file.
    ASSERT_EQ(MakePlayList(1, 0), 2);
    EXPECT_EQ(DeletePlayListFile(1), 1);
    struct stat st;
    EXPECT_NE(stat(board.Path("/mnt/mmc/Normal/20240102-03h01m00s_N.avi").c_str(), &st), 0);
    // Removes the other file behind the catalogue's back. Its entry is now at position 1 of list
    // 0, because the delete above also took the first entry out of that list.
    ASSERT_EQ(unlink(board.Path("/mnt/mmc/Normal/20240102-03h00m00s_N.avi").c_str()), 0);
    EXPECT_EQ(DeleteListFile(0, 1), 1) << "the entry goes though the file was already removed";
    EXPECT_EQ(GetFileListTotalNum(0), 0);
    // The list is empty by now, so position 1 no longer exists and the delete is refused.
    EXPECT_EQ(DeleteListFile(0, 1), 0);
}

}  // namespace
