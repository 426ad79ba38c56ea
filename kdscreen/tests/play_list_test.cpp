// The play-list screen with a fake kdmain and a fake recorder: paging, the
// selected row and the page keys as the screenshot shows them, playing the
// selected row, the thumbnail view and its tiles, the My Folder copy on
// either card with its checks, the popup area and the way back to the live
// view.
#include <gtest/gtest.h>

#include <cstring>

#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>

#include "corpus.h"
#include "play_fixture.h"
#include "filelist.h"
#include "play_list.h"
#include "thumb.h"

using kdscreen_test::MarkAt;
using kdscreen_test::PlayScreens;

namespace {

const int kRowX = 538;
int RowY(int row)
{
    return 94 + 57 * row + 28;
}

class PlayList : public PlayScreens {
protected:
    CPlayList* Screen() { return static_cast<CPlayList*>(appList.app[4]); }
    SDL_Surface* Shot() { return GuiGetOriginSurface(); }
    // Taps the drive tab: the drive recordings, newest first.
    void Drive()
    {
        Tap(70, 42);
        ASSERT_TRUE(WaitUntil([this] { return Player()->fileListType == 1; }));
    }
    void Sparse(const std::string& boardPath, off_t size)
    {
        std::string host = gui.board.Path(boardPath);
        ASSERT_TRUE(gui.board.WriteFile(boardPath, ""));
        ASSERT_EQ(truncate(host.c_str(), size), 0);
    }
    // The list window has no key of its own for the view or the sort: one is
    // put where nothing else takes the touch (the folder panel) and tapped.
    void PressKey(int id)
    {
        Still([&] { GuiComAddImage(Screen()->GetWindow(), id, 0, 100, 100, 100, -1, -1, -1, id, nullptr); });
        Tap(50, 150);
    }
    off_t SizeOf(const std::string& boardPath)
    {
        struct stat st;
        return stat(gui.board.Path(boardPath).c_str(), &st) == 0 ? st.st_size : -1;
    }
};

TEST_F(PlayList, PagesOfFiveReachTheLastEntryAndShowTheSelection)
{
    PutRecordings("Normal", "N", 12);
    GotoPlay();
    EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_ENTER_PLAY_IN_SETTING), 1u);
    Drive();
    EXPECT_EQ(Player()->totalNum, 12);
    EXPECT_EQ(MarkAt(Shot(), 0, 0), 666) << "the drive tab is selected";
    EXPECT_EQ(MarkAt(Shot(), 140, 0), 667);
    EXPECT_EQ(MarkAt(Shot(), 69, 195), 703) << "the drive plate";
    EXPECT_EQ(MarkAt(Shot(), 550, 399), 694) << "page keys follow their state with more than a page";
    EXPECT_EQ(MarkAt(Shot(), 277, 94), 710) << "row 0 selected";
    struct Step {
        int x;
        int currNum, row;
    } steps[] = {
        {606, 6, 0},    // page down
        {606, 11, 0},   // page down: the last page holds two rows
        {606, 11, 1},   // page down on the last page: the last entry is selected
        {335, 6, 0},    // page up
        {223, 1, 0},    // three pages up, not before the first
        {718, 11, 0},   // three pages down does not fit: the last page
    };
    for (const Step& s : steps) {
        Tap(s.x, 434);
        EXPECT_TRUE(WaitUntil([&] { return Player()->currNum == s.currNum && Player()->listSelectIndex == s.row; }))
            << "tap at x " << s.x << ": " << Player()->currNum << "/" << Player()->listSelectIndex;
    }
    EXPECT_NE(MarkAt(Shot(), 277, RowY(2) - 28), 709) << "a row past the end stays empty";
    // Selecting another row, then tapping it again plays it.
    Tap(kRowX, RowY(1));
    EXPECT_EQ(Player()->listSelectIndex, 1);
    EXPECT_EQ(MarkAt(Shot(), 277, 94 + 57), 710);
    Tap(kRowX, RowY(1));
    ASSERT_TRUE(WaitUntil([] { return GetAppID() == GUI_APP_PLAY_VIDEO; }));
    EXPECT_EQ(Player()->currNum, 12);
    // The play screen names the file in its reload, after the switch.
    WaitUntil([this] { return strcmp(Player()->path, "/mnt/mmc/Normal/20240102-00h00m00s_N.avi") == 0; });
    EXPECT_STREQ(Player()->path, "/mnt/mmc/Normal/20240102-00h00m00s_N.avi") << "position 12 is the oldest";
}

