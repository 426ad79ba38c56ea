// The settings screen with the real controller and recorder on a simulated
// board: entered from the live menu, the drive recording is switched to
// time-lapse and the parking recording to time-lapse; the screen asks,
// formats the card through kdmain, which restarts the unit; after the
// restart the drive and the park recordings follow the new values, as
// ffprobe reads them: a frame a second instead of the camera's rate, in one
// file where normal drive files last five seconds, and a parking file
// recorded without any motion. And the live bar's volume key, the settings
// and back: the unit goes on recording, its heartbeat taken, for a minute.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "hw_sim.h"
#include "ipc_catalogue.h"
#include "media_sim.h"
#include "recorder_client.h"
#include "settings_store.h"
#include "test_main.h"
#include "unit_touch.h"

namespace {

class SettingOnBoard : public ::testing::Test {
protected:
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        ASSERT_TRUE(board.Ok()) << board.Error();
        for (const char* name : {"kdmain", "kdcapture", "kdscreen", "avimend"})
            if (!board.HasProgram(name)) GTEST_SKIP() << "SKIPPED LOUDLY: " << name << " is not built";
        if (!mediatest::HaveFfprobe()) GTEST_SKIP() << "SKIPPED LOUDLY: ffprobe is not installed (Debian ffmpeg)";
        // This process's settings store is the test's own: it starts from
        // this board, not from what the case before loaded and saved (a
        // value equal to that would not count as changed and not be saved).
        SettingLoad(0);
        ClearSettingUpdate();
        // A finger on the screen.
        peer = std::make_unique<kdtest::FakePeer>(7000, "finger");
        ASSERT_TRUE(peer->Ok());
    }
    void TearDown() override
    {
        if (kdmain) kdmain->Stop(15000);
    }
    void StartUnit(const std::string& appDebug = "BB_DEBUG_APP=1")
    {
        ASSERT_TRUE(SendMediaSimCommand("card-size /mnt/mmc 4294967296"));
        kdmain = std::make_unique<kdtest::Program>(
            board, "kdmain", std::vector<std::string>{},
            std::vector<std::string>{"SDL_VIDEODRIVER=dummy", appDebug, "BB_DEBUG_RECORD=1", "BB_DEBUG_SETTING=1",
                                     "BB_DEBUG_RECORDING=1"});
        ASSERT_TRUE(kdmain->Start()) << kdmain->Error();
    }
    void Tap(int x, int y) { ASSERT_TRUE(kdscreen_test::UnitTap(*peer, x, y)); }
    void TapUntil(int x, int y, const std::string& event)
    {
        ASSERT_TRUE(kdscreen_test::UnitTapUntil(*peer, *kdmain, x, y, event)) << kdmain->Log();
    }
    static size_t Count(const std::string& text, const std::string& what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) n++;
        return n;
    }
    // Each handled release logs its key's name.
    void TapAndSee(int x, int y, const std::string& event)
    {
        Tap(x, y);
        ASSERT_TRUE(kdmain->WaitForLine("\\[Setting App\\] Event : " + event + "$", 10000)) << kdmain->Log();
    }
    static void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    using Clock = std::chrono::steady_clock;
    static double SecondsSince(Clock::time_point start)
    {
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
    // Closed recordings ("<time>_<letter>.avi") of a card folder, oldest first.
    std::vector<std::string> Recordings(const std::string& folder, const std::string& letter) const
    {
        std::regex pattern("^[0-9]{8}-[0-9]{2}h[0-9]{2}m[0-9]{2}s_" + letter + "\\.avi$");
        std::vector<std::string> found;
        for (const std::string& name : mediatest::ListFolder(board.Path(folder)))
            if (std::regex_match(name, pattern)) found.push_back(folder + "/" + name);
        std::sort(found.begin(), found.end());
        return found;
    }
    // A recording still being written ("<time>_<letter>.tmp") holds a picture:
    // a time-lapse file takes no sound, so its first chunk is a video frame.
    // The card was formatted just before, so its reserved files hold no
    // chunks of earlier recordings.
    bool WritingHoldsAPicture(const std::string& folder, const std::string& letter) const
    {
        for (const std::string& name : mediatest::ListFolder(board.Path(folder), "_" + letter + ".tmp")) {
            std::string head(64 * 1024, '\0');   // the headers; the reserved file is far longer
            std::ifstream in(board.Path(folder + "/" + name), std::ios::binary);
            head.resize(static_cast<size_t>(in.read(&head[0], static_cast<std::streamsize>(head.size())).gcount()));
            size_t movi = head.find("movi");
            if (movi != std::string::npos && head.compare(movi + 4, 4, "00dc") == 0) return true;
        }
        return false;
    }
    // The frames of the H.264 stream ffprobe reads in a recording (0: none).
    int Frames(const std::string& boardPath) const
    {
        std::string error;
        int frames = 0;
        for (const auto& s : mediatest::Probe(board.Path(boardPath), &error))
            if (s.type == "video" && s.codec == "h264") frames = std::max(frames, s.frames);
        EXPECT_GT(frames, 0) << boardPath << ": ffprobe finds no H.264 frames " << error;
        return frames;
    }

    kdtest::BoardFolder board;
    std::unique_ptr<kdtest::Program> kdmain;
    std::unique_ptr<kdtest::FakePeer> peer;
};

