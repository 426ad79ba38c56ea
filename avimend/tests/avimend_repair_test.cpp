// Recordings a power cut left open, cut at every kind of place, repaired by the
// tool and judged by ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "avimend_test_util.h"
#include "corpus.h"

namespace {

enum CutKind {
    kInsideHeader,      // three bytes of the target chunk's header written
    kInsidePayload,     // half the target chunk's payload written
    kAtChunkEnd,        // the target chunk written to its last (pad) byte
    kAfterLastChunk,    // every chunk written, then the power went
    kOldIndexBehind,    // every chunk, then the index of an earlier recording
    kOldTrailerBehind,  // every chunk, then the index and trailer of an earlier repair
    kStaleBehindEnd,    // one payload byte of the target written, the rest stale: stale bytes behind the new end
    kOddBeforeCut,      // cut inside the chunk after an odd-sized one
    kFirstChunk,        // half the first chunk written
    kRearChunk,         // half the rear camera's first chunk written
};

struct CutRow {
    const char* name;
    int cameras;
    int audio;
    int userData;
    CutKind kind;
    int stale;              // stale bytes behind the cut (behind the new end for kStaleBehindEnd)
    int expectStatus;
    const char* expectLine; // a line the run must print
};

const CutRow kRows[] = {
    {"InsideChunkHeader", 1, 0, 0, kInsideHeader, 0, 0, "recovery done"},
    {"InsideChunkHeaderStale", 1, 1, 0, kInsideHeader, 300, 0, "recovery done"},
    {"InsidePayload", 1, 0, 0, kInsidePayload, 0, 0, "recovery done"},
    {"InsidePayloadTwoCameras", 2, 1, 1, kInsidePayload, 500, 0, "recovery done"},
    {"ExactlyAtChunkEnd", 1, 1, 0, kAtChunkEnd, 0, 0, "recovery done"},
    {"ExactlyAtChunkEndStale", 2, 0, 0, kAtChunkEnd, 400, 0, "recovery done"},
    {"AfterLastChunk", 1, 0, 1, kAfterLastChunk, 0, 0, "recovery done"},
    {"AfterLastChunkTwoCameras", 2, 1, 1, kAfterLastChunk, 0, 0, "recovery done"},
    {"OldIndexBehindFrames", 1, 1, 1, kOldIndexBehind, 0, 0, "recovery done"},
    {"OldTrailerBehindFrames", 2, 1, 0, kOldTrailerBehind, 0, 0, "recovery done"},
    {"Stale100BehindEnd", 1, 1, 0, kStaleBehindEnd, 100, 0, "recovery done"},
    {"Stale200BehindEnd", 1, 1, 0, kStaleBehindEnd, 200, 0, "recovery done"},
    {"Stale200BehindEndTwoCameras", 2, 0, 1, kStaleBehindEnd, 200, 0, "recovery done"},
    {"OddChunkWithPadByte", 1, 0, 0, kOddBeforeCut, 0, 0, "recovery done"},
    {"OddChunkWithPadByteAudioUserData", 2, 1, 1, kOddBeforeCut, 64, 0, "recovery done"},
    {"FirstFrameCut", 1, 1, 0, kFirstChunk, 0, 1, "invalid movi parsing data"},
    {"RearCameraNoFrame", 2, 1, 1, kRearChunk, 0, 1, "ch[1] has no video!"},
};

void PrintTo(const CutRow& row, std::ostream* out)
{
    *out << row.name;
}

uint64_t ChunkEnd(const AviChunkInfo& chunk)
{
    return chunk.offset + 8 + chunk.size + (chunk.size & 1);
}

// The end the rebuild leaves when the first `kept` chunks survive.
uint64_t RebuiltEnd(const CorpusRecording& recording, size_t kept)
{
    uint64_t end = recording.moviList + 12;
    for (size_t i = 0; i < kept; i++) end = ChunkEnd(recording.chunks[i]);
    if (kept) end += 8 + 16 * kept;
    return end + RIFF_TRAILER_SIZE;
}

class CutTable : public ::testing::TestWithParam<CutRow> {
protected:
    void SetUp() override
    {
        std::string why;
        if (!CorpusEncoderAvailable(&why)) GTEST_SKIP() << "SKIPPED LOUDLY: no H.264 encoder for the corpus: " << why;
        if (FfprobePath().empty() || FfmpegPath().empty())
            GTEST_SKIP() << "SKIPPED LOUDLY: ffprobe/ffmpeg not installed (Debian package ffmpeg); they judge the repairs";
    }
    TempDir dir;
};

TEST_P(CutTable, RepairsWhatThePowerCutLeft)
{
    const CutRow& row = GetParam();
    const std::string path = dir.File("20240101-120000_N.tmp");
    CorpusOptions options;
    options.cameras = row.cameras;
    options.audio = row.audio;
    options.userData = row.userData;
    CorpusRecording recording;
    std::string error;
    ASSERT_TRUE(CorpusWrite(options, path, "", &recording, &error)) << error;
    const std::vector<AviChunkInfo>& chunks = recording.chunks;
    const size_t n = chunks.size();
    ASSERT_GT(n, 20u);

    // Where the power went, and how many chunks must survive.
    size_t target = n * 6 / 10;
    while (row.cameras == 2 && memcmp(chunks[target].fourcc, "00dc", 4) != 0) target++;
    uint64_t cut = 0;
    size_t kept = 0;
    std::vector<uint8_t> stale = CorpusStaleBytes(static_cast<size_t>(row.stale), 77);
    switch (row.kind) {
    case kInsideHeader:
        cut = chunks[target].offset + 3;
        kept = target - 1;
        break;
    case kInsidePayload:
        cut = chunks[target].offset + 8 + chunks[target].size / 2;
        kept = target;
        break;
    case kAtChunkEnd:
        cut = ChunkEnd(chunks[target]);
        kept = target;
        break;
    case kAfterLastChunk:
        cut = recording.length;
        kept = n - 1;
        break;
    case kOldIndexBehind:
    case kOldTrailerBehind: {
        cut = recording.length;
        kept = n - 1;
        std::vector<uint8_t> old(8 + 16 * n);
        RiffPackChunkHeader(old.data(), "idx1", static_cast<uint32_t>(16 * n));
        for (size_t i = 0; i < n; i++) {
            RiffIndexEntry entry;
            memcpy(entry.fourcc, chunks[i].fourcc, 4);
            entry.flags = chunks[i].flags;
            entry.offset = static_cast<uint32_t>(chunks[i].offset);
            entry.size = chunks[i].size;
            RiffPackIndexEntry(entry, old.data() + 8 + 16 * i);
        }
        if (row.kind == kOldTrailerBehind) {
            std::vector<uint8_t> trailer = RiffBuildTrailer("/mnt/mmc/Normal/20231231-235959_N.avi");
            old.insert(old.end(), trailer.begin(), trailer.end());
        }
        stale = old;
        break;
    }
    case kStaleBehindEnd:
        cut = chunks[target].offset + 9;
        kept = target;
        stale = CorpusStaleBytes(RebuiltEnd(recording, kept) + row.stale - cut, 78);
        break;
    case kOddBeforeCut:
        while (target + 1 < n && (chunks[target - 1].size & 1) == 0) target++;
        ASSERT_EQ(chunks[target - 1].size & 1, 1u) << "the corpus has no odd-sized chunk";
        cut = chunks[target].offset + 8 + chunks[target].size / 2;
        kept = target;
        break;
    case kFirstChunk:
        cut = chunks[0].offset + 8 + chunks[0].size / 2;
        kept = 0;
        break;
    case kRearChunk:
        ASSERT_EQ(std::string(chunks[1].fourcc), "01dc");
        cut = chunks[1].offset + 8 + chunks[1].size / 2;
        kept = 1;
        break;
    }
    ASSERT_TRUE(CorpusCut(path, cut, stale, &error)) << error;
    const std::vector<uint8_t> before = ReadBytes(path);

    RunResult run = RunAvimend({path});
    EXPECT_EQ(run.signal, 0) << run.output;
    ASSERT_EQ(run.status, row.expectStatus) << run.output;
    EXPECT_NE(run.output.find(std::string(row.expectLine) + "\n"), std::string::npos) << run.output;
    const std::vector<uint8_t> after = ReadBytes(path);
    if (row.expectStatus != 0) {
        EXPECT_TRUE(before == after) << "a failed rebuild changed the file";
        EXPECT_NE(run.output.find("RECOVERY FAILED"), std::string::npos) << run.output;
        return;
    }

    // The layout of the rebuilt file.
    AviFacts facts;
    ASSERT_EQ(ReadAviFacts(after, &facts), "");
    const uint64_t end = RebuiltEnd(recording, kept);
    EXPECT_EQ(static_cast<uint64_t>(facts.riffSize) + 8, end) << "the RIFF size must end after the trailer";
    ASSERT_TRUE(facts.hasTrailer);
    EXPECT_EQ(facts.trailer.path, "/mnt/mmc/" + path.substr(3));
    EXPECT_TRUE(facts.trailer.marker);
    EXPECT_TRUE(facts.trailer.tag);

    ASSERT_TRUE(facts.hasIndex);
    ASSERT_EQ(facts.index.size(), kept);
    std::vector<uint32_t> videoKept(row.cameras, 0);
    uint32_t audioBytes = 0, textChunks = 0;
    uint64_t moviPayload = 0;
    for (size_t i = 0; i < kept; i++) {
        const AviChunkInfo& chunk = chunks[i];
        const RiffIndexEntry& entry = facts.index[i];
        EXPECT_EQ(std::string(entry.fourcc, 4), std::string(chunk.fourcc, 4)) << "entry " << i;
        EXPECT_EQ(entry.offset, chunk.offset) << "entry " << i << ": offsets are absolute";
        EXPECT_EQ(entry.size, chunk.size) << "entry " << i;
        // The encoder's key frames are those that begin with their parameter sets;
        // audio and user data are always marked.
        bool video = chunk.fourcc[2] == 'd';
        uint8_t flags = video ? chunk.flags : RIFF_INDEX_KEYFRAME;
        EXPECT_EQ(entry.flags, flags) << "entry " << i << " " << chunk.fourcc;
        if (video) videoKept[chunk.fourcc[1] - '0']++;
        if (chunk.fourcc[2] == 'w') audioBytes += chunk.size;
        if (chunk.fourcc[2] == 't') textChunks++;
        moviPayload += 8 + chunk.size + (chunk.size & 1);
    }
    EXPECT_EQ(facts.indexOffset, recording.moviList + 12 + moviPayload);
    EXPECT_EQ(facts.moviList, recording.moviList);
    EXPECT_EQ(facts.moviSize, 4 + moviPayload);
    EXPECT_EQ(facts.avihFlags, 0x110u);
    EXPECT_EQ(facts.totalFrames, videoKept[0]);
    EXPECT_EQ(facts.streams, static_cast<uint32_t>(row.cameras + (audioBytes ? 1 : 0) + (textChunks ? 1 : 0)));
    ASSERT_EQ(facts.strh.size(), static_cast<size_t>(row.cameras + row.audio + row.userData));
    for (int camera = 0; camera < row.cameras; camera++) EXPECT_EQ(facts.strhLength[camera], videoKept[camera]);
    if (row.audio) {
        EXPECT_EQ(facts.strhLength[row.cameras], audioBytes / 2);
    }
    if (row.userData) {
        size_t text = facts.strh.size() - 1;
        EXPECT_EQ(facts.strhType[text], "txts");
        EXPECT_EQ(facts.strhScale[text], 1u);
        EXPECT_EQ(facts.strhRate[text], 50u);
        EXPECT_EQ(facts.strhStart[text], 0u);
        EXPECT_EQ(facts.strhLength[text], textChunks);
    }

    // Behind the new end: stale bytes over 128 become a "JUNK" chunk, fewer stay as they were.
    EXPECT_EQ(after.size(), std::max<uint64_t>(before.size(), end));
    if (before.size() > end + 128) {
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(after.data() + end), 4), "JUNK");
        EXPECT_EQ(RiffGetLe32(after.data() + end + 4), before.size() - end - 8);
        EXPECT_TRUE(std::equal(after.begin() + end + 8, after.end(), before.begin() + end + 8));
    } else if (before.size() > end) {
        EXPECT_TRUE(std::equal(after.begin() + end, after.end(), before.begin() + end));
    }
    if (row.kind == kStaleBehindEnd) {
        EXPECT_EQ(after.size() - end, static_cast<uint64_t>(row.stale));
    }
    // Nothing the camera wrote before the kept end moved.
    uint64_t keptEnd = recording.moviList + 12 + moviPayload;
    for (size_t i = 0; i < kept; i++) {
        uint64_t from = chunks[i].offset;
        ASSERT_TRUE(std::equal(after.begin() + from, after.begin() + ChunkEnd(chunks[i]), before.begin() + from))
            << "chunk " << i << " changed";
    }
    EXPECT_LE(keptEnd, end);

    // The outside judge.
    EXPECT_EQ(OutsideJudgeErrors(path, row.audio != 0), "");
    for (int camera = 0; camera < row.cameras; camera++) {
        std::string errors;
        EXPECT_EQ(FfprobeVideoFrames(path, camera, &errors), static_cast<int>(videoKept[camera]))
            << "camera " << camera << ": " << errors;
    }

    // A second run finds it complete and leaves it alone.
    RunResult again = RunAvimend({path});
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_NE(again.output.find("This is a good file\n"), std::string::npos) << again.output;
    EXPECT_TRUE(ReadBytes(path) == after) << "a good file was changed";
}

INSTANTIATE_TEST_SUITE_P(Cuts, CutTable, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<CutRow>& info) { return std::string(info.param.name); });

}  // namespace
