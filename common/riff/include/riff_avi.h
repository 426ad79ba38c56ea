// RIFF/AVI helpers shared by the repair tool, the recorder's file writer and
// the test corpus: little-endian values, chunk and list headers, index
// entries, the closing trailer, the headers and closing of the recordings'
// layout and a small writer of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Little-endian values in memory.

uint16_t RiffGetLe16(const uint8_t* p);
uint32_t RiffGetLe24(const uint8_t* p);
uint32_t RiffGetLe32(const uint8_t* p);
void RiffPutLe16(uint8_t* p, uint16_t value);
void RiffPutLe24(uint8_t* p, uint32_t value);
void RiffPutLe32(uint8_t* p, uint32_t value);

// 1 when the first four characters of a and b match, ignoring case.
int RiffFourccEqual(const char* a, const char* b);

// ---------------------------------------------------------------------------
// Little-endian values on a stdio file, as the repair tool reads and writes them.

// 4 bytes, unsigned (0 to 4294967295); at the end of the file *fail = 1 and -1.
int64_t read_long(FILE* file, int* fail);
// 2 bytes, unsigned; at the end of the file *fail = 1 and -1.
int read_word(FILE* file, int* fail);
// Up to n characters, stopping after a zero byte, then terminated (buffer holds
// n + 1). -1 when the file ends before the field is read, else 0.
int read_chars(FILE* file, char* buffer, int n);
// n raw bytes; -1 when the file ends first, else 0.
int read_chars_bin(FILE* file, void* buffer, int n);
// Non-zero on a write failure.
int write_long(FILE* file, uint32_t value);
int write_word(FILE* file, uint16_t value);
// A string of at most 255 characters, without its terminator.
int write_chars(FILE* file, const char* text);
// n raw bytes; non-zero when fewer were written.
int write_chars_bin(FILE* file, const void* data, int n);

// ---------------------------------------------------------------------------
// Chunk and list headers.

#define RIFF_CHUNK_HEADER_SIZE 8
#define RIFF_LIST_HEADER_SIZE 12

void RiffPackChunkHeader(uint8_t out[RIFF_CHUNK_HEADER_SIZE], const char* fourcc, uint32_t size);
void RiffPackListHeader(uint8_t out[RIFF_LIST_HEADER_SIZE], uint32_t size, const char* listType);

// "00dc", "01wb", "02tx": two decimal digits of the stream number and the kind.
std::string RiffStreamChunkId(int stream, const char* kind);

// ---------------------------------------------------------------------------
// Index ("idx1") entries: fourcc, flags (0x10 key frame), 3 zero bytes,
// absolute file offset of the chunk header, 3-byte size, 1 zero byte.

#define RIFF_INDEX_ENTRY_SIZE 16
#define RIFF_INDEX_KEYFRAME 0x10

struct RiffIndexEntry {
    char fourcc[5] = {0, 0, 0, 0, 0};
    uint8_t flags = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
};

void RiffPackIndexEntry(const RiffIndexEntry& entry, uint8_t out[RIFF_INDEX_ENTRY_SIZE]);
RiffIndexEntry RiffUnpackIndexEntry(const uint8_t in[RIFF_INDEX_ENTRY_SIZE]);

// ---------------------------------------------------------------------------
// The closing trailer: a 328-byte "JUNK" chunk (size 320) that names the file
// and carries the completion marker. Its presence at RIFF size - 320 tells a
// closed recording from one a power cut left open.

#define RIFF_TRAILER_SIZE 328
#define RIFF_TRAILER_PAYLOAD 320
#define RIFF_TRAILER_PATH_OFFSET 8
#define RIFF_TRAILER_PATH_MAX 255
#define RIFF_TRAILER_MARKER_OFFSET 264
#define RIFF_TRAILER_MARKER_LENGTH 20
#define RIFF_TRAILER_TAG_OFFSET 322

// The same 20 upper-case letters and digits in every file this system closes.
extern const char kRiffCompletionMarker[RIFF_TRAILER_MARKER_LENGTH + 1];

