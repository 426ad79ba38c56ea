// The RIFF/AVI helper library: byte layouts, the file routines, the trailer
// and the writer of the recorder's layout.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "avimend_test_util.h"
#include "riff_avi.h"

namespace {

TEST(RiffBytes, LittleEndianValuesAndIndexEntry)
{
    const struct {
        uint32_t value;
        uint8_t bytes[4];
    } values[] = {
        {0, {0, 0, 0, 0}},
        {0x12345678, {0x78, 0x56, 0x34, 0x12}},
        {0x80000000u, {0, 0, 0, 0x80}},
        {0xFFFFFFFFu, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& row : values) {
        uint8_t out[4];
        RiffPutLe32(out, row.value);
        EXPECT_EQ(memcmp(out, row.bytes, 4), 0) << std::hex << row.value;
        EXPECT_EQ(RiffGetLe32(row.bytes), row.value);
        EXPECT_EQ(RiffGetLe16(row.bytes), row.value & 0xFFFF);
        EXPECT_EQ(RiffGetLe24(row.bytes), row.value & 0xFFFFFF);
    }

    RiffIndexEntry entry;
    memcpy(entry.fourcc, "01dc", 4);
    entry.flags = RIFF_INDEX_KEYFRAME;
    entry.offset = 0xF1234567u;   // above 2 GiB: offsets are unsigned
    entry.size = 5242880;
    uint8_t packed[RIFF_INDEX_ENTRY_SIZE];
    RiffPackIndexEntry(entry, packed);
    const uint8_t expected[RIFF_INDEX_ENTRY_SIZE] = {'0', '1', 'd', 'c', 0x10, 0, 0, 0,
                                                     0x67, 0x45, 0x23, 0xF1, 0x00, 0x00, 0x50, 0};
    EXPECT_EQ(memcmp(packed, expected, sizeof expected), 0);
    RiffIndexEntry back = RiffUnpackIndexEntry(packed);
    EXPECT_STREQ(back.fourcc, "01dc");
    EXPECT_EQ(back.flags, RIFF_INDEX_KEYFRAME);
    EXPECT_EQ(back.offset, entry.offset);
    EXPECT_EQ(back.size, entry.size);

    EXPECT_EQ(RiffStreamChunkId(0, "dc"), "00dc");
    EXPECT_EQ(RiffStreamChunkId(10, "wb"), "10wb");
    EXPECT_TRUE(RiffFourccEqual("riff", "RIFF"));
    EXPECT_TRUE(RiffFourccEqual("Avi ", "AVI "));
    EXPECT_FALSE(RiffFourccEqual("RIFX", "RIFF"));
}

TEST(RiffBytes, FileRoutinesStopAtTheEnd)
{
    TempDir dir;
    std::string path = dir.File("values.bin");
    // 0xFFFFFFFF, "ab\0cd", then 3 bytes: too few for another long.
    const uint8_t bytes[] = {0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b', 0, 'c', 'd', 1, 2, 3};
    ASSERT_TRUE(WriteBytes(path, std::vector<uint8_t>(bytes, bytes + sizeof bytes)));
    FILE* file = fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    int fail = 0;
    EXPECT_EQ(read_long(file, &fail), 4294967295LL);
    EXPECT_EQ(fail, 0) << "a huge value is not a failure";
    char text[9];
    EXPECT_EQ(read_chars(file, text, 8), 0);
    EXPECT_STREQ(text, "ab") << "reading stops after the zero byte";
    EXPECT_EQ(read_word(file, &fail), 'c' | ('d' << 8));
    EXPECT_EQ(fail, 0);
    EXPECT_EQ(read_long(file, &fail), -1);
    EXPECT_EQ(fail, 1);
    fseek(file, 9, SEEK_SET);
    EXPECT_EQ(read_chars(file, text, 4), -1) << "the file ends before the field";
    fseek(file, 9, SEEK_SET);
    uint8_t raw[3];
    EXPECT_EQ(read_chars_bin(file, raw, 3), 0);
    EXPECT_EQ(raw[2], 3);
    EXPECT_EQ(read_chars_bin(file, raw, 1), -1);
    fclose(file);

    file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::string longText(300, 'x');
    EXPECT_EQ(write_chars(file, longText.c_str()), 0);
    EXPECT_EQ(write_long(file, 0x01020304), 0);
    EXPECT_EQ(write_word(file, 0x0506), 0);
    fclose(file);
    std::vector<uint8_t> written = ReadBytes(path);
    ASSERT_EQ(written.size(), 255u + 4 + 2) << "a string is written up to 255 characters";
    EXPECT_EQ(written[255], 4);
    EXPECT_EQ(written[259], 6);
}

TEST(RiffTrailer, LayoutOfTheClosingChunk)
{
    const std::string path = "/mnt/mmc/Normal/20240101-120000_N.tmp";
    std::vector<uint8_t> trailer = RiffBuildTrailer(path);
    ASSERT_EQ(trailer.size(), 328u);
    EXPECT_EQ(memcmp(trailer.data(), "JUNK", 4), 0);
    EXPECT_EQ(RiffGetLe32(trailer.data() + 4), 320u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(trailer.data() + 8)), path);
    for (size_t i = 8 + path.size(); i < 264; i++) ASSERT_EQ(trailer[i], 0) << "byte " << i;
    for (size_t i = 264; i < 284; i++) {
        char c = static_cast<char>(trailer[i]);
        EXPECT_TRUE(isupper(static_cast<unsigned char>(c)) || isdigit(static_cast<unsigned char>(c)))
            << "marker byte " << i;
    }
    EXPECT_EQ(memcmp(trailer.data() + 264, kRiffCompletionMarker, 20), 0);
    for (size_t i = 284; i < 322; i++) ASSERT_EQ(trailer[i], 0) << "byte " << i;
    EXPECT_EQ(memcmp(trailer.data() + 322, "repair", 6), 0);

    RiffTrailer parsed;
    ASSERT_TRUE(RiffParseTrailer(trailer.data(), trailer.size(), &parsed));
    EXPECT_EQ(parsed.path, path);
    EXPECT_TRUE(parsed.marker);
    EXPECT_TRUE(parsed.tag);
    trailer[270] = 'x';
    ASSERT_TRUE(RiffParseTrailer(trailer.data(), trailer.size(), &parsed));
    EXPECT_FALSE(parsed.marker);
    trailer[4] = 0x41;
    EXPECT_FALSE(RiffParseTrailer(trailer.data(), trailer.size(), &parsed)) << "size other than 320";
    EXPECT_FALSE(RiffParseTrailer(trailer.data(), 327, &parsed));
}

TEST(RiffTrailer, PathTextForEveryKindOfPath)
{
    const std::string deep = "/home/user/" + std::string(280, 'd') + "/clip.avi";
    const struct {
        std::string path;
        std::string text;
    } rows[] = {
        {"/mnt/mmc/Normal/20240101-120000_N.tmp", "/mnt/mmc/Normal/20240101-120000_N.tmp"},
        {"/mnt/mmc1/Event/20240101-120000_E.avi", "/mnt/mmc1/Event/20240101-120000_E.avi"},
        {"/tmp/rec/clip.avi", "/mnt/mmc/p/rec/clip.avi"},   // from the fourth character on
        {"ab/c.avi", "/mnt/mmc/c.avi"},
        {"a/bc.avi", "/mnt/mmc/bc.avi"},                    // never into the name
        {"x.avi", "/mnt/mmc/x.avi"},
        {"ab", "/mnt/mmc/ab"},
        {"copy\\clip.avi", "/mnt/mmc/clip.avi"},
        {deep, ("/mnt/mmc/" + deep.substr(3)).substr(0, 255)},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(RiffTrailerPathText(row.path), row.text) << row.path;
        std::vector<uint8_t> trailer = RiffBuildTrailer(row.path);
        EXPECT_EQ(trailer[8 + 255], 0) << "the path field keeps its zero byte";
        EXPECT_EQ(memcmp(trailer.data() + 264, kRiffCompletionMarker, 20), 0) << "a long path never covers the marker";
    }
    EXPECT_GT(RiffTrailerPathLength(deep), 255u);
    EXPECT_EQ(RiffTrailerPathLength("/tmp/rec/clip.avi"), 23u);
}

class AviWriterTest : public ::testing::Test {
protected:
    // Two cameras, audio and user data, a few chunks with odd and even sizes.
    void WriteChunks(AviWriter* writer)
    {
        AviLayout layout;
        layout.video = {AviVideoFormat{1920, 1080}, AviVideoFormat{1280, 720}};
        layout.audio = 1;
        layout.userData = 1;
        ASSERT_TRUE(writer->Open(path, layout)) << writer->Error();
        std::vector<uint8_t> frame(110, 0x11), pcm(1066, 0x22), record(64, 0x33);
        for (int i = 0; i < 5; i++) {
            frame[0] = static_cast<uint8_t>(i);
            ASSERT_TRUE(writer->WriteVideo(0, frame.data(), 101 + i, i == 0));
            ASSERT_TRUE(writer->WriteVideo(1, frame.data(), 101, i == 0));
            ASSERT_TRUE(writer->WriteAudio(pcm.data(), pcm.size()));
            ASSERT_TRUE(writer->WriteUserData(record.data(), record.size()));
        }
        EXPECT_FALSE(writer->WriteVideo(2, frame.data(), frame.size(), false)) << "no third camera";
    }
    TempDir dir;
    std::string path = dir.File("rec.avi");
};

TEST_F(AviWriterTest, NormalCloseHasIndexTrailerAndCounters)
{
    AviWriter writer;
    WriteChunks(&writer);
    std::vector<AviChunkInfo> chunks = writer.Chunks();
    ASSERT_EQ(chunks.size(), 20u);
    EXPECT_STREQ(chunks[2].fourcc, "02wb");
    EXPECT_STREQ(chunks[3].fourcc, "03tx");
    ASSERT_TRUE(writer.Finish("/mnt/mmc/Normal/rec.avi")) << writer.Error();

    std::vector<uint8_t> bytes = ReadBytes(path);
    AviFacts facts;
    ASSERT_EQ(ReadAviFacts(bytes, &facts), "");
    EXPECT_EQ(facts.riffSize + 8ull, bytes.size());
    ASSERT_TRUE(facts.hasTrailer);
    EXPECT_EQ(facts.trailer.path, "/mnt/mmc/Normal/rec.avi");
    EXPECT_EQ(facts.avihFlags, 0x110u);
    EXPECT_EQ(facts.totalFrames, 5u);
    EXPECT_EQ(facts.streams, 4u);
    ASSERT_EQ(facts.strhType.size(), 4u);
    EXPECT_EQ(facts.strhType[0], "vids");
    EXPECT_EQ(facts.strhType[2], "auds");
    EXPECT_EQ(facts.strhType[3], "txts");
    EXPECT_EQ(facts.strhLength[1], 5u);
    EXPECT_EQ(facts.strhLength[2], 5u * 1066 / 2);
    EXPECT_EQ(facts.strhLength[3], 5u);
    EXPECT_EQ(facts.moviList, writer.MoviListOffset());
    EXPECT_EQ((facts.moviList + 12) % 2048, 0u);
    ASSERT_EQ(facts.index.size(), chunks.size());
    uint64_t position = facts.moviList + 12;
    for (size_t i = 0; i < chunks.size(); i++) {
        EXPECT_EQ(facts.index[i].offset, chunks[i].offset);
        EXPECT_EQ(chunks[i].offset, position) << "chunks follow each other, odd sizes padded";
        EXPECT_EQ(memcmp(bytes.data() + position, chunks[i].fourcc, 4), 0);
        EXPECT_EQ(facts.index[i].flags, chunks[i].flags);
        position += 8 + chunks[i].size + (chunks[i].size & 1);
    }
    EXPECT_EQ(facts.index[0].flags, RIFF_INDEX_KEYFRAME);
    EXPECT_EQ(facts.index[4].flags, 0) << "a frame that is not a key frame";
    EXPECT_EQ(facts.index[2].flags, RIFF_INDEX_KEYFRAME) << "audio is always marked";
    EXPECT_EQ(facts.moviSize, position - facts.moviList - 8);
}

TEST_F(AviWriterTest, PowerCutLeavesTheHeaderOfAnEmptyFile)
{
    AviWriter writer;
    WriteChunks(&writer);
    std::vector<AviChunkInfo> chunks = writer.Chunks();
    uint64_t cut = chunks[10].offset + 20;
    ASSERT_TRUE(writer.Abandon(cut)) << writer.Error();

    std::vector<uint8_t> bytes = ReadBytes(path);
    ASSERT_EQ(bytes.size(), cut);
    AviFacts facts;
    ASSERT_EQ(ReadAviFacts(bytes, &facts), "");
    EXPECT_EQ(facts.riffSize + 8ull, writer.MoviListOffset() + 12) << "the RIFF ends with an empty movi list";
    EXPECT_EQ(facts.moviSize, 4u);
    EXPECT_EQ(facts.totalFrames, 0u);
    EXPECT_EQ(facts.streams, 4u);
    for (uint32_t length : facts.strhLength) EXPECT_EQ(length, 0u);
    EXPECT_FALSE(facts.hasIndex);
    EXPECT_FALSE(facts.hasTrailer);
    EXPECT_EQ(memcmp(bytes.data() + chunks[9].offset, chunks[9].fourcc, 4), 0) << "the chunks written stay";
}

}  // namespace
