// The RIFF/AVI helper library: byte layouts, the file routines, the trailer,
// the headers and closing of the recorder's layout and its writer.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "avimend_test_util.h"
#include "riff_avi.h"

namespace {

// Checks the RIFF/AVI helpers from the bottom up: single little-endian values first, then the
// trailer chunk, then the generated headers and closing block, and last whole files made by the
// writer. Most expected bytes and offsets are written out by hand, so an error shared by a pack
// and unpack pair still shows. From the header tests on, ReadAviFacts parses the produced bytes
// again and its findings are compared with the offsets the builder reported. The writer tests
// share one fixture that writes the same chunks and differ only in how the file ends, by Finish or
// by Abandon.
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
        // The low byte comes first, so a narrower read at the same address gives the low bits:
        // 0x12345678 reads as 0x5678 in 16 bits and 0x345678 in 24.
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
    // On disk the order is id, flags, offset, size, each number low byte first. The size 5242880
    // is 0x500000, hence 00 00 50 00.
    const uint8_t expected[RIFF_INDEX_ENTRY_SIZE] = {'0', '1', 'd', 'c', 0x10, 0, 0, 0,
                                                     0x67, 0x45, 0x23, 0xF1, 0x00, 0x00, 0x50, 0};
    EXPECT_EQ(memcmp(packed, expected, sizeof expected), 0);
    RiffIndexEntry back = RiffUnpackIndexEntry(packed);
    // The packed entry has just four id bytes and no terminator, so unpacking must add the zero
    // byte this string comparison relies on.
    EXPECT_STREQ(back.fourcc, "01dc");
    EXPECT_EQ(back.flags, RIFF_INDEX_KEYFRAME);
    EXPECT_EQ(back.offset, entry.offset);
    EXPECT_EQ(back.size, entry.size);

    // The stream number is two decimal digits, with a leading zero below 10.
    EXPECT_EQ(RiffStreamChunkId(0, "dc"), "00dc");
    EXPECT_EQ(RiffStreamChunkId(10, "wb"), "10wb");
    EXPECT_TRUE(RiffFourccEqual("riff", "RIFF"));
    EXPECT_TRUE(RiffFourccEqual("Avi ", "AVI "));
    EXPECT_FALSE(RiffFourccEqual("RIFX", "RIFF"));
}

// The reads walk the file in order: the long takes bytes 0 to 3, the text 4 to 6 with its zero,
// the word 7 and 8, and bytes 9 to 11 remain. Each step depends on the position the one before it
// left.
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
    // The result is wider than 32 bits, so 0xFFFFFFFF comes back as 4294967295 and stays distinct
    // from the -1 of a failed read.
    EXPECT_EQ(read_long(file, &fail), 4294967295LL);
    EXPECT_EQ(fail, 0) << "a huge value is not a failure";
    // Room for the eight characters asked for below and a closing zero.
    char text[9];
    EXPECT_EQ(read_chars(file, text, 8), 0);
    EXPECT_STREQ(text, "ab") << "reading stops after the zero byte";
    EXPECT_EQ(read_word(file, &fail), 'c' | ('d' << 8));
    EXPECT_EQ(fail, 0);
    EXPECT_EQ(read_long(file, &fail), -1);
    EXPECT_EQ(fail, 1);
    // The failed long may have consumed some of the last three bytes, so the position is set back
    // to 9 before each further attempt.
    fseek(file, 9, SEEK_SET);
    EXPECT_EQ(read_chars(file, text, 4), -1) << "the file ends before the field";
    fseek(file, 9, SEEK_SET);
    uint8_t raw[3];
    // The binary read fills exactly the count asked for and needs no room for a terminator. It
    // uses up the file, so one more byte fails.
    EXPECT_EQ(read_chars_bin(file, raw, 3), 0);
    EXPECT_EQ(raw[2], 3);
    EXPECT_EQ(read_chars_bin(file, raw, 1), -1);
    fclose(file);

    // Opening with "wb" empties the file, so the size checked below comes from these three writes
    // alone.
    file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::string longText(300, 'x');
    EXPECT_EQ(write_chars(file, longText.c_str()), 0);
    EXPECT_EQ(write_long(file, 0x01020304), 0);
    EXPECT_EQ(write_word(file, 0x0506), 0);
    fclose(file);
    std::vector<uint8_t> written = ReadBytes(path);
    ASSERT_EQ(written.size(), 255u + 4 + 2) << "a string is written up to 255 characters";
    // The cut text fills bytes 0 to 254 without a terminator. The long starts at 255 with its low
    // byte 4, and the word at 259 with its low byte 6.
    EXPECT_EQ(written[255], 4);
    EXPECT_EQ(written[259], 6);
}