// The path text the trailer holds for a file: a card path ("/mnt/mmc...") as it
// is, any other "/mnt/mmc/" and the path from its fourth character on (never
// from inside its last name); cut to 255 characters.
std::string RiffTrailerPathText(const std::string& path);
// The length of that text before the cut; above 255 when it was cut to fit.
size_t RiffTrailerPathLength(const std::string& path);
// The 328 bytes of the trailer naming this path.
std::vector<uint8_t> RiffBuildTrailer(const std::string& path);

struct RiffTrailer {
    std::string path;   // the text after the chunk header, up to its zero byte
    int marker = 0;     // 1 when the completion marker is in place
    int tag = 0;        // 1 when it ends with "repair"
};
// 1 when the bytes are a "JUNK" chunk of size 320 (at least 328 bytes given).
int RiffParseTrailer(const uint8_t* data, size_t size, RiffTrailer* out);

// ---------------------------------------------------------------------------
// A stdio file that closes itself; offsets and sizes in 64 bits.

class RiffFile {
public:
    RiffFile() = default;
    ~RiffFile();
    RiffFile(const RiffFile&) = delete;
    RiffFile& operator=(const RiffFile&) = delete;
    RiffFile(RiffFile&& other) noexcept;
    RiffFile& operator=(RiffFile&& other) noexcept;

    int Open(const std::string& path, const char* mode);   // 1 when open
    int Close();                                           // 1 when flushed and closed
    bool IsOpen() const { return file_ != nullptr; }
    FILE* Get() const { return file_; }

    int Seek(uint64_t offset);                 // 1 when moved
    int64_t Tell() const;                      // -1 when unknown
    int64_t Length() const;                    // -1 when unknown
    int Write(const void* data, size_t size);  // 1 when all written
    int Read(void* data, size_t size);         // 1 when all read
    int WriteAt(uint64_t offset, const void* data, size_t size);
    int Truncate(uint64_t length);             // 1 when done (flushes first)
    int Sync();                                // 1 when flushed to storage

private:
    FILE* file_ = nullptr;
};

// ---------------------------------------------------------------------------
// The headers of an empty recording in the recorder's layout, for every writer
// of it: RIFF "AVI ", "hdrl" with the main header and one "strl" per stream,
// a "JUNK" chunk that puts the first chunk of "movi" on a 2048-byte boundary,
// and an empty "movi" list. The counts stay zero until a normal close sets
// them (AviCloseWords).

#define AVI_MOVI_DATA_ALIGN 2048

enum AviStreamKind {
    AVI_STREAM_VIDEO,   // "vids" with a bitmap format
    AVI_STREAM_AUDIO,   // "auds", 16-bit mono PCM
    AVI_STREAM_TEXT     // "txts" (user data) with an empty bitmap format
};

struct AviStreamLayout {
    AviStreamKind kind = AVI_STREAM_VIDEO;
    char handler[5] = {0, 0, 0, 0, 0};   // video: the codec, also the bitmap's compression
    uint32_t scale = 1;
    uint32_t rate = 30;                  // units per second: frames, samples or records
    int width = 0;                       // video: frame rectangle and bitmap size
    int height = 0;
};

struct AviHeaderLayout {
    uint32_t microSecPerFrame = 0;        // main header: time of a frame of the first stream
    int width = 0;                        // main header: frame size of the first stream
    int height = 0;
    std::vector<AviStreamLayout> streams; // video first, then audio, then user data
    uint32_t junkReserve = 0;             // bytes at the start of the "JUNK" payload kept for the writer
    int junkInHdrl = 1;                   // 1: "hdrl" ends after the "JUNK" chunk; 0: before it
};

// Where the fields a writer sets later lie in the headers.
struct AviHeaderOffsets {
    uint64_t avih = 0;              // data of the main header
    std::vector<uint64_t> strh;     // data of each stream header
    uint64_t junkData = 0;          // payload of the "JUNK" chunk
    uint64_t moviList = 0;          // the "movi" list header (the end of the headers less 12)
};

