// Damaged recordings through the whole player: each gives the play error
// and leaves the player up for the next request.
#include "replay_scenario.h"

namespace replaytest {
namespace {

// Over IPC a recording that cannot be played costs only that request, whereas on the command line
// it would end the process.
TEST_F(ReplayOnBoard, ADamagedRecordingGivesThePlayErrorAndThePlayerPlaysOn)
{
    Start();
    // Read once and copied for each damage, so no damage adds to another.
    std::vector<uint8_t> good = playertest::LoadFile(fixture);
    ASSERT_FALSE(good.empty());
    const char* damaged = "/mnt/mmc/Normal/20240501-12h01m00s_N.avi";
    for (const playertest::Damage& d : playertest::RecordingDamages()) {
        std::vector<uint8_t> bytes = good;
        d.apply(bytes);
        ASSERT_TRUE(playertest::SaveFile(board->Path(damaged), bytes));
        // Drops the round before, so the error awaited and the zero count of starts both belong to
        // this recording.
        screen->Clear();
        ASSERT_TRUE(Play(Request(damaged)));
        KDREPLAY_INFO status;
        ASSERT_TRUE(Reply(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_ERROR, &status)) << d.name << "\n" << player->Log();
        EXPECT_EQ(status.playStatus, 0) << d.name;
        // 2 here, while a missing file gives 1.
        EXPECT_EQ(status.errorStatus, 2) << d.name;
        EXPECT_EQ(screen->Count(IPC_MSG_ID_KDSCREEN_PLAYER_PLAY_START), 0u) << d.name;
        ASSERT_TRUE(player->Running()) << d.name;
    }
    EXPECT_NE(player->Log().find("VP Init error\n"), std::string::npos);
    EXPECT_NE(player->Log().find("media set refused: /mnt/mmc/Normal/20240501-12h01m00s_N.avi: no index"),
              std::string::npos)
        << "the reason reaches the log";
    // The same process plays the intact recording, so the refused ones left nothing that blocks a
    // new play.
    screen->Clear();
    Playing();
}

}  // namespace
}  // namespace replaytest