TEST_F(PlayList, AShortListDimsThePageKeysAndAnEmptyListIgnoresTouches)
{
    PutRecordings("Normal", "N", 5);
    GotoPlay();
    Drive();
    EXPECT_EQ(MarkAt(Shot(), 550, 399), 693) << "one page: the page keys are dim";
    Tap(606, 434);
    EXPECT_EQ(Player()->currNum, 1);
    EXPECT_EQ(Player()->listSelectIndex, 4) << "page down on the only page selects its last entry";
    // The event tab shows an empty list: no rows, paging and playing ignored.
    Tap(207, 42);
    ASSERT_TRUE(WaitUntil([this] { return Player()->fileListType == 6; }));
    EXPECT_EQ(Player()->totalNum, 0);
    EXPECT_EQ(Player()->currNum, 0);
    Tap(606, 434);
    Tap(kRowX, RowY(0));
    EXPECT_EQ(GetAppID(), GUI_APP_PLAY_LIST);
}

std::atomic<int> s_thumbFetches{0};

int CountingFetch(THUMB_READER* reader, const char* path, THUMB_TILE* tile)
{
    s_thumbFetches++;
    return thumb_file_fetch(reader, path, tile);
}

bool BlackTile(int index)
{
    const THUMB_TILE* t = GetThumbTile(index);
    for (int i = 0; t != nullptr && i < t->width * t->height * 3; i++)
        if (t->buffer[i] != 0) return false;
    return t != nullptr;
}

TEST_F(PlayList, TheThumbnailViewReadsSixTilesOncePerPathAndAnUnreadableOneIsBlack)
{
    std::string why;
    if (!CorpusEncoderAvailable(&why)) GTEST_SKIP() << "SKIPPED LOUDLY: no encoder: " << why;
    // Eight drive recordings; the one at position 3 (newest first) holds no picture.
    std::vector<std::string> files = PutRecordings("Normal", "N", 8);
    for (int i = 0; i < 8; i++) {
        if (i == 5) continue;
        CorpusOptions o;
        o.frames = 2;
        CorpusRecording written;
        std::string error;
        ASSERT_EQ(CorpusWrite(o, gui.board.Path(files[i]), files[i], &written, &error), 1) << error;
    }
    s_thumbFetches = 0;
    ThumbSetFetch(CountingFetch);
    struct Restore {
        ~Restore() { ThumbSetFetch(nullptr); }
    } restore;
    GotoPlay();
    Drive();
    EXPECT_EQ(s_thumbFetches.load(), 0) << "the list view reads no thumbnails";

    PressKey(2026);
    Still([this] {
        EXPECT_EQ(Player()->listType, 1);
        EXPECT_EQ(Player()->pageMax, 6);
        EXPECT_EQ(Player()->currNum, 1);
    });
    IPC_MESSAGE m;
    ASSERT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_PLAY_LIST_TYPE_CHANGE, kdtest::kPatienceMs, &m));
    EXPECT_EQ(*reinterpret_cast<const int32_t*>(m.data), 1) << "the view is stored and reported";
    ASSERT_TRUE(WaitUntil([this] { return Player()->thumbStatus[5] != 0; })) << "six tiles read, one per event";
    EXPECT_EQ(s_thumbFetches.load(), 6);
    Still([&] {
        for (int i = 0; i < 6; i++) {
            EXPECT_EQ(Player()->thumbStatus[i], 1) << i << ": a failed read still fills its tile";
            EXPECT_STREQ(GetThumbTile(i)->path, files[7 - i].c_str()) << i;
            EXPECT_EQ(BlackTile(i), i == 2) << i << ": only the recording without a picture is black";
        }
    });

    // The second page holds two: only those are read; back on the first,
    // the two tiles that changed are read again and the four others are not.
    Tap(606, 434);
    ASSERT_TRUE(WaitUntil([this] { return Player()->currNum == 7 && Player()->thumbStatus[1] != 0; }));
    EXPECT_EQ(s_thumbFetches.load(), 8);
    EXPECT_EQ(Still([this] { return Player()->thumbStatus[2]; }), 0) << "no third entry on the last page";
    Tap(335, 434);
    ASSERT_TRUE(WaitUntil([this] { return Player()->currNum == 1 && Player()->thumbStatus[5] != 0; }));
    EXPECT_EQ(s_thumbFetches.load(), 10);
    EXPECT_TRUE(Still([] { return BlackTile(2); }));

    // Oldest first: the last page of six, read afresh for its new paths.
    PressKey(2036);
    EXPECT_EQ(Player()->sortType, 1);
    ASSERT_TRUE(WaitUntil([this] { return Player()->currNum == 7 && Player()->thumbStatus[1] != 0; }));
    Still([this] {
        EXPECT_STREQ(Player()->pageName[0], "20240102-00h06m00s_N.avi") << "position 7 of oldest first";
        EXPECT_EQ(Player()->listSelectIndex, 1) << "the newest, last entry selected";
    });

    // Back to the list view: the store is emptied and nothing is read.
    int before = s_thumbFetches.load();
    PressKey(2025);
    Still([this] {
        EXPECT_EQ(Player()->listType, 0);
        EXPECT_EQ(Player()->pageMax, 5);
        EXPECT_EQ(GetThumbTile(0)->status, -1);
    });
    Settle();
    EXPECT_EQ(s_thumbFetches.load(), before);
}

