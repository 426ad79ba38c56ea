// The popup template, its builders and their draw callbacks, drawn on the
// real drawing set-up and probed on the screen surface: which picture stands
// where (its corner marks) and which id a touch on each key reports.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <fstream>
#include <string>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>

#include "gui_dev.h"
#include "gui_ipc.h"
#include "gui_resource.h"
#include "kdscreen_test_util.h"
#include "popup_cases.h"
#include "settings_store.h"

// The moment the upgrade progress is counted from. The upgrade test moves it back to let time pass
// without waiting.
extern struct timeval g_guiUpgradeStart;

using kdscreen_test::GuiBoard;
using kdscreen_test::Key;
using kdscreen_test::Mark;
using kdscreen_test::MarkAt;
using kdscreen_test::Pixel;

namespace {

// Lets code that pauses through the sleeper run on at once. The walk's test swaps in ShortSleep,
// because there the pauses matter.
void NoSleep(int) {}

MOUSE_MESSAGE Touch(int id, int x, int y)
{
    MOUSE_MESSAGE m;
    // The fields not set below are zero and not whatever was on the stack.
    memset(&m, 0, sizeof(m));
    m.id = id;
    m.x = x;
    m.y = y;
    return m;
}

// Whether the picture whose corner mark stands at the point is the mark's.
::testing::AssertionResult Shows(SDL_Surface* surface, const Mark& m)
{
    // MarkAt gives -1 where no mark stands. That is below every index in use, 0 included, so a
    // missing picture fails as a wrong one does.
    int shown = MarkAt(surface, m.x, m.y);
    // The upper end is excluded: 867 with a span of 10 accepts 876 and refuses 877.
    if (shown >= m.index && shown < m.index + m.span) return ::testing::AssertionSuccess();
    ::testing::AssertionResult failed = ::testing::AssertionFailure() << "picture " << shown << " shown, not " << m.index;
    if (m.span > 1) failed << " to " << m.index + m.span - 1;
    return failed;
}

// Tests draw on `surface` and probe `screen`, which shows a drawing once GuiUpdateRect or the
// window's own drawing has passed it on. Each test gets a new fixture object and with it a board
// of its own.
class KdscreenPopup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failure here keeps the test body from running, so no test works with the null
        // surfaces; TearDown still runs.
        ASSERT_TRUE(gui.ok) << gui.board.Error();
        GuiComSetSleeper(NoSleep);
        surface = GuiGetSurface();
        screen = GuiGetOriginSurface();
        fonts = GuiGetFont();
        Clear();
    }
    // The sleeper is kept outside the fixture and would outlive it, so it is withdrawn here,
    // whichever one the test had set.
    void TearDown() override { GuiComSetSleeper(nullptr); }
    void Clear()
    {
        // Paints over the last window. Without this a mark left by one case could satisfy the
        // next, and the placeholder test needs colour 1 as the known ground.
        GuiDrawFillRect(surface, UI_RECT{0, 0, 800, 480}, GetGuiColorByIndex(surface, 1));
        // The fill has to be passed on to the screen surface, as that is the one the tests probe.
        GuiUpdateRect(surface, UI_RECT{0, 0, 800, 480});
    }
    void ExpectMarks(const std::vector<Mark>& marks, const std::string& what)
    {
        // Expectations rather than assertions, so one run names every wrong mark of a window.
        for (const Mark& m : marks) EXPECT_TRUE(Shows(screen, m)) << what << " at " << m.x << "," << m.y;
    }
    // A press and a release at a key report its id and show its pressed picture meanwhile.
    int Tap(CWindowBase* w, int x, int y)
    {
        // Only the two return values are compared here. Tests that check the pressed picture send
        // the press and the release themselves and probe in between.
        int down = w->onMouseEvent(Touch(211, x, y));
        int up = w->onMouseEvent(Touch(212, x, y));
        // Both events must report the same id. A press that gives 401 and a release that gives 0
        // end as -100, which is no key's id.
        return down == up ? up : -100;
    }

    GuiBoard gui;
    // Borrowed from the drawing set-up in SetUp; no test frees these pointers.
    SDL_Surface* surface = nullptr;
    SDL_Surface* screen = nullptr;
    void** fonts = nullptr;
};

