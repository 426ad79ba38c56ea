// The live overlay's drawing functions on their own: the speed-camera box
// by camera kind, units and distances, the status area's numbers, the saver's
// pictures, and the draw callbacks of the live-menu bar and the keypad.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gui_ipc.h"
#include "gui_resource.h"
#include "kdscreen_test_util.h"
#include "live_overlay.h"
#include "secret_wnd.h"
#include "settings_store.h"

namespace {

using kdscreen_test::GuiBoard;
using kdscreen_test::MarkAt;
using kdscreen_test::Pixel;

// Calls the overlay's drawing functions directly, without threads or a fake kdmain, and reads the
// result back from the origin surface. Each picture is recognised by the mark at its top-left
// corner, so an expectation pairs a position with a picture number. SetUp needs the board's
// surfaces first, then puts the settings back to their defaults, because tests here save their
// own. Functions that return no window have drawn at once; those that return one are drawn with
// DrawAll and deleted by the test.
class LiveOverlay : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gui.ok) << gui.board.Error();
        MakeDefaultSetting();
        GuiIpcClearCopies();
        Blank();
    }
    // Fills the whole 800x480 screen with colour 1 and pushes it out. Without this, a mark left by
    // the case before could satisfy a probe, or break one that expects no picture.
    void Blank()
    {
        GuiDirectDrawClear(GuiGetSurface(), UI_RECT{0, 0, 800, 480}, 1);
        GuiUpdateRect(GuiGetSurface(), UI_RECT{0, 0, 800, 480});
    }
    int Mark(int x, int y) { return MarkAt(GuiGetOriginSurface(), x, y); }
    uint32_t Colour(int index) { return GetGuiColorByIndex(GuiGetSurface(), index); }
    GuiBoard gui;
};

// The value is rounded, not cut: 12.46 gives 12.5, where cutting would give 12.4. Below ten volts
// a leading zero keeps the width, so 9.94 reads 09.9V.
TEST(LiveOverlayText, VoltageShowsOneRoundedDecimalWithTheTensFirst)
{
    struct Case {
        float volts;
        const char* text;
    } cases[] = {{12.46f, "12.5V"}, {9.94f, "09.9V"}, {12.0f, "12.0V"}, {24.36f, "24.4V"}, {0.0f, "00.0V"}};
    for (const Case& c : cases) {
        char text[16];
        GuiComLiveVoltageText(c.volts, text, sizeof(text));
        EXPECT_STREQ(text, c.text) << c.volts;
    }
}