// A recording of the AI parking events: a RIFF head and the metadata chunk
// whose slot 1 holds the analysis byte (kind in the low four bits, strength
// in the high four); -1 writes no metadata chunk.
std::string AiRecording(int aiByte)
{
    std::string junk = "JUNK";
    std::string payload = std::string("KDMETA01") + std::string(16, '\0');
    if (aiByte >= 0) payload[8 + 1] = static_cast<char>(aiByte);
    uint32_t size = static_cast<uint32_t>(payload.size());
    junk.append(reinterpret_cast<const char*>(&size), 4);
    std::string body = "AVI " + (aiByte >= 0 ? junk + payload : std::string(24, 'x'));
    uint32_t riff = static_cast<uint32_t>(body.size());
    return "RIFF" + std::string(reinterpret_cast<const char*>(&riff), 4) + body;
}

TEST_F(PlayList, AiParkingRowsShowTheStrengthReadFromEachRecordingOnItsOwnCard)
{
    struct Row {
        const char* card;
        int minute, aiByte;
        int mark;   // 0: none
    } rows[] = {
        // newest first
        {"/mnt/mmc1", 4, 0x21, 1027},   // on the second card: read there
        {"/mnt/mmc", 3, 0x31, 1028},
        {"/mnt/mmc", 2, 0x12, 1026},
        {"/mnt/mmc", 1, 0x01, 0},    // strength 0
        {"/mnt/mmc", 0, -1, 0},      // no metadata
    };
    for (const Row& r : rows) {
        char path[96];
        snprintf(path, sizeof(path), "%s/Parking/20240102-00h%02dm00s_I.avi", r.card, r.minute);
        ASSERT_TRUE(gui.board.WriteFile(path, AiRecording(r.aiByte)));
    }
    GotoPlay(2);
    Tap(345, 42);   // parking events: the switch to the AI ones
    ASSERT_TRUE(WaitUntil([this] { return Player()->fileListType == 7; }));
    Tap(130, 350);
    ASSERT_TRUE(WaitUntil([this] { return Player()->fileListType == 8; }));
    ASSERT_EQ(Player()->totalNum, 5);
    for (int i = 0; i < 5; i++) {
        int mark = MarkAt(Shot(), 717, 101 + 57 * i);
        EXPECT_EQ(mark >= 1026 && mark <= 1028 ? mark : 0, rows[i].mark) << "row " << i;
    }
}

TEST_F(PlayList, CopyToMyFolderMovesTheFileLeavesItsSizeAndTellsTheRecorder)
{
    std::vector<std::string> files = PutRecordings("Normal", "N", 3, "/mnt/mmc", 0, 100000);
    GotoPlay();
    Drive();
    Tap(744, 42);   // My Folder tab: the folder popup
    ASSERT_NE(Screen()->GetPopup(), nullptr);
    EXPECT_EQ(MarkAt(Shot(), 646, 251), 769) << "the copy entry is live";
    Tap(723, 293);   // copy: the question
    ASSERT_EQ(Screen()->GetMyFolderPopupKind(), 6);
    Tap(571, 371);   // yes
    ASSERT_TRUE(WaitUntil([this] { return Screen()->GetMyFolderPopupKind() == 1; })) << "copy done";
    const std::string copy = "/mnt/mmc/MyFolder/20240102-00h02m00s_myN.avi";
    EXPECT_EQ(gui.board.ReadFile(copy), std::string(100000, 'r')) << "the newest recording moved whole";
    EXPECT_EQ(SizeOf(files[2]), 100000) << "an empty file of the same size stands in its place";
    EXPECT_EQ(gui.board.ReadFile(files[2]), std::string(100000, '\0'));
    IPC_MESSAGE m;
    ASSERT_TRUE(recorder->WaitFor(IPC_MSG_ID_KDCAPTURE_ENCODING_FILE_REMOVE, kdtest::kPatienceMs, &m));
    ASSERT_EQ(m.size, static_cast<int>(sizeof(REMOVE_FILE_INFO)));
    REMOVE_FILE_INFO info;
    memcpy(&info, m.data, sizeof(info));
    EXPECT_EQ(info.type, 1);
    EXPECT_EQ(info.ch, 2);
    EXPECT_STREQ(info.path, files[2].c_str());
    EXPECT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_GUI_EFFECT_SOUND));
    Tap(400, 371);   // done: the folder is read again
    EXPECT_TRUE(WaitUntil([this] { return Screen()->GetPopup() == nullptr; }));
    EXPECT_EQ(Player()->totalNum, 2) << "the moved recording left the list";
}

