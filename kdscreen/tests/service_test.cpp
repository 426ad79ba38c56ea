// The service screens: the factory sheet from a prepared status record, its
// targets, speaker requests and loop-back through the board's mixer; the
// image viewer's list and its clipped drawing; the GPS reception page from
// kdmain's record; the recording-integrity report against a fixture card;
// and the debug page's option files and its reboot through the board.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "board.h"
#include "corpus.h"
#include "debug_setting.h"
#include "factory.h"
#include "gps_sense.h"
#include "gui_resource.h"
#include "image_viewer.h"
#include "ks_integrity.h"
#include "play_fixture.h"
#include "timer_service.h"

using kdscreen_test::GuiBoard;
using kdscreen_test::MakeSurface;
using kdscreen_test::Pixel;
using kdscreen_test::PlayScreens;

namespace {

// The helpers send a message as kdmain would and settle before they return, so that a check right
// after one sees its effect on the screen.
class Service : public PlayScreens {
protected:
    // Settling alone is not enough for a change of screen: the wait makes sure that GetAppID
    // already reports the new one. A failed ASSERT here leaves only this helper, and the test goes
    // on.
    void Screen(int id)
    {
        int32_t app = id;
        Send(IPC_MSG_ID_KDSCREEN_APP_CHANGE, &app, sizeof(app));
        ASSERT_TRUE(WaitUntil([id] { return GetAppID() == id; }));
        Settle();
    }
    void Info(const KDMAIN_INFO& info)
    {
        Send(IPC_MSG_ID_KDSCREEN_APPUPDATE, &info, sizeof(info));
        Settle();
    }
    void Key(int id)
    {
        int32_t key = 1;
        Send(id, &key, sizeof(key));
        Settle();
    }
    // The palette colour is taken for the GUI surface, so it can be compared directly with a value
    // read by Pixel.
    uint32_t Colour(int index) { return GetGuiColorByIndex(GuiGetSurface(), index); }
    SDL_Surface* Shot() { return GuiGetOriginSurface(); }
};

// ---- factory -----------------------------------------------------------------

KDMAIN_INFO FactoryRecord()
{
    KDMAIN_INFO a;
    // Fields not set below stay zero. The voltage of 10.0 and the temperature of 0 are chosen to
    // give "--" on their lines; the later values 12.3 and 41 give "OK".
    memset(&a, 0, sizeof(a));
    a.extRtcExist = 1;
    a.rtcTime = BB_TM{2024, 5, 6, 7, 8, 9, {0, 0, 0}};
    a.gpsStatus = 2;
    a.voltageLevel = 10.0f;
    a.temperature = 0;
    a.rawAccStatus = 1;
    a.gsensorX = 0.1f;
    a.gsensorY = -0.2f;
    a.gsensorZ = 0.9f;
    return a;
}

TEST_F(Service, FactorySheetLinesTargetsSpeakerRequestsAndLoopBack)
{
    KDMAIN_INFO a = FactoryRecord();
    // The record goes out before the page opens, so the first sheet already shows its values.
    Info(a);
    Screen(GUI_APP_FACTORY);
    KillTimer(GUI_TIMER_ID_FACTORY_UPDATE);   // the refreshes come from the test from here on
    CFactory* f = static_cast<CFactory*>(appList.app[GUI_APP_FACTORY]);
    EXPECT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_SPEAKER_TEST)) << "the speaker test at once";
    const char* expected[FACTORY_LINE_COUNT] = {
        ": 1.00", ": 2024/05/06 07:08:09", ": IN", ": --(L:X, R:X, C:X)", ": --", ": OK", ": --(10.0V)",
        ": --(0'C)", ": IN", ": OUT"};
    for (int k = 0; k < FACTORY_LINE_COUNT; k++) EXPECT_STREQ(f->GetLine(k), expected[k]) << k;
    // The bars, the targets and the untouched upper half.
    const int bars[5][2] = {{660, 0}, {690, 2}, {720, 3}, {750, 4}, {780, 5}};
    for (const auto& b : bars) EXPECT_EQ(Pixel(Shot(), b[0], 300), Colour(b[1])) << b[0];
    EXPECT_EQ(Pixel(Shot(), 49, 49), Colour(2));
    // A raw value of zero means that alpha is zero too: nothing was painted there.
    EXPECT_EQ(Pixel(Shot(), 400, 100), 0u);

    struct Tap {
        int x, y;
        const char* touch;
    } taps[] = {{100, 100, ": OK(L:X, R:X, C:X)"}, {50, 50, ": OK(L:O, R:X, C:X)"}, {400, 240, ": OK(L:O, R:X, C:O)"},
                {770, 30, ": OK(L:O, R:O, C:O)"}};
    // The marks add up from row to row. The first tap hits no target and only turns "--" into
    // "OK"; the next three turn L, C and R from X to O, and a mark once set stays.
    for (const auto& t : taps) {
        PlayScreens::Tap(t.x, t.y);
        Tick(GUI_TIMER_ID_FACTORY_UPDATE);
        EXPECT_STREQ(f->GetLine(3), t.touch) << t.x << "," << t.y;
    }
    // The taps above have also opened the microphone loop-back. The tick of its own timer closes
    // it again, so no real waiting is needed.
    EXPECT_TRUE(gui.board.WaitForJournal("mixer: SPXMIX Mixer Mic1 = 1"));
    EXPECT_EQ(f->IsMicOn(), 1);
    Tick(GUI_TIMER_ID_FACTORY_MIC_TEST);
    EXPECT_TRUE(gui.board.WaitForJournal("mixer: SPXMIX Mixer Mic1 = 0"));
    EXPECT_EQ(f->IsMicOn(), 0);
    // Four ticks so far: the fifth asks for the speaker test again.
    EXPECT_EQ(main->Count(IPC_MSG_ID_KDMAIN_SPEAKER_TEST), 1u);
    Tick(GUI_TIMER_ID_FACTORY_UPDATE);
    EXPECT_TRUE(main->WaitForCount(IPC_MSG_ID_KDMAIN_SPEAKER_TEST, 2));

    // The accelerometer line shows the values of the refresh before, once they changed.
    a.gsensorX = 0.5f;
    a.extRtcExist = 0;
    a.voltageLevel = 12.3f;
    a.temperature = 41;
    Info(a);
    Tick(GUI_TIMER_ID_FACTORY_UPDATE);
    EXPECT_STREQ(f->GetLine(4), ": OK(X:+0.10G,Y:-0.20G,Z:+0.90G)");
    EXPECT_STREQ(f->GetLine(1), ": ----/--/-- --:--:--(Ext RTC Error)");
    EXPECT_STREQ(f->GetLine(6), ": OK(12.3V)");
    EXPECT_STREQ(f->GetLine(7), ": OK(41'C)");
    Tick(GUI_TIMER_ID_FACTORY_UPDATE);
    EXPECT_STREQ(f->GetLine(4), ": OK(X:+0.50G,Y:-0.20G,Z:+0.90G)") << "and stays OK when they stop changing";

    // Leaving with the loop-back open closes it.
    PlayScreens::Tap(300, 300);
    ASSERT_EQ(f->IsMicOn(), 1);
    // The journal already holds a "Mic1 = 0" line from the timer test above. Remembering its
    // length makes the search cover only the lines added by leaving the page.
    size_t offs = gui.board.JournalLines().size();
    Screen(GUI_APP_IMAGE_VIEWER);
    EXPECT_EQ(f->IsMicOn(), 0);
    bool closed = false;
    std::vector<std::string> lines = gui.board.JournalLines();
    for (size_t i = offs; i < lines.size(); i++) closed |= lines[i].find("mixer: SPXMIX Mixer Mic1 = 0") != std::string::npos;
    EXPECT_TRUE(closed);
    EXPECT_EQ(gui.board.Journal().find("amixer"), std::string::npos) << "no shell command";
    // Its refresh does not go on behind the next screen.
    Screen(GUI_APP_FACTORY);
    // The timer was killed at the start of the test, so finding it running proves that entering
    // the page starts it again. Otherwise the check after leaving would prove nothing.
    EXPECT_NE(IsTimerStart(GUI_TIMER_ID_FACTORY_UPDATE), 0);
    Screen(GUI_APP_IMAGE_VIEWER);
    EXPECT_EQ(IsTimerStart(GUI_TIMER_ID_FACTORY_UPDATE), 0);
    EXPECT_EQ(IsTimerStart(GUI_TIMER_ID_FACTORY_MIC_TEST), 0);
}

