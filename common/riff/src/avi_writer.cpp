// The headers, counters and closing of a recording in the recorder's layout,
// and a writer of it for a normal close or as a power cut leaves it.
#include "riff_avi.h"

#include <cstring>

namespace {

// Payload sizes without the 8-byte chunk header. Each header announces its size before its fields
// are appended, so the helpers below must append exactly this many bytes, or every later offset is
// wrong.
const uint32_t kAvihSize = 56;
const uint32_t kStrhSize = 56;
const uint32_t kBitmapHeaderSize = 40;
const uint32_t kWaveFormatSize = 16;
// Offsets of the fields a close sets, from the data of their header.
const uint64_t kAvihFlags = 12;
const uint64_t kAvihTotalFrames = 16;
const uint64_t kAvihStreams = 24;
const uint64_t kAvihBufferSize = 28;
// Eight 4-byte fields, from the type to the start, come before the length in AppendStreamHeader,
// hence 32. Adding or moving a field there means changing these offsets too.
const uint64_t kStrhLength = 32;
const uint64_t kStrhBufferSize = 36;
// "has an index" and "interleaved".
const uint32_t kAvihClosedFlags = 0x110;
// The text stream has no rate of its own in the writer's layout.
const uint32_t kWriterTextRate = 50;

// Grows the buffer at its end, so the size of the buffer is also the file offset of whatever is
// appended next. AviBuildHeader relies on this to record positions.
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
    AppendChunkHeader(out, "strh", kStrhSize);
    Append(out, type, 4);
    // Takes four bytes whatever they are. A handler left at its default, as AviWriter::Open leaves
    // it for audio and text, therefore writes four zeros.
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
    // The rectangle is four 16-bit values: left and top at zero, then right and bottom. The casts
    // keep only the low 16 bits of the width and height.
    AppendLe16(out, 0);
    AppendLe16(out, 0);
    AppendLe16(out, static_cast<uint16_t>(width));
    AppendLe16(out, static_cast<uint16_t>(height));
}

// A bitmap format; the compression is four characters (zeros for none).
void AppendBitmapHeader(std::vector<uint8_t>* out, int width, int height, const char* compression)
{
    AppendChunkHeader(out, "strf", kBitmapHeaderSize);
    AppendLe32(out, kBitmapHeaderSize);
    AppendLe32(out, static_cast<uint32_t>(width));
    AppendLe32(out, static_cast<uint32_t>(height));
    AppendLe16(out, 1);    // planes
    AppendLe16(out, 24);   // bit count
    Append(out, compression, 4);
    // Image size for the 24 bits per pixel named above: 1920 x 1080 gives 6220800. The product is
    // unsigned, and a text stream's 0 x 0 gives zero.
    AppendLe32(out, static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 3);
    // These 16 bytes bring the 24 written so far to the 40 that the chunk header announced.
    for (int i = 0; i < 4; i++) AppendLe32(out, 0);
}

// 16-bit mono PCM.
void AppendWaveFormat(std::vector<uint8_t>* out, uint32_t rate)
{
    AppendChunkHeader(out, "strf", kWaveFormatSize);
    AppendLe16(out, 1);   // PCM
    AppendLe16(out, 1);   // mono
    AppendLe32(out, rate);
    // Bytes per second, at two bytes a sample: a rate of 16000 gives 32000. The next two fields
    // are the bytes per sample frame and the bits per sample.
    AppendLe32(out, rate * 2);
    AppendLe16(out, 2);
    AppendLe16(out, 16);
}

}  // namespace

