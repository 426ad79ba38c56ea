// The playback road on a simulated board with the real controller, recorder
// and player: the unit records short drive files, the user goes to play,
// picks the newest drive recording, which plays with its picture on the
// video plane under the controls, steps to the next one and goes back to the
// live view. kdscreen's screens run in this process (the board's kdscreen is
// an idle stand-in), so the screen is probed where it is drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <filesystem>
#include <iostream>
#include <regex>

#include "board_plane.h"
#include "media_sim.h"
#include "play_fixture.h"
#include "settings_store.h"

using kdscreen_test::GuiBoard;
using kdscreen_test::MarkAt;
using kdscreen_test::Pixel;
using kdscreen_test::ScreenThreads;

namespace {

class PlayOnBoard : public ::testing::Test {
protected:
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        ASSERT_TRUE(gui.ok) << gui.board.Error();
        for (const char* name : {"kdmain", "kdcapture", "kdreplay", "avimend"})
            if (!gui.board.HasProgram(name)) GTEST_SKIP() << "SKIPPED LOUDLY: " << name << " is not built";
        GuiComSetSleeper(kdscreen_test::NoSleep);
        // Ten-second drive files of a small picture.
        SettingSetDebeg(0, "KP4410", "test");
        SaveSettingValue(240, 10);
        SaveSettingValue(243, 2);
        ASSERT_EQ(SettingSave(1), 1);
        ASSERT_TRUE(SendMediaSimCommand("card-size /mnt/mmc 4294967296"));
        // The controller starts the board's kdscreen: here a stand-in, the screens being ours.
        std::string idle = gui.board.Path("/mnt/blackbox/bin/kdscreen");
        unlink(idle.c_str());
        ASSERT_TRUE(gui.board.InstallProgram(KDSCREEN_STANDIN_IDLE));
        ASSERT_EQ(rename(gui.board.Path("/mnt/blackbox/bin/kdscreen_standin_idle").c_str(), idle.c_str()), 0);
        char invoked[] = "/mnt/blackbox/bin/kdscreen";
        SetCurrPath(invoked);
        user.reset(new kdtest::FakePeer(5000, "user"));
        ASSERT_TRUE(user->Ok());
        ASSERT_TRUE(threads.Start(0));
        kdmain.reset(new kdtest::Program(gui.board, "kdmain", {}, {"BB_DEBUG_APP=3"}));
        ASSERT_TRUE(kdmain->Start()) << kdmain->Error();
    }
    void TearDown() override
    {
        if (HasFailure() && kdmain) {
            std::string log = kdmain->Log();
            std::cerr << "---- the controller's last lines ----\n"
                      << log.substr(log.size() > 12000 ? log.size() - 12000 : 0) << "\n"
                      << "---- the board's journal ----\n"
                      << gui.board.Journal() << "\n";
        }
        if (kdmain) kdmain->Stop(10000);
        KillApp("kdreplay");
        GuiComSetSleeper(nullptr);
    }
    std::vector<std::string> DriveFiles()
    {
        std::vector<std::string> found;
        std::regex pattern("^[0-9]{8}-[0-9]{2}h[0-9]{2}m[0-9]{2}s_N\\.avi$");
        DIR* dir = opendir(gui.board.Path("/mnt/mmc/Normal").c_str());
        while (dir != nullptr) {
            struct dirent* e = readdir(dir);
            if (e == nullptr) break;
            if (std::regex_match(e->d_name, pattern)) found.push_back(std::string("/mnt/mmc/Normal/") + e->d_name);
        }
        if (dir != nullptr) closedir(dir);
        std::sort(found.begin(), found.end());
        return found;
    }
    // Files of the drive folder not yet given their final name.
    bool Unfinished()
    {
        std::error_code error;
        for (const auto& e : std::filesystem::directory_iterator(gui.board.Path("/mnt/mmc/Normal"), error))
            if (e.path().extension() == ".tmp") return true;
        return false;
    }
    bool WaitUntil(const std::function<bool()>& ok, int timeoutMs = kdtest::kPatienceMs)
    {
        return kdtest::WaitUntil(ok, timeoutMs);
    }
    // A tap at a person's pace; what it does is waited for by the caller.
    void Tap(int x, int y)
    {
        int32_t at[3] = {x, y, 0};
        ASSERT_TRUE(user->Send(2000, IPC_MSG_ID_KDSCREEN_MOUSE_DOWN, at, sizeof(at)));
        at[2] = 100;
        ASSERT_TRUE(user->Send(2000, IPC_MSG_ID_KDSCREEN_MOUSE_UP, at, sizeof(at)));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // The player process has the recording open, as it does while it plays it.
    bool PlayerHolds(const std::string& boardPath)
    {
        int pid = AppIsRunning("kdreplay");
        if (pid <= 0) return false;
        std::error_code error;
        const std::filesystem::path file = std::filesystem::weakly_canonical(gui.board.Path(boardPath), error);
        for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
            if (std::filesystem::read_symlink(e.path(), error) == file) return true;
        return false;
    }
    // Pixels of the video area the screen shows that are not black.
    int Lit(SDL_Surface* s)
    {
        int lit = 0;
        for (int y = 100; y < 380; y += 8)
            for (int x = 120; x < 680; x += 8) lit += (Pixel(s, x, y) & 0xffffff) > 0x101010;
        return lit;
    }

    GuiBoard gui;
    std::unique_ptr<kdtest::FakePeer> user;
    ScreenThreads threads;
    std::unique_ptr<kdtest::Program> kdmain;
};

TEST_F(PlayOnBoard, TheNewestDriveRecordingPlaysUnderTheControlsThenTheNextAndBackToLive)
{
    ASSERT_TRUE(WaitUntil([this] { return DriveFiles().size() >= 1; }, 60000)) << kdmain->Log();
    // The first file has just been closed: a few seconds more make a second one long enough to watch.
    std::this_thread::sleep_for(std::chrono::milliseconds(6000));
    // The live view's way to play: recording stops, then the list opens.
    ASSERT_TRUE(user->Send(1000, IPC_MSG_ID_KDMAIN_DRIVE_STOP_FOR_PLAY));
    ASSERT_TRUE(kdmain->WaitForLine("APP_MSG_ID_UI_ENCODING_STOPPED", 20000)) << kdmain->Log();
    ASSERT_TRUE(WaitUntil([this] { return !Unfinished(); })) << "the last file is closed and named";
    std::vector<std::string> files = DriveFiles();
    ASSERT_TRUE(user->Send(2000, IPC_MSG_ID_KDSCREEN_GOTO_PLAY));
    // The screens run under the unit's traffic: the test reads what they
    // show and what the player holds, never their state.
    ASSERT_TRUE(WaitUntil([] { return GetAppID() == GUI_APP_PLAY_LIST; }, 10000));
    ASSERT_GE(files.size(), 2u);
    SDL_Surface* shot = GuiGetOriginSurface();
    Tap(70, 42);   // the drive tab
    ASSERT_TRUE(WaitUntil([&] { return MarkAt(shot, 69, 195) == 703; })) << "the drive recordings listed";
    Tap(538, 122);   // the selected newest row: play it
    ASSERT_TRUE(WaitUntil([] { return GetAppID() == GUI_APP_PLAY_VIDEO; }));
    ASSERT_TRUE(WaitUntil([&] { return PlayerHolds(files.back()); }, 20000)) << "the player plays the newest";

    BoardVideoPlane plane;
    ASSERT_TRUE(plane.Open());
    std::vector<uint8_t> picture;
    ASSERT_TRUE(WaitUntil([&] { return plane.Read(0, 0, 800, 480, &picture); }, 10000)) << "the plane shows video";
    // The player's pictures show under the controls as they come, with no push of the screen.
    EXPECT_TRUE(WaitUntil([&] { return MarkAt(shot, 0, 391) == 785; })) << "the control bar over it";
    EXPECT_TRUE(WaitUntil([&] { return Lit(shot) > 500; }))
        << "the video's picture is under the screen's transparent pixels";

    Tap(533, 435);   // next: the older recording
    ASSERT_TRUE(WaitUntil([&] { return PlayerHolds(files[files.size() - 2]) && !PlayerHolds(files.back()); }, 20000))
        << "the player plays the older one";

    // Back to the list, and from the list to the live view: recording starts again.
    ASSERT_TRUE(WaitUntil([&] { return MarkAt(shot, 0, 391) == 785; })) << "the controls shown";
    Tap(62, 435);
    ASSERT_TRUE(WaitUntil([] { return GetAppID() == GUI_APP_PLAY_LIST; }, 10000));
    int32_t exitTimer = GUI_TIMER_ID_PLAY_LIST_EXIT;
    ASSERT_TRUE(user->Send(2000, IPC_MSG_ID_KDSCREEN_TIMER, &exitTimer, sizeof(exitTimer)));
    ASSERT_TRUE(kdmain->WaitForLine("IPC_MSG_ID_KDMAIN_EXIT_PLAY\\(menuOn:0\\)", 10000)) << kdmain->Log();
    EXPECT_TRUE(WaitUntil([] { return GetAppID() == GUI_APP_RECORDING; }, 15000))
        << "the controller starts recording again, which brings the live view back";
}

}  // namespace