TEST_F(KdscreenPopup, BuildersDrawTheirPicturesAndReportTheirKeys)
{
    for (const kdscreen_test::PopupCase& c : kdscreen_test::PopupCases()) {
        if (!c.build) continue;
        Clear();
        CWindowBase* w = c.build(surface, fonts);
        // Ends the whole test, not just this row, because the next line would use the null window.
        ASSERT_NE(w, nullptr) << "step " << c.step;
        w->DrawAll(1);
        // Marks are checked before the touches, since a press swaps a key's picture: 844 becomes
        // 845 in the 1ch window below.
        ExpectMarks(c.marks, "step " + std::to_string(c.step));
        for (const Key& k : c.keys) EXPECT_EQ(Tap(w, k.x, k.y), k.id) << "step " << c.step;
        if (c.keys.empty()) {
            // (400, 371) is the middle of the key row, so it would hit a key across the full
            // width, and also the right one of two keys, which starts at x 400.
            EXPECT_LE(Tap(w, 400, 371), 0) << "step " << c.step << " offers no key";
        }
        delete w;
    }
}

TEST_F(KdscreenPopup, TemplateLayoutsAndKeySubstitutions)
{
    // A title and no key: the message stays in the titled box.
    CWindowBase* w = GuiComCreatePopupBaseWnd(surface, fonts, 0, 0, 800, 480, 1, 905, 0, 907, 0, 0, 0, 0);
    w->DrawAll(1);
    // The title takes the box from y 53 to 126. What is left of its 375 rows is 302, down to 428,
    // and the message starts there.
    ExpectMarks({{58, 53, 907}, {58, 126, 905}}, "titled");
    delete w;

    // With the record key on the right the left key keeps its own pressed picture.
    w = GuiComCreate1CHCheckPopupWnd(surface, fonts, 0, 0, 800, 480);
    w->DrawAll(1);
    ExpectMarks({{58, 315, 844}, {400, 315, 838}}, "1ch");
    // Press and release go out separately so that the pressed picture, one above the resting one,
    // can be read while the key is down.
    w->onMouseEvent(Touch(211, 229, 371));
    EXPECT_EQ(MarkAt(screen, 58, 315), 845);
    EXPECT_EQ(w->onMouseEvent(Touch(212, 229, 371)), 412);
    w->onMouseEvent(Touch(211, 571, 371));
    EXPECT_EQ(MarkAt(screen, 400, 315), 839);
    EXPECT_EQ(w->onMouseEvent(Touch(212, 571, 371)), 413);
    delete w;

    // A close key on the left forces the right key to the right-hand confirm.
    w = GuiComCreateAngleCheckPopupWnd(surface, fonts, 0, 0, 800, 480);
    w->DrawAll(1);
    ExpectMarks({{58, 315, 936}, {400, 315, 842}}, "angle");
    // The ids follow the sides: the close key on the left reports 460, the confirm on the right
    // 459.
    EXPECT_EQ(Tap(w, 229, 371), 460);
    EXPECT_EQ(Tap(w, 571, 371), 459);
    delete w;

    // One key spans the window's width.
    w = GuiComCreateFormatSuccessCheckPopupWnd(surface, fonts, 0, 0, 800, 480);
    w->DrawAll(1);
    ExpectMarks({{58, 53, 899}, {58, 315, 836}}, "one key");
    // One touch near each end of the 58 to 742 span. With two keys these points would fall on
    // different ones; here both report 417.
    EXPECT_EQ(Tap(w, 100, 371), 417);
    EXPECT_EQ(Tap(w, 700, 371), 417);
    delete w;
}

TEST_F(KdscreenPopup, LeavingRecordingClearsItsBandAndASmallMessageIsCentredOnGrey)
{
    // Colour 2 and not the 1 of Clear, so that the untouched page above the band can be told from
    // the fixture's own fill.
    GuiDrawFillRect(surface, UI_RECT{0, 0, 800, 480}, GetGuiColorByIndex(surface, 2));
    GuiUpdateRect(surface, UI_RECT{0, 0, 800, 480});
    CWindowBase* w = GuiComCreateSettingCheckPopupWnd(surface, fonts, 0, 0, 800, 480);
    w->DrawAll(1);
    // Only the top byte of the pixel is compared. The point is inside the band, rows 60 to 363,
    // and left of the box that starts at x 58, so no message picture covers it.
    EXPECT_EQ(Pixel(screen, 10, 70) >> 24, 0u) << "the band (0, 60, 800, 304) is cleared";
    EXPECT_EQ(Pixel(screen, 10, 20), GetGuiColorByIndex(surface, 2)) << "above the band the page stays";
    ExpectMarks({{58, 53, 901}, {58, 315, 834}, {400, 315, 842}}, "leave");
    EXPECT_EQ(Tap(w, 229, 371), 420);
    EXPECT_EQ(Tap(w, 571, 371), 419);
    delete w;

    // 894 is 684x302: in the 684x375 box it is centred on colour 41.
    w = GuiComCreatePopupBaseWnd(surface, fonts, 0, 0, 800, 480, 0, 894, 0, 0, 0, 0, 0, 0);
    w->DrawAll(1);
    // The spare height is 375 - 302 = 73; half of it, cut to 36, added to 53 gives 89.
    EXPECT_EQ(MarkAt(screen, 58, 89), 894);
    // The picture covers rows 89 to 390 of a box that covers 53 to 427, so rows 55 and 425 lie in
    // the strips above and below it.
    EXPECT_EQ(Pixel(screen, 60, 55), GetGuiColorByIndex(surface, 41));
    EXPECT_EQ(Pixel(screen, 60, 425), GetGuiColorByIndex(surface, 41));
    delete w;
}

