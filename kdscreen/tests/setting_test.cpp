// The settings screen driven as kdmain and a finger would: entering it,
// paging through the tiles, leaving with and without changes, the idle
// time-out and kdmain ending settings mode.
#include <algorithm>

#include "gui_player.h"
#include "settings_getters.h"

#include "setting_fixture.h"

namespace {

using namespace setting_test;

// Where a request stands in the list kdmain received, -1 when it never came.
int Position(const std::vector<int>& ids, int id)
{
    auto at = std::find(ids.begin(), ids.end(), id);
    return at == ids.end() ? -1 : static_cast<int>(at - ids.begin());
}

// The cases of this program run one after another in one process: a board
// starts with its own settings, whatever the case before changed, marked or
// saved on its board.
TEST(SettingBoards, EachBoardStartsWithItsOwnSettingsAndNothingMarked)
{
    const int kDefault = GetSettingDefaultValue(STORE_MENU_ALWAYS_ON);
    {
        kdscreen_test::GuiBoard before;
        ASSERT_TRUE(before.ok) << before.board.Error();
        SaveSettingValue(STORE_MENU_ALWAYS_ON, 1 - kDefault);
        SetSettingUpdate();
        ASSERT_EQ(SettingSave(1), 1);
        ClearSettingUpdate();
    }
    kdscreen_test::GuiBoard gui;
    ASSERT_TRUE(gui.ok) << gui.board.Error();
    EXPECT_EQ(IsSettingUpdate(), 0) << "a change marked on the board before";
    EXPECT_EQ(GetSettingValue(STORE_MENU_ALWAYS_ON), kDefault) << "a value of the board before";
    // The same value set here is a change of this board, and saved.
    SaveSettingValue(STORE_MENU_ALWAYS_ON, 1 - kDefault);
    ASSERT_EQ(SettingSave(1), 1);
    SettingLoad(0);
    EXPECT_EQ(GetSettingValue(STORE_MENU_ALWAYS_ON), 1 - kDefault);
}

TEST_F(SettingScreen, EnteringShowsTheMainMenuAndEveryTileOpensItsPage)
{
    Enter();
    EXPECT_STREQ(WindowName(), "Setting Main");
    EXPECT_EQ(Screen()->IsExited(), 0);
    EXPECT_NE(IsTimerStart(GUI_TIMER_ID_SETTING_EXIT), 0) << "the idle time-out runs";
    // The main menu: model picture, INFO, RETURN and six tiles.
    const struct {
        int x, y, picture;
    } menu[] = {{13, 12, 187}, {13, 120, 190}, {13, 334, 192}, {152, 0, 212}, {368, 0, 200},
                {584, 0, 202}, {152, 240, 204}, {368, 240, 206}, {584, 240, 208}};
    for (const auto& m : menu) EXPECT_EQ(Mark(m.x, m.y), m.picture) << m.x << "," << m.y;
    Shot("setting-main");

    const struct {
        std::vector<std::pair<int, int>> path;
        const char* window;
        int title;        // the picture at (0, 0) over the left column, -1: none there
        int pageState;
        int firstTile;    // the picture at (152, 0)
    } pages[] = {
        {{Tile(0, 0)}, "Camera", 215, 1, 244},
        {{Tile(1, 0)}, "ADAS", 214, 37, 293},
        {{Tile(2, 0)}, "Memory", 217, 20, 551},
        {{Tile(0, 1)}, "", 219, 1, 555},
        {{Tile(2, 1)}, "System", 220, 48, 394 + 1},
        {{Tile(0, 1), Tile(2, 0)}, "", 221, 1, 570 + 2},
        {{Tile(1, 0), Tile(1, 1)}, "ADAS", 339, 37, 342 + 1},
        {{Tile(2, 1), Tile(1, 1)}, "Time Setting", 224, 36, 424},
        {{{kInfoX, kInfoY}}, "Sys Info", 216, 39, 355},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.window);
        Taps(p.path);
        EXPECT_STREQ(WindowName(), p.window);
        EXPECT_EQ(Mark(0, 0), p.title);
        EXPECT_EQ(Screen()->GetPageState(), p.pageState);
        EXPECT_EQ(Mark(152, 0), p.firstTile);
        Shot((std::string("setting-page-") + std::to_string(p.pageState) + "-" + p.window).c_str());
        // Every page leaves by the same two keys; BACK climbs one page.
        EXPECT_EQ(Mark(13, 203), 192);
        EXPECT_EQ(Mark(13, 334), 194);
        for (int up = 0; up < 3 && Screen()->GetPageState() != 0; up++) Tap(kBackX, kBackY);
        EXPECT_STREQ(WindowName(), "Setting Main");
    }
    EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_EXIT_SETTING), 0u) << "paging stays in the settings";
    EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_LOADSETTING), 0u) << "nothing changed, nothing to load";
}