// ---- image viewer ------------------------------------------------------------------

void WriteBmp(const std::string& host, int w, int h, uint32_t rgb, int splitW = 0, int splitH = 0, uint32_t rest = 0)
{
    SDL_Surface* s = MakeSurface(w, h);
    // The whole picture gets the rest colour first, and the top-left part is then painted over it.
    // With no split given that part is the full size and the rest colour is not seen. The top byte
    // is set to keep both colours opaque.
    SDL_FillRect(s, nullptr, 0xff000000u | rest);
    SDL_Rect first = {0, 0, static_cast<Uint16>(splitW ? splitW : w), static_cast<Uint16>(splitH ? splitH : h)};
    SDL_FillRect(s, &first, 0xff000000u | rgb);
    SDL_SaveBMP(s, host.c_str());
    SDL_FreeSurface(s);
}

TEST_F(Service, ImageViewerListsFiftyPicturesOfTheCardRootAndDrawsLargeOnesClipped)
{
    CImageViewer* v = static_cast<CImageViewer*>(appList.app[GUI_APP_IMAGE_VIEWER]);
    // Names the viewer skips, and the one it lists.
    ASSERT_TRUE(gui.board.WriteFile("/mnt/mmc/a.b.png", "x"));
    ASSERT_TRUE(gui.board.WriteFile("/mnt/mmc/readme", "x"));
    ASSERT_TRUE(gui.board.WriteFile("/mnt/mmc/.hidden.png", "x"));
    ASSERT_TRUE(gui.board.WriteFile("/mnt/mmc/" + std::string(60, 'n') + ".png", "x"));
    ASSERT_EQ(mkdir(gui.board.Path("/mnt/mmc/pics.png").c_str(), 0755), 0);
    // The upper-case extension is deliberate, as the list has to take it too.
    WriteBmp(gui.board.Path("/mnt/mmc/SMALL.BMP"), 100, 100, 0x00ff00);
    Send(IPC_MSG_ID_KDSCREEN_GOTO_IMAGE);
    ASSERT_TRUE(WaitUntil([] { return GetAppID() == GUI_APP_IMAGE_VIEWER; }));
    Settle();
    ASSERT_EQ(v->GetImageTotal(), 1);
    EXPECT_STREQ(v->GetPath(0), "/mnt/mmc/SMALL.BMP");
    // The top byte is masked off, so only the colour counts and not the alpha.
    EXPECT_EQ(Pixel(Shot(), 50, 50) & 0xffffff, 0x00ff00u);
    EXPECT_EQ(Pixel(Shot(), 200, 200), Colour(1)) << "black around a small picture";
    PlayScreens::Tap(700, 200);
    EXPECT_EQ(v->GetCurrent(), 0) << "one picture: taps change nothing";

    // A picture larger than the screen: its top-left 800 x 480 and nothing beyond.
    WriteBmp(gui.board.Path("/mnt/mmc/BIG.bmp"), 1000, 700, 0xff0000, 800, 480, 0x0000ff);
    // The card is listed on entering the viewer, so the test goes to another screen and back to
    // have the new file found.
    Screen(GUI_APP_FACTORY);
    Screen(GUI_APP_IMAGE_VIEWER);
    ASSERT_EQ(v->GetImageTotal(), 2);
    // The directory order is not fixed, so the index of the large picture is looked up by its
    // path.
    int big = std::string(v->GetPath(0)) == "/mnt/mmc/BIG.bmp" ? 0 : 1;
    if (v->GetCurrent() != big) PlayScreens::Tap(400, 240);   // x 400 still counts as the left half
    ASSERT_EQ(v->GetCurrent(), big);
    EXPECT_EQ(Pixel(Shot(), 0, 0) & 0xffffff, 0xff0000u);
    EXPECT_EQ(Pixel(Shot(), 799, 479) & 0xffffff, 0xff0000u);
    PlayScreens::Tap(401, 240);
    // With two pictures the other index is 1 - big, whichever of them came first.
    EXPECT_EQ(v->GetCurrent(), 1 - big);

    // Fifty-six pictures on the card: the first fifty in directory order are listed.
    for (int i = 0; i < 54; i++) {
        char name[64];
        snprintf(name, sizeof(name), "/mnt/mmc/p%02d.bmp", i);
        WriteBmp(gui.board.Path(name), 8, 8, 0x808080);
    }
    Screen(GUI_APP_FACTORY);
    Screen(GUI_APP_IMAGE_VIEWER);
    ASSERT_EQ(v->GetImageTotal(), IMAGE_VIEWER_MAX);
    // A path listed twice would go into the set once and make it smaller than the total.
    std::set<std::string> listed;
    for (int i = 0; i < v->GetImageTotal(); i++) listed.insert(v->GetPath(i));
    EXPECT_EQ(listed.size(), static_cast<size_t>(IMAGE_VIEWER_MAX)) << "each once";
    EXPECT_EQ(v->GetCurrent(), 0) << "entering again starts at the first";
}

