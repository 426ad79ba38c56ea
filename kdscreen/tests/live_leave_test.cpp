// Leaving the live view: the question before the settings, the stop request
// to kdmain, and the switch that waits for kdmain's answer; the parking
// summary's play shortcuts and the setup helper take the same road.
#include "gui_player.h"
#include "live_fixture.h"

namespace {

using live_test::DriveInfo;
using live_test::LiveScreen;

const int kSettingKey[2] = {65, 423};
const int kYes[2] = {571, 371};
const int kNo[2] = {229, 371};

TEST_F(LiveScreen, SettingAsksThenStopsRecordingAndSwitchesOnlyOnTheAnswer)
{
    // kdmain answers a stop in drive mode or in park mode; either switches.
    for (int answer : {IPC_MSG_ID_KDSCREEN_DRIVE_STOP, IPC_MSG_ID_KDSCREEN_PARK_STOP}) {
        Drive();
        main->Clear();
        Tap(kSettingKey[0], kSettingKey[1]);
        EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_SETTING_WAIT);
        EXPECT_EQ(Mark(58, 53), 901) << "the question";
        EXPECT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_GUI_EFFECT_SOUND));
        EXPECT_NE(IsTimerStart(GUI_TIMER_ID_SETTING_WAIT), 0);
        Dump("setting_question");

        Tap(kYes[0], kYes[1]);
        EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_SETTING_RECORD_STOP);
        EXPECT_EQ(Mark(58, 53), 911) << "recording stops";
        EXPECT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_DRIVE_STOP)) << "the stop request, drive form";
        EXPECT_EQ(IsTimerStart(GUI_TIMER_ID_SETTING_WAIT), 0);
        EXPECT_EQ(GetAppID(), 1) << "no switch before kdmain's answer";

        Command(answer, DriveInfo());
        EXPECT_EQ(GetAppID(), GUI_APP_SETTING) << answer;
        EXPECT_EQ(Live()->IsExited(), 1);
    }
}

TEST_F(LiveScreen, SettingQuestionGoesBackOnNoOnItsTimeOutAndAfterAModeChange)
{
    struct Case {
        const char* how;
        int key;   // 1 no, 0 time-out, 2 a mode change
        int step;  // where the live view is afterwards
    } cases[] = {
        {"no", 1, LIVE_GUI_STEP_LIVEMENU},
        {"time-out", 0, LIVE_GUI_STEP_LIVEMENU},
        {"mode change", 2, LIVE_GUI_STEP_LIVE},   // the live view without the bar
    };
    for (const Case& c : cases) {
        Drive();
        Tap(kSettingKey[0], kSettingKey[1]);
        ASSERT_EQ(Live()->GetStep(), LIVE_GUI_STEP_SETTING_WAIT);
        main->Clear();
        if (c.key == 1) Tap(kNo[0], kNo[1]);
        if (c.key == 0) Tick(GUI_TIMER_ID_SETTING_WAIT);
        if (c.key == 2) Command(IPC_MSG_ID_KDSCREEN_MODE_CHANGE, DriveInfo());
        EXPECT_EQ(Live()->GetStep(), c.step) << c.how;
        EXPECT_NE(Mark(58, 53), 901) << c.how << ": the question is gone";
        if (c.step == LIVE_GUI_STEP_LIVEMENU) {
            EXPECT_EQ(Mark(8, 366), 64) << c.how << ": the bar again";
        }
        EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_DRIVE_STOP), 0u) << c.how;
    }
    // A stop answer that nobody waits for changes nothing.
    Drive();
    Command(IPC_MSG_ID_KDSCREEN_DRIVE_STOP, DriveInfo());
    EXPECT_EQ(GetAppID(), 1);
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LIVEMENU);
}

TEST_F(LiveScreen, ParkingSummaryPlayShortcutsStopFirstAndOpenTheirList)
{
    struct Case {
        int standby;   // low-power parking
        int x, y;      // the tap
        int list;      // the play list opened
    } cases[] = {
        {0, 400, 240, 8},   // the picture: the parking AI events
        {1, 400, 371, 7},   // OK: the parking events
    };
    for (const Case& c : cases) {
        SaveSettingValue(55, c.standby);
        KDMAIN_INFO info = DriveInfo();
        info.parkGsensorEventNum = 3;
        info.parkMotionEventNum = 1;
        Park();   // the summary follows a park-to-drive change
        main->Clear();
        Drive(info);
        EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_PARK_EVENT_NOTI);
        ASSERT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_PARK_EVENT_NOTIFICATION));
        Dump("park_summary");
        Tap(c.x, c.y);
        EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_PLAY_RECORD_STOP) << c.standby;
        EXPECT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_DRIVE_STOP));
        EXPECT_EQ(GetAppID(), 1);
        Command(IPC_MSG_ID_KDSCREEN_DRIVE_STOP, info);
        EXPECT_EQ(GetAppID(), GUI_APP_PLAY_LIST) << c.standby;
        EXPECT_EQ(GetGuiPlayer()->fileListType, c.list) << c.standby;
    }
    // The close key, and with the passcode lock on every shortcut, only close.
    for (int locked : {0, 1}) {
        SaveSettingValue(55, 0);
        SaveSettingValue(120, locked);
        KDMAIN_INFO info = DriveInfo();
        info.parkGsensorEventNum = 2;
        Park();
        Drive(info);
        ASSERT_EQ(Live()->GetStep(), LIVE_GUI_STEP_PARK_EVENT_NOTI);
        main->Clear();
        if (locked)
            Tap(400, 240);
        else
            Tap(57, 296);
        EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LIVEMENU) << locked;
        EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_DRIVE_STOP), 0u) << locked;
    }
}

TEST_F(LiveScreen, SetupHelperQuestionRegistersOrStopsForTheSetup)
{
    KDMAIN_INFO info = DriveInfo();
    info.setupHelperCount = 1;
    Drive(info);   // the question follows the first alive tick
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_SETUPHELPER_REGISTER_WAIT);
    EXPECT_EQ(Mark(58, 53), 935);
    EXPECT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_GUI_SETUPHELPER_SOUND));
    Tap(kNo[0], kNo[1]);   // register
    EXPECT_EQ(LastWord(IPC_MSG_ID_KDMAIN_SETUPHELPER_REGISTER_REQUEST), 1);
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LIVEMENU);
    Sync();
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LIVEMENU) << "asked once per start";

    SaveSettingValue(210, 0);
    Park();
    Drive(info);
    ASSERT_EQ(Live()->GetStep(), LIVE_GUI_STEP_SETUPHELPER_REGISTER_WAIT);
    main->Clear();
    Tap(kYes[0], kYes[1]);   // set up now
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_SETUPHELER_RECORD_STOP);
    EXPECT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_DRIVE_STOP));
    Command(IPC_MSG_ID_KDSCREEN_DRIVE_STOP, info);
    EXPECT_EQ(GetAppID(), GUI_APP_SETTING);
}

}  // namespace