TEST_F(SettingOnBoard, TimeLapseChosenOnScreenIsWhatTheUnitRecordsAfterItsRestart)
{
    // Short files and a small picture, so that the run takes seconds.
    SettingSetDebeg(0, "KP4410", "test");
    SaveSettingValue(240, 5);
    SaveSettingValue(243, 2);
    SaveSettingValue(211, 2);   // the setup helper was offered: no question at the first drive
    ASSERT_EQ(SettingSave(1), 1);
    StartUnit();
    ASSERT_TRUE(kdmain->WaitForLine("ENCODING_(DRIVE_)?START\\(recordMode:0,realParkMode:0,timelapseDrive:0", 60000))
        << kdmain->Log();
    ASSERT_TRUE(kdmain->WaitForLine("app Ui msg : APP_MSG_ID_UI_ENCODING_STARTED", 30000)) << kdmain->Log();
    Clock::time_point normalStart = Clock::now();

    // Into the settings from the live menu: the question, YES, kdmain stops
    // recording and the live screen switches on its answer.
    // A drive file closed (the stop closes a second one), and the live view up.
    ASSERT_TRUE(kdtest::WaitUntil([&] { return !Recordings("/mnt/mmc/Normal", "N").empty(); })) << kdmain->Log();
    ASSERT_TRUE(kdtest::WaitUntil([&] { return kdmain->Log().find("[Recording App] Start - DRIVE(") != std::string::npos; }))
        << kdmain->Log();
    bool asked = false;
    // SETTING of the live menu; while the menu is hidden a touch only shows it.
    for (int attempt = 0; attempt < 3 && !asked; attempt++) {
        Tap(65, 423);
        ASSERT_TRUE(kdmain->WaitForLine("\\[Recording App\\] Event : (LIVEMENU_ID_SETTING|LIVE_GUI_STEP_LIVE)$"))
            << kdmain->Log();
        asked = kdmain->Log().find("Event : LIVEMENU_ID_SETTING\n") != std::string::npos;
    }
    ASSERT_TRUE(asked) << kdmain->Log();
    Sleep(300);
    Tap(571, 371);   // YES
    ASSERT_TRUE(kdmain->WaitForLine("app Ui msg : APP_MSG_ID_UI_ENCODING_STOPPED", 30000)) << kdmain->Log();
    double normalSeconds = SecondsSince(normalStart);
    ASSERT_TRUE(kdmain->WaitForLine("Setting App ------> Enter Setting Request", 10000)) << kdmain->Log();
    // What a normal drive looked like: the camera's frame rate.
    std::vector<std::string> normal = Recordings("/mnt/mmc/Normal", "N");
    ASSERT_GE(normal.size(), 2u) << "normal drive files last five seconds\n" << kdmain->Log();
    int normalFrames = 0;
    for (const std::string& file : normal) normalFrames += Frames(file);
    EXPECT_GE(normalFrames, 4 * static_cast<int>(normalSeconds) - 4) << normalSeconds << " s of normal drive";
    ASSERT_TRUE(kdmain->WaitForLine("APP_MSG_ID_UI_ENTER_SETTING", 10000)) << kdmain->Log();

    TapAndSee(260, 360, "SETTINGMAIN_ID_RECORD");
    TapAndSee(260, 120, "SETTING_RECORD_ID_DRIVEMODE");   // normal -> time-lapse
    TapAndSee(476, 120, "SETTING_EVENT_ID_PARK_TYPE");    // motion -> time-lapse
    TapAndSee(66, 256, "SETTING_RECORD_ID_LIVE");          // the question
    TapAndSee(571, 371, "SETTING_RECORD_VALUE_ID_TIMELAPSE_POPUP_ID_YES");
    ASSERT_TRUE(kdmain->WaitForLine("Setting App ------> SD0 Format Request", 10000)) << kdmain->Log();
    ASSERT_TRUE(kdmain->WaitForLine("APP_MSG_ID_UI_SD_FORMAT_BY_GUI\\(0\\)", 10000)) << kdmain->Log();
    ASSERT_TRUE(kdmain->WaitForLine("Format OK", 60000)) << kdmain->Log();
    ASSERT_TRUE(kdmain->Wait(60000)) << "the unit restarts after the format\n" << kdmain->Log();
    EXPECT_NE(board.Journal().find("reboot:"), std::string::npos) << board.Journal();

    // The restarted unit records driving as a time-lapse...
    StartUnit();
    const char* timeLapseDrive = "ENCODING_(DRIVE_)?START\\(recordMode:0,realParkMode:0,timelapseDrive:1,timelapsePark:1";
    ASSERT_TRUE(kdmain->WaitForLine(timeLapseDrive, 60000)) << kdmain->Log();
    EXPECT_TRUE(kdmain->WaitForLine("VVR SD0 Set Drive Timelapse", 10000)) << kdmain->Log();
    ASSERT_TRUE(kdmain->WaitForLine("app Ui msg : APP_MSG_ID_UI_ENCODING_STARTED", 30000)) << kdmain->Log();
    EXPECT_TRUE(Recordings("/mnt/mmc/Normal", "N").empty()) << "the format emptied the card";
    Clock::time_point lapseStart = Clock::now();
    Sleep(6500);   // longer than a normal drive file
    // ...and parking too.
    ASSERT_TRUE(hw::SetIgnition(false));
    const char* timeLapsePark = "ENCODING_PARK_START\\(recordMode:1,realParkMode:[01],timelapseDrive:1,timelapsePark:1";
    ASSERT_TRUE(kdmain->WaitForLine(timeLapsePark, 40000)) << kdmain->Log();
    double lapseSeconds = SecondsSince(lapseStart);
    ASSERT_TRUE(kdmain->WaitForLine("Start - Park\\(TIMELAPSE\\)", 20000)) << kdmain->Log();
    Clock::time_point parkStart = Clock::now();
    ASSERT_TRUE(kdtest::WaitUntil([&] { return WritingHoldsAPicture("/mnt/mmc/Motion", "M"); }))
        << "a picture in the parking file\n" << kdmain->Log();
    ASSERT_EQ(kdmain->Stop(15000), 1) << "ended by SIGTERM through the handler\n" << kdmain->Log();
    double parkSeconds = SecondsSince(parkStart);
    kdmain.reset();

    // One frame a second while driving, where a normal drive has many, and
    // one file, where a normal drive would have started a second one.
    std::vector<std::string> lapse = Recordings("/mnt/mmc/Normal", "N");
    ASSERT_EQ(lapse.size(), 1u) << "a time-lapse drive file runs longer than a normal one";
    int lapseFrames = Frames(lapse[0]);
    EXPECT_LE(lapseFrames, static_cast<int>(lapseSeconds) + 2) << lapse[0] << " over " << lapseSeconds << " s";
    // A parking file without any motion in front of the camera: time-lapse.
    std::vector<std::string> park = Recordings("/mnt/mmc/Motion", "M");
    ASSERT_EQ(park.size(), 1u) << "the parked time-lapse is one file";
    EXPECT_LE(Frames(park[0]), static_cast<int>(parkSeconds) + 2) << park[0] << " over " << parkSeconds << " s";
    SettingLoad(0);
    EXPECT_EQ(GetSettingValue(46), 1);
    EXPECT_EQ(GetSettingValue(44), 1);
    EXPECT_EQ(GetSettingValue(55), 0);
}

