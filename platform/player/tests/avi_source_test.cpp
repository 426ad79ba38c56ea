// The player's reader of the recorder's AVI layout: a good recording opens
// with its streams and key frames; a damaged one is refused with a reason.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "avi_source.h"
#include "player_test_support.h"
#include "riff_avi.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Save(const std::string& path, const Bytes& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// Where the parts of a recording lie, found by walking it.
struct Layout {
    size_t hdrl = 0;         // the "LIST" header of "hdrl"
    size_t firstStrh = 0;    // the "strh" chunk header of stream 0
    size_t firstStrf = 0;
    size_t movi = 0;         // the "LIST" header of "movi"
    size_t idx1 = 0;         // the "idx1" chunk header
    size_t firstVideo = 0;   // the chunk header of the first video frame
};

size_t Find(const Bytes& b, const char* fourcc, size_t from)
{
    for (size_t i = from; i + 4 <= b.size(); i++)
        if (memcmp(&b[i], fourcc, 4) == 0) return i;
    return 0;
}

Layout Walk(const Bytes& b)
{
    Layout l;
    for (size_t at = 12; at + 12 <= b.size();) {
        uint32_t size = RiffGetLe32(&b[at + 4]);
        if (memcmp(&b[at], "LIST", 4) == 0 && memcmp(&b[at + 8], "hdrl", 4) == 0) l.hdrl = at;
        if (memcmp(&b[at], "LIST", 4) == 0 && memcmp(&b[at + 8], "movi", 4) == 0) l.movi = at;
        if (memcmp(&b[at], "idx1", 4) == 0) l.idx1 = at;
        at += 8 + size + (size & 1);
    }
    l.firstStrh = Find(b, "strh", l.hdrl);
    l.firstStrf = Find(b, "strf", l.hdrl);
    l.firstVideo = Find(b, "00dc", l.movi + 12);
    return l;
}

class AviSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        fixture = playertest::FixtureRecording(playertest::TwoStreamSpec(), &why);
        if (fixture.empty()) GTEST_SKIP() << "SKIPPED LOUDLY: no test recording: " << why;
        good = Load(fixture);
        layout = Walk(good);
        ASSERT_GT(layout.idx1, 0u);
        ASSERT_GT(layout.firstVideo, 0u);
        char name[] = "/tmp/avi_source_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
    }
    void TearDown() override
    {
        if (!folder.empty()) {
            unlink((folder + "/damaged.avi").c_str());
            rmdir(folder.c_str());
        }
    }
    std::string fixture;
    Bytes good;
    Layout layout;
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
        EXPECT_EQ(t.DurationUs(), 11000000);
        EXPECT_TRUE(t.packets[0].key);
        int keys = 0;
        for (const qmrplayer::AviPacket& p : t.packets) keys += p.key;
        EXPECT_EQ(keys, 11) << "a key frame every second";
        EXPECT_EQ(t.KeyAtOrBefore(t.FrameAt(3500000)), 45);
        EXPECT_EQ(t.KeyAtOrBefore(t.FrameAt(2999999)), 30);
        Bytes frame;
        ASSERT_TRUE(source.Read(t.packets[0], &frame));
        ASSERT_GT(frame.size(), 4u);
        EXPECT_EQ(frame[0] | frame[1] | frame[2], 0) << "Annex B start code";
    }
    EXPECT_TRUE(source.HasAudio());
    EXPECT_NEAR(source.AudioDurationUs(), 11000000, 100000);
}

TEST_F(AviSourceTest, DamagedRecordingsAreRefusedWithTheReason)
{
    auto put32 = [](Bytes& b, size_t at, uint32_t v) { RiffPutLe32(&b[at], v); };
    const struct {
        const char* name;
        std::function<void(Bytes&, const Layout&)> damage;
        const char* reason;
    } cases[] = {
        {"empty file", [](Bytes& b, const Layout&) { b.clear(); }, "shorter than a RIFF header"},
        {"not RIFF", [](Bytes& b, const Layout&) { memcpy(&b[0], "RIFX", 4); }, "not an AVI file"},
        {"cut in half", [](Bytes& b, const Layout&) { b.resize(b.size() / 2); }, "cut short"},
        {"cut after the headers", [](Bytes& b, const Layout& l) { b.resize(l.movi + 12); }, "cut short"},
        {"last byte missing", [](Bytes& b, const Layout&) { b.pop_back(); }, "cut short"},
        {"power cut: no index",
         [&](Bytes& b, const Layout& l) {
             b.resize(l.idx1);
             put32(b, 4, static_cast<uint32_t>(b.size() - 8));
         },
         "no index"},
        {"zeroed index", [](Bytes& b, const Layout& l) { memset(&b[l.idx1 + 8], 0, RiffGetLe32(&b[l.idx1 + 4])); },
         "names no frame"},
        {"garbage size of the header list", [&](Bytes& b, const Layout& l) { put32(b, l.hdrl + 4, 0xFFFFFFF0u); },
         "runs past the end"},
        {"garbage size of a stream header", [&](Bytes& b, const Layout& l) { put32(b, l.firstStrh + 4, 0x7FFFFFFFu); },
         "past its list"},
        {"garbage size of the movi list", [&](Bytes& b, const Layout& l) { put32(b, l.movi + 4, 0xFFFFFF00u); },
         "runs past the end"},
        {"garbage size of the index", [&](Bytes& b, const Layout& l) { put32(b, l.idx1 + 4, 0x7FFFFFF0u); },
         "runs past the end"},
        {"garbage size of a frame chunk",
         [&](Bytes& b, const Layout& l) { put32(b, l.firstVideo + 4, RiffGetLe32(&b[l.firstVideo + 4]) + 12345); },
         "chunk"},
        {"garbage size in an index entry",
         [&](Bytes& b, const Layout& l) {
             // The second video entry; the first one sets where offsets count from.
             size_t entry = Find(b, "00dc", Find(b, "00dc", l.idx1 + 8) + 4);
             put32(b, entry + 12, 0x00FFFFFFu);
         },
         "index entry"},
        {"garbage over the frames",
         [](Bytes& b, const Layout& l) {
             uint32_t seed = 12345;
             for (size_t i = l.firstVideo + 4096; i < l.idx1; i++) {
                 seed = seed * 1103515245u + 12345u;
                 b[i] = static_cast<uint8_t>(seed >> 16);
             }
         },
         "does not match its chunk"},
        {"a picture of 100000 pixels", [&](Bytes& b, const Layout& l) { put32(b, l.firstStrf + 12, 100000); },
         "picture of"},
        {"no frame rate", [&](Bytes& b, const Layout& l) { put32(b, l.firstStrh + 8 + 24, 0); }, "frame rate"},
        {"an unplayed codec",
         [](Bytes& b, const Layout& l) {
             memcpy(&b[l.firstStrh + 8 + 4], "MJPG", 4);
             memcpy(&b[l.firstStrf + 8 + 16], "MJPG", 4);
         },
         "is not played"},
    };
    std::string damaged = folder + "/damaged.avi";
    for (const auto& c : cases) {
        Bytes bytes = good;
        c.damage(bytes, layout);
        Save(damaged, bytes);
        qmrplayer::AviSource source;
        std::string why = source.Open(damaged);
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << (why.empty() ? "opened" : why);
    }
}

TEST_F(AviSourceTest, AFolderAndAMissingFileAreRefused)
{
    qmrplayer::AviSource a, b;
    EXPECT_NE(a.Open(folder), "");
    EXPECT_NE(b.Open(folder + "/none.avi").find("cannot open"), std::string::npos);
}

}  // namespace