// The 328 bytes are an 8-byte chunk header and 320 of payload: 256 for the path (8 to 263), 20 for
// the marker (264 to 283), 38 zero bytes (284 to 321) and 6 for the tag (322 to 327).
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
    // Byte 270 lies inside the marker, which the loop above showed to hold only capitals and
    // digits, so a small letter is sure to differ. Parsing still succeeds: a wrong marker is
    // reported in its field, while a wrong chunk size rejects the trailer.
    trailer[270] = 'x';
    ASSERT_TRUE(RiffParseTrailer(trailer.data(), trailer.size(), &parsed));
    EXPECT_FALSE(parsed.marker);
    // 320 is 0x140, stored as 40 01 00 00, so this low byte turns the size into 321.
    trailer[4] = 0x41;
    EXPECT_FALSE(RiffParseTrailer(trailer.data(), trailer.size(), &parsed)) << "size other than 320";
    EXPECT_FALSE(RiffParseTrailer(trailer.data(), 327, &parsed));
}

// A path already under the card's mount point is kept. Others get "/mnt/mmc/" in front of what
// follows their first three characters, but the cut stops at the file name: "a/bc.avi" would lose
// its b, so "bc.avi" is kept whole. A backslash also ends a directory, which leaves "clip.avi" of
// the row that has one.
TEST(RiffTrailer, PathTextForEveryKindOfPath)
{
    // 11 + 280 + 9 = 300 characters. Dropping 3 and adding the 9 of the prefix gives 306, more
    // than the 255 the field can hold beside its zero byte.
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
    // The length function reports the text before it is cut, so a caller can tell that a path will
    // not fit. The short path gives 9 + 14 = 23.
    EXPECT_GT(RiffTrailerPathLength(deep), 255u);
    EXPECT_EQ(RiffTrailerPathLength("/tmp/rec/clip.avi"), 23u);
}

// Only video gets a handler here; the other kinds keep the default of the layout type, and a size
// of 0 by 0 unless one is given.
AviStreamLayout Stream(AviStreamKind kind, uint32_t scale, uint32_t rate, int width = 0, int height = 0)
{
    AviStreamLayout s;
    s.kind = kind;
    if (kind == AVI_STREAM_VIDEO) memcpy(s.handler, "H264", 4);
    s.scale = scale;
    s.rate = rate;
    s.width = width;
    s.height = height;
    return s;
}