TEST_F(KdscreenPopup, MyFolderKindsAndTheKindBeyondThem)
{
    struct Case {
        int kind;
        std::vector<Mark> marks;
        std::vector<Key> keys;
    } cases[] = {
        {0, {{58, 53, 888}, {58, 315, 836}}, {{400, 371, 437}}},
        {2, {{58, 53, 890}}, {{400, 371, 439}}},
        {3, {{58, 53, 892}}, {}},
        {4, {{58, 53, 893}}, kdscreen_test::NoYes(436, 435)},
        {5, {{58, 53, 906}, {58, 126, 894}}, {}},
        {6, {{58, 53, 895}}, kdscreen_test::NoYes(434, 433)},
    };
    for (const Case& c : cases) {
        Clear();
        CWindowBase* w = GuiComCreateMyFolderPopupWnd(surface, fonts, 0, 0, 800, 480, c.kind);
        ASSERT_NE(w, nullptr) << c.kind;
        w->DrawAll(1);
        ExpectMarks(c.marks, "kind " + std::to_string(c.kind));
        // An empty key list checks nothing here, unlike in the builder test: kinds 3 and 5 are not
        // touched at all.
        for (const Key& k : c.keys) EXPECT_EQ(Tap(w, k.x, k.y), k.id) << c.kind;
        delete w;
    }
    // A kind past the last one makes no window, so a caller has to test the result before drawing
    // it.
    EXPECT_EQ(GuiComCreateMyFolderPopupWnd(surface, fonts, 0, 0, 800, 480, 7), nullptr);
}

TEST_F(KdscreenPopup, ParkingStandbyEventNoticeShowsTheCountsLastThreeDigits)
{
    // Set before the window is built, as it selects the form: step 35 of the table passes the same
    // two numbers without this setting and expects picture 966.
    SaveSettingValue(55, 1);
    CWindowBase* w = GuiComLiveEventInfo(surface, fonts, 1234, 4567);
    w->DrawAll(1);
    // A digit's picture is 856 plus the digit, 23 pixels apart: 1234 shows 2, 3, 4 as 858, 859,
    // 860. The second number, 4567, would give 861, 862, 863.
    ExpectMarks({{58, 53, 883}, {542, 202, 858}, {565, 202, 859}, {588, 202, 860}}, "standby");
    EXPECT_EQ(Tap(w, 400, 371), 428);
    delete w;
    // The stored setting outlasts the window, so it is put back to 0.
    SaveSettingValue(55, 0);
}