// ---- GPS reception -------------------------------------------------------------------

std::vector<uint8_t> GpsRecord(const std::vector<int>& strength, const std::vector<int>& number)
{
    // The layout is 32 bytes of fixed fields, then 30 strengths of four bytes from 32 and 30
    // satellite numbers from 152, which ends at 272. Both lists need the same length, 30 at most,
    // as nothing here checks it. The fix type takes one byte at 16, and the three after it stay
    // zero so that the next float starts at 20.
    std::vector<uint8_t> r(272, 0);
    auto put = [&r](int at, const void* v, size_t n) { memcpy(r.data() + at, v, n); };
    int32_t fix = 1, speed = 42, ttff = 125, count = static_cast<int32_t>(strength.size());
    float lat = 37.5f, lon = 127.25f, hdop = 1.25f;
    uint8_t fixType = 3;
    put(0, &fix, 4);
    put(4, &lat, 4);
    put(8, &lon, 4);
    put(12, &speed, 4);
    put(16, &fixType, 1);
    put(20, &hdop, 4);
    put(24, &ttff, 4);
    put(28, &count, 4);
    for (size_t i = 0; i < strength.size(); i++) {
        int32_t s = strength[i], n = number[i];
        put(32 + 4 * static_cast<int>(i), &s, 4);
        put(152 + 4 * static_cast<int>(i), &n, 4);
    }
    return r;
}