TEST_F(PlayList, ARecordingAlreadyInMyFolderIsNotCopiedAgain)
{
    std::vector<std::string> files = PutRecordings("Normal", "N", 1);
    ASSERT_TRUE(gui.board.WriteFile("/mnt/mmc/MyFolder/20240102-00h00m00s_myN.avi", "copy"));
    GotoPlay();
    Drive();
    Tap(744, 42);
    Tap(723, 293);
    Tap(571, 371);
    EXPECT_TRUE(WaitUntil([this] { return Screen()->GetMyFolderPopupKind() == 0; }));
    EXPECT_EQ(gui.board.ReadFile(files[0]), std::string(4096, 'r'));
    EXPECT_EQ(recorder->Count(IPC_MSG_ID_KDCAPTURE_ENCODING_FILE_REMOVE), 0u);
}

TEST_F(PlayList, ARecordingOfTheSecondCardIsCopiedOnThatCard)
{
    std::vector<std::string> files = PutRecordings("Normal", "N", 1, "/mnt/mmc1", 5, 2000);
    GotoPlay(2);
    Drive();
    ASSERT_EQ(Player()->totalNum, 1);
    Tap(744, 42);
    Tap(723, 293);
    Tap(571, 371);
    ASSERT_TRUE(WaitUntil([this] { return Screen()->GetMyFolderPopupKind() == 1; }));
    EXPECT_EQ(gui.board.ReadFile("/mnt/mmc1/MyFolder/20240102-00h05m00s_myN.avi"), std::string(2000, 'r'));
    struct stat st;
    EXPECT_NE(stat(gui.board.Path("/mnt/mmc/MyFolder/20240102-00h05m00s_myN.avi").c_str(), &st), 0);
    IPC_MESSAGE m;
    ASSERT_TRUE(recorder->WaitFor(IPC_MSG_ID_KDCAPTURE_ENCODING_FILE_REMOVE, kdtest::kPatienceMs, &m));
    EXPECT_STREQ(reinterpret_cast<const REMOVE_FILE_INFO*>(m.data)->path, files[0].c_str());
    EXPECT_EQ(GetFileListTotalNum(10), 1) << "the rescan found the copy on its card";
}

TEST_F(PlayList, AMyFolderOnAnotherDeviceGetsACopyBeforeTheRecordingGoes)
{
    char tmpl[] = "/dev/shm/kdscreen-myfolder-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) GTEST_SKIP() << "SKIPPED LOUDLY: no folder on another device (/dev/shm)";
    std::string other = tmpl;
    struct stat a, b;
    ASSERT_EQ(stat(other.c_str(), &a), 0);
    ASSERT_EQ(stat(gui.board.Path("/mnt/mmc").c_str(), &b), 0);
    if (a.st_dev == b.st_dev) {
        rmdir(other.c_str());
        GTEST_SKIP() << "SKIPPED LOUDLY: /dev/shm is on the board's device";
    }
    ASSERT_EQ(symlink(other.c_str(), gui.board.Path("/mnt/mmc/MyFolder").c_str()), 0);
    std::vector<std::string> files = PutRecordings("Normal", "N", 1, "/mnt/mmc", 0, 70000);
    GotoPlay();
    Drive();
    Tap(744, 42);
    Tap(723, 293);
    Tap(571, 371);
    EXPECT_TRUE(WaitUntil([this] { return Screen()->GetMyFolderPopupKind() == 1; }));
    std::ifstream copy(other + "/20240102-00h00m00s_myN.avi", std::ios::binary);
    std::string moved((std::istreambuf_iterator<char>(copy)), std::istreambuf_iterator<char>());
    EXPECT_EQ(moved, std::string(70000, 'r')) << "copied whole across devices";
    EXPECT_EQ(gui.board.ReadFile(files[0]), std::string(70000, '\0')) << "the source became the empty stand-in";
    EXPECT_TRUE(recorder->WaitFor(IPC_MSG_ID_KDCAPTURE_ENCODING_FILE_REMOVE));
    unlink((other + "/20240102-00h00m00s_myN.avi").c_str());
    rmdir(other.c_str());
}