TEST_F(KdscreenPopup, ParkingEventAnimationEndsInItsSummary)
{
    struct Case {
        const char* name;
        // The byte is 3 * direction + level - 1. Front is direction 2, so its level 3 is byte 8;
        // left is 8, so its level 2 is byte 25; byte 0 is level 1 without a direction.
        std::vector<std::pair<int, int>> counts;   // byte, count
        std::vector<Mark> marks;
        // 1019, 1020 and 1021 stand for levels 1 to 3, and the highest level present is shown:
        // front level 3 together with a level 1 event gives 1021.
        int levelMark;   // picture at (607, 41), -1 none
    } cases[] = {
        {"no events", {}, {{668, 93, 985}, {710, 93, 985}}, -1},
        {"front level 3 and one without a direction",
         {{3 * 2 + 2, 2}, {0, 1}},
         {{146, 237, 1000}, {668, 93, 985}, {710, 93, 988}},
         1021},
        {"150 without a direction shows 99", {{0, 150}}, {{146, 157, 1029}, {668, 93, 994}, {710, 93, 994}}, 1019},
        {"left level 2", {{3 * 8 + 1, 4}}, {{331, 354, 1017}, {668, 93, 985}, {710, 93, 989}}, 1020},
    };
    for (const Case& c : cases) {
        // All counts start at zero, so a case lists only the bytes it fills.
        char ai[PARK_AI_EVENT_SIZE] = {0};
        // 150 does not fit a signed char, but its bits are kept. The expected 99 shows that the
        // byte is read as unsigned; the total's digits are 985 plus the digit, so 99 is 994 twice.
        for (auto& count : c.counts) ai[count.first] = static_cast<char>(count.second);
        SetParkAI2EventInfo(ai);
        Clear();
        CWindowBase* w = GuiComLiveEventInfo(surface, fonts, 3, 0);
        w->DrawAll(1);
        EXPECT_EQ(MarkAt(screen, 0, 0), 966) << c.name << ": the first frame";
        EXPECT_EQ(MarkAt(screen, 0, 195), -1) << c.name << ": the close key waits for the last frame";
        // DrawAll shows the first frame, 966, and each update of image 430 moves on by one: 966 +
        // 14 = 980.
        for (int frame = 1; frame <= 14; frame++) w->Update(QW_KIND_IMAGE, 430, 1);
        EXPECT_EQ(MarkAt(screen, 0, 0), 980) << c.name << ": the fifteenth frame";
        ExpectMarks(c.marks, c.name);
        EXPECT_EQ(MarkAt(screen, 607, 41), c.levelMark) << c.name;
        // The close key is image 424 and has an update of its own; it appears only now that the
        // last frame is up.
        w->Update(QW_KIND_IMAGE, 424, 1);
        EXPECT_EQ(MarkAt(screen, 0, 195), 981) << c.name << ": the close key shows";
        // One update too many must leave 980 in place, neither starting over nor running into the
        // pictures after it.
        w->Update(QW_KIND_IMAGE, 430, 1);
        EXPECT_EQ(MarkAt(screen, 0, 0), 980) << c.name << ": no frame after the last";
        EXPECT_EQ(Tap(w, 57, 296), 424);
        delete w;
    }
}

TEST_F(KdscreenPopup, UpgradeWindowCountsUpAndShowsBothVersions)
{
    std::string folder = gui.board.Path("/mnt/ramdisk/firmware");
    // The stream that writes version.txt below creates the file but no folders.
    ASSERT_EQ(system(("mkdir -p " + folder).c_str()), 0);
    struct Case {
        const char* file;   // null: none
        // 856 plus the digit, and 866 for a dot. Without a file the row reads 0.00.000; in "1.0b2"
        // the letter takes no place and 2 follows the 0 directly.
        std::vector<int> digits;   // pictures from x 472 in the new-version row, dots as 866
    } cases[] = {
        {nullptr, {856, 866, 856, 856, 866, 856, 856, 856}},
        {"1.02.003\n", {857, 866, 856, 858, 866, 856, 856, 859}},
        {"1.0b2\n", {857, 866, 856, 858}},
    };
    for (const Case& c : cases) {
        std::string path = folder + "/version.txt";
        // Removes the file of the case before, so each case starts without one.
        unlink(path.c_str());
        // The unnamed stream is destroyed at the end of the statement, so the text is written and
        // the file closed before the window is built.
        if (c.file) std::ofstream(path) << c.file;
        Clear();
        CWindowBase* w = GuiComCreateUpgradeWnd(surface, fonts, 0, 0, 800, 480, 0);
        w->DrawAll(1);
        ExpectMarks({{323, 156, 867}, {362, 156, 867}, {401, 156, 868}}, "first draw: 001");
        int x = 472;
        for (int picture : c.digits) {
            EXPECT_EQ(MarkAt(screen, x, 289), picture) << (c.file ? c.file : "no file") << " at " << x;
            // The next picture starts where this one ends: 1.02 stands at 472, 495, 504 and 527.
            x += picture == 866 ? 9 : 23;
        }
        // 37.62 s after the window was built the display stands at 100.
        g_guiUpgradeStart.tv_sec -= 38;
        // The display starts at 1 and gains a percent every 0.38 s, so the 99 still to go take
        // 37.62 s, which the 38 s shift covers. This update then redraws the digits.
        w->Update(QW_KIND_IMAGE, 3004, 1);
        ExpectMarks({{323, 156, 868}, {362, 156, 867}, {401, 156, 867}}, "100");
        EXPECT_EQ(GuiComGetUpgradeProgress(), 100);
        // The new digits cover the old: the last 0, drawn over the 1, looks
        // as the 0 before it.
        for (int y = 156; y < 156 + 56; y++)
            for (int x = 0; x < 39; x++)
                ASSERT_EQ(Pixel(screen, 401 + x, y), Pixel(screen, 362 + x, y)) << "at " << 401 + x << "," << y;
        delete w;
    }
}