TEST_F(Service, GpsPageDrawsBarsFromTheRecordAndAsksForAColdStart)
{
    Screen(GUI_APP_GPS_SENSE);
    CGPSSense* g = static_cast<CGPSSense*>(appList.app[GUI_APP_GPS_SENSE]);
    // The strengths are out of order and include a zero, to show that the page sorts them and
    // still counts the zero as a satellite.
    std::vector<uint8_t> record = GpsRecord({12, 57, 0, 35, 44}, {3, 7, 9, 11, 20});
    Send(IPC_MSG_ID_KDSCREEN_GPS_SENSE_UPDATE, record.data(), static_cast<int>(record.size()));
    Settle();   // the page drawn, not only its lines set
    EXPECT_STREQ(g->GetLine(1), "Latitude  : 37.500000");
    EXPECT_STREQ(g->GetLine(3), "Speed     : 42[3D]");
    // The sum is 12 + 57 + 0 + 35 + 44 = 148, and 148 / 5 = 29.6 is printed as 29. The strongest,
    // 57, belongs to satellite 7, and the list runs from strong to weak.
    EXPECT_STREQ(g->GetLine(5), "Satellite : 5, MAX : 57[7], AVG : 29[57 44 35 12 0]");
    // 125 seconds are two minutes and five seconds, with the seconds padded to two digits.
    EXPECT_STREQ(g->GetLine(6), "TTFF      : 2 MIN 05 SEC");
    struct Bar {
        int x, y, colour;   // a pixel inside (colour -1: black, no bar)
    } bars[] = {
        {115, 245, 4},   // 57 capped at 50: 200 pixels, blue
        {155, 270, 4},   // 44
        {195, 305, 3},   // 35: green
        {235, 395, 7},   // 12: orange
        {275, 430, -1},  // 0: no bar
        {115, 235, -1},  // above the capped bar
    };
    // The bars stand 40 pixels apart, strongest first. 50 units make 200 pixels, so one unit is 4
    // pixels: 44 gives 176 and 12 gives 48. The samples lie just inside the top ends, and the last
    // one would be covered if 57 were drawn at its full 228 pixels.
    for (const Bar& b : bars)
        EXPECT_EQ(Pixel(Shot(), b.x, b.y), Colour(b.colour < 0 ? 1 : b.colour)) << b.x << "," << b.y;
    EXPECT_EQ(Pixel(Shot(), 650, 50), Colour(5)) << "the cold-start button";

    PlayScreens::Tap(700, 50);
    EXPECT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_GPS_COLD_START));
    Key(IPC_MSG_ID_KDSCREEN_KEY_UP);
    EXPECT_TRUE(main->WaitForCount(IPC_MSG_ID_KDMAIN_GPS_COLD_START, 2)) << "any key release too";
    // Off the button: the live picture; with no rear camera the next tap brings the page back.
    PlayScreens::Tap(300, 300);
    EXPECT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_PREVIEW_ON));
    EXPECT_EQ(g->IsPageShown(), 0);
    EXPECT_EQ(Pixel(Shot(), 115, 245), 0u) << "the live picture is uncovered";
    // The same record that drew the bars is sent again, so a page drawn by mistake would show at
    // the pixel checked next.
    Send(IPC_MSG_ID_KDSCREEN_GPS_SENSE_UPDATE, record.data(), static_cast<int>(record.size()));
    Settle();
    EXPECT_EQ(Pixel(Shot(), 115, 245), 0u) << "updates do not cover it";
    PlayScreens::Tap(300, 300);
    IPC_MESSAGE m;
    // The message is copied out because its first word matters here, not just its arrival.
    ASSERT_TRUE(main->WaitFor(IPC_MSG_ID_KDMAIN_PIP_TYPE_CHANGE, kdtest::kPatienceMs, &m));
    EXPECT_EQ(*reinterpret_cast<const int32_t*>(m.data), 2);
    EXPECT_EQ(g->IsPageShown(), 1);
}

