// The chunk walk on crafted files: its limits, the key-frame rule, broken and
// hostile headers, a large index and offsets beyond 2 and 4 GiB.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include "avimend.h"
#include "avimend_test_util.h"

namespace {

// Builds files byte by byte, independent of the library's writer.
class Craft {
public:
    void Id(const char* fourcc) { bytes.insert(bytes.end(), fourcc, fourcc + 4); }
    void Le32(uint32_t value)
    {
        uint8_t out[4];
        RiffPutLe32(out, value);
        bytes.insert(bytes.end(), out, out + 4);
    }
    void Zeros(size_t count) { bytes.resize(bytes.size() + count, 0); }
    size_t OpenList(const char* list, const char* type)
    {
        size_t at = bytes.size();
        Id(list);
        Le32(0);
        Id(type);
        return at;
    }
    void CloseList(size_t at) { RiffPutLe32(bytes.data() + at + 4, static_cast<uint32_t>(bytes.size() - at - 8)); }
    void Header(const char* fourcc, uint32_t size)
    {
        Id(fourcc);
        Le32(size);
    }
    void Chunk(const char* fourcc, const std::vector<uint8_t>& data)
    {
        Header(fourcc, static_cast<uint32_t>(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        if (data.size() & 1) bytes.push_back(0);
    }
    std::vector<uint8_t> bytes;
};

// A frame payload: a start code and the first NAL byte, then filler.
std::vector<uint8_t> Frame(size_t size, uint8_t nal)
{
    std::vector<uint8_t> data(size, 0xAA);
    const uint8_t start[5] = {0, 0, 0, 1, nal};
    if (size) memcpy(data.data(), start, size < 5 ? size : 5);
    return data;
}

void StreamList(Craft* file, const char* type, uint32_t rate, uint32_t formatSize)
{
    size_t strl = file->OpenList("LIST", "strl");
    file->Header("strh", 56);
    file->Id(type);
    file->Id(strcmp(type, "vids") == 0 ? "H264" : "\0\0\0\0");
    file->Le32(0);
    file->Le32(0);
    file->Le32(0);
    file->Le32(1);
    file->Le32(rate);
    file->Zeros(56 - 28);
    file->Header("strf", formatSize);
    file->Zeros(formatSize);
    file->CloseList(strl);
}

// The header of an empty recording with these stream headers; the "movi" list
// is left open (size 4) for the chunks that follow.
Craft EmptyRecording(int video, int audio, int text)
{
    Craft file;
    file.OpenList("RIFF", "AVI ");
    size_t hdrl = file.OpenList("LIST", "hdrl");
    file.Header("avih", 56);
    file.Zeros(56);
    for (int i = 0; i < video; i++) StreamList(&file, "vids", 30, 40);
    for (int i = 0; i < audio; i++) StreamList(&file, "auds", 16000, 16);
    for (int i = 0; i < text; i++) StreamList(&file, "txts", 50, 40);
    file.CloseList(hdrl);
    file.OpenList("LIST", "movi");
    RiffPutLe32(file.bytes.data() + 4, static_cast<uint32_t>(file.bytes.size() - 8));
    return file;
}

// Appends video chunks of stream 0: a key frame, then frames; returns their offsets.
std::vector<uint64_t> Frames(Craft* file, int count, size_t size)
{
    std::vector<uint64_t> offsets;
    for (int i = 0; i < count; i++) {
        offsets.push_back(file->bytes.size());
        file->Chunk("00dc", Frame(size + static_cast<size_t>(i % 3), i == 0 ? 0x67 : 0x41));
    }
    return offsets;
}

class WalkTest : public ::testing::Test {
protected:
    RunResult Repair(const std::vector<uint8_t>& bytes, std::vector<uint8_t>* after = nullptr,
                     const std::vector<std::string>& options = {})
    {
        EXPECT_TRUE(WriteBytes(path, bytes));
        std::vector<std::string> arguments = options;
        arguments.push_back(path);
        RunResult run = RunAvimend(arguments, timed);
        EXPECT_NE(run.signal, SIGALRM) << "the walk did not end";
        EXPECT_EQ(run.signal, 0) << "the tool crashed:\n" << run.output;
        if (after) *after = ReadBytes(path);
        return run;
    }
    TempDir dir;
    std::string path = dir.File("crafted.avi");
    RunOptions timed = [] {
        RunOptions options;
        options.timeoutSeconds = 30;
        return options;
    }();
};

// Chunks of stream 0 before and after one probe chunk; how many survive.
struct ProbeRow {
    const char* name;
    const char* id;
    uint32_t size;
    size_t kept;   // of c0, c1, probe, c2, c3
};

TEST_F(WalkTest, ChunkSizeAndStreamNumberLimits)
{
    const ProbeRow rows[] = {
        {"largest accepted", "00dc", 5242880, 4},
        {"one byte more ends the walk", "00dc", 5242881, 1},
        {"stream 10 accepted", "10dc", 100, 4},
        {"stream 11 ends the walk", "11dc", 100, 1},
        {"user data of stream 10", "10tx", 64, 4},
        {"not digits", "a0dc", 100, 1},
        {"unknown kind", "00db", 100, 1},
        {"empty chunk", "00wb", 0, 1},
    };
    for (const ProbeRow& row : rows) {
        SCOPED_TRACE(row.name);
        Craft file = EmptyRecording(1, 0, 0);
        std::vector<uint64_t> offsets = Frames(&file, 2, 300);
        offsets.push_back(file.bytes.size());
        file.Chunk(row.id, Frame(row.size, 0x41));
        for (uint64_t at : Frames(&file, 2, 300)) offsets.push_back(at);
        std::vector<uint8_t> after;
        RunResult run = Repair(file.bytes, &after);
        ASSERT_EQ(run.status, 0) << run.output;
        AviFacts facts;
        ASSERT_EQ(ReadAviFacts(after, &facts), "");
        ASSERT_EQ(facts.index.size(), row.kept);
        for (size_t i = 0; i < row.kept; i++) EXPECT_EQ(facts.index[i].offset, offsets[i]);
        if (row.kept == 4) {
            EXPECT_EQ(facts.index[2].size, row.size);
        }
    }
}

TEST_F(WalkTest, KeyFramesAreThoseThatBeginWithAParameterSet)
{
    const struct {
        const char* id;
        std::vector<uint8_t> payload;
        uint8_t flags;
    } rows[] = {
        {"00dc", Frame(200, 0x67), 0x10},   // H.264 sequence parameter set
        {"00dc", Frame(200, 0x65), 0x00},   // H.264 IDR slice without parameter sets
        {"00dc", Frame(200, 0x41), 0x00},   // H.264 slice
        {"00dc", Frame(200, 0x40), 0x10},   // H.265 video parameter set
        {"00dc", {0x00, 0x00, 0x01, 0x67, 0x42, 0x00}, 0x00},   // three-byte start code
        {"00dc", Frame(4, 0x67), 0x00},     // too short to hold one
        {"01wb", std::vector<uint8_t>(320, 0), 0x10},
        {"02tx", std::vector<uint8_t>(64, 0), 0x10},
    };
    Craft file = EmptyRecording(1, 1, 1);
    file.Chunk("00dc", Frame(300, 0x67));
    for (const auto& row : rows) file.Chunk(row.id, row.payload);
    file.Chunk("00dc", Frame(300, 0x41));   // the newest: dropped
    std::vector<uint8_t> after;
    RunResult run = Repair(file.bytes, &after);
    ASSERT_EQ(run.status, 0) << run.output;
    AviFacts facts;
    ASSERT_EQ(ReadAviFacts(after, &facts), "");
    ASSERT_EQ(facts.index.size(), 1 + sizeof rows / sizeof rows[0]);
    EXPECT_EQ(facts.index[0].flags, 0x10);
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++)
        EXPECT_EQ(facts.index[i + 1].flags, rows[i].flags) << "row " << i;
    EXPECT_NE(run.output.find("video frame : 7\naudio frame : 1\ndata frame : 1\n"), std::string::npos) << run.output;
}

// Files whose headers lie: every one ends, none crashes.
struct HostileRow {
    const char* name;
    std::vector<uint8_t> bytes;
    int status;
    const char* line;
};

std::vector<HostileRow> HostileRows()
{
    std::vector<HostileRow> rows;
    {
        // Twelve cameras' headers, more than the ten slots hold; only stream 0 has frames.
        Craft file = EmptyRecording(12, 11, 2);
        Frames(&file, 5, 100);
        rows.push_back({"more stream headers than slots", file.bytes, 1, "ch[1] has no video!"});
    }
    {
        // A stream list that claims to reach far past the end of the file.
        Craft file = EmptyRecording(1, 0, 0);
        RiffPutLe32(file.bytes.data() + 12 + 12 + 64 + 4, 0x7FFFFFF0u);
        Frames(&file, 5, 100);
        rows.push_back({"stream list past the end", file.bytes, 0, "recovery done"});
    }
    {
        // The header list claims 4 GiB: the walk stays inside the file and finds no frames.
        Craft file = EmptyRecording(1, 0, 0);
        RiffPutLe32(file.bytes.data() + 16, 0xFFFFFFF0u);
        Frames(&file, 5, 100);
        rows.push_back({"header list past the end", file.bytes, 1, "invalid movi parsing data"});
    }
    {
        // A top-level chunk with a huge ("negative") size before the frames.
        Craft file;
        file.OpenList("RIFF", "AVI ");
        file.Header("JUNK", 0xFFFFFFF0u);
        file.OpenList("LIST", "movi");
        Frames(&file, 5, 100);
        rows.push_back({"negative chunk size", file.bytes, 1, "invalid chunk size"});
    }
    {
        // Zero-sized chunks everywhere in the headers: no step of the walk stands still.
        Craft file;
        size_t riff = file.OpenList("RIFF", "AVI ");
        file.Header("JUNK", 0);
        file.Header("PAD ", 0);
        size_t hdrl = file.OpenList("LIST", "hdrl");
        file.Header("avih", 0);
        file.Header("JUNK", 0);
        size_t strl = file.OpenList("LIST", "strl");
        file.Header("strh", 0);
        file.Header("strf", 0);
        file.Header("JUNK", 0);
        file.CloseList(strl);
        file.Header("LIST", 0);
        file.CloseList(hdrl);
        file.OpenList("LIST", "INFO");
        file.CloseList(file.bytes.size() - 12);
        file.OpenList("LIST", "movi");
        Frames(&file, 5, 100);
        file.CloseList(riff);
        rows.push_back({"zero sizes", file.bytes, 1, "avih of 0 bytes does not fit its list"});
    }
    {
        // Stream headers cut short by the end of their list.
        Craft file;
        file.OpenList("RIFF", "AVI ");
        size_t hdrl = file.OpenList("LIST", "hdrl");
        file.Header("avih", 56);
        file.Zeros(10);
        size_t strl = file.OpenList("LIST", "strl");
        file.Header("strh", 56);
        file.Id("vids");
        file.CloseList(strl);
        file.CloseList(hdrl);
        file.OpenList("LIST", "movi");
        Frames(&file, 4, 100);
        rows.push_back({"short stream header", file.bytes, 1, "avih of 56 bytes does not fit its list"});
    }
    {
        // A main header that claims more than its list holds.
        Craft file = EmptyRecording(1, 0, 0);
        RiffPutLe32(file.bytes.data() + 12 + 12 + 4, 0x4000);
        Frames(&file, 5, 100);
        rows.push_back({"main header past its list", file.bytes, 1, "invalid header: 1 main or stream header(s)"});
    }
    {
        // A stream header that claims more than its stream list holds.
        Craft file = EmptyRecording(1, 0, 0);
        RiffPutLe32(file.bytes.data() + 12 + 12 + 64 + 12 + 4, 200);
        Frames(&file, 5, 100);
        rows.push_back({"stream header past its list", file.bytes, 1, "strh of 200 bytes does not fit its list"});
    }
    {
        // A data chunk whose size points past the end of the file is the newest: dropped.
        Craft file = EmptyRecording(1, 0, 0);
        Frames(&file, 3, 100);
        file.Header("00dc", 4000000);
        file.bytes.insert(file.bytes.end(), {0, 0, 0, 1, 0x41});
        rows.push_back({"data chunk past the end", file.bytes, 0, "video frame : 3"});
    }
    {
        Craft file = EmptyRecording(1, 0, 0);
        Frames(&file, 3, 100);
        file.Header("00dc", 0xFFFFFFFFu);
        rows.push_back({"data chunk of 4 GiB", file.bytes, 0, "video frame : 2"});
    }
    {
        // A RIFF size far past the end: the trailer cannot be read there.
        Craft file = EmptyRecording(1, 0, 0);
        Frames(&file, 3, 100);
        RiffPutLe32(file.bytes.data() + 4, 0xFFFFFFFFu);
        rows.push_back({"RIFF size past the end", file.bytes, 0, "read_chars failed. is a broken file."});
    }
    {
        // A RIFF size below the trailer's: the seek before the file's start fails.
        Craft file = EmptyRecording(1, 0, 0);
        Frames(&file, 3, 100);
        RiffPutLe32(file.bytes.data() + 4, 4);
        rows.push_back({"RIFF size 4", file.bytes, 0, "Could not seek to offset(-316)"});
    }
    return rows;
}

// Every hostile file ends the walk; one it refuses before the rewrite is left as it was.
TEST_F(WalkTest, HostileHeadersEndTheWalkWithoutACrash)
{
    for (const HostileRow& row : HostileRows()) {
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> after;
        RunResult run = Repair(row.bytes, &after);
        EXPECT_EQ(run.status, row.status) << run.output;
        EXPECT_NE(run.output.find(row.line), std::string::npos) << run.output;
        if (run.output.find("recovery done") == std::string::npos) {
            EXPECT_TRUE(after == row.bytes) << "a refused file was changed";
        }
    }
}

TEST_F(WalkTest, AudioHeadersBeyondTheSlotsAreLeftAlone)
{
    Craft file = EmptyRecording(1, 11, 0);
    Frames(&file, 3, 100);
    file.Chunk("01wb", std::vector<uint8_t>(640, 0));
    Frames(&file, 2, 100);
    std::vector<uint8_t> after;
    RunResult run = Repair(file.bytes, &after);
    ASSERT_EQ(run.status, 0) << run.output;
    AviFacts facts;
    ASSERT_EQ(ReadAviFacts(after, &facts), "");
    ASSERT_EQ(facts.strhLength.size(), 12u);
    for (size_t i = 1; i <= 10; i++) EXPECT_EQ(facts.strhLength[i], 320u) << "audio header " << i;
    EXPECT_EQ(facts.strhLength[11], 0u) << "the eleventh audio header has no slot";
    EXPECT_EQ(facts.streams, 2u);
}

TEST_F(WalkTest, AGrowingIndexKeepsEveryChunk)
{
    // Thousands of tiny chunks: the index grows many times over.
    Craft file = EmptyRecording(1, 1, 1);
    std::vector<uint64_t> offsets;
    const int chunks = 5000;
    for (int i = 0; i < chunks; i++) {
        offsets.push_back(file.bytes.size());
        if (i % 3 == 0) {
            file.Chunk("00dc", Frame(5 + i % 4, i % 30 == 0 ? 0x67 : 0x41));
        } else {
            file.Chunk(i % 3 == 1 ? "01wb" : "02tx", std::vector<uint8_t>(1 + i % 2, 0));
        }
    }
    std::vector<uint8_t> after;
    RunResult run = Repair(file.bytes, &after);
    ASSERT_EQ(run.status, 0) << run.output;
    AviFacts facts;
    ASSERT_EQ(ReadAviFacts(after, &facts), "");
    ASSERT_EQ(facts.index.size(), static_cast<size_t>(chunks - 1));
    for (size_t i = 0; i < facts.index.size(); i++) ASSERT_EQ(facts.index[i].offset, offsets[i]) << i;
    EXPECT_TRUE(facts.hasTrailer);
}

TEST_F(WalkTest, TheIndexLimitEndsTheWalkWithAValidFile)
{
    Craft file = EmptyRecording(1, 0, 0);
    Frames(&file, 300, 20);
    ASSERT_TRUE(WriteBytes(path, file.bytes));
    FILE* open = fopen(path.c_str(), "r+b");
    ASSERT_NE(open, nullptr);
    AvimendSetIndexLimit(100);
    int64_t end = 0;
    testing::internal::CaptureStdout();
    int result = AvimendRebuild(open, path.c_str(), 1, &end);
    std::string output = testing::internal::GetCapturedStdout();
    AvimendSetIndexLimit(0);
    fclose(open);
    ASSERT_EQ(result, 0) << output;
    EXPECT_NE(output.find("video frame : 100\n"), std::string::npos) << output;
    AviFacts facts;
    std::vector<uint8_t> after = ReadBytes(path);
    ASSERT_EQ(ReadAviFacts(after, &facts), "");
    EXPECT_EQ(facts.index.size(), 100u);
    EXPECT_EQ(static_cast<int64_t>(facts.riffSize) + 8, end);
    EXPECT_TRUE(facts.hasTrailer);
}

// Sparse files: 5 MiB chunks whose payload was never written.
class LargeFileTest : public WalkTest {
protected:
    // Writes the header and `count` chunk headers; returns the chunk offsets.
    std::vector<uint64_t> WriteSparse(int count)
    {
        Craft file = EmptyRecording(1, 0, 0);
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, file.bytes.data(), file.bytes.size()), static_cast<ssize_t>(file.bytes.size()));
        std::vector<uint64_t> offsets;
        uint64_t at = file.bytes.size();
        for (int i = 0; i < count; i++) {
            uint8_t header[13];
            RiffPackChunkHeader(header, "00dc", 5242880);
            const uint8_t start[5] = {0, 0, 0, 1, static_cast<uint8_t>(i % 25 == 0 ? 0x67 : 0x41)};
            memcpy(header + 8, start, 5);
            EXPECT_EQ(pwrite(fd, header, sizeof header, static_cast<off_t>(at)), 13);
            offsets.push_back(at);
            at += 8 + 5242880;
        }
        EXPECT_EQ(ftruncate(fd, static_cast<off_t>(at)), 0);
        struct stat info;
        fstat(fd, &info);
        close(fd);
        sparse = static_cast<uint64_t>(info.st_blocks) * 512 < at / 4;
        return offsets;
    }
    // Reads bytes at an offset of the big file.
    std::vector<uint8_t> ReadAt(uint64_t offset, size_t size)
    {
        std::vector<uint8_t> bytes(size);
        int fd = open(path.c_str(), O_RDONLY);
        ssize_t got = pread(fd, bytes.data(), size, static_cast<off_t>(offset));
        close(fd);
        bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return bytes;
    }
    bool sparse = false;
};

