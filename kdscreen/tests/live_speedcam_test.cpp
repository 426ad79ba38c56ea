// The speed-camera box as kdmain's four messages drive it: shown, updated,
// marked by an ADAS warning, and removed by the disappear and the blink;
// stored without drawing during the saver, refused over a question.
#include "live_fixture.h"

namespace {

using kdscreen_test::Pixel;
using live_test::DriveInfo;
using live_test::LiveScreen;

// Each is the picture of digit 0 in its set, with the other digits following in order: a 9 in the
// limit is 1074 + 9 = 1083.
const int kSpeed0 = 1084, kWarning0 = 1094, kDistance0 = 1064, kLimit0 = 1074;

class LiveSpeedCam : public LiveScreen {
protected:
    void Show(int limit, int kind, int distance)
    {
        SpeedCam(IPC_MSG_ID_KDSCREEN_GPS_SPEEDCAM_DISPLAY_SHOW, limit, 0, kind, distance);
    }
    void Update(int limit, int kind, int distance)
    {
        SpeedCam(IPC_MSG_ID_KDSCREEN_GPS_SPEEDCAM_DISPLAY_UPDATE, limit, 0, kind, distance);
    }
    // Sends the speed in an ordinary status update, as the speed-camera messages built here carry
    // a limit, a kind and a distance but no speed.
    void RecordSpeed(float kmh)
    {
        KDMAIN_INFO info = DriveInfo();
        info.gpsSpeed = kmh;
        Command(IPC_MSG_ID_KDSCREEN_APPUPDATE, info);
    }
    // Both conditions are needed: a fully transparent point inside the box's area, and the box's
    // own picture no longer at its corner.
    bool BoxGone() { return Pixel(Screen(), 300, 200) >> 24 == 0 && Mark(93, 66) != 1045; }
    // The pixels of a rectangle of the screen, as last pushed, that let the video through.
    int SeeThrough(int x, int y, int w, int h)
    {
        // The lock is held while the raw pixels are read, and the single return after the loop
        // makes sure it is released.
        GuiScreenLock(1);
        SDL_Surface* layer = GuiGetLayerSurface();
        int count = 0;
        for (int row = y; row < y + h; row++)
            for (int col = x; col < x + w; col++) count += kdscreen_test::RawPixel(layer, col, row) >> 24 != 255;
        GuiScreenLock(0);
        return count;
    }
};

// The status area, the box and the saver's clock view are opaque: the small
// keys on them (GPS, km/h, V, CAM, m) let none of the video through, not even
// at their corners.
TEST_F(LiveSpeedCam, TheBoxTheStatusAreaAndTheClockViewLetNoVideoThroughTheirKeys)
{
    struct Case {
        const char* what;
        int gps, voltage;
        bool box, saver;
    } cases[] = {
        {"the speed with a fix", 2, 0, false, false},
        {"no fix", 1, 0, false, false},
        {"no GPS: the voltage", 0, 0, false, false},
        {"the box over the live view", 2, 0, true, false},
        {"the saver's clock view", 2, 0, false, true},
    };
    // The cases share one fixture, so each sets its own setting, GPS state and start.
    for (const Case& c : cases) {
        SaveSettingValue(209, c.voltage);
        KDMAIN_INFO info = DriveInfo();
        info.gpsStatus = static_cast<uint8_t>(c.gps);
        Drive(info);
        if (c.box) {
            Show(90, 0, 300);
            // Asserted first, because a count of zero says nothing about the box unless the box is
            // really there.
            ASSERT_EQ(Mark(93, 66), 1045) << c.what;
            EXPECT_EQ(SeeThrough(93, 66, 611, 252), 0) << c.what;
        }
        if (c.saver) {
            // The saver is reached in two steps: the menu hides first, then the display-off delay
            // runs out.
            Tick(GUI_TIMER_ID_LIVEMENU_OFF);
            Tick(GUI_TIMER_ID_LCD_OFF);
            ASSERT_EQ(Live()->GetStep(), LIVE_GUI_STEP_SCREEN_SAVER) << c.what;
            EXPECT_EQ(SeeThrough(0, 0, 800, 480), 0) << c.what;
        } else {
            EXPECT_EQ(SeeThrough(241, 364, 318, 116), 0) << c.what << ": the status area";
        }
        // Takes the box away again so that the saver's case, which comes next, starts without one.
        if (c.box) Command(IPC_MSG_ID_KDSCREEN_GPS_SPEEDCAM_DISPLAY_DISAPPEAR, DriveInfo());
    }
}

TEST_F(LiveSpeedCam, ShowUpdateAndDisappearDrawAndRemoveTheBox)
{
    Drive();
    Show(90, 0, 300);
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_SPEEDCAM_SHOW);
    Dump("speedcam");
    EXPECT_EQ(Mark(93, 66), 1045) << "the box";
    EXPECT_EQ(Mark(175, 162), kLimit0 + 9);
    EXPECT_EQ(Mark(222, 162), kLimit0 + 0);
    // The speed is cut, not rounded: 87.6 shows 8 and 7, where rounding would give 88.
    EXPECT_EQ(Mark(443, 101), kSpeed0 + 8) << "the record's 87.6 km/h, under the limit";
    EXPECT_EQ(Mark(504, 101), kSpeed0 + 7);
    EXPECT_EQ(Mark(569, 157), 1050);
    EXPECT_EQ(Mark(344, 238), 1047);
    // 300 metres uses three digit places, giving pictures 1067, 1064 and 1064.
    EXPECT_EQ(Mark(431, 227), kDistance0 + 3);
    EXPECT_EQ(Mark(474, 227), kDistance0 + 0);
    EXPECT_EQ(Mark(517, 227), kDistance0 + 0);
    EXPECT_EQ(Mark(569, 265), 1049) << "metres";