// ---- recording integrity ---------------------------------------------------------------

class Integrity : public ::testing::Test {
protected:
    // Without an encoder the fixture recordings cannot be made, so the tests are skipped with the
    // reason rather than failed.
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        ASSERT_TRUE(gui.ok) << gui.board.Error();
        main.reset(new kdtest::FakePeer(1000, "fake kdmain"));
        ASSERT_TRUE(main->Ok());
        char invoked[] = "/mnt/blackbox/bin/kdscreen";
        SetCurrPath(invoked);
        ASSERT_TRUE(gui.board.HasProgram("avimend"));
        std::string why;
        if (!CorpusEncoderAvailable(&why)) GTEST_SKIP() << "SKIPPED LOUDLY: no encoder: " << why;
    }
    void Recording(const std::string& boardPath)
    {
        CorpusOptions o;
        o.frames = 10;
        std::string error;
        // Only the last folder of the path is created, for example /mnt/mmc/Event, so its parent
        // has to exist. An existing folder is accepted because several recordings go into the same
        // one.
        ASSERT_EQ(mkdir(gui.board.Path(boardPath.substr(0, boardPath.rfind('/'))).c_str(), 0755) == 0 || errno == EEXIST,
                  true);
        CorpusRecording written;
        ASSERT_EQ(CorpusWrite(o, gui.board.Path(boardPath), boardPath, &written, &error), 1) << error;
    }
    // Looks an entry up by its bare file name and takes the first match. The status number is the
    // index into the names: 0 is OK, 1 is DELETED and 2 is CHANGED. "absent" tells a missing entry
    // from one with a bad status.
    std::string StatusOf(const CKSIntegrity& r, const std::string& name)
    {
        for (int i = 0; i < r.GetEntryCount(); i++)
            if (name == r.GetEntry(i)->name) {
                static const char* kNames[] = {"OK", "DELETED", "CHANGED"};
                return kNames[r.GetEntry(i)->status];
            }
        return "absent";
    }
    GuiBoard gui;
    std::unique_ptr<kdtest::FakePeer> main;
};