// The upgrade windows say what their numbers are: a percent sign after the
// progress, and a caption left of each version.
TEST_F(KdscreenPopup, UpgradeWindowsSayWhatTheirNumbersAre)
{
    for (int variant : {0, 1}) {
        SCOPED_TRACE(variant == 0 ? "the firmware found on the card" : "the upgrade mode");
        Clear();
        CWindowBase* w = GuiComCreateUpgradeWnd(surface, fonts, 0, 0, 800, 480, variant);
        w->DrawAll(1);
        // The last progress digit starts at 401 and is 39 wide, so the probed box begins right
        // after it and holds no part of a digit.
        EXPECT_GT(kdscreen_test::LightInk(screen, 440, 156, 40, 56), 100) << "no % after the progress";
        // The box spans x 412 to 467 and ends short of the version's first digit at 472, so the
        // digits cannot pass for a caption.
        for (int row : {235, 289})
            EXPECT_GT(kdscreen_test::LightInk(screen, 472 - 60, row, 56, 32), 40) << "no caption left of " << row;
        delete w;
    }
}

TEST_F(KdscreenPopup, PlaceholdersShowNothingAndOfferNoKey)
{
    struct Case {
        const char* name;
        std::function<CWindowBase*()> build;
        // The area expected of the window, which need not be the one passed in: FolderEmptyConfirm
        // gets 5, 5, 10, 10 and is probed as 800x480. Its middle is where the colour is read and
        // the touch lands.
        int x, y, w, h;
    } cases[] = {
        {"KSIntegrityReport", [&] { return GuiComCreateKSIntegrityReportWnd(surface, fonts, 10, 20, 300, 200, 1, 2, 3); },
         10, 20, 300, 200},
        {"KSIntegrity", [&] { return GuiComCreateKSIntegrityWnd(surface, fonts, 0, 0, 800, 480, 1); }, 0, 0, 800, 480},
        {"WIFIMessage 5", [&] { return GuiComCreateWIFIMessageWnd(surface, fonts, 0, 0, 800, 480, 5); }, 0, 0, 800,
         480},
        {"SDSelect", [&] { return GuiComCreateSDSelectWnd(surface, fonts, 5, 5, 100, 100, 406, 407, 408, 409); }, 5, 5,
         100, 100},
        {"MainMenu", [&] { return GuiComCreateMainMenuWnd(surface, fonts, 0, 0, 800, 480); }, 0, 0, 800, 480},
        {"CalibrationEnter", [&] { return GuiComCalibrationEnterWnd(surface, fonts, 0, 0, 800, 480); }, 0, 0, 800,
         480},
        {"FolderEmptyConfirm", [&] { return GuiComCreateFolderEmptyConfirmWnd(surface, fonts, 5, 5, 10, 10, 3); }, 0,
         0, 800, 480},
        {"FileDeleteConfirm", [&] { return GuiComCreateFileDeleteConfirmWnd(surface, fonts, 5, 5, 10, 10); }, 0, 0,
         800, 480},
        {"Dummy", [&] { return GuiComCreateDummyWnd(surface, fonts); }, 0, 0, 800, 480},
    };
    for (const Case& c : cases) {
        Clear();
        CWindowBase* w = c.build();
        ASSERT_NE(w, nullptr) << c.name;
        EXPECT_STREQ(w->GetName(), "dummy ui") << c.name;
        EXPECT_EQ(w->GetId(), 0);
        for (int kind = 0; kind < QW_KIND_COUNT; kind++) EXPECT_EQ(w->GetCount(kind), 0) << c.name;
        w->DrawAll(1);
        // Colour 1 is the fill of Clear, so finding it after DrawAll shows that the window painted
        // nothing there.
        EXPECT_EQ(Pixel(screen, c.x + c.w / 2, c.y + c.h / 2), GetGuiColorByIndex(surface, 1)) << c.name;
        EXPECT_EQ(Tap(w, c.x + c.w / 2, c.y + c.h / 2), 0) << c.name;
        delete w;
    }
    // These builders make no window at all, so there is nothing to draw or delete, only a null for
    // the caller to handle.
    std::function<CWindowBase*()> none[] = {
        [&] { return GuiComCreateFrontSensorErrorWnd(surface, fonts, 0, 0, 800, 480); },
        [&] { return GuiComCreateRearSensorErrorWnd(surface, fonts, 0, 0, 800, 480); },
        [&] { return GuiComCreateNoRearCameraWnd(surface, fonts, 0, 0, 800, 480); },
        [&] { return GuiComCreateSDErrorFormatRequestWnd(surface, fonts, 0, 0, 800, 480); },
        [&] { return GuiComCreateParkOnPopupWnd(surface, fonts, 0, 0, 800, 480); },
        [&] { return GuiComCreateGPSPopupWnd(surface, fonts, 0, 0, 800, 480); },
    };
    for (auto& build : none) EXPECT_EQ(build(), nullptr);
    EXPECT_EQ(GetKSIntegrityUiList(), nullptr);
}