// The headers of an empty recording; offsets (may be null) says where its fields lie.
std::vector<uint8_t> AviBuildHeader(const AviHeaderLayout& layout, AviHeaderOffsets* offsets);

// What a normal close knows of one stream.
struct AviStreamTotal {
    uint32_t length = 0;   // frames, samples or records
    int present = 0;       // 1 when the stream holds data
};

struct AviHeaderWord {
    uint64_t offset = 0;
    uint32_t value = 0;
};

// The header fields a normal close sets, in file order: the main header's
// flags (index present), frames of the first stream, streams holding data and
// buffer size; each stream's length and a video stream's buffer size. Totals
// has one entry per stream of the layout; largestChunk is the largest payload.
std::vector<AviHeaderWord> AviCloseWords(const AviHeaderLayout& layout, const AviHeaderOffsets& offsets,
                                         const std::vector<AviStreamTotal>& totals, uint32_t largestChunk);

// One chunk of "movi" as the index names it.
struct AviChunkInfo {
    char fourcc[5] = {0, 0, 0, 0, 0};
    uint64_t offset = 0;   // absolute position of the chunk header
    uint32_t size = 0;     // payload bytes (a pad byte follows an odd size)
    uint8_t flags = 0;     // index flags the writer gives it
};

// What a normal close appends after the last chunk: the "idx1" index of the
// chunks, then the trailer naming trailerPath.
std::vector<uint8_t> AviBuildClosing(const std::vector<AviChunkInfo>& chunks, const std::string& trailerPath);
// Its size for that many chunks.
uint64_t AviClosingSize(size_t chunks);

// ---------------------------------------------------------------------------
// Writer of a recording in the recorder's layout: RIFF "AVI " with one "hdrl"
// (main header, one "strl" per stream: video streams first, then PCM audio,
// then user data), a "movi" list of chunks, and on a normal close an "idx1"
// index and the trailer. Stream numbers: video 0..n-1, audio n, user data next.

struct AviVideoFormat {
    int width = 1920;
    int height = 1080;
};

struct AviLayout {
    std::vector<AviVideoFormat> video = std::vector<AviVideoFormat>(1);   // one or two cameras
    int fps = 30;
    char codec[5] = "H264";
    int audio = 0;              // 1: 16-bit mono PCM stream
    int audioRate = 16000;
    int userData = 0;           // 1: user-data ("txts") stream
};

class AviWriter {
public:
    AviWriter() = default;
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;

    // Creates the file and writes the headers of an empty recording. 1 when done.
    int Open(const std::string& path, const AviLayout& layout);
    int WriteVideo(int camera, const uint8_t* data, size_t size, bool keyFrame);
    int WriteAudio(const uint8_t* data, size_t size);
    int WriteUserData(const uint8_t* data, size_t size);

    // A normal close: counters, "movi" size, "idx1", the trailer naming
    // trailerPath (the file's final path) and the RIFF size. 1 when done.
    int Finish(const std::string& trailerPath);
    // Stops as a power cut leaves the file: the header of an empty recording,
    // the chunks written so far and no index. A length below the written size
    // cuts the file there (inside the last chunk, say). 1 when done.
    int Abandon(uint64_t keepLength = UINT64_MAX);

    int VideoStream(int camera) const { return camera; }
    int AudioStream() const;
    int UserDataStream() const;
    const std::vector<AviChunkInfo>& Chunks() const { return chunks_; }
    uint64_t MoviListOffset() const { return offsets_.moviList; }
    const std::string& Error() const { return error_; }

private:
    int Fail(const std::string& what);
    int WriteChunk(const std::string& fourcc, const uint8_t* data, size_t size, uint8_t flags);

    RiffFile file_;
    AviLayout layout_;
    AviHeaderLayout header_;
    AviHeaderOffsets offsets_;
    std::vector<AviChunkInfo> chunks_;
    std::vector<uint32_t> videoFrames_;
    uint64_t end_ = 0;
    uint64_t audioBytes_ = 0;
    uint32_t textChunks_ = 0;
    uint32_t largest_ = 0;
    std::string error_;
};