TEST_F(LargeFileTest, OffsetsAboveTwoAndFourGiB)
{
    const struct {
        int chunks;
        const char* name;
    } rows[] = {
        {500, "2.4 GiB: offsets above 2^31"},
        {840, "4.1 GiB: the RIFF size stops the walk"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<uint64_t> offsets = WriteSparse(row.chunks);
        if (!sparse) GTEST_SKIP() << "SKIPPED LOUDLY: the temp folder's file system keeps no sparse files";
        struct stat info;
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        uint64_t length = static_cast<uint64_t>(info.st_size);
        RunResult run = RunAvimend({"-j", "0", path}, timed);
        ASSERT_EQ(run.signal, 0) << run.output;
        ASSERT_EQ(run.status, 0) << run.output;

        std::vector<uint8_t> head = ReadAt(0, 12);
        uint64_t end = static_cast<uint64_t>(RiffGetLe32(head.data() + 4)) + 8;
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(static_cast<uint64_t>(info.st_size), end) << "cut at the rebuilt end";
        EXPECT_LE(end - 8, 0xFFFFFFFFull);
        std::vector<uint8_t> trailer = ReadAt(end - 328, 328);
        RiffTrailer parsed;
        ASSERT_TRUE(RiffParseTrailer(trailer.data(), trailer.size(), &parsed));
        // The index sits right before the trailer.
        size_t kept = row.chunks - 1;
        if (length > 0xFFFFFFFFull) kept = (0xFFFFFFFFull + 8 - offsets[0] - 328 - 8) / (8 + 5242880 + 16);
        uint64_t indexAt = end - 328 - 8 - 16 * kept;
        std::vector<uint8_t> index = ReadAt(indexAt, 8 + 16 * kept);
        ASSERT_EQ(index.size(), 8 + 16 * kept);
        ASSERT_EQ(memcmp(index.data(), "idx1", 4), 0);
        ASSERT_EQ(RiffGetLe32(index.data() + 4), 16 * kept);
        EXPECT_EQ(indexAt, offsets[kept]) << "the index follows the last kept chunk";
        for (size_t i = 0; i < kept; i++) {
            RiffIndexEntry entry = RiffUnpackIndexEntry(index.data() + 8 + 16 * i);
            ASSERT_EQ(entry.offset, static_cast<uint32_t>(offsets[i])) << i;
            ASSERT_EQ(static_cast<uint64_t>(entry.offset), offsets[i]) << "entry " << i << " must not wrap";
            ASSERT_EQ(entry.flags, i % 25 == 0 ? 0x10 : 0) << i;
        }
        EXPECT_GT(offsets[kept - 1], 0x80000000ull);
        unlink(path.c_str());
    }
}

}  // namespace