TEST_F(Integrity, DeleteReportListsTheLoggedRecordingsThatAreGone)
{
    CKSIntegrity report(6, "KS Integrity App", GuiGetSurface(), GuiGetFont());
    // The argument of Reload picks the report: 1 is the delete report, 2 the change report and 3
    // both.
    report.Reload(1);
    EXPECT_EQ(report.GetEntryCount(), 0) << "no log: an empty report";
    EXPECT_EQ(gui.board.ReadFile("/mnt/mmc/delete_list.txt"), "");
    struct stat st;
    EXPECT_EQ(stat(gui.board.Path("/mnt/mmc/delete_list.txt").c_str(), &st), 0) << "created all the same";

    Recording("/mnt/mmc/Event/20240102-01h00m00s_E.avi");
    // The log mixes the three line ends a reader may meet: this line ends in CR LF, the one before
    // it in LF alone, and the last has none. The names still have to match, and the report has to
    // give the ends back unchanged.
    const std::string gone = "/mnt/mmc/Event/20240101-00h00m00s_E.avi\r\n";
    ASSERT_TRUE(gui.board.WriteFile(KS_INTEGRITY_LOG, "/mnt/mmc/Event/20240102-01h00m00s_E.avi\n" + gone +
                                                           "/mnt/mmc/Camcorder/20240101-00h00m00s_C.avi"));
    report.Reload(1);
    ASSERT_EQ(report.GetEntryCount(), 3);
    EXPECT_EQ(StatusOf(report, "20240102-01h00m00s_E.avi"), "OK");
    EXPECT_EQ(StatusOf(report, "20240101-00h00m00s_E.avi"), "DELETED");
    EXPECT_EQ(StatusOf(report, "20240101-00h00m00s_C.avi"), "DELETED");
    EXPECT_EQ(report.GetDeleteResult(), 2);
    EXPECT_EQ(gui.board.ReadFile("/mnt/mmc/delete_list.txt"), gone + "/mnt/mmc/Camcorder/20240101-00h00m00s_C.avi")
        << "each line as it was read, line end included";
    EXPECT_TRUE(main->WaitForCount(IPC_MSG_ID_KDMAIN_GUI_ALIVE, 1)) << "alive while reading";
}