TEST_F(PlayList, AFullMyFolderMakesRoomByRemovingTheOldestCopies)
{
    const off_t mib = 1024 * 1024;
    Sparse("/mnt/mmc/MyFolder/20240101-00h00m00s_myN.avi", 300 * mib);
    Sparse("/mnt/mmc/MyFolder/20240101-01h00m00s_myE.avi", 300 * mib);
    Sparse("/mnt/mmc/Normal/20240102-00h00m00s_N.avi", 300 * mib);
    GotoPlay();
    Drive();
    Tap(744, 42);
    Tap(723, 293);
    Tap(571, 371);
    ASSERT_TRUE(WaitUntil([this] { return Screen()->GetMyFolderPopupKind() == 4; })) << "the overwrite question";
    Tap(571, 371);   // yes
    ASSERT_TRUE(WaitUntil([this] { return Screen()->GetMyFolderPopupKind() == 1; }));
    EXPECT_EQ(SizeOf("/mnt/mmc/MyFolder/20240101-00h00m00s_myN.avi"), -1) << "the oldest copy went";
    EXPECT_EQ(SizeOf("/mnt/mmc/MyFolder/20240101-01h00m00s_myE.avi"), 300 * mib);
    EXPECT_EQ(SizeOf("/mnt/mmc/MyFolder/20240102-00h00m00s_myN.avi"), 300 * mib);
    EXPECT_EQ(SizeOf("/mnt/mmc/Normal/20240102-00h00m00s_N.avi"), 300 * mib);
}

TEST_F(PlayList, NoRoomOnAnEmptyMyFolderReturnsToTheListWithoutAPopup)
{
    struct statfs fs;
    ASSERT_EQ(statfs(gui.board.Path("/mnt/mmc").c_str(), &fs), 0);
    // Far larger than the space left, whatever the other users of the disk do meanwhile.
    off_t larger = static_cast<off_t>(fs.f_bsize) * static_cast<off_t>(fs.f_bavail) + (off_t(1) << 40);
    Sparse("/mnt/mmc/Normal/20240102-00h00m00s_N.avi", larger);
    GotoPlay();
    Drive();
    Tap(744, 42);
    Tap(723, 293);
    Tap(571, 371);
    EXPECT_TRUE(WaitUntil([this] { return Screen()->GetPopup() == nullptr; }));
    EXPECT_EQ(SizeOf("/mnt/mmc/Normal/20240102-00h00m00s_N.avi"), larger) << "nothing moved";
    EXPECT_EQ(recorder->Count(IPC_MSG_ID_KDCAPTURE_ENCODING_FILE_REMOVE), 0u);
    EXPECT_STREQ(Screen()->GetWindow()->GetName(), "Play List");
}

TEST_F(PlayList, PopupTouchesAndTheWayBackToTheLiveView)
{
    struct Case {
        int x, y;
        bool inside;
    } cases[] = {{800, 391, true}, {0, 84, true}, {400, 200, true}, {801, 200, false}, {400, 83, false},
                 {-1, 200, false}, {400, 392, false}};
    for (const Case& c : cases) EXPECT_EQ(GuiPlayListCheckPopupArea(c.x, c.y), c.inside ? 1 : 0) << c.x << "," << c.y;

    PutRecordings("Normal", "N", 2);
    GotoPlay();
    Drive();
    Tap(744, 42);
    ASSERT_NE(Screen()->GetPopup(), nullptr);
    Tap(300, 300);   // inside the popup area, off its keys: swallowed
    EXPECT_NE(Screen()->GetPopup(), nullptr);
    EXPECT_EQ(Player()->listSelectIndex, 0);
    Tap(207, 42);    // outside: the popup closes and the tab takes the touch
    EXPECT_EQ(Screen()->GetPopup(), nullptr);
    EXPECT_TRUE(WaitUntil([this] { return Player()->fileListType == 6; }));
    main->Clear();
    Tick(GUI_TIMER_ID_PLAY_LIST_EXIT);
    IPC_MESSAGE m;
    ASSERT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_EXIT_PLAY, kdtest::kPatienceMs, &m));
    EXPECT_EQ(*reinterpret_cast<const int32_t*>(m.data), 0);
    EXPECT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_PLAY_DECODER_STOP));
    EXPECT_EQ(MarkAt(Shot(), 58, 53), 913) << "the recording-start notice";
    EXPECT_TRUE(Screen()->IsExited());
}

}  // namespace