// Each row builds headers with another reserve and JUNK position. The total must be a multiple of
// 2048, so that the first chunk after the movi list header starts on a boundary.
TEST(AviHeader, EveryLayoutPutsTheFirstChunkOnTheBoundary)
{
    const std::vector<AviStreamLayout> recorder = {Stream(AVI_STREAM_VIDEO, 1, 30, 1920, 1080),
                                                   Stream(AVI_STREAM_VIDEO, 1, 30, 1280, 720),
                                                   Stream(AVI_STREAM_AUDIO, 1, 16000), Stream(AVI_STREAM_TEXT, 1, 50)};
    const std::vector<AviStreamLayout> timelapse = {Stream(AVI_STREAM_VIDEO, 1001, 15000, 640, 360)};
    const struct {
        const char* name;
        std::vector<AviStreamLayout> streams;
        // The least number of JUNK bytes wanted. The builder enlarges it until the headers end on
        // a boundary, so 2000 no longer fits beside the other headers in 2048 and takes 4096.
        uint32_t reserve;
        int junkInHdrl;
        size_t size;
    } rows[] = {
        {"four streams, padding inside hdrl", recorder, 0, 1, 2048},
        {"four streams, metadata reserve after hdrl", recorder, 24, 0, 2048},
        {"one stream, no reserve", timelapse, 0, 0, 2048},
        {"a reserve past the first boundary", timelapse, 2000, 1, 4096},
        {"a reserve past two boundaries", recorder, 5000, 0, 6144},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        AviHeaderLayout layout;
        layout.microSecPerFrame = 33333;
        layout.width = row.streams.front().width;
        layout.height = row.streams.front().height;
        layout.streams = row.streams;
        layout.junkReserve = row.reserve;
        layout.junkInHdrl = row.junkInHdrl;
        AviHeaderOffsets at;
        std::vector<uint8_t> bytes = AviBuildHeader(layout, &at);
        ASSERT_EQ(bytes.size(), row.size);
        // The 12 bytes are "LIST", its size and the type "movi". The size counts only what follows
        // it, so an empty list has size 4.
        EXPECT_EQ(at.moviList + 12, bytes.size()) << "the headers end with an empty movi list";

        AviFacts facts;
        ASSERT_EQ(ReadAviFacts(bytes, &facts), "");
        EXPECT_EQ(facts.riffSize + 8ull, bytes.size());
        EXPECT_EQ(facts.moviList, at.moviList);
        EXPECT_EQ(facts.moviSize, 4u);
        EXPECT_EQ(facts.avih, at.avih);
        EXPECT_EQ(facts.avihFlags, 0u);
        EXPECT_EQ(facts.streams, row.streams.size());
        EXPECT_EQ(RiffGetLe32(bytes.data() + at.avih), 33333u);
        EXPECT_EQ(facts.strh, at.strh);
        ASSERT_EQ(facts.strhType.size(), row.streams.size());
        for (size_t i = 0; i < row.streams.size(); i++) {
            const AviStreamLayout& s = row.streams[i];
            const char* type = s.kind == AVI_STREAM_VIDEO ? "vids" : s.kind == AVI_STREAM_AUDIO ? "auds" : "txts";
            EXPECT_EQ(facts.strhType[i], type) << "stream " << i;
            EXPECT_EQ(facts.strhScale[i], s.scale) << "stream " << i;
            EXPECT_EQ(facts.strhRate[i], s.rate) << "stream " << i;
            EXPECT_EQ(facts.strhLength[i], 0u) << "an empty recording";
            // The strh offset points at the data behind the chunk header. That data is 56 bytes
            // long, so the strf chunk header comes right after it.
            const uint8_t* format = bytes.data() + at.strh[i] + 56;
            ASSERT_EQ(memcmp(format, "strf", 4), 0) << "stream " << i;
            if (s.kind == AVI_STREAM_AUDIO) {
                EXPECT_EQ(RiffGetLe32(format + 4), 16u);
                EXPECT_EQ(RiffGetLe32(format + 12), s.rate) << "samples a second";
                EXPECT_EQ(RiffGetLe32(format + 16), s.rate * 2) << "bytes a second of 16-bit mono";
            } else {
                // Text streams carry the same 40-byte bitmap format as video, with a width of 0
                // here.
                EXPECT_EQ(RiffGetLe32(format + 4), 40u);
                EXPECT_EQ(RiffGetLe32(format + 12), static_cast<uint32_t>(s.width));
                EXPECT_EQ(memcmp(format + 24, s.handler, 4), 0) << "the compression is the handler";
            }
        }

        // The junk offset also points behind its chunk header: the id lies 8 bytes before it and
        // the size 4.
        ASSERT_EQ(memcmp(bytes.data() + at.junkData - 8, "JUNK", 4), 0);
        uint32_t junk = RiffGetLe32(bytes.data() + at.junkData - 4);
        EXPECT_GE(junk, row.reserve);
        EXPECT_LT(junk - row.reserve, 2048u) << "no more padding than the boundary needs";
        EXPECT_EQ(at.junkData + junk, at.moviList);
        // The hdrl list starts at byte 12, behind the RIFF header, with its size at 16 and its
        // contents from 20. With the JUNK inside, the list runs up to movi; otherwise it ends
        // where the JUNK header starts.
        uint64_t hdrlEnd = 20 + RiffGetLe32(bytes.data() + 16);
        EXPECT_EQ(hdrlEnd, row.junkInHdrl ? at.moviList : at.junkData - 8);
    }
}

// The first build measures the JUNK space the 2048-byte header offers. A reserve of exactly that
// much changes nothing, and one byte more adds a whole 2048-byte step.
TEST(AviHeader, ReserveThatJustFitsKeepsTheFirstBoundary)
{
    AviHeaderLayout layout;
    layout.streams = {Stream(AVI_STREAM_VIDEO, 1, 30, 320, 240)};
    AviHeaderOffsets at;
    AviBuildHeader(layout, &at);
    // Taken before the next builds, which overwrite the offsets.
    uint32_t room = static_cast<uint32_t>(at.moviList - at.junkData);
    layout.junkReserve = room;
    EXPECT_EQ(AviBuildHeader(layout, &at).size(), 2048u);
    layout.junkReserve = room + 1;
    EXPECT_EQ(AviBuildHeader(layout, &at).size(), 4096u);
    EXPECT_EQ(at.moviList - at.junkData, room + 2048u);
}