// Both ends of the daylight span count as day: on 15 March 25380 is day and 25379 is not, on 20
// June 71700 is day and 71701 is not. One day later, on 16 March, 24120 is already day, so the
// table changes between the 15th and the 16th.
TEST(LiveOverlayText, DaylightFollowsTheMonthAndItsHalf)
{
    struct Case {
        int month, day, t, day_;
    } cases[] = {
        {3, 15, 25380, 1}, {3, 15, 25379, 0}, {3, 16, 24120, 1}, {3, 16, 67201, 0},
        {6, 20, 71700, 1}, {6, 20, 71701, 0}, {12, 1, 26879, 0}, {12, 31, 62100, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(GuiComLiveIsDaylight(c.month, c.day, c.t), c.day_) << c.month << "/" << c.day;
}

TEST_F(LiveOverlay, SpeedCamBoxDrawsByKindUnitAndDistance)
{
    // Each constant is the picture of digit 0 in one digit set, and digit n is the base plus n. A
    // speed of 87 is thus 1092 and 1091; over the limit the speed moves to the warning set, so 95
    // is 1103 and 1099.
    const int speed0 = 1084, warning0 = 1094, distance0 = 1064, limit0 = 1074;
    struct Probe {
        int x, y, mark;   // mark -1: no picture starts there
    };
    // The speed comes in km/h and is converted before it is compared, while the limit is taken as
    // it stands: 95 with speedUnit 1 becomes 59, which is under 90, and the limit still shows its
    // 9.
    struct Case {
        const char* what;
        int mode, kind, limit, speed, distance, distanceUnit, warning, speedUnit;
        std::vector<Probe> probes;
    } cases[] = {
        {"under the limit", 1, 0, 90, 87, 300, 0, 0, 0,
         {{93, 66, 1045}, {175, 162, limit0 + 9}, {443, 101, speed0 + 8}, {504, 101, speed0 + 7}, {569, 157, 1050}}},
        {"over the limit", 1, 0, 90, 95, 300, 0, 0, 0,
         {{443, 101, warning0 + 9}, {504, 101, warning0 + 5}, {569, 157, 1051}}},
        {"the same speed in mph is under", 1, 0, 90, 95, 300, 0, 0, 1,
         {{443, 101, speed0 + 5}, {504, 101, speed0 + 9}, {569, 157, 1052}, {175, 162, limit0 + 9}}},
        {"three limit digits", 1, 0, 110, 80, 300, 0, 0, 0,
         {{150, 162, limit0 + 1}, {197, 162, limit0 + 1}, {245, 162, limit0 + 0}, {382, 101, speed0 + 0}}},
        {"one speed digit", 1, 0, 30, 5, 300, 0, 0, 0, {{504, 101, speed0 + 5}, {443, 101, -1}}},
        {"a limit sign", 1, 1, 90, 80, 300, 0, 0, 0, {{94, 66, 1106}, {175, 162, -1}, {443, 101, speed0 + 8}}},
        {"red light: no speeds", 1, 4, 90, 80, 300, 0, 0, 0,
         {{94, 66, 1059}, {335, 85, 1105}, {443, 101, -1}, {504, 101, -1}}},
        {"average zone: no distance", 1, 3, 90, 80, 300, 0, 0, 0, {{335, 213, 1104}, {344, 238, -1}, {517, 227, -1}}},
        {"signal camera", 1, 6, 100, 80, 300, 0, 0, 0, {{174, 125, 1058}, {150, 169, limit0 + 1}}},
        {"too far", 1, 0, 90, 80, 1000, 0, 0, 0, {{344, 238, 1047}, {569, 265, 1049}, {517, 227, -1}}},
        {"negative", 1, 0, 90, 80, -5, 0, 0, 0, {{344, 238, 1047}, {517, 227, -1}}},
        {"one distance digit, feet", 1, 0, 90, 80, 7, 1, 0, 0, {{517, 227, distance0 + 7}, {569, 265, 1107}}},
        {"two distance digits, yards", 1, 0, 90, 80, 42, 2, 0, 0,
         {{474, 227, distance0 + 4}, {517, 227, distance0 + 2}, {569, 265, 1108}}},
        {"a lane warning in the box", 0, 0, 90, 80, 300, 0, 272, 0, {{44, 245, 1063}}},
    };
    for (const Case& c : cases) {
        Blank();
        CWindowBase* w = GuiComCreateSpeedCamWnd(GuiGetSurface(), GuiGetFont(), c.mode, c.kind, c.limit, c.speed, 0,
                                                 c.distance, c.distanceUnit, c.warning, c.speedUnit);
        EXPECT_EQ(w, nullptr);
        for (const Probe& p : c.probes) {
            // For an absent picture the test accepts any reading outside 1045 to 1108, the span
            // that holds every mark expected in this table, digits included.
            if (p.mark >= 0)
                EXPECT_EQ(Mark(p.x, p.y), p.mark) << c.what << " at " << p.x << "," << p.y;
            else
                EXPECT_NE(Mark(p.x, p.y) >= 1045 && Mark(p.x, p.y) <= 1108, true) << c.what << " at " << p.x;
        }
    }
    // Fewer digits stand over the box's grey.
    Blank();
    GuiComCreateSpeedCamWnd(GuiGetSurface(), GuiGetFont(), 1, 0, 90, 5, 0, 7, 0, 0, 0);
    // Speed 5 and distance 7 fill only their last places, at x 504 and 517. Both points lie left
    // of those, where longer numbers would have their digits.
    EXPECT_EQ(Pixel(GuiGetOriginSurface(), 400, 140), Colour(42));
    EXPECT_EQ(Pixel(GuiGetOriginSurface(), 450, 250), Colour(42));
}

TEST_F(LiveOverlay, StatusAreaSpeedInMphAndTheTestNumbers)
{
    DATETIME_INFO info;
    memset(&info, 0, sizeof(info));
    info.gpsStatus = 2;
    info.speed = 100;
    info.update = 1;
    info.mode = 1;
    GuiComLiveDateTime(GuiGetSurface(), GuiGetFont(), info, 1);
    // 100 km/h is 62.1 mph, drawn as three digits with a leading zero; digit n is picture 19 + n.
    EXPECT_EQ(Mark(448, 428), 19 + 0) << "100 km/h shows 062 mph";
    EXPECT_EQ(Mark(468, 428), 19 + 6);
    EXPECT_EQ(Mark(488, 428), 19 + 2);
    EXPECT_EQ(Mark(448, 459), 44);
    // The test display stands in place of the date.
    info.testDisplay = 1;
    info.testNumber1 = 12;
    info.testNumber2 = 345;
    info.testNumber3 = 6;
    info.temperature = 41;
    GuiComLiveDateTime(GuiGetSurface(), GuiGetFont(), info, 0);
    // These digits start at picture 31 and advance 15 each. 12 is padded to 012 and takes 45, then
    // the blank takes 11, so the 3 of 345 starts at 319 + 56.
    EXPECT_EQ(Mark(319, 396), 31 + 0);
    EXPECT_EQ(Mark(319 + 15, 396), 31 + 1);
    EXPECT_EQ(Mark(319 + 30, 396), 31 + 2);
    EXPECT_EQ(Mark(319 + 45 + 11, 396), 31 + 3) << "a blank advances 11";
}

// A warning picks the picture before day or night does, and without a fix (gps 1 or 0) the picture
// is 152. Speed digits are 103 + n, 70 apart and centred: one digit starts at 112, two at 77,
// three at 42.
TEST_F(LiveOverlay, SaverPictureByGpsDaylightAndWarning)
{
    struct Case {
        int gps, hour, warning, speed, unit;
        int picture;                        // at (283, 79)
        std::vector<std::vector<int>> panel;   // {x, y, mark} of the lower-left panel
    } cases[] = {
        {2, 10, 0, 87, 0, 153, {{77, 213, 111}, {147, 213, 110}, {96, 320, 133}}},
        {2, 23, 0, 5, 0, 154, {{112, 213, 108}}},
        {2, 10, 271, 150, 0, 156, {{42, 213, 104}, {112, 213, 108}, {182, 213, 103}}},
        {2, 10, 272, 100, 1, 157, {{77, 213, 109}, {147, 213, 105}, {96, 320, 135}}},   // 62 mph
        {2, 10, 276, 0, 0, 155, {}},
        {1, 10, 0, 0, 0, 152, {{42, 213, 138}}},
        {0, 10, 0, 0, 0, 152, {{42, 203, 182}}},
    };
    for (const Case& c : cases) {
        SCREENSAVER_INFO info;
        memset(&info, 0, sizeof(info));
        info.full = 1;
        info.kind = 1;
        info.now.tm_year = 126;
        // Months in struct tm count from 0, so 2 is March; the year counts from 1900. The date
        // stays fixed and only the hour moves the case between day and night.
        info.now.tm_mon = 2;
        info.now.tm_mday = 14;
        info.now.tm_wday = 6;
        info.now.tm_hour = c.hour;
        info.now.tm_min = 25;
        info.w = 800;
        info.h = 480;
        info.gpsStatus = c.gps;
        info.speed = c.speed;
        info.speedUnit = static_cast<uint8_t>(c.unit);
        info.warning = c.warning;
        GuiComLiveScreenSaver(GuiGetSurface(), GuiGetFont(), info);
        EXPECT_EQ(Mark(283, 79), c.picture) << c.gps << " " << c.hour << " " << c.warning;
        for (const auto& p : c.panel) EXPECT_EQ(Mark(p[0], p[1]), p[2]) << c.speed << " at " << p[0];
    }
}

// The speaker picture is 72 plus the volume, and events 3 and 6 change the manual key where 0 and
// 1 do not.
TEST_F(LiveOverlay, BarKeysFollowTheSettingsAndTheMicrophoneAnswersWithWhatItShows)
{
    struct Case {
        int lock, voice, volume, event;
        int settings, manual, speaker, mic, micEvent;
    } cases[] = {
        {0, 1, 3, 0, 64, 60, 75, 69, 106},
        {1, 0, 0, 3, 66, 61, 72, 68, 107},
        {0, 1, 4, 6, 64, 61, 76, 69, 106},
        {0, 0, 1, 1, 64, 60, 73, 68, 107},
    };
    for (const Case& c : cases) {
        SaveSettingValue(120, c.lock);
        SaveSettingValue(135, c.voice);
        SaveSettingValue(137, c.volume);
        GetBlackBoxAppInfo()->eventStatus = c.event;
        CWindowBase* bar = GuiComCreateLiveWnd(GuiGetSurface(), GuiGetFont());
        bar->DrawAll(1);
        EXPECT_EQ(Mark(8, 366), c.settings);
        EXPECT_EQ(Mark(124, 366), c.manual) << c.event;
        EXPECT_EQ(Mark(562, 366), c.speaker) << c.volume;
        EXPECT_EQ(Mark(678, 366), c.mic) << c.voice;
        MOUSE_MESSAGE m = {GUI_MSG_ID_UI_MOUSE_DOWN, 735, 423, 0, {0}};
        // The microphone's event is read from the release, so the press must come first; its own
        // result is not checked. The key at (180, 420) below answers 101 on the press already.
        bar->onMouseEvent(m);
        m.id = GUI_MSG_ID_UI_MOUSE_UP;
        EXPECT_EQ(bar->onMouseEvent(m), c.micEvent) << c.voice;
        m = MOUSE_MESSAGE{GUI_MSG_ID_UI_MOUSE_DOWN, 180, 420, 0, {0}};
        EXPECT_EQ(bar->onMouseEvent(m), 101);
        delete bar;
    }
}

// The OK picture 508 needs exactly four digits: a count of 5 still shows four dots, but the key
// goes back to 509.
TEST_F(LiveOverlay, KeypadMarksAtMostFourDigitsAndItsOkKeyWaitsForFour)
{
    struct Case {
        int count, dots, ok;
    } cases[] = {{0, 0, 509}, {1, 1, 509}, {3, 3, 509}, {4, 4, 508}, {5, 4, 509}};
    const int dotX[4] = {153, 265, 377, 489};
    for (const Case& c : cases) {
        SetSecretMode(SECRET_MODE_COUNT, c.count);
        CWindowBase* w = GuiComCreateSecretModeWnd(GuiGetSurface(), GuiGetFont(), 0);
        w->DrawAll(1);
        int dots = 0;
        for (int x : dotX) dots += Mark(x, 55) == 532;
        EXPECT_EQ(dots, c.dots) << c.count;
        EXPECT_EQ(Mark(403, 359), c.ok) << c.count;
        delete w;
    }
    // The entry state keeps only its three ids.
    SetSecretMode(1498, 5);
    SetSecretMode(1502, 5);
    // A value set under an id that is not kept is dropped, so the 5 reads back as 0.
    EXPECT_EQ(GetSecretMode(1498), 0);
    EXPECT_EQ(GetSecretMode(1502), 0);
    // The message popup is drawn at once and leaves no window.
    for (int message = 0; message < 8; message++) {
        EXPECT_EQ(GuiComCreateSecretModePopupWnd(GuiGetSurface(), GuiGetFont(), 0, message), nullptr);
        // Messages 1 to 7 are pictures 533 to 539 in order; message 0 stands apart at 540.
        static const int kImage[8] = {540, 533, 534, 535, 536, 537, 538, 539};
        EXPECT_EQ(Mark(123, 135), kImage[message]) << message;
    }
}

// Hiding comes first, so that the second check proves the area was really cleared and not merely
// never painted.
TEST_F(LiveOverlay, TheLiveAreaIsHiddenBlackOrClearedForTheVideo)
{
    GuiComLiveOnOff(GuiGetSurface(), 0, 4, 0, 0, 800, 480, 1);
    EXPECT_EQ(Pixel(GuiGetOriginSurface(), 400, 240), Colour(1));
    GuiComLiveOnOff(GuiGetSurface(), 1, 4, 0, 0, 800, 480, 1);
    // The top byte is the alpha: zero makes the pixel transparent, which lets the video show
    // through.
    EXPECT_EQ(Pixel(GuiGetOriginSurface(), 400, 240) >> 24, 0u);
}

}  // namespace