// The volume key of the live bar marks the store changed. Leaving the
// settings afterwards saves and announces that change once, recording
// restarts, and the controller goes on taking the recorder's heartbeat: for
// a minute, well past the heartbeat watchdog, the unit records with no reset.
TEST_F(SettingOnBoard, VolumeKeyThenSettingsAndLiveLeaveTheUnitRecording)
{
    SettingSetDebeg(0, "KP4410", "test");
    SaveSettingValue(240, 5);
    SaveSettingValue(243, 2);
    SaveSettingValue(211, 2);
    ASSERT_EQ(SettingSave(1), 1);
    StartUnit("BB_DEBUG_APP=4");   // level 4: every heartbeat taken or ignored is logged
    ASSERT_TRUE(kdmain->WaitForLine("app Ui msg : APP_MSG_ID_UI_ENCODING_STARTED", 60000)) << kdmain->Log();

    TapUntil(619, 423, "LIVEMENU_ID_SPEAKER");
    ASSERT_TRUE(kdmain->WaitForLine("Speaker Volume Change Request", 5000)) << kdmain->Log();
    TapUntil(65, 423, "LIVEMENU_ID_SETTING");
    // YES to "Recording stops while you are here. Go on?"
    bool stopped = false;
    for (int attempt = 0; attempt < 4 && !stopped; attempt++) {
        Tap(571, 371);
        stopped = kdmain->WaitForLine("app Ui msg : APP_MSG_ID_UI_ENCODING_STOPPED", 5000);
    }
    ASSERT_TRUE(stopped) << kdmain->Log();
    ASSERT_TRUE(kdmain->WaitForLine("app Ui msg : APP_MSG_ID_UI_ENTER_SETTING", 10000)) << kdmain->Log();
    const size_t leaving = kdmain->Log().size();
    TapAndSee(66, 387, "SETTINGMAIN_ID_RETURN");
    ASSERT_TRUE(kdmain->WaitForLine("app Ui msg : APP_MSG_ID_UI_ENCODING_STARTED", 30000)) << kdmain->Log();
    // From here on the recorder runs: every heartbeat counts.
    const size_t recording = kdmain->Log().find("APP_MSG_ID_UI_ENCODING_STARTED", leaving);
    ASSERT_NE(recording, std::string::npos);
    // A late reload request, as a screen that announces a change twice would send.
    ASSERT_TRUE(peer->Send(IPC_MSG_TYPE_KDMAIN, IPC_MSG_ID_KDMAIN_LOADSETTING));
    ASSERT_TRUE(kdmain->WaitForLine("app Ui msg : APP_MSG_ID_UI_LOADSETTING", 10000)) << kdmain->Log();

    const Clock::time_point restarted = Clock::now();
    Clock::time_point lastFile = restarted;
    Clock::time_point lastBeat = restarted;
    size_t files = Recordings("/mnt/mmc/Normal", "N").size();
    const size_t filesAtRestart = files;
    size_t beats = 0;
    std::string after;
    while (SecondsSince(restarted) < 60) {
        after = kdmain->Log().substr(leaving);
        const std::string running = after.substr(recording - leaving);
        ASSERT_TRUE(kdmain->Running()) << after;
        ASSERT_EQ(after.find("Encoder heart beat is stopped"), std::string::npos) << after;
        ASSERT_EQ(running.find("not recording. ignore it."), std::string::npos) << "a heartbeat ignored\n" << after;
        ASSERT_EQ(board.Journal().find("reboot:"), std::string::npos) << board.Journal();
        size_t nowBeats = Count(after, "app Ui msg : APP_MSG_ID_UI_ENCODING_ALIVE\n");
        if (nowBeats > beats) lastBeat = Clock::now();
        beats = nowBeats;
        size_t nowFiles = Recordings("/mnt/mmc/Normal", "N").size();
        if (nowFiles > files) lastFile = Clock::now();
        files = nowFiles;
        // The recorder beats every second and closes a drive file every five.
        ASSERT_LT(SecondsSince(lastBeat), 15) << "no heartbeat taken\n" << after;
        ASSERT_LT(SecondsSince(lastFile), 25) << "no new drive file\n" << after;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    EXPECT_GE(files - filesAtRestart, 4u);
    // The screen saved and announced the volume change once; its exit had nothing left to save.
    EXPECT_EQ(Count(after, "Setting App ------> Setting Load Request."), 1u) << after;
    EXPECT_EQ(after.find("Setting Exit. Config file is not saved."), std::string::npos) << after;
}

}  // namespace
