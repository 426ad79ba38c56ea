// Writer of a recording in the recorder's layout, for a normal close or as a
// power cut leaves it.
#include "riff_avi.h"

#include <cstring>

namespace {

// The first chunk of "movi" starts on this boundary; "JUNK" fills the header up to it.
const uint64_t kMoviDataAlign = 2048;
// These are payload sizes without the eight-byte chunk header. They must equal the bytes the
// helpers below append, because the list sizes and the offsets Open computes are built from them.
const uint32_t kAvihSize = 56;
const uint32_t kStrhSize = 56;
const uint32_t kBitmapHeaderSize = 40;
const uint32_t kWaveFormatSize = 16;

void Append(std::vector<uint8_t>* out, const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

void AppendLe32(std::vector<uint8_t>* out, uint32_t value)
{
    uint8_t bytes[4];
    RiffPutLe32(bytes, value);
    Append(out, bytes, 4);
}

void AppendLe16(std::vector<uint8_t>* out, uint16_t value)
{
    uint8_t bytes[2];
    RiffPutLe16(bytes, value);
    Append(out, bytes, 2);
}

// The size is what the header declares; nothing compares it with the payload. The caller has to
// append exactly that many bytes.
void AppendChunkHeader(std::vector<uint8_t>* out, const char* fourcc, uint32_t size)
{
    uint8_t header[RIFF_CHUNK_HEADER_SIZE];
    RiffPackChunkHeader(header, fourcc, size);
    Append(out, header, sizeof header);
}

void AppendListHeader(std::vector<uint8_t>* out, uint32_t size, const char* listType)
{
    uint8_t header[RIFF_LIST_HEADER_SIZE];
    RiffPackListHeader(header, size, listType);
    Append(out, header, sizeof header);
}

// A stream header: type, handler, scale and rate, sample size, frame rectangle.
void AppendStreamHeader(std::vector<uint8_t>* out, const char* type, const char* handler, uint32_t scale,
                        uint32_t rate, uint32_t sampleSize, int width, int height)
{
    // The fields add up to kStrhSize: 8 bytes of type and handler, ten words of 4 and four halves
    // of 2 make 56. Finish later overwrites the length at byte 32 and the buffer size at byte 36
    // of this payload, so the order of the fields is fixed.
    AppendChunkHeader(out, "strh", kStrhSize);
    Append(out, type, 4);
    Append(out, handler, 4);
    AppendLe32(out, 0);            // flags
    AppendLe32(out, 0);            // priority, language
    AppendLe32(out, 0);            // initial frames
    AppendLe32(out, scale);
    AppendLe32(out, rate);
    AppendLe32(out, 0);            // start
    AppendLe32(out, 0);            // length: an empty recording
    AppendLe32(out, 0);            // suggested buffer size
    AppendLe32(out, 0xFFFFFFFFu);  // quality: default
    AppendLe32(out, sampleSize);
    AppendLe16(out, 0);
    AppendLe16(out, 0);
    AppendLe16(out, static_cast<uint16_t>(width));
    AppendLe16(out, static_cast<uint16_t>(height));
}

void AppendBitmapHeader(std::vector<uint8_t>* out, int width, int height, const char* compression)
{
    AppendChunkHeader(out, "strf", kBitmapHeaderSize);
    AppendLe32(out, kBitmapHeaderSize);
    AppendLe32(out, static_cast<uint32_t>(width));
    AppendLe32(out, static_cast<uint32_t>(height));
    AppendLe16(out, 1);    // planes
    AppendLe16(out, 24);   // bit count
    // A null compression still takes four zero bytes, which keeps the payload at 40. The user-data
    // stream uses this form.
    if (compression) {
        Append(out, compression, 4);
    } else {
        AppendLe32(out, 0);
    }
    // The size of an uncompressed 24-bit picture: 320 by 180 gives 172800.
    AppendLe32(out, static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 3);
    AppendLe32(out, 0);
    AppendLe32(out, 0);
    AppendLe32(out, 0);
    AppendLe32(out, 0);
}

}  // namespace

// Returns 0 so that a caller can note the reason and give up in one statement.
int AviWriter::Fail(const std::string& what)
{
    error_ = what;
    return 0;
}

// Streams are numbered in the order BuildHeaders lists them: cameras, audio, user data. With two
// cameras audio is stream 2 and user data stream 3, or 2 when there is no audio. -1 means the
// stream does not exist.
int AviWriter::AudioStream() const
{
    return layout_.audio ? static_cast<int>(layout_.video.size()) : -1;
}

int AviWriter::UserDataStream() const
{
    return layout_.userData ? static_cast<int>(layout_.video.size()) + (layout_.audio ? 1 : 0) : -1;
}

// Builds the whole header of an empty recording in memory, with sizes filled in once they are
// known. Open works out the places of the stream headers separately, so a change to the order or
// size of anything here has to be repeated there.
std::vector<uint8_t> AviWriter::BuildHeaders() const
{
    std::vector<uint8_t> out;
    AppendChunkHeader(&out, "RIFF", 0);   // the size is set at the end
    Append(&out, "AVI ", 4);
    AppendListHeader(&out, 0, "hdrl");

    // Needs at least one video stream, which Open has checked. The main header carries the picture
    // size of this first camera.
    const AviVideoFormat& front = layout_.video.front();
    uint32_t streams = static_cast<uint32_t>(layout_.video.size()) + (layout_.audio ? 1 : 0) + (layout_.userData ? 1 : 0);
    AppendChunkHeader(&out, "avih", kAvihSize);
    // Microseconds per frame, rounded down: 33333 at 30 frames per second.
    AppendLe32(&out, static_cast<uint32_t>(1000000 / layout_.fps));
    AppendLe32(&out, 0);         // max bytes per second
    AppendLe32(&out, 0);         // padding granularity
    AppendLe32(&out, 0);         // flags: no index yet
    AppendLe32(&out, 0);         // total frames
    AppendLe32(&out, 0);         // initial frames
    AppendLe32(&out, streams);
    AppendLe32(&out, 0);         // suggested buffer size
    AppendLe32(&out, static_cast<uint32_t>(front.width));
    AppendLe32(&out, static_cast<uint32_t>(front.height));
    for (int i = 0; i < 4; i++) AppendLe32(&out, 0);

    for (const AviVideoFormat& video : layout_.video) {
        // The list size covers its type word and two chunks with their headers: 4 + 8 + 56 + 8 +
        // 40 = 116.
        AppendListHeader(&out, 4 + 8 + kStrhSize + 8 + kBitmapHeaderSize, "strl");
        AppendStreamHeader(&out, "vids", layout_.codec, 1, static_cast<uint32_t>(layout_.fps), 0, video.width,
                           video.height);
        AppendBitmapHeader(&out, video.width, video.height, layout_.codec);
    }
    if (layout_.audio) {
        AppendListHeader(&out, 4 + 8 + kStrhSize + 8 + kWaveFormatSize, "strl");
        // One sample is two bytes, so the stream is counted in samples; Finish halves the byte
        // count for the same reason.
        AppendStreamHeader(&out, "auds", "\0\0\0\0", 1, static_cast<uint32_t>(layout_.audioRate), 2, 0, 0);
        AppendChunkHeader(&out, "strf", kWaveFormatSize);
        AppendLe16(&out, 1);   // PCM
        AppendLe16(&out, 1);   // mono
        AppendLe32(&out, static_cast<uint32_t>(layout_.audioRate));
        AppendLe32(&out, static_cast<uint32_t>(layout_.audioRate) * 2);
        AppendLe16(&out, 2);
        AppendLe16(&out, 16);
    }
    if (layout_.userData) {
        AppendListHeader(&out, 4 + 8 + kStrhSize + 8 + kBitmapHeaderSize, "strl");
        AppendStreamHeader(&out, "txts", "\0\0\0\0", 1, 50, 0, 0, 0);
        AppendBitmapHeader(&out, 0, 0, nullptr);
    }

    uint64_t moviList = out.size() + RIFF_CHUNK_HEADER_SIZE;
    // Rounds the place of the first chunk up to the boundary, leaving room for the JUNK and movi
    // headers. With one camera alone 212 bytes are in place, so the earliest first chunk would be
    // at 232 and moves to 2048. The movi header then starts at 2036 and the JUNK payload is 1816
    // bytes.
    uint64_t moviData = (moviList + RIFF_LIST_HEADER_SIZE + kMoviDataAlign - 1) / kMoviDataAlign * kMoviDataAlign;
    moviList = moviData - RIFF_LIST_HEADER_SIZE;
    uint32_t junk = static_cast<uint32_t>(moviList - out.size() - RIFF_CHUNK_HEADER_SIZE);
    AppendChunkHeader(&out, "JUNK", junk);
    out.resize(out.size() + junk, 0);
    // The size field of the hdrl list lies at byte 16 and counts from byte 20. The JUNK chunk is
    // included, so this must come after the fill and before the movi header is added.
    RiffPutLe32(out.data() + 16, static_cast<uint32_t>(out.size() - 20));   // hdrl size

    // A size of 4 covers just the word "movi", an empty list. Finish replaces it; an abandoned
    // file keeps it.
    AppendListHeader(&out, 4, "movi");
    RiffPutLe32(out.data() + 4, static_cast<uint32_t>(out.size() - 8));    // RIFF size of an empty recording
    return out;
}

// Resets the counters and the chunk list, so nothing from an earlier recording reaches the new
// index. The layout has to be stored before BuildHeaders runs, which reads it from the member.
int AviWriter::Open(const std::string& path, const AviLayout& layout)
{
    if (layout.video.empty() || layout.video.size() > 10) return Fail("one to ten video streams");
    if (layout.fps <= 0) return Fail("frame rate must be positive");
    layout_ = layout;
    chunks_.clear();
    videoFrames_.assign(layout.video.size(), 0);
    audioBytes_ = 0;
    textChunks_ = 0;
    largest_ = 0;
    if (!file_.Open(path, "w+b")) return Fail("cannot create " + path);

    std::vector<uint8_t> headers = BuildHeaders();
    if (!file_.Write(headers.data(), headers.size())) return Fail("cannot write the headers");
    // Skips the RIFF header with its form type, the hdrl list header and the avih chunk header,
    // giving byte 32 for the payload.
    avih_ = 12 + 12 + 8;
    uint64_t strl = avih_ + kAvihSize;
    videoStrh_.clear();
    for (size_t i = 0; i < layout.video.size(); i++) {
        // Points at the strh payload, behind a list header of 12 bytes and a chunk header of 8.
        // The first camera's is at 88 + 20 = 108, and the next stream's list starts at 212.
        videoStrh_.push_back(strl + 12 + 8);
        strl += 12 + 8 + kStrhSize + 8 + kBitmapHeaderSize;
    }
    // Zero marks a stream that is not there, since no payload can start at the beginning of the
    // file. Finish tests for it.
    audioStrh_ = layout.audio ? strl + 12 + 8 : 0;
    if (layout.audio) strl += 12 + 8 + kStrhSize + 8 + kWaveFormatSize;
    textStrh_ = layout.userData ? strl + 12 + 8 : 0;
    moviList_ = headers.size() - RIFF_LIST_HEADER_SIZE;
    // Holds the place of the next chunk. It has to match the file position, because WriteChunk
    // writes without seeking.
    end_ = headers.size();
    return 1;
}

// All chunk kinds pass through here. The chunk enters the list and end_ moves on only after every
// byte was written, so after a failure both still describe complete chunks alone.
int AviWriter::WriteChunk(const std::string& fourcc, const uint8_t* data, size_t size, uint8_t flags)
{
    if (!file_.IsOpen()) return Fail("not open");
    if (size > 0xFFFFFFFFu) return Fail("chunk too large");
    uint8_t header[RIFF_CHUNK_HEADER_SIZE];
    RiffPackChunkHeader(header, fourcc.c_str(), static_cast<uint32_t>(size));
    if (!file_.Write(header, sizeof header) || (size && !file_.Write(data, size))) return Fail("write failed");
    // RIFF chunks start on even positions. The pad byte is not part of the stored size: a payload
    // of 201 bytes is recorded as 201 but takes 8 + 201 + 1 = 210 in the file.
    if (size & 1) {
        uint8_t pad = 0;
        if (!file_.Write(&pad, 1)) return Fail("write failed");
    }
    AviChunkInfo chunk;
    memcpy(chunk.fourcc, fourcc.data(), 4);
    chunk.offset = end_;
    chunk.size = static_cast<uint32_t>(size);
    chunk.flags = flags;
    chunks_.push_back(chunk);
    end_ += RIFF_CHUNK_HEADER_SIZE + size + (size & 1);
    // The maximum is taken over all streams, and Finish derives the suggested buffer sizes from
    // it.
    if (chunk.size > largest_) largest_ = chunk.size;
    return 1;
}

int AviWriter::WriteVideo(int camera, const uint8_t* data, size_t size, bool keyFrame)
{
    if (camera < 0 || camera >= static_cast<int>(videoFrames_.size())) return Fail("no such camera");
    // The key-frame mark is not stored with the chunk itself; it is kept in the list until Finish
    // writes the index.
    if (!WriteChunk(RiffStreamChunkId(camera, "dc"), data, size, keyFrame ? RIFF_INDEX_KEYFRAME : 0)) return 0;
    videoFrames_[camera]++;
    return 1;
}

int AviWriter::WriteAudio(const uint8_t* data, size_t size)
{
    if (!layout_.audio) return Fail("no audio stream");
    // PCM needs no earlier chunk to be decoded, so each audio chunk is marked as a key frame.
    if (!WriteChunk(RiffStreamChunkId(AudioStream(), "wb"), data, size, RIFF_INDEX_KEYFRAME)) return 0;
    audioBytes_ += size;
    return 1;
}

int AviWriter::WriteUserData(const uint8_t* data, size_t size)
{
    if (!layout_.userData) return Fail("no user-data stream");
    if (!WriteChunk(RiffStreamChunkId(UserDataStream(), "tx"), data, size, RIFF_INDEX_KEYFRAME)) return 0;
    textChunks_++;
    return 1;
}

// Fills in what the empty header left open, then adds index and trailer. The RIFF size, from which
// AvimendIsComplete finds the trailer, is written only after the trailer itself. On failure it
// returns 0 and does not close the file itself.
int AviWriter::Finish(const std::string& trailerPath)
{
    if (!file_.IsOpen()) return Fail("not open");
    uint8_t word[4];
    auto put = [&](uint64_t offset, uint32_t value) {
        RiffPutLe32(word, value);
        return file_.WriteAt(offset, word, 4);
    };

    uint32_t streams = 0;
    // Replaces the number of streams laid out with the number that received data.
    for (uint32_t frames : videoFrames_) streams += frames ? 1 : 0;
    streams += audioBytes_ ? 1 : 0;
    streams += textChunks_ ? 1 : 0;
    // The offsets count from the avih payload: flags at 12, total frames at 16, streams at 24 and
    // buffer size at 28. The total is that of the first camera.
    int ok = put(avih_ + 12, 0x110) && put(avih_ + 16, videoFrames_[0]) && put(avih_ + 24, streams) &&
             put(avih_ + 28, largest_ + RIFF_CHUNK_HEADER_SIZE);
    for (size_t i = 0; ok && i < videoStrh_.size(); i++)
        ok = put(videoStrh_[i] + 32, videoFrames_[i]) && put(videoStrh_[i] + 36, largest_);
    if (ok && audioStrh_) ok = put(audioStrh_ + 32, static_cast<uint32_t>(audioBytes_ / 2));
    if (ok && textStrh_) ok = put(textStrh_ + 32, textChunks_);
    if (!ok) return Fail("cannot write the counters");

    // Counts from the word "movi" to the end of the last chunk. With the list at 2036 and a single
    // chunk of 210 bytes end_ is 2258 and the size 214.
    uint64_t moviSize = end_ - moviList_ - RIFF_CHUNK_HEADER_SIZE;
    if (moviSize > 0xFFFFFFFFu) return Fail("recording too large");
    if (!put(moviList_ + 4, static_cast<uint32_t>(moviSize))) return Fail("cannot write the movi size");

    std::vector<uint8_t> index(RIFF_CHUNK_HEADER_SIZE + chunks_.size() * RIFF_INDEX_ENTRY_SIZE);
    RiffPackChunkHeader(index.data(), "idx1", static_cast<uint32_t>(chunks_.size() * RIFF_INDEX_ENTRY_SIZE));
    for (size_t i = 0; i < chunks_.size(); i++) {
        RiffIndexEntry entry;
        memcpy(entry.fourcc, chunks_[i].fourcc, 4);
        entry.flags = chunks_[i].flags;
        // Offsets are those noted by WriteChunk: from the start of the file to the chunk header,
        // not from the movi list.
        entry.offset = static_cast<uint32_t>(chunks_[i].offset);
        entry.size = chunks_[i].size;
        RiffPackIndexEntry(entry, index.data() + RIFF_CHUNK_HEADER_SIZE + i * RIFF_INDEX_ENTRY_SIZE);
    }
    std::vector<uint8_t> trailer = RiffBuildTrailer(trailerPath);
    // The trailer is written without an offset and relies on the file position being right behind
    // the index.
    if (!file_.WriteAt(end_, index.data(), index.size()) || !file_.Write(trailer.data(), trailer.size()))
        return Fail("cannot write the index and trailer");
    uint64_t end = end_ + index.size() + trailer.size();
    // The RIFF size leaves out its own eight-byte header, so a file of 10000 bytes stores 9992.
    // The field has 32 bits, and a longer recording is refused.
    if (end - 8 > 0xFFFFFFFFu) return Fail("recording too large");
    if (!put(4, static_cast<uint32_t>(end - 8))) return Fail("cannot write the RIFF size");
    // Drops what may lie beyond, such as the rest of a chunk whose write failed halfway, so that
    // the trailer ends the file.
    if (!file_.Truncate(end)) return Fail("cannot cut the file to its end");
    if (!file_.Close()) return Fail("close failed");
    return 1;
}

// Closes without touching the header, which keeps describing an empty recording although chunks
// follow it. A keepLength below end_ cuts the file there, even inside a chunk; any other value
// leaves the length alone.
int AviWriter::Abandon(uint64_t keepLength)
{
    if (!file_.IsOpen()) return Fail("not open");
    if (keepLength < end_ && !file_.Truncate(keepLength)) return Fail("cannot cut the file");
    if (!file_.Close()) return Fail("close failed");
    return 1;
}