// Builds the headers in memory from front to back. Sizes known only later start as zero and are
// patched in place, and each offset is taken from the buffer size as its field is reached. With a
// single video stream and no reserve, the main header's data lies at 32, the stream header's at
// 108, and the whole is 2048 bytes.
std::vector<uint8_t> AviBuildHeader(const AviHeaderLayout& layout, AviHeaderOffsets* offsets)
{
    AviHeaderOffsets at;
    std::vector<uint8_t> out;
    AppendChunkHeader(&out, "RIFF", 0);   // the size is set at the end
    Append(&out, "AVI ", 4);
    AppendListHeader(&out, 0, "hdrl");

    AppendChunkHeader(&out, "avih", kAvihSize);
    at.avih = out.size();
    AppendLe32(&out, layout.microSecPerFrame);
    AppendLe32(&out, 0);         // max bytes per second
    AppendLe32(&out, 0);         // padding granularity
    AppendLe32(&out, 0);         // flags: no index yet
    AppendLe32(&out, 0);         // total frames
    AppendLe32(&out, 0);         // initial frames
    AppendLe32(&out, static_cast<uint32_t>(layout.streams.size()));
    AppendLe32(&out, 0);         // suggested buffer size
    AppendLe32(&out, static_cast<uint32_t>(layout.width));
    AppendLe32(&out, static_cast<uint32_t>(layout.height));
    for (int i = 0; i < 4; i++) AppendLe32(&out, 0);

    for (const AviStreamLayout& s : layout.streams) {
        uint32_t format = s.kind == AVI_STREAM_AUDIO ? kWaveFormatSize : kBitmapHeaderSize;
        // The list size counts its 4-byte type and two chunks with their headers, but not the
        // list's own first 8 bytes: 116 for video or text, 92 for audio.
        AppendListHeader(&out, 4 + RIFF_CHUNK_HEADER_SIZE + kStrhSize + RIFF_CHUNK_HEADER_SIZE + format, "strl");
        // Taken before the stream header is appended, so the 8 bytes of its chunk header are added
        // to reach its data. AviCloseWords counts from there.
        at.strh.push_back(out.size() + RIFF_CHUNK_HEADER_SIZE);
        switch (s.kind) {
        case AVI_STREAM_VIDEO:
            AppendStreamHeader(&out, "vids", s.handler, s.scale, s.rate, 0, s.width, s.height);
            AppendBitmapHeader(&out, s.width, s.height, s.handler);
            break;
        case AVI_STREAM_AUDIO:
            AppendStreamHeader(&out, "auds", s.handler, s.scale, s.rate, 2, 0, 0);
            AppendWaveFormat(&out, s.rate);
            break;
        case AVI_STREAM_TEXT:
            AppendStreamHeader(&out, "txts", s.handler, s.scale, s.rate, 0, 0, 0);
            AppendBitmapHeader(&out, 0, 0, s.handler);
            break;
        }
    }
    const size_t hdrlSize = 16;   // position of the "hdrl" list's size
    // The size counts from just after its own field, hence the 4. Set here, it leaves the padding
    // outside the list: 212 bytes so far give 192.
    if (!layout.junkInHdrl) RiffPutLe32(out.data() + hdrlSize, static_cast<uint32_t>(out.size() - hdrlSize - 4));

    // The padding holds the reserve and ends where the "movi" list puts its first chunk on the boundary.
    uint64_t junk = out.size();
    // Finds the earliest position for the first chunk, then rounds it up to the boundary. With one
    // video stream, 212 + 8 + 0 + 12 = 232 becomes 2048 and the padding is 1816 bytes; a reserve
    // of 2000 gives 2232, then 4096 and 3864. Rounding up means that the payload is never smaller
    // than the reserve.
    uint64_t moviData = junk + RIFF_CHUNK_HEADER_SIZE + layout.junkReserve + RIFF_LIST_HEADER_SIZE;
    moviData = (moviData + AVI_MOVI_DATA_ALIGN - 1) / AVI_MOVI_DATA_ALIGN * AVI_MOVI_DATA_ALIGN;
    uint32_t junkSize = static_cast<uint32_t>(moviData - RIFF_LIST_HEADER_SIZE - junk - RIFF_CHUNK_HEADER_SIZE);
    AppendChunkHeader(&out, "JUNK", junkSize);
    at.junkData = out.size();
    out.resize(out.size() + junkSize, 0);
    // Set after the padding is in the buffer, so the list takes it in: for the single video stream
    // above, 2036 - 20 = 2016.
    if (layout.junkInHdrl) RiffPutLe32(out.data() + hdrlSize, static_cast<uint32_t>(out.size() - hdrlSize - 4));

    at.moviList = out.size();
    AppendListHeader(&out, 4, "movi");
    // The size leaves out the first 8 bytes of the file: 2048 bytes of headers give 2040. It stays
    // so until Finish replaces it, so a recording that was not closed still carries the value of
    // an empty one.
    RiffPutLe32(out.data() + 4, static_cast<uint32_t>(out.size() - 8));   // RIFF size of an empty recording
    if (offsets) *offsets = at;
    return out;
}

// Only works out the values; the caller writes them at the offsets given. Totals must be in the
// order of the layout's streams, since the two are matched by position.
std::vector<AviHeaderWord> AviCloseWords(const AviHeaderLayout& layout, const AviHeaderOffsets& offsets,
                                         const std::vector<AviStreamTotal>& totals, uint32_t largestChunk)
{
    std::vector<AviHeaderWord> words;
    size_t count = layout.streams.size();
    // Too few totals or offsets give an empty list, not a partial one, so the loops below can
    // index both without further checks.
    if (totals.size() < count || offsets.strh.size() < count) return words;
    uint32_t present = 0;
    for (size_t s = 0; s < count; s++) present += totals[s].present ? 1 : 0;
    words.push_back({offsets.avih + kAvihFlags, kAvihClosedFlags});
    words.push_back({offsets.avih + kAvihTotalFrames, count ? totals[0].length : 0});
    // Counts the streams that hold data, which can be fewer than the headers describe: video and
    // audio streams with no audio written give 1, in place of the 2 set by AviBuildHeader.
    words.push_back({offsets.avih + kAvihStreams, present});
    // The main header's buffer has room for the chunk header as well, while a video stream's below
    // is the payload alone: a largest chunk of 1000 gives 1008 here and 1000 there.
    words.push_back({offsets.avih + kAvihBufferSize, largestChunk + RIFF_CHUNK_HEADER_SIZE});
    for (size_t s = 0; s < count; s++) {
        words.push_back({offsets.strh[s] + kStrhLength, totals[s].length});
        if (layout.streams[s].kind == AVI_STREAM_VIDEO) words.push_back({offsets.strh[s] + kStrhBufferSize, largestChunk});
    }
    return words;
}