// The words are the header fields to overwrite when a recording ends. Applying them to a freshly
// built header and parsing it again shows that they land on the right fields and leave the
// structure readable.
TEST(AviHeader, CloseWordsCountOnlyTheStreamsHoldingData)
{
    AviHeaderLayout layout;
    layout.streams = {Stream(AVI_STREAM_VIDEO, 1, 30, 1920, 1080), Stream(AVI_STREAM_VIDEO, 1, 30, 1280, 720),
                      Stream(AVI_STREAM_AUDIO, 1, 16000), Stream(AVI_STREAM_TEXT, 1, 10)};
    AviHeaderOffsets at;
    std::vector<uint8_t> bytes = AviBuildHeader(layout, &at);
    // The rear camera never delivered a frame.
    const std::vector<AviStreamTotal> totals = {{7, 1}, {0, 0}, {800, 1}, {3, 1}};
    std::vector<AviHeaderWord> words = AviCloseWords(layout, at, totals, 5000);
    uint64_t previous = 0;
    for (const AviHeaderWord& w : words) {
        // Strictly ascending offsets also rule out two words for the same field.
        ASSERT_GT(w.offset, previous) << "in file order";
        // Stops the test before the write below could go past the header buffer.
        ASSERT_LE(w.offset + 4, at.moviList) << "inside the headers";
        RiffPutLe32(bytes.data() + w.offset, w.value);
        previous = w.offset;
    }

    AviFacts facts;
    ASSERT_EQ(ReadAviFacts(bytes, &facts), "");
    // 0x110 combines the AVI flags for an index (0x10) and for interleaved data (0x100).
    EXPECT_EQ(facts.avihFlags, 0x110u) << "index present";
    EXPECT_EQ(facts.totalFrames, 7u) << "the first camera's frames";
    EXPECT_EQ(facts.streams, 3u);
    EXPECT_EQ(RiffGetLe32(bytes.data() + at.avih + 28), 5008u) << "the largest chunk with its header";
    EXPECT_EQ(facts.strhLength, (std::vector<uint32_t>{7, 0, 800, 3}));
    // The second camera gets the size too, although it has no frames and is not counted among the
    // streams.
    const uint32_t buffers[] = {5000, 5000, 0, 0};   // only video streams name a buffer size
    for (size_t i = 0; i < 4; i++) EXPECT_EQ(RiffGetLe32(bytes.data() + at.strh[i] + 36), buffers[i]) << i;

    EXPECT_TRUE(AviCloseWords(layout, at, {{7, 1}}, 5000).empty()) << "totals for fewer streams than the layout";
}

// The block is 8 bytes of idx1 header, 16 for each chunk and the 328-byte trailer: 384 bytes for
// three chunks and 336 for none.
TEST(AviHeader, ClosingIsTheIndexThenTheTrailer)
{
    std::vector<AviChunkInfo> chunks(3);
    const char* ids[] = {"00dc", "01wb", "00dc"};
    for (size_t i = 0; i < chunks.size(); i++) {
        memcpy(chunks[i].fourcc, ids[i], 4);
        chunks[i].offset = 0x80000000u + i * 1000;   // past 2 GiB
        chunks[i].size = static_cast<uint32_t>(999 - i);
        chunks[i].flags = i == 1 ? 0 : RIFF_INDEX_KEYFRAME;
    }
    // With no chunks the index header is still written, with size 0, and the trailer follows it.
    for (size_t count : {size_t{0}, chunks.size()}) {
        std::vector<AviChunkInfo> some(chunks.begin(), chunks.begin() + static_cast<long>(count));
        std::vector<uint8_t> closing = AviBuildClosing(some, "/mnt/mmc/Event/rec.avi");
        ASSERT_EQ(closing.size(), AviClosingSize(count));
        EXPECT_EQ(memcmp(closing.data(), "idx1", 4), 0);
        ASSERT_EQ(RiffGetLe32(closing.data() + 4), count * RIFF_INDEX_ENTRY_SIZE);
        for (size_t i = 0; i < count; i++) {
            RiffIndexEntry entry = RiffUnpackIndexEntry(closing.data() + 8 + i * RIFF_INDEX_ENTRY_SIZE);
            EXPECT_STREQ(entry.fourcc, ids[i]);
            EXPECT_EQ(entry.offset, chunks[i].offset);
            EXPECT_EQ(entry.size, chunks[i].size);
            EXPECT_EQ(entry.flags, chunks[i].flags);
        }
        RiffTrailer trailer;
        // The trailer is found from the end of the block, since the index before it varies in
        // length.
        ASSERT_TRUE(RiffParseTrailer(closing.data() + closing.size() - RIFF_TRAILER_SIZE, RIFF_TRAILER_SIZE, &trailer));
        EXPECT_EQ(trailer.path, "/mnt/mmc/Event/rec.avi");
        EXPECT_TRUE(trailer.marker);
    }
}