TEST_F(Integrity, ChangeReportComparesSizeAndCompletenessWithTheLastReport)
{
    Recording("/mnt/mmc/Event/20240102-01h00m00s_E.avi");
    Recording("/mnt/mmc/Event/20240102-01h30m00s_e.avi");
    Recording("/mnt/mmc/Camcorder/20240102-02h00m00s_C.avi");
    ASSERT_TRUE(gui.board.WriteFile("/mnt/mmc/Event/notes.txt", "not a recording"));
    CKSIntegrity report(6, "KS Integrity App", GuiGetSurface(), GuiGetFont());
    report.Reload(2);
    ASSERT_EQ(report.GetEntryCount(), 3) << "the text file is skipped, the lower-case name is checked";
    EXPECT_EQ(report.GetChangeResult(), 0) << "the first report has nothing to compare with";
    EXPECT_TRUE(main->WaitForCount(IPC_MSG_ID_KDMAIN_GUI_ALIVE, 3));

    // One grows; one keeps its size but loses its closing trailer.
    std::string grown = gui.board.Path("/mnt/mmc/Camcorder/20240102-02h00m00s_C.avi");
    // Four bytes are added at the end, so this recording differs in size.
    FILE* f = fopen(grown.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    fputs("tail", f);
    fclose(f);
    std::string cut = gui.board.Path("/mnt/mmc/Event/20240102-01h00m00s_E.avi");
    struct stat st;
    ASSERT_EQ(stat(cut.c_str(), &st), 0);
    f = fopen(cut.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    // The trailer is overwritten in place, in a mode that neither truncates nor appends. The size
    // stays the same, so only the check for completeness can find this change.
    fseek(f, static_cast<long>(st.st_size) - RIFF_TRAILER_SIZE, SEEK_SET);
    std::string blank(RIFF_TRAILER_SIZE, 'x');
    fwrite(blank.data(), 1, blank.size(), f);
    fclose(f);
    // A log with one recording that does not exist gives the delete half of the combined report
    // something to count.
    ASSERT_TRUE(gui.board.WriteFile(KS_INTEGRITY_LOG, "/mnt/mmc/Event/20240101-00h00m00s_E.avi\n"));

    report.Reload(3);
    // The deleted recording is counted in the delete result below but gets no entry; otherwise
    // there would be four.
    ASSERT_EQ(report.GetEntryCount(), 3) << "only the change report's entries remain";
    EXPECT_EQ(StatusOf(report, "20240102-02h00m00s_C.avi"), "CHANGED");
    EXPECT_EQ(StatusOf(report, "20240102-01h00m00s_E.avi"), "CHANGED");
    EXPECT_EQ(StatusOf(report, "20240102-01h30m00s_e.avi"), "OK");
    EXPECT_EQ(report.GetChangeResult(), 2);
    EXPECT_EQ(report.GetDeleteResult(), 1);
    // The previous run has already stored the new size and the missing trailer, so nothing differs
    // any more, although the cut recording is still incomplete.
    report.Reload(2);
    EXPECT_EQ(report.GetChangeResult(), 0) << "compared with the report just made";
}

// ---- debug settings -------------------------------------------------------------------------

TEST_F(Service, DebugPageStepsRowsAndSaveWritesOnlyWhatChanged)
{
    // 45 is not among the values the page offers. The row still comes up switched on, and the file
    // must keep its text as long as the row is not touched.
    ASSERT_TRUE(gui.board.WriteFile("/mnt/mmc/.CONFIG/autoevent.txt", "45\n"));
    Screen(GUI_APP_DEBUG_SETTING);
    const std::vector<Debug_Component>& rows = GetDebugComponents();
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_TRUE(rows[1].isEnable);
    EXPECT_EQ(rows[1].index, 0) << "45 is no listed value: the first";
    EXPECT_EQ(Pixel(Shot(), 480, 100), Colour(3)) << "AUTO EVENT on: green";
    EXPECT_EQ(Pixel(Shot(), 150, 100), Colour(11)) << "BOOT LOG off: grey";

    const std::string autopark = "/mnt/mmc/.CONFIG/autopark.txt";
    struct Step {
        int presses;
        const char* file;   // null: no file
    } steps[] = {{3, "120\n"}, {3, nullptr}};
    // The presses carry over from one step to the next. Three from off reach 120, and three more
    // complete the round back to off, where SAVE deletes the file instead of writing one.
    for (const Step& s : steps) {
        for (int i = 0; i < s.presses; i++) PlayScreens::Tap(500, 380);
        PlayScreens::Tap(200, 40);   // SAVE
        struct stat st;
        if (s.file != nullptr)
            EXPECT_EQ(gui.board.ReadFile(autopark), s.file);
        else
            EXPECT_NE(stat(gui.board.Path(autopark).c_str(), &st), 0) << "six presses reach off: SAVE removes it";
    }
    // The boot log brings its counter along, and takes the counter and the log away.
    PlayScreens::Tap(150, 180);
    PlayScreens::Tap(200, 40);
    struct stat st;
    EXPECT_EQ(stat(gui.board.Path("/mnt/mmc/.CONFIG/bootlog.txt").c_str(), &st), 0);
    EXPECT_EQ(stat(gui.board.Path("/mnt/mmc/.CONFIG/qwbootcount.txt").c_str(), &st), 0);
    // The log is put there by the test, so that its removal along with the other two files can be
    // seen.
    ASSERT_TRUE(gui.board.WriteFile("/mnt/mmc/.CONFIG/boot.log", "log"));
    PlayScreens::Tap(150, 180);
    PlayScreens::Tap(200, 40);
    for (const char* name : {"bootlog.txt", "qwbootcount.txt", "boot.log"})
        EXPECT_NE(stat(gui.board.Path(std::string("/mnt/mmc/.CONFIG/") + name).c_str(), &st), 0) << name;
    EXPECT_EQ(gui.board.ReadFile("/mnt/mmc/.CONFIG/autoevent.txt"), "45\n") << "an unchanged row is not written";
    // Pages: P from the first wraps to the last, N from the last to the first.
    PlayScreens::Tap(733, 180);
    // The pages count from 0, so the last of the three is 2.
    EXPECT_EQ(GetPageIndex(), 2);
    EXPECT_EQ(Pixel(Shot(), 150, 380), Colour(11)) << "page 2's third slot is empty";
    PlayScreens::Tap(733, 380);
    EXPECT_EQ(GetPageIndex(), 0);
    PlayScreens::Tap(733, 380);
    EXPECT_EQ(GetPageIndex(), 1);
}

TEST(DebugReboot, RebootGoesThroughTheBoard)
{
    GuiBoard gui;
    ASSERT_TRUE(gui.ok) << gui.board.Error();
    // The sleeper is replaced so that waits on the way to the reboot take no time, and it is put
    // back at the end of the test for those that follow.
    GuiComSetSleeper(kdscreen_test::NoSleep);
    CDebugSetting page(12, "DebuSetting App", GuiGetSurface(), GuiGetFont());
    page.Reload();
    MOUSE_MESSAGE down = {GUI_MSG_ID_UI_MOUSE_DOWN, 600, 40, 0, {0}};
    MOUSE_MESSAGE up = {GUI_MSG_ID_UI_MOUSE_UP, 600, 40, 100, {0}};
    // The block runs in a child process, which ends with the reboot exit code while the test
    // itself lives on. A click is a press and a release at the same point, so both events are sent
    // there.
    EXPECT_EXIT(
        {
            page.onMouseEvent(down);
            page.onMouseEvent(up);
        },
        ::testing::ExitedWithCode(BOARD_EXIT_REBOOT), "");
    // The exit code alone would not show who asked for the reboot; the journal line names the
    // debug setting as the reason.
    EXPECT_TRUE(gui.board.WaitForJournal("reboot: debug setting"));
    GuiComSetSleeper(nullptr);
}

}  // namespace