// Must agree with what AviBuildClosing returns. Two chunks take 8 + 32 + 328 = 368 bytes; none
// still take 336, for an empty index and the trailer.
uint64_t AviClosingSize(size_t chunks)
{
    return RIFF_CHUNK_HEADER_SIZE + chunks * RIFF_INDEX_ENTRY_SIZE + RIFF_TRAILER_SIZE;
}

std::vector<uint8_t> AviBuildClosing(const std::vector<AviChunkInfo>& chunks, const std::string& trailerPath)
{
    std::vector<uint8_t> out(RIFF_CHUNK_HEADER_SIZE + chunks.size() * RIFF_INDEX_ENTRY_SIZE);
    RiffPackChunkHeader(out.data(), "idx1", static_cast<uint32_t>(chunks.size() * RIFF_INDEX_ENTRY_SIZE));
    for (size_t i = 0; i < chunks.size(); i++) {
        RiffIndexEntry entry;
        // Copies the four characters only; the fifth byte of the entry stays zero from its
        // initializer and ends the string.
        memcpy(entry.fourcc, chunks[i].fourcc, 4);
        entry.flags = chunks[i].flags;
        entry.offset = static_cast<uint32_t>(chunks[i].offset);
        entry.size = chunks[i].size;
        RiffPackIndexEntry(entry, out.data() + RIFF_CHUNK_HEADER_SIZE + i * RIFF_INDEX_ENTRY_SIZE);
    }
    std::vector<uint8_t> trailer = RiffBuildTrailer(trailerPath);
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
}

// ---------------------------------------------------------------------------

int AviWriter::Fail(const std::string& what)
{
    error_ = what;
    return 0;
}

// Audio comes right after the cameras, so with two of them it is stream 2. Open adds the streams
// in this same order, and the numbers in the chunk names depend on that.
int AviWriter::AudioStream() const
{
    return layout_.audio ? static_cast<int>(layout_.video.size()) : -1;
}

// Follows audio when there is some: with two cameras it is stream 3, or 2 without audio.
int AviWriter::UserDataStream() const
{
    return layout_.userData ? static_cast<int>(layout_.video.size()) + (layout_.audio ? 1 : 0) : -1;
}

int AviWriter::Open(const std::string& path, const AviLayout& layout)
{
    // The layout is checked before any member changes or the file is created, so a refused one
    // leaves both as they were.
    if (layout.video.empty() || layout.video.size() > 10) return Fail("one to ten video streams");
    if (layout.fps <= 0) return Fail("frame rate must be positive");
    layout_ = layout;
    chunks_.clear();
    videoFrames_.assign(layout.video.size(), 0);
    audioBytes_ = 0;
    textChunks_ = 0;
    largest_ = 0;
    if (!file_.Open(path, "w+b")) return Fail("cannot create " + path);

    header_ = AviHeaderLayout();
    // Whole microseconds, with the fraction dropped: 30 frames a second give 33333.
    header_.microSecPerFrame = static_cast<uint32_t>(1000000 / layout.fps);
    header_.width = layout.video.front().width;
    header_.height = layout.video.front().height;
    for (const AviVideoFormat& video : layout.video) {
        AviStreamLayout s;
        s.kind = AVI_STREAM_VIDEO;
        memcpy(s.handler, layout.codec, 4);
        s.rate = static_cast<uint32_t>(layout.fps);
        s.width = video.width;
        s.height = video.height;
        header_.streams.push_back(s);
    }
    if (layout.audio) {
        AviStreamLayout s;
        s.kind = AVI_STREAM_AUDIO;
        s.rate = static_cast<uint32_t>(layout.audioRate);
        header_.streams.push_back(s);
    }
    if (layout.userData) {
        AviStreamLayout s;
        s.kind = AVI_STREAM_TEXT;
        s.rate = kWriterTextRate;
        header_.streams.push_back(s);
    }
    std::vector<uint8_t> headers = AviBuildHeader(header_, &offsets_);
    if (!file_.Write(headers.data(), headers.size())) return Fail("cannot write the headers");
    // From here end_ is the file offset of the next chunk header, and WriteChunk moves it on by
    // hand.
    end_ = headers.size();
    return 1;
}