TEST_F(SettingScreen, ReturnWithoutAChangeOnlyAsksForRecordingAgain)
{
    Enter();
    ClearRequests();
    Tap(kBackX, kBackY);   // RETURN
    ASSERT_TRUE(LeftForLive());
    EXPECT_EQ(Requests(), std::vector<int>{IPC_MSG_ID_KDMAIN_EXIT_SETTING});
    EXPECT_EQ(Mark(58, 53), 913) << "the recording-start notice, no save-wait notice";
    EXPECT_EQ(Screen()->IsExited(), 1);
    EXPECT_EQ(IsTimerStart(GUI_TIMER_ID_SETTING_EXIT), 0);
    // An exited screen takes no more touches.
    Tap(Tile(0, 0));
    EXPECT_EQ(Screen()->GetWindow(), nullptr);
}

TEST_F(SettingScreen, LeavingAfterAChangeSavesThenAsksForTheLoadThenForRecording)
{
    Store({{STORE_OSD_SPEED, 0}});
    Enter();
    Tap(Tile(0, 0));                 // camera page
    Tap(Tile(2, 1));                 // speed in the video: on
    EXPECT_EQ(Mark(584, 240), 284);
    ClearRequests();
    Tap(kLiveX, kLiveY);
    ASSERT_TRUE(LeftForLive());
    std::vector<int> ids = Requests();
    int load = Position(ids, IPC_MSG_ID_KDMAIN_LOADSETTING);
    ASSERT_GE(load, 0) << "the load request";
    EXPECT_LT(load, Position(ids, IPC_MSG_ID_KDMAIN_EXIT_SETTING)) << "loaded before recording restarts";
    EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_GUI_EFFECT_SOUND), 1u) << "the save-wait notice sounds";
    // The value is on storage, not only in this process's memory.
    EXPECT_EQ(Stored(STORE_OSD_SPEED), 1);
    EXPECT_EQ(Screen()->IsSettingChanged(), 0);
}

// A change marked in the store outside this screen (the live bar's volume
// key) is saved and announced once on leaving; neither the exit nor the
// switch to the live view that follows kdmain's restart announces it again,
// and a later visit without a change announces nothing.
TEST_F(SettingScreen, AChangeMarkedElsewhereIsSavedAndAnnouncedOnce)
{
    SetSpeakerVolumeStep(1);
    SetSettingUpdate();
    const int volume = GetSpeakerVolumeSettingValue();
    for (const char* visit : {"after the volume key", "with nothing changed since"}) {
        SCOPED_TRACE(visit);
        Enter();
        ClearRequests();
        Tap(kBackX, kBackY);   // RETURN
        ASSERT_TRUE(LeftForLive());
        Tell(IPC_MSG_ID_KDSCREEN_DRIVE_START);   // recording again: the live view takes over
        ASSERT_EQ(GetAppID(), GUI_APP_RECORDING);
        Settle();
        EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_LOADSETTING), visit[0] == 'a' ? 1u : 0u);
        EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_EXIT_SETTING), 1u);
        EXPECT_EQ(IsSettingUpdate(), 0);
    }
    SettingLoad(0);
    EXPECT_EQ(GetSpeakerVolumeSettingValue(), volume) << "on storage";
}

