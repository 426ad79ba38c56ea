// The thumbnail reader on recordings of the recorder's layout: the first
// picture of a closed and of an unfinished recording, judged against what
// ffmpeg decodes and scales from the same file; and files that hold no
// picture refused without a write past the tile.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "corpus.h"
#include "harness.h"
#include "thumb_reader.h"

namespace {

const int kW = 268, kH = 160;

// A tile record with storage of its own: 268 * 160 * 3 = 128640 picture bytes, then 64 guard bytes
// of 0x5a that show a write past the picture. The record points into this object's buffer and
// path, so a copy would still point at the source's storage.
struct Tile {
    Tile() : buffer(kW * kH * 3 + 64, 0x5a), path(128, '\0')
    {
        tile.width = kW;
        tile.height = kH;
        tile.buffer = buffer.data();
        tile.path = &path[0];
        tile.status = -1;
    }
    std::vector<uint8_t> buffer;
    std::string path;
    THUMB_TILE tile = {};
};

// ffmpeg's first frame of the file at the tile's size, or empty when ffmpeg is missing.
std::vector<uint8_t> FfmpegFirstFrame(const std::string& host, const std::string& out)
{
    // The output is bare RGB rows without a header, the same packed layout the reader fills, so
    // the two can be compared byte by byte.
    std::string command = "ffmpeg -v error -y -i '" + host + "' -frames:v 1 -vf scale=" + std::to_string(kW) + ":" +
                          std::to_string(kH) + " -pix_fmt rgb24 -f rawvideo '" + out + "' 2>/dev/null";
    if (system(command.c_str()) != 0) return {};
    std::vector<uint8_t> pixels(kW * kH * 3);
    FILE* f = fopen(out.c_str(), "rb");
    if (f == nullptr) return {};
    size_t n = fread(pixels.data(), 1, pixels.size(), f);
    fclose(f);
    // A short file means no full frame came out, and it counts as no result.
    if (n != pixels.size()) return {};
    return pixels;
}

// Averages the absolute difference per colour byte: 10, 20 against 16, 20 gives 6 / 2 = 3.0. The
// length must not be zero.
double MeanDifference(const uint8_t* a, const uint8_t* b, size_t n)
{
    double sum = 0;
    for (size_t i = 0; i < n; i++) sum += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
    return sum / static_cast<double>(n);
}

// Skips the tests when the encoder or ffmpeg is missing. TearDown still runs after a skip, with a
// null reader, which thumb_file_close accepts because deleting null does nothing.
class ThumbReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(board.Ok()) << board.Error();
        std::string why;
        if (!CorpusEncoderAvailable(&why)) GTEST_SKIP() << "SKIPPED LOUDLY: no encoder: " << why;
        if (system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "SKIPPED LOUDLY: ffmpeg is not installed";
        reader = thumb_file_open(0);
        ASSERT_NE(reader, nullptr);
    }
    void TearDown() override { thumb_file_close(reader); }
    // Makes a 20-frame recording and returns its board path, the form thumb_file_fetch expects. An
    // unfinished recording is asked for by passing CorpusWrite an empty string in place of the
    // board path.
    std::string Write(const std::string& name, bool closed, int cameras = 1)
    {
        CorpusOptions o;
        o.frames = 20;
        o.cameras = cameras;
        o.width = 640;
        o.height = 360;
        CorpusRecording written;
        std::string error;
        std::string boardPath = "/mnt/mmc/Normal/" + name;
        board.WriteFile(boardPath, "");
        EXPECT_EQ(CorpusWrite(o, board.Path(boardPath), closed ? boardPath : "", &written, &error), 1) << error;
        return boardPath;
    }
    kdtest::BoardFolder board;
    THUMB_READER* reader = nullptr;
};

TEST_F(ThumbReader, TheFirstPictureOfARecordingMatchesWhatFfmpegDecodes)
{
    // With two cameras the picture must still come from the first stream, since the reader decodes
    // only "00dc" chunks.
    struct Case {
        const char* name;
        bool closed;
        int cameras;
    } cases[] = {{"20240102-03h04m05s_N.avi", true, 1},
                 {"20240102-03h04m06s_N.avi", false, 1},   // a power cut left it without an index
                 {"20240102-03h04m07s_N.avi", true, 2}};
    for (const Case& c : cases) {
        std::string path = Write(c.name, c.closed, c.cameras);
        Tile t;
        ASSERT_NE(thumb_file_fetch(reader, path.c_str(), &t.tile), 0) << c.name;
        std::vector<uint8_t> judge = FfmpegFirstFrame(board.Path(path), board.Path("/tmp/frame.rgb"));
        ASSERT_EQ(judge.size(), static_cast<size_t>(kW * kH * 3)) << "ffmpeg decoded " << c.name;
        // The pictures needn't be identical: the reader scales bilinearly, while the ffmpeg
        // command leaves the scale filter at its default. The limit is a mean of 6 out of 255.
        EXPECT_LT(MeanDifference(t.buffer.data(), judge.data(), judge.size()), 6.0) << c.name;
        for (size_t i = kW * kH * 3; i < t.buffer.size(); i++) ASSERT_EQ(t.buffer[i], 0x5a) << "written past the tile";
    }
}

TEST_F(ThumbReader, FilesWithoutAPictureAreRefused)
{
    std::string good = Write("20240102-03h04m05s_N.avi", true);
    std::string whole = board.ReadFile(good);
    // The cuts count on the "movi" list header sitting at byte 2048. 2048 + 12 = 2060 bytes end
    // right after it, so no chunk is found. Another 8 + 100 bytes add a chunk header and the start
    // of its data; the declared size then runs past the end, and DecodeMovi returns before it
    // feeds the decoder.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"text", "not a recording at all"},
        {"headers only", whole.substr(0, 2048 + 12)},
        {"a RIFF that is no AVI", "RIFF\x10\0\0\0WAVEfmt " + std::string(16, '\0')},
        {"the first frame cut short", whole.substr(0, 2048 + 12 + 8 + 100)},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(board.WriteFile("/mnt/mmc/Normal/bad.avi", c.bytes));
        // A new tile per case keeps the guard bytes of one case from hiding a write made in
        // another.
        Tile t;
        EXPECT_EQ(thumb_file_fetch(reader, "/mnt/mmc/Normal/bad.avi", &t.tile), 0) << c.what;
        for (size_t i = kW * kH * 3; i < t.buffer.size(); i++) ASSERT_EQ(t.buffer[i], 0x5a) << c.what;
    }
    Tile t;
    EXPECT_EQ(thumb_file_fetch(reader, "/mnt/mmc/Normal/missing.avi", &t.tile), 0);
    // A null path is turned down by the argument check, before a file is opened.
    EXPECT_EQ(thumb_file_fetch(reader, nullptr, &t.tile), 0);
}

}  // namespace
