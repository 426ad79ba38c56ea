// The play-video screen against a stand-in player: the player's command
// line, controls that wait for the player's answer, steps through the list
// on stops, ends of file, lost heartbeats and a player that never answers,
// zoom moves that stop at the stream's edge, and still captures into My Folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "filelist.h"
#include "gui_resource.h"
#include "play_fixture.h"
#include "play_video.h"

using kdscreen_test::MarkAt;
using kdscreen_test::Pixel;
using kdscreen_test::PlayScreens;

namespace {

class PlayVideo : public PlayScreens {
protected:
    CPlayVideo* Screen() { return static_cast<CPlayVideo*>(appList.app[5]); }
    SDL_Surface* Shot() { return GuiGetOriginSurface(); }
    size_t Count(int id) { return player->Count(id); }
    // The stop the screen asked for, answered; then the next play request.
    std::string StopAnswered()
    {
        size_t plays = Count(IPC_MSG_ID_KDREPLAY_PLAY);
        Report(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_STOP, 0);
        if (!player->WaitForCount(IPC_MSG_ID_KDREPLAY_PLAY, plays + 1)) return "";
        return LastPlayed();
    }
    const KDREPLAY_ZOOM LastZoom()
    {
        KDREPLAY_ZOOM zoom;
        memset(&zoom, 0, sizeof(zoom));
        for (auto& r : player->Messages())
            if (r.message.id == IPC_MSG_ID_KDREPLAY_ZOOM) memcpy(&zoom, r.message.data, sizeof(zoom));
        return zoom;
    }
};

const char* const kNewest = "/mnt/mmc/Normal/20240102-00h02m00s_N.avi";
const char* const kMiddle = "/mnt/mmc/Normal/20240102-00h01m00s_N.avi";
const char* const kOldest = "/mnt/mmc/Normal/20240102-00h00m00s_N.avi";

TEST_F(PlayVideo, ThePlayerStartsWithItsCommandLineAndControlsWaitForItsAnswer)
{
    PutRecordings("Normal", "N", 3);
    PlayRow(0);
    std::string argv;
    ASSERT_TRUE(WaitUntil([&] { return !(argv = gui.board.ReadFile("/tmp/kdreplay.argv")).empty(); }));
    EXPECT_EQ(argv, std::string("/mnt/blackbox/bin/kdreplay\n-f") + kNewest +
                        "\n-s1\n-z0\n-x0\n-y0\n-w800\n-h480\n-d800\n-e480\n-c2\n");
    // Before the answer: black behind a grey zoom key and a dim channel key; controls refused.
    EXPECT_EQ(Pixel(Shot(), 400, 200), GetGuiColorByIndex(GuiGetSurface(), 1));
    EXPECT_EQ(MarkAt(Shot(), 14, 15), 808);
    EXPECT_EQ(MarkAt(Shot(), 706, 15), 799);
    for (int x : {533, 349, 450, 248, 165}) Tap(x, 435);
    for (int id : {IPC_MSG_ID_KDREPLAY_STOP, IPC_MSG_ID_KDREPLAY_PAUSE, IPC_MSG_ID_KDREPLAY_FF, IPC_MSG_ID_KDREPLAY_REW})
        EXPECT_EQ(Count(id), 0u) << id;
    EXPECT_EQ(Screen()->GetStopCause(), 0);

    Report(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_START, 1);
    EXPECT_EQ(Pixel(Shot(), 400, 200), 0u) << "the video shows through";
    EXPECT_EQ(MarkAt(Shot(), 14, 15), 809);
    EXPECT_EQ(MarkAt(Shot(), 290, 391), 791) << "playing: the pause key";
    Tap(349, 435);
    EXPECT_TRUE(player->WaitFor(IPC_MSG_ID_KDREPLAY_PAUSE));
    EXPECT_EQ(MarkAt(Shot(), 290, 391), 793) << "paused: the play key";
    Tap(450, 435);   // fast-forward while paused, then resume: FF 1 instead of a resume
    Tap(349, 435);
    ASSERT_TRUE(player->WaitForCount(IPC_MSG_ID_KDREPLAY_FF, 2));
    EXPECT_EQ(Count(IPC_MSG_ID_KDREPLAY_RESUME), 0u);
    std::vector<int32_t> speeds;
    for (auto& r : player->Messages())
        if (r.message.id == IPC_MSG_ID_KDREPLAY_FF) speeds.push_back(*reinterpret_cast<const int32_t*>(r.message.data));
    EXPECT_EQ(speeds, (std::vector<int32_t>{5, 1}));
    Tap(746, 55);   // one stream: no layout change
    EXPECT_EQ(Count(IPC_MSG_ID_KDREPLAY_PIP_TYPE), 0u);
}

TEST_F(PlayVideo, NextAndPreviousWrapAroundTheList)
{
    PutRecordings("Normal", "N", 3);
    PlayRow(0);
    Report(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_START, 1);
    Tap(165, 435);   // previous from the first
    ASSERT_TRUE(player->WaitFor(IPC_MSG_ID_KDREPLAY_STOP));
    EXPECT_FALSE(Screen()->IsInfoShown()) << "the bar hides while the step runs";
    Tap(400, 300);
    EXPECT_FALSE(Screen()->IsInfoShown()) << "and stays hidden while the stop is pending";
    Tick(GUI_TIMER_ID_PLAY_HEART_BEAT_ERROR);   // a second stop while one is pending is refused
    EXPECT_EQ(Count(IPC_MSG_ID_KDREPLAY_STOP), 1u);
    EXPECT_EQ(Screen()->GetStopCause(), PLAY_STOP_VIDEO_PREV);
    EXPECT_EQ(StopAnswered(), kOldest);
    EXPECT_EQ(Player()->currNum, 3);
    Report(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_START, 1);
    Tap(533, 435);   // next from the last
    ASSERT_TRUE(player->WaitForCount(IPC_MSG_ID_KDREPLAY_STOP, 2));
    EXPECT_EQ(StopAnswered(), kNewest);
    EXPECT_EQ(Player()->currNum, 1);
}

TEST_F(PlayVideo, EndsOfFileStepOnAndTheLastOneGoesBackToTheList)
{
    PutRecordings("Normal", "N", 3);
    PlayRow(0);
    for (const char* next : {kMiddle, kOldest}) {
        Report(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_START, 1);
        size_t plays = Count(IPC_MSG_ID_KDREPLAY_PLAY);
        Report(IPC_MSG_ID_KDSCREEN_PLAYER_END_OF_FILE, 0);
        ASSERT_TRUE(player->WaitForCount(IPC_MSG_ID_KDREPLAY_PLAY, plays + 1));
        EXPECT_EQ(LastPlayed(), next);
    }
    Report(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_START, 1);
    Report(IPC_MSG_ID_KDSCREEN_PLAYER_END_OF_FILE, 0);
    ASSERT_TRUE(WaitUntil([] { return GetAppID() == GUI_APP_PLAY_LIST; }));
    EXPECT_TRUE(WaitUntil([this] { return Player()->currNum == 1 && Player()->listSelectIndex == 2; }))
        << "the list shows the page of the last file played, selected";
}

TEST_F(PlayVideo, ALostHeartbeatOrAPlayerThatNeverAnswersMovesOn)
{
    PutRecordings("Normal", "N", 3);
    PlayRow(0);
    Report(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_START, 1);
    Tick(GUI_TIMER_ID_PLAY_HEART_BEAT_ERROR);
    ASSERT_TRUE(player->WaitFor(IPC_MSG_ID_KDREPLAY_STOP));
    EXPECT_EQ(Screen()->GetStopCause(), PLAY_STOP_VIDEO_ERROR);
    EXPECT_EQ(StopAnswered(), kMiddle);
    // The player does not answer this one: the start time-out moves on all the same.
    size_t plays = Count(IPC_MSG_ID_KDREPLAY_PLAY);
    Tick(GUI_TIMER_ID_PLAY_START_ERROR);
    ASSERT_TRUE(player->WaitForCount(IPC_MSG_ID_KDREPLAY_PLAY, plays + 1));
    EXPECT_EQ(LastPlayed(), kOldest);
    EXPECT_EQ(Count(IPC_MSG_ID_KDREPLAY_STOP), 1u) << "no stop is asked of a player that never answered";
    Tick(GUI_TIMER_ID_PLAY_START_ERROR);
    EXPECT_TRUE(WaitUntil([] { return GetAppID() == GUI_APP_PLAY_LIST; })) << "at the end of the list";
    // A stop the player never confirms counts as done after its own time-out.
    Tap(538, 122 + 57 * 2);
    ASSERT_TRUE(WaitUntil([] { return GetAppID() == GUI_APP_PLAY_VIDEO; }));
    Report(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_START, 1);
    Tap(62, 435);   // back
    ASSERT_TRUE(player->WaitForCount(IPC_MSG_ID_KDREPLAY_STOP, 2));
    Tick(GUI_TIMER_ID_PLAY_STOP_ERROR);
    EXPECT_TRUE(WaitUntil([] { return GetAppID() == GUI_APP_PLAY_LIST; }));
}

TEST_F(PlayVideo, ZoomMovesInStepsOf48AndStopsAtTheStreamsEdge)
{
    PutRecordings("Normal", "N", 1);
    PlayRow(0);
    Report(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_START, 1);
    Tap(54, 55);
    ASSERT_TRUE(player->WaitFor(IPC_MSG_ID_KDREPLAY_ZOOM));
    EXPECT_TRUE(player->WaitFor(IPC_MSG_ID_KDREPLAY_PAUSE)) << "zoom pauses the video";
    KDREPLAY_ZOOM z = LastZoom();
    EXPECT_EQ(z.step, 2);
    EXPECT_EQ(z.pip, 2);
    EXPECT_EQ(z.x, 560);
    EXPECT_EQ(z.y, 300);
    EXPECT_EQ(z.dw, 1920);
    EXPECT_EQ(z.dh, 1080);
    EXPECT_EQ(Screen()->GetZoomMode(), 1);
    struct Move {
        int x, y, taps;
        size_t requests;
        int zx, zy;
    } moves[] = {
        {738, 240, 13, 12, 1120, 300},   // right to the edge: 560 + 11 x 48, then 1120; the 13th sends nothing
        {400, 44, 8, 7, 1120, 0},        // up: 300 - 6 x 48 = 12, then 0
        {62, 240, 1, 1, 1072, 0},        // left
        {400, 435, 1, 1, 1072, 48},      // down
    };
    for (const Move& m : moves) {
        size_t before = Count(IPC_MSG_ID_KDREPLAY_ZOOM);
        for (int i = 0; i < m.taps; i++) Tap(m.x, m.y);
        EXPECT_EQ(Count(IPC_MSG_ID_KDREPLAY_ZOOM) - before, m.requests) << m.x << "," << m.y;
        z = LastZoom();
        EXPECT_EQ(z.x, m.zx);
        EXPECT_EQ(z.y, m.zy);
    }
    Tap(62, 435);   // back: the whole picture again, and playing
    EXPECT_TRUE(player->WaitFor(IPC_MSG_ID_KDREPLAY_RESUME));
    EXPECT_EQ(LastZoom().step, 0);
    EXPECT_EQ(Screen()->GetZoomMode(), 0);
}

TEST_F(PlayVideo, AFifthStreamHasNoSizeToZoomInto)
{
    // The status carries four streams' sizes; layout 11 zooms the fifth.
    PutRecordings("Normal", "N", 1);
    PlayRow(0);
    Report(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_START, 1, 60000, 4, 1920, 1080, 11);
    Tap(54, 55);
    ASSERT_TRUE(player->WaitFor(IPC_MSG_ID_KDREPLAY_ZOOM));
    EXPECT_EQ(LastZoom().pip, 11);
    EXPECT_EQ(LastZoom().sw, 0);
    Tap(738, 240);
    EXPECT_EQ(Count(IPC_MSG_ID_KDREPLAY_ZOOM), 1u) << "no move without a size";
}

TEST_F(PlayVideo, CapturesAreNamedAfterTheRecordingAndRenumberedAt1000)
{
    PutRecordings("Normal", "N", 1);
    struct Case {
        std::vector<int> held;
        std::vector<int> after;   // indexes on the card after the capture request
        int index;                // the capture's
    } cases[] = {
        {{998, 999}, {0, 1}, 2},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 10},
    };
    for (const Case& c : cases) {
        char name[80];
        for (int i = 0; i < 1000; i++) {
            snprintf(name, sizeof(name), "/mnt/mmc/MyFolder/%03d_20240101-00h00m00s_N.jpg", i);
            unlink(gui.board.Path(name).c_str());
        }
        for (int i : c.held) {
            snprintf(name, sizeof(name), "/mnt/mmc/MyFolder/%03d_20240101-00h00m00s_N.jpg", i);
            ASSERT_TRUE(gui.board.WriteFile(name, "jpeg"));
        }
        player->Clear();
        PlayRow(0);
        Report(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_START, 1);
        Tap(54, 55);
        Tap(738, 435);   // capture
        IPC_MESSAGE m;
        ASSERT_TRUE(player->WaitFor(IPC_MSG_ID_KDREPLAY_CAPTURE, kdtest::kPatienceMs, &m));
        snprintf(name, sizeof(name), "/mnt/mmc/MyFolder/%03d_20240102-00h00m00s_N.jpg", c.index);
        EXPECT_STREQ(m.data, name);
        std::vector<int> after;
        for (int i = 0; i < 1000; i++) {
            snprintf(name, sizeof(name), "/mnt/mmc/MyFolder/%03d_20240101-00h00m00s_N.jpg", i);
            struct stat st;
            if (stat(gui.board.Path(name).c_str(), &st) == 0) after.push_back(i);
        }
        EXPECT_EQ(after, c.after);
        Report(IPC_MSG_ID_KDSCREEN_PLAYER_CAPTURE_SUCCESS, 1);
        EXPECT_EQ(Screen()->GetZoomMode(), 1) << "zoom stays on after the capture notice";
        EXPECT_EQ(GetPlayListMyImgMaxIndex(), c.index);
    }
}

}  // namespace