// Both tests start from the same 20 chunks: five rounds of front video, second video, audio and
// user data, so chunk i belongs to stream i % 4. An ASSERT inside WriteChunks ends only that
// helper, and the calling test goes on.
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
        // The frame buffer holds 110 bytes because the largest frame taken from it is 101 + 4 =
        // 105.
        std::vector<uint8_t> frame(110, 0x11), pcm(1066, 0x22), record(64, 0x33);
        for (int i = 0; i < 5; i++) {
            frame[0] = static_cast<uint8_t>(i);
            // Sizes run from 101 to 105, so both padded and unpadded chunks occur. Only the first
            // round is marked as key frames.
            ASSERT_TRUE(writer->WriteVideo(0, frame.data(), 101 + i, i == 0));
            ASSERT_TRUE(writer->WriteVideo(1, frame.data(), 101, i == 0));
            ASSERT_TRUE(writer->WriteAudio(pcm.data(), pcm.size()));
            ASSERT_TRUE(writer->WriteUserData(record.data(), record.size()));
        }
        // The refused write must leave no chunk behind; the count of 20 in the close test depends
        // on it.
        EXPECT_FALSE(writer->WriteVideo(2, frame.data(), frame.size(), false)) << "no third camera";
    }
    // Must stay declared before the path, whose initializer uses it: members are set up in order
    // of declaration.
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
    // The audio length counts 16-bit samples, not chunks: 5 * 1066 / 2 = 2665. The video and
    // user-data streams count their chunks.
    EXPECT_EQ(facts.strhLength[2], 5u * 1066 / 2);
    EXPECT_EQ(facts.strhLength[3], 5u);
    EXPECT_EQ(facts.moviList, writer.MoviListOffset());
    EXPECT_EQ((facts.moviList + 12) % 2048, 0u);
    ASSERT_EQ(facts.index.size(), chunks.size());
    uint64_t position = facts.moviList + 12;
    for (size_t i = 0; i < chunks.size(); i++) {
        // Index offsets are positions from the start of the file and point at the chunk's header,
        // not at its data.
        EXPECT_EQ(facts.index[i].offset, chunks[i].offset);
        EXPECT_EQ(chunks[i].offset, position) << "chunks follow each other, odd sizes padded";
        EXPECT_EQ(memcmp(bytes.data() + position, chunks[i].fourcc, 4), 0);
        EXPECT_EQ(facts.index[i].flags, chunks[i].flags);
        // The stored size leaves out the padding byte. The first chunk of 101 bytes takes 8 + 101
        // + 1 = 110 in the file.
        position += 8 + chunks[i].size + (chunks[i].size & 1);
    }
    EXPECT_EQ(facts.index[0].flags, RIFF_INDEX_KEYFRAME);
    // Entry 4 is the first camera's frame of the second round.
    EXPECT_EQ(facts.index[4].flags, 0) << "a frame that is not a key frame";
    EXPECT_EQ(facts.index[2].flags, RIFF_INDEX_KEYFRAME) << "audio is always marked";
    // The position now stands behind the last chunk. The list size leaves out its own id and size
    // word, 8 bytes, but includes the chunks' padding.
    EXPECT_EQ(facts.moviSize, position - facts.moviList - 8);
}

// Abandon cuts the file without updating the headers or writing an index and trailer, so the sizes
// and counters still read as they did when the file was opened.
TEST_F(AviWriterTest, PowerCutLeavesTheHeaderOfAnEmptyFile)
{
    AviWriter writer;
    WriteChunks(&writer);
    std::vector<AviChunkInfo> chunks = writer.Chunks();
    // Chunk 10 is the audio of the third round. The cut keeps its 8-byte header and 12 of its 1066
    // data bytes, so the file ends in a partial chunk.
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
    // Chunk 9 is the last one complete before the cut. It lies beyond the end the RIFF size
    // states, so only the file's real length shows that it is there.
    EXPECT_EQ(memcmp(bytes.data() + chunks[9].offset, chunks[9].fourcc, 4), 0) << "the chunks written stay";
}

}  // namespace