    // Closer and faster than the limit: the warning pictures.
    RecordSpeed(95.2f);
    // The speed was sent before this update, so the redrawn box compares 95.2 with the limit of 90
    // and takes its digits from the warning set: 1103 and 1099.
    Update(90, 0, 150);
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_SPEEDCAM_SHOW);
    EXPECT_EQ(Mark(443, 101), kWarning0 + 9);
    EXPECT_EQ(Mark(504, 101), kWarning0 + 5);
    EXPECT_EQ(Mark(569, 157), 1051);
    EXPECT_EQ(Mark(431, 227), kDistance0 + 1);
    EXPECT_EQ(Mark(474, 227), kDistance0 + 5);

    // A lane warning marks the box instead of the full picture, and ends.
    SaveSettingValue(65, 1);
    // With setting 65 on, the warning adds picture 1062 beside the box and the step stays that of
    // the box.
    Command(IPC_MSG_ID_KDSCREEN_LDWS_LEFT, DriveInfo());
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_SPEEDCAM_SHOW);
    EXPECT_EQ(Mark(44, 245), 1062);
    Command(IPC_MSG_ID_KDSCREEN_LDWS_END, DriveInfo());
    EXPECT_NE(Mark(44, 245), 1062);
    EXPECT_EQ(Mark(93, 66), 1045) << "the box stays";

    SpeedCam(IPC_MSG_ID_KDSCREEN_GPS_SPEEDCAM_DISPLAY_BLINK, 90, 0, 0, 150);
    // The blink ends in the plain live step, without bringing back the menu that Drive had shown.
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LIVE);
    EXPECT_EQ(Live()->GetSpeedCamShown(), 0);
    EXPECT_TRUE(BoxGone());

    // A second box is needed because the blink has removed the first, and the disappear message
    // has to be tried on a box that stands.
    Show(60, 0, 90);
    ASSERT_EQ(Live()->GetStep(), LIVE_GUI_STEP_SPEEDCAM_SHOW);
    Command(IPC_MSG_ID_KDSCREEN_GPS_SPEEDCAM_DISPLAY_DISAPPEAR, DriveInfo());
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LIVE);
    EXPECT_TRUE(BoxGone());
    // A blink without a box does nothing.
    SpeedCam(IPC_MSG_ID_KDSCREEN_GPS_SPEEDCAM_DISPLAY_BLINK, 90, 0, 0, 150);
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LIVE);
}

TEST_F(LiveSpeedCam, AnUpdateWithoutABoxShowsItAndATouchClosesIt)
{
    Drive();
    Update(80, 0, 200);
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_SPEEDCAM_SHOW);
    EXPECT_EQ(Mark(93, 66), 1045);
    // Press and Release are sent apart, where a Tap would join them, so the checks between show
    // that the box closes while the finger is still down.
    Press(300, 200);
    Sync();
    EXPECT_EQ(Live()->GetSpeedCamShown(), 0);
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_LIVEMENU) << "the touch brings the menu";
    Release(300, 200);
    Sync();
}

TEST_F(LiveSpeedCam, DuringTheSaverTheValuesAreKeptAndTheSaverRedrawn)
{
    Drive();
    Tick(GUI_TIMER_ID_LIVEMENU_OFF);
    Tick(GUI_TIMER_ID_LCD_OFF);
    ASSERT_EQ(Live()->GetStep(), LIVE_GUI_STEP_SCREEN_SAVER);
    Show(90, 0, 300);
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_SCREEN_SAVER) << "the saver's step is kept";
    // The flag is set although nothing is drawn, so it tells that a box is pending, not that it
    // can be seen.
    EXPECT_EQ(Live()->GetSpeedCamShown(), 1);
    EXPECT_NE(Mark(93, 66), 1045) << "the clock view does not draw the box";
    // Picture 153 belongs to the clock view, which shows that the saver is still what stands on
    // the screen.
    EXPECT_EQ(Mark(283, 79), 153);
    Command(IPC_MSG_ID_KDSCREEN_GPS_SPEEDCAM_DISPLAY_DISAPPEAR, DriveInfo());
    EXPECT_EQ(Live()->GetSpeedCamShown(), 0);
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_SCREEN_SAVER);
}

TEST_F(LiveSpeedCam, AShowOverAQuestionOrWhileParkedIsRefused)
{
    Drive();
    // The passcode is not switched on in this fixture, so the settings key leads straight to the
    // question.
    Tap(65, 423);
    ASSERT_EQ(Live()->GetStep(), LIVE_GUI_STEP_SETTING_WAIT);
    Show(90, 0, 300);
    EXPECT_EQ(Live()->GetStep(), LIVE_GUI_STEP_SETTING_WAIT);
    EXPECT_EQ(Live()->GetSpeedCamShown(), 0);
    EXPECT_EQ(Mark(58, 53), 901) << "the question stays";
    Park();
    // The step is read rather than fixed, since the point is that a refused message leaves it as
    // it was.
    int step = Live()->GetStep();
    Show(90, 0, 300);
    EXPECT_EQ(Live()->GetStep(), step);
    EXPECT_EQ(Live()->GetSpeedCamShown(), 0);
}

}  // namespace
