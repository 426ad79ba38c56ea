// The whole unit on a fresh simulated board (the real kdmain, kdscreen,
// kdcapture, kdreplay and avimend): a drive recording is played, Back goes
// to the list, and the card is formatted from the settings the list leads
// to. The player stays up after Back, yet the card unmounts at the first try
// and mkfs runs; the unit then restarts on the empty card.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "harness.h"
#include "ipc_catalogue.h"
#include "media_sim.h"
#include "platform_util.h"
#include "recorder_client.h"
#include "settings_store.h"
#include "test_main.h"
#include "unit_touch.h"

namespace {

class PlayThenFormat : public ::testing::Test {
protected:
    void SetUp() override
    {
        KD_REQUIRE_PRIVATE_IPC();
        ASSERT_TRUE(board.Ok()) << board.Error();
        for (const char* name : {"kdmain", "kdcapture", "kdscreen", "kdreplay", "avimend"})
            if (!board.HasProgram(name)) GTEST_SKIP() << "SKIPPED LOUDLY: " << name << " is not built";
        // Five-second drive files of a small picture, and no setup question.
        SettingSetDebeg(0, "KP4410", "test");
        SaveSettingValue(240, 5);
        SaveSettingValue(243, 2);
        SaveSettingValue(211, 2);
        ASSERT_EQ(SettingSave(1), 1);
        ASSERT_TRUE(SendMediaSimCommand("card-size /mnt/mmc 4294967296"));
        // The live view's side of going to play, and a finger on the screen.
        user = std::make_unique<kdtest::FakePeer>(5000, "user");
        finger = std::make_unique<kdtest::FakePeer>(7000, "finger");
        ASSERT_TRUE(user->Ok() && finger->Ok());
        kdmain = std::make_unique<kdtest::Program>(
            board, "kdmain", std::vector<std::string>{},
            std::vector<std::string>{"SDL_VIDEODRIVER=dummy", "BB_DEBUG_APP=1", "BB_DEBUG_SETTING=1",
                                     "BB_DEBUG_PLAYER=1", "BB_DEBUG_SDCARD=1"});
        ASSERT_TRUE(kdmain->Start()) << kdmain->Error();
    }
    void TearDown() override
    {
        if (HasFailure() && kdmain) {
            std::string log = kdmain->Log();
            ADD_FAILURE() << "---- the unit's last lines ----\n"
                          << log.substr(log.size() > 16000 ? log.size() - 16000 : 0) << "\n---- the journal ----\n"
                          << board.Journal();
        }
        if (kdmain) kdmain->Stop(15000);
        KillApp("kdreplay");
    }
    void TapUntil(int x, int y, const std::string& event)
    {
        ASSERT_TRUE(kdscreen_test::UnitTapUntil(*finger, *kdmain, x, y, event)) << event;
    }
    std::vector<std::string> DriveFiles() const
    {
        std::regex pattern("^[0-9]{8}-[0-9]{2}h[0-9]{2}m[0-9]{2}s_N\\.avi$");
        std::vector<std::string> found;
        for (const std::string& name : mediatest::ListFolder(board.Path("/mnt/mmc/Normal")))
            if (std::regex_match(name, pattern)) found.push_back(name);
        return found;
    }

    kdtest::BoardFolder board;
    std::unique_ptr<kdtest::FakePeer> user;
    std::unique_ptr<kdtest::FakePeer> finger;
    std::unique_ptr<kdtest::Program> kdmain;
};

TEST_F(PlayThenFormat, BackFromAPlayLeavesTheCardFreeToFormat)
{
    ASSERT_TRUE(kdmain->WaitForLine("app Ui msg : APP_MSG_ID_UI_ENCODING_STARTED", 60000));
    ASSERT_TRUE(kdtest::WaitUntil([this] { return !DriveFiles().empty(); }, 60000)) << "a drive file was closed";

    // To play, as the live view goes there: recording stops, then the list opens.
    ASSERT_TRUE(user->Send(IPC_MSG_TYPE_KDMAIN, IPC_MSG_ID_KDMAIN_DRIVE_STOP_FOR_PLAY));
    ASSERT_TRUE(kdmain->WaitForLine("app Ui msg : APP_MSG_ID_UI_ENCODING_STOPPED", 30000));
    ASSERT_TRUE(user->Send(IPC_MSG_TYPE_KDSCREEN, IPC_MSG_ID_KDSCREEN_GOTO_PLAY));
    ASSERT_TRUE(kdmain->WaitForLine("Play List Init", 20000));
    TapUntil(70, 42, "PLAY_LIST_ID_LIST_DRIVE_DRIVE");
    // The newest row is selected: a tap on it plays it.
    TapUntil(538, 122, "PLAY_LIST_ID_LIST_ITEM");
    ASSERT_TRUE(kdmain->WaitForLine("USER event : GUI_MSG_ID_UI_PLAYER_PLAY_START", 30000)) << "the player plays";

    // Back to the list: the player stops and stays up.
    TapUntil(62, 435, "PLAY_VIDEO_ID_BACK");
    ASSERT_TRUE(kdmain->WaitForLine("USER event : GUI_MSG_ID_UI_PLAYER_PLAY_STOP", 20000));
    ASSERT_GT(AppIsRunning("kdreplay"), 0) << "the player stays up after Back";

    // From the list to the settings, and the card's format there.
    TapUntil(62, 435, "PLAY_LIST_ID_LIST_GOTO_SETTING");
    TapUntil(692, 120, "SETTINGMAIN_ID_MEMORY");
    TapUntil(692, 360, "SETTING_MEMORY_ID_FORMAT");
    TapUntil(571, 371, "FORMAT_POPUP_ID_YES");
    ASSERT_TRUE(kdmain->WaitForLine("APP_MSG_ID_UI_SD_FORMAT_BY_GUI", 20000));
    ASSERT_TRUE(kdmain->WaitForLine("Format OK", 60000));
    EXPECT_EQ(kdmain->Log().find("umount retry["), std::string::npos) << "the card unmounts at the first try";
    std::string journal = board.Journal();
    EXPECT_NE(journal.find("run: mkfs"), std::string::npos);
    EXPECT_EQ(journal.find("umount: /mnt/mmc failed: Device or resource busy"), std::string::npos);
    ASSERT_TRUE(kdmain->Wait(60000)) << "the unit restarts after the format";
    EXPECT_NE(board.Journal().find("reboot:"), std::string::npos);
    EXPECT_TRUE(DriveFiles().empty()) << "the format emptied the card";
}

}  // namespace