// Appends at the current file position, which must equal end_. The chunk is recorded only after
// its header, payload and pad byte are written, so a chunk whose write failed does not enter the
// index or the totals.
int AviWriter::WriteChunk(const std::string& fourcc, const uint8_t* data, size_t size, uint8_t flags)
{
    if (!file_.IsOpen()) return Fail("not open");
    if (size > 0xFFFFFFFFu) return Fail("chunk too large");
    uint8_t header[RIFF_CHUNK_HEADER_SIZE];
    RiffPackChunkHeader(header, fourcc.c_str(), static_cast<uint32_t>(size));
    if (!file_.Write(header, sizeof header) || (size && !file_.Write(data, size))) return Fail("write failed");
    // Chunks start on even offsets. The pad byte is left out of the recorded size but counted in
    // end_: a payload of 5 bytes is listed as 5 and moves end_ by 14.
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
    if (chunk.size > largest_) largest_ = chunk.size;
    return 1;
}

int AviWriter::WriteVideo(int camera, const uint8_t* data, size_t size, bool keyFrame)
{
    // Before the first Open there are no frame counters, so every camera number is refused here.
    if (camera < 0 || camera >= static_cast<int>(videoFrames_.size())) return Fail("no such camera");
    if (!WriteChunk(RiffStreamChunkId(camera, "dc"), data, size, keyFrame ? RIFF_INDEX_KEYFRAME : 0)) return 0;
    // Counted only after the write succeeded, because Finish turns this counter into the stream's
    // length.
    videoFrames_[camera]++;
    return 1;
}

int AviWriter::WriteAudio(const uint8_t* data, size_t size)
{
    if (!layout_.audio) return Fail("no audio stream");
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

// Patches the header fields, then adds the index and trailer at end_. WriteChunk is refused once
// the file is closed. A failure before Close leaves the file open, so Abandon can still close it.
int AviWriter::Finish(const std::string& trailerPath)
{
    if (!file_.IsOpen()) return Fail("not open");
    uint8_t word[4];
    auto put = [&](uint64_t offset, uint32_t value) {
        RiffPutLe32(word, value);
        return file_.WriteAt(offset, word, 4);
    };

    // Built in the order in which Open added the streams, as AviCloseWords requires. Audio length
    // is in 16-bit samples, so 32000 bytes count as 16000; text length is the number of chunks.
    std::vector<AviStreamTotal> totals;
    for (uint32_t frames : videoFrames_) totals.push_back({frames, frames ? 1 : 0});
    if (layout_.audio) totals.push_back({static_cast<uint32_t>(audioBytes_ / 2), audioBytes_ ? 1 : 0});
    if (layout_.userData) totals.push_back({textChunks_, textChunks_ ? 1 : 0});
    for (const AviHeaderWord& w : AviCloseWords(header_, offsets_, totals, largest_))
        if (!put(w.offset, w.value)) return Fail("cannot write the counters");

    // Counts the list type and all chunks, but not the list's first 8 bytes. With no chunks it is
    // 4, the value AviBuildHeader wrote.
    uint64_t moviSize = end_ - offsets_.moviList - RIFF_CHUNK_HEADER_SIZE;
    if (moviSize > 0xFFFFFFFFu) return Fail("recording too large");
    if (!put(offsets_.moviList + 4, static_cast<uint32_t>(moviSize))) return Fail("cannot write the movi size");

    std::vector<uint8_t> closing = AviBuildClosing(chunks_, trailerPath);
    // The patches above moved the file position into the headers, so this write has to seek back
    // to the end of the chunks.
    if (!file_.WriteAt(end_, closing.data(), closing.size())) return Fail("cannot write the index and trailer");
    uint64_t end = end_ + closing.size();
    if (end - 8 > 0xFFFFFFFFu) return Fail("recording too large");
    // Puts the trailer at RIFF size - 320, where its presence marks a closed recording. One video
    // stream without chunks ends at 2048 + 336 = 2384, so the size is 2376 and the trailer starts
    // at 2056.
    if (!put(4, static_cast<uint32_t>(end - 8))) return Fail("cannot write the RIFF size");
    if (!file_.Truncate(end)) return Fail("cannot cut the file to its end");
    if (!file_.Close()) return Fail("close failed");
    return 1;
}

// Leaves the header fields as Open wrote them. The default length is never below end_, so nothing
// is cut unless the caller asks for it.
int AviWriter::Abandon(uint64_t keepLength)
{
    if (!file_.IsOpen()) return Fail("not open");
    if (keepLength < end_ && !file_.Truncate(keepLength)) return Fail("cannot cut the file");
    if (!file_.Close()) return Fail("close failed");
    return 1;
}
