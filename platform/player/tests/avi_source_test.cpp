// The player's reader of the recorder's AVI layout: a good recording opens
// with its streams and key frames; a damaged one is refused with a reason.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "avi_source.h"
#include "player_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Gives each test the path of a good recording, its bytes to damage and a temporary folder of its
// own to write the damaged copy into.
class AviSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        fixture = playertest::FixtureRecording(playertest::TwoStreamRecipe(), &why);
        // A skip leaves the folder name empty, and TearDown still runs, so it checks for that
        // before it removes anything.
        if (fixture.empty()) GTEST_SKIP() << "SKIPPED LOUDLY: no test recording: " << why;
        good = playertest::LoadFile(fixture);
        ASSERT_FALSE(good.empty());
        char name[] = "/tmp/avi_source_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
    }
    void TearDown() override
    {
        if (!folder.empty()) {
            // rmdir only removes an empty folder, so the file goes first. Tests that wrote no
            // damaged file just have this unlink fail.
            unlink((folder + "/damaged.avi").c_str());
            rmdir(folder.c_str());
        }
    }
    std::string fixture;
    Bytes good;
    std::string folder;
};

TEST_F(AviSourceTest, ARecordingOfTheRecorderOpensWithItsStreamsAndKeyFrames)
{
    qmrplayer::AviSource source;
    ASSERT_EQ(source.Open(fixture), "");
    ASSERT_EQ(source.Video().size(), 2u);
    const int sizes[2][2] = {{640, 360}, {320, 240}};
    for (int s = 0; s < 2; s++) {
        const qmrplayer::AviVideoTrack& t = source.Video()[s];
        EXPECT_EQ(t.width, sizes[s][0]);
        EXPECT_EQ(t.height, sizes[s][1]);
        EXPECT_EQ(t.packets.size(), 165u) << "11 s at 15 frames a second";
        // 165 frames at 15 a second last exactly 11 s.
        EXPECT_EQ(t.DurationUs(), 11000000);
        EXPECT_TRUE(t.packets[0].key);
        int keys = 0;
        for (const qmrplayer::AviPacket& p : t.packets) keys += p.key;
        EXPECT_EQ(keys, 11) << "a key frame every second";
        // With a key frame every 15 frames, 3.5 s falls in frame 52, whose key frame is 45. One
        // microsecond short of 3 s is still frame 44, which goes back to 30.
        EXPECT_EQ(t.KeyAtOrBefore(t.FrameAt(3500000)), 45);
        EXPECT_EQ(t.KeyAtOrBefore(t.FrameAt(2999999)), 30);
        Bytes frame;
        ASSERT_TRUE(source.Read(t.packets[0], &frame));
        ASSERT_GT(frame.size(), 4u);
        // The OR is 0 only when all three bytes are 0.
        EXPECT_EQ(frame[0] | frame[1] | frame[2], 0) << "Annex B start code";
    }
    EXPECT_TRUE(source.HasAudio());
    EXPECT_NEAR(source.AudioDurationUs(), 11000000, 100000);
}

TEST_F(AviSourceTest, DamagedRecordingsAreRefusedWithTheReason)
{
    std::string damaged = folder + "/damaged.avi";
    for (const playertest::Damage& d : playertest::RecordingDamages()) {
        // Each damage starts from a fresh copy of the good bytes, so the damages do not add up and
        // the reason belongs to one of them.
        Bytes bytes = good;
        d.apply(bytes);
        ASSERT_TRUE(playertest::SaveFile(damaged, bytes));
        qmrplayer::AviSource source;
        std::string why = source.Open(damaged);
        // If the file opens after all, the reason is empty, the search fails and the message says
        // "opened".
        EXPECT_NE(why.find(d.reason), std::string::npos) << d.name << ": " << (why.empty() ? "opened" : why);
    }
}

TEST_F(AviSourceTest, AFolderAndAMissingFileAreRefused)
{
    qmrplayer::AviSource a, b;
    EXPECT_NE(a.Open(folder), "");
    EXPECT_NE(b.Open(folder + "/none.avi").find("cannot open"), std::string::npos);
}

}  // namespace