TEST_F(SettingScreen, AMinuteWithoutATouchLeavesWithTheSettingsPauseNotice)
{
    struct Case {
        const char* name;
        bool step, written;   // a row stepped; its page left, so the row is written
        size_t loads;
        int stored;
    } cases[] = {
        {"unchanged", false, false, 0, 0},
        {"stepped, page still open", true, false, 0, 0},
        {"stepped and written", true, true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearRequests();
        Store({{STORE_MENU_ALWAYS_ON, 0}});
        Enter();
        Tap(Tile(2, 1));   // system page
        if (c.step) Tap(Tile(2, 0));   // live menu always shown: on
        if (c.written) Tap(kBackX, kBackY);
        Tick(GUI_TIMER_ID_SETTING_EXIT);
        ASSERT_TRUE(LeftForLive());
        EXPECT_EQ(Mark(0, 0), 829) << "the settings-pause notice";
        EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_LOADSETTING), c.loads);
        EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_GUI_EFFECT_SOUND), c.loads) << "save-wait only after a change";
        // A row never written is dropped with the page's caches.
        EXPECT_EQ(Stored(STORE_MENU_ALWAYS_ON), c.stored);
    }
}

TEST_F(SettingScreen, KdmainEndingSettingsModeSavesAWrittenChange)
{
    Store({{STORE_DRIVE_IMPACT_SENSE, 2}});
    Enter();
    Tap(Tile(0, 1));   // record page
    Tap(Tile(2, 0));   // event page
    Tap(Tile(0, 0));   // drive sensitivity 2 -> 3
    Tap(kBackX, kBackY);   // written into the store, back on the record page
    ASSERT_EQ(Screen()->IsSettingChanged(), 1);
    ClearRequests();
    Tell(IPC_MSG_ID_KDSCREEN_EXIT_SETTING);
    EXPECT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_LOADSETTING));
    EXPECT_EQ(Stored(STORE_DRIVE_IMPACT_SENSE), 3);
    EXPECT_EQ(Screen()->IsSettingChanged(), 0);
    // Nothing changed since: a second end saves nothing more.
    Tell(IPC_MSG_ID_KDSCREEN_EXIT_SETTING);
    EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_LOADSETTING), 1u);
}

TEST_F(SettingScreen, PlayTileSavesAndOpensTheDriveList)
{
    Enter();
    Tap(Tile(1, 1));
    EXPECT_EQ(GetAppID(), GUI_APP_PLAY_LIST);
    EXPECT_EQ(Screen()->IsExited(), 1);
    EXPECT_EQ(GetGuiPlayer()->fileListType, 1);
}

TEST_F(SettingScreen, TheSystemInformationPageUsesThePageFrame)
{
    Enter();
    Tap(kInfoX, kInfoY);
    EXPECT_STREQ(WindowName(), "Sys Info");
    const struct {
        int x, y, picture;
    } probes[] = {{0, 0, 216}, {13, 203, 192}, {13, 334, 194}, {264, 384, 357}, {411, 287, 362}};
    for (const auto& p : probes) EXPECT_EQ(Mark(p.x, p.y), p.picture) << p.x << "," << p.y;
    // Every value, and each row of digits, has the words of what it is just
    // left of it, on its row.
    int values = 0;
    for (int y = 0; y < 470; y++) {
        bool digits = false;   // the row's digits so far
        for (int x = 152; x < 798; x++) {
            int picture = Mark(x, y);
            bool digit = picture >= 361 && picture <= 371;
            if (!(picture >= 375 && picture <= 393) && !(digit && !digits)) continue;
            digits = digits || digit;
            values++;
            EXPECT_GT(kdscreen_test::LightInk(GuiGetOriginSurface(), x - 50, y + 4, 46, 22), 20)
                << "no words left of picture " << picture << " at " << x << "," << y;
        }
    }
    EXPECT_EQ(values, 9) << "seven values and two versions";
    ClearRequests();
    Tap(kLiveX, kLiveY);
    EXPECT_TRUE(LeftForLive());
}

TEST_F(SettingScreen, EventsItDoesNotUseAreOnlyLoggedAndUnknownKeysChangeNothing)
{
    Enter();
    testing::internal::CaptureStdout();
    Tell(IPC_MSG_ID_KDSCREEN_GPS_CONNECT);
    Tell(IPC_MSG_ID_KDSCREEN_EXIT_PLAY);
    Tick(GUI_TIMER_ID_PLAY_EXIT);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("USER event : Not used USER event - 390"), std::string::npos) << log;
    EXPECT_NE(log.find("TIMER event : Not used TIMER event - 15"), std::string::npos) << log;
    EXPECT_STREQ(WindowName(), "Setting Main");
}

}  // namespace