// A 24-bit screenshot as a surface of the frame buffer's layout.
SDL_Surface* LoadShot(const std::string& path)
{
    SDL_Surface* loaded = SDL_LoadBMP(path.c_str());
    // The callers assert on the result, so a missing or unreadable file is reported there.
    if (loaded == nullptr) return nullptr;
    // A single pixel is enough, as only the format is borrowed; it must live until the conversion
    // is done.
    SDL_Surface* layout = kdscreen_test::MakeSurface(1, 1);
    SDL_Surface* shot = SDL_ConvertSurface(loaded, layout->format, 0);
    SDL_FreeSurface(layout);
    SDL_FreeSurface(loaded);
    // The caller frees the converted copy.
    return shot;
}

// Each pause a little over a millisecond, so that every screenshot gets a name of its own.
void ShortSleep(int)
{
    usleep(1500);
}

TEST_F(KdscreenPopup, PopupWalkWritesOneScreenshotPerStepShowingItsWindow)
{
    // With NoSleep two steps could take the same screenshot name, and the later one would replace
    // the earlier.
    GuiComSetSleeper(ShortSleep);
    std::string folder = gui.board.Path("/mnt/mmc/SCREENSHOT");
    testing::internal::CaptureStdout();
    GuiDisplayPopupTest(1);
    // Ends the capture before anything is checked, so a failed assertion cannot leave it running.
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Popup Display Start"), std::string::npos);
    EXPECT_NE(log.find("Popup Display End"), std::string::npos);
    EXPECT_EQ(gui.board.Journal().find("mkdir"), std::string::npos) << "the folder is made without a command";

    std::vector<std::string> shots;
    DIR* dir = opendir(folder.c_str());
    ASSERT_NE(dir, nullptr) << "the walk made " << folder;
    while (dirent* e = readdir(dir))
        if (strstr(e->d_name, ".bmp")) shots.push_back(e->d_name);
    closedir(dir);
    // readdir gives no useful order. The names sort by the time they were made, which puts step n
    // at index n - 1.
    std::sort(shots.begin(), shots.end());
    ASSERT_EQ(GuiPopupStepCount(), 69);
    // An assertion, because the loops below index the list by step and would run past the end of a
    // shorter one.
    ASSERT_EQ(static_cast<int>(shots.size()), 69) << "one screenshot per step";

    for (const kdscreen_test::PopupCase& c : kdscreen_test::PopupCases()) {
        SDL_Surface* shot = LoadShot(folder + "/" + shots[c.step - 1]);
        ASSERT_NE(shot, nullptr) << shots[c.step - 1];
        for (const Mark& m : c.marks)
            EXPECT_TRUE(Shows(shot, m)) << "step " << c.step << " at " << m.x << "," << m.y;
        SDL_FreeSurface(shot);
    }
    // The lane warnings are copied from inside their pictures: no corner mark, but drawn.
    for (int step : {56, 57}) {
        SDL_Surface* shot = LoadShot(folder + "/" + shots[step - 1]);
        ASSERT_NE(shot, nullptr);
        // The top byte is masked off, so only the colour is compared: it must be neither black nor
        // magenta.
        uint32_t p = Pixel(shot, 400, 250) & 0x00ffffff;
        EXPECT_NE(p, 0u) << "step " << step;
        EXPECT_NE(p, 0xff00ffu) << "step " << step;
        SDL_FreeSurface(shot);
    }
}

}  // namespace
