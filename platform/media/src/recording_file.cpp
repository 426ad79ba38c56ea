#include "recording_file.h"

#include "klv_avi_meta.h"
#include "klv_util.h"
#include "media_sim.h"
#include "riff_avi.h"

#include "board.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

namespace qmr {

namespace {

// The first chunk of "movi" starts on this boundary, as in every recording of this system.
const uint64_t kMoviDataAlign = 2048;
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

void AppendStreamHeader(std::vector<uint8_t>* out, const char* type, const char* handler, uint32_t scale,
                        uint32_t rate, uint32_t sampleSize, int width, int height)
{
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
    AppendLe16(out, 1);
    AppendLe16(out, 24);
    if (compression) Append(out, compression, 4);
    else AppendLe32(out, 0);
    AppendLe32(out, static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 3);
    for (int i = 0; i < 4; i++) AppendLe32(out, 0);
}

const char* KindTag(FileStream::Kind kind)
{
    return kind == FileStream::Video ? "dc" : kind == FileStream::Audio ? "wb" : "tx";
}

// What is known of a simulated card's use, by card root.
struct Space {
    bool known = false;
    uint64_t used = 0;
};
std::mutex spaceLock;
std::map<std::string, Space> spaces;

}  // namespace

int ClaimCardSpace(const std::string& boardPath, uint64_t growth)
{
    std::string root = mediasim::CardRootOf(boardPath);
    if (root.empty()) return 0;
    if (mediasim::CardRemoved(root)) return EIO;
    if (growth == 0) return 0;
    if (mediasim::CardFull(root)) return ENOSPC;
    uint64_t size = mediasim::CardSize(root);
    if (size == 0) return 0;
    std::lock_guard<std::mutex> hold(spaceLock);
    Space& s = spaces[root];
    if (!s.known) {
        s.used = mediasim::CardUsage(root);
        s.known = true;
    }
    if (s.used + growth > size) return ENOSPC;
    s.used += growth;
    return 0;
}

void RefreshCardSpace(const std::string& boardPath)
{
    std::string root = mediasim::CardRootOf(boardPath);
    std::lock_guard<std::mutex> hold(spaceLock);
    spaces[root].known = false;
}

RecordingFile::~RecordingFile()
{
    Abandon();
}

void RecordingFile::Abandon()
{
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

uint32_t RecordingFile::Chunks(int stream) const
{
    return stream >= 0 && stream < static_cast<int>(counts_.size()) ? counts_[stream] : 0;
}

uint64_t RecordingFile::ClosingBytes() const
{
    return RIFF_CHUNK_HEADER_SIZE + chunks_.size() * RIFF_INDEX_ENTRY_SIZE + RIFF_TRAILER_SIZE;
}

int RecordingFile::WriteAt(uint64_t offset, const void* data, size_t size)
{
    struct iovec part = {const_cast<void*>(data), size};
    return WriteParts(offset, &part, 1);
}

int RecordingFile::WriteParts(uint64_t offset, struct iovec* parts, int count)
{
    if (fd_ < 0) return EBADF;
    size_t size = 0;
    for (int i = 0; i < count; ++i) size += parts[i].iov_len;
    uint64_t end = offset + size;
    int error = ClaimCardSpace(path_, end > high_ ? end - high_ : 0);
    if (error) return error;
    while (size > 0) {
        ssize_t n = pwritev(fd_, parts, count, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        offset += static_cast<uint64_t>(n);
        size -= static_cast<size_t>(n);
        // A short write: go on after what was written.
        size_t done = static_cast<size_t>(n);
        while (count > 0 && done >= parts[0].iov_len) {
            done -= parts[0].iov_len;
            ++parts;
            --count;
        }
        if (count > 0) {
            parts[0].iov_base = static_cast<uint8_t*>(parts[0].iov_base) + done;
            parts[0].iov_len -= done;
        }
    }
    if (end > high_) high_ = end;
    return 0;
}

std::vector<uint8_t> RecordingFile::Headers()
{
    std::vector<uint8_t> out;
    AppendChunkHeader(&out, "RIFF", 0);
    Append(&out, "AVI ", 4);
    AppendListHeader(&out, 0, "hdrl");

    const FileStream& first = layout_.streams.front();
    uint32_t rate = first.rate ? first.rate : 30;
    AppendChunkHeader(&out, "avih", kAvihSize);
    avih_ = out.size();
    AppendLe32(&out, static_cast<uint32_t>(1000000ull * first.scale / rate));
    AppendLe32(&out, 0);         // max bytes per second
    AppendLe32(&out, 0);         // padding granularity
    AppendLe32(&out, 0);         // flags: no index yet
    AppendLe32(&out, 0);         // total frames
    AppendLe32(&out, 0);         // initial frames
    AppendLe32(&out, static_cast<uint32_t>(layout_.streams.size()));
    AppendLe32(&out, 0);         // suggested buffer size
    AppendLe32(&out, static_cast<uint32_t>(first.width));
    AppendLe32(&out, static_cast<uint32_t>(first.height));
    for (int i = 0; i < 4; i++) AppendLe32(&out, 0);

    strh_.clear();
    for (const FileStream& s : layout_.streams) {
        if (s.kind == FileStream::Video) {
            AppendListHeader(&out, 4 + 8 + kStrhSize + 8 + kBitmapHeaderSize, "strl");
            strh_.push_back(out.size() + RIFF_CHUNK_HEADER_SIZE);
            AppendStreamHeader(&out, "vids", "H264", s.scale, s.rate, 0, s.width, s.height);
            AppendBitmapHeader(&out, s.width, s.height, "H264");
        } else if (s.kind == FileStream::Audio) {
            AppendListHeader(&out, 4 + 8 + kStrhSize + 8 + kWaveFormatSize, "strl");
            strh_.push_back(out.size() + RIFF_CHUNK_HEADER_SIZE);
            AppendStreamHeader(&out, "auds", "\0\0\0\0", 1, s.rate, 2, 0, 0);
            AppendChunkHeader(&out, "strf", kWaveFormatSize);
            AppendLe16(&out, 1);   // PCM
            AppendLe16(&out, 1);   // mono
            AppendLe32(&out, s.rate);
            AppendLe32(&out, s.rate * 2);
            AppendLe16(&out, 2);
            AppendLe16(&out, 16);
        } else {
            AppendListHeader(&out, 4 + 8 + kStrhSize + 8 + kBitmapHeaderSize, "strl");
            strh_.push_back(out.size() + RIFF_CHUNK_HEADER_SIZE);
            AppendStreamHeader(&out, "txts", "\0\0\0\0", s.scale, s.rate, 0, 0, 0);
            AppendBitmapHeader(&out, 0, 0, nullptr);
        }
    }
    RiffPutLe32(out.data() + 16, static_cast<uint32_t>(out.size() - 20));   // hdrl size

    // The padding up to the first chunk carries the metadata slots.
    uint64_t moviList = out.size() + RIFF_CHUNK_HEADER_SIZE + KLV_AVI_META_SLOT_OFFSET + KLVUTIL_META_SLOTS;
    uint64_t moviData = (moviList + RIFF_LIST_HEADER_SIZE + kMoviDataAlign - 1) / kMoviDataAlign * kMoviDataAlign;
    moviList = moviData - RIFF_LIST_HEADER_SIZE;
    uint32_t junk = static_cast<uint32_t>(moviList - out.size() - RIFF_CHUNK_HEADER_SIZE);
    AppendChunkHeader(&out, "JUNK", junk);
    size_t payload = out.size();
    out.resize(out.size() + junk, 0);
    memcpy(out.data() + payload, KLV_AVI_META_TAG, KLV_AVI_META_TAG_SIZE);

    moviList_ = out.size();
    AppendListHeader(&out, 4, "movi");
    RiffPutLe32(out.data() + 4, static_cast<uint32_t>(out.size() - 8));   // RIFF size of an empty recording
    return out;
}

int RecordingFile::Open(const std::string& boardPath, const FileLayout& layout)
{
    Abandon();
    if (layout.streams.empty() || layout.streams.front().kind != FileStream::Video) return EINVAL;
    path_ = boardPath;
    layout_ = layout;
    chunks_.clear();
    counts_.assign(layout.streams.size(), 0);
    bytes_.assign(layout.streams.size(), 0);
    largest_ = 0;
    RefreshCardSpace(boardPath);
    std::string host = BoardPath(boardPath);
    int fd = open(host.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        int error = ClaimCardSpace(boardPath, 1);
        if (error) return error;
        fd = open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    }
    if (fd < 0) return errno;
    struct stat info;
    high_ = fstat(fd, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
    fd_ = fd;
    std::vector<uint8_t> headers = Headers();
    int error = WriteAt(0, headers.data(), headers.size());
    if (error) {
        Abandon();
        return error;
    }
    end_ = headers.size();
    return 0;
}

int RecordingFile::Write(int stream, const uint8_t* data, size_t size, bool key)
{
    if (stream < 0 || stream >= static_cast<int>(layout_.streams.size())) return EINVAL;
    if (size > 0xFFFFFFF0u) return EFBIG;
    std::string id = RiffStreamChunkId(stream, KindTag(layout_.streams[stream].kind));
    uint8_t header[RIFF_CHUNK_HEADER_SIZE];
    uint8_t pad = 0;
    RiffPackChunkHeader(header, id.c_str(), static_cast<uint32_t>(size));
    struct iovec parts[3] = {{header, sizeof header}, {const_cast<uint8_t*>(data), size}, {&pad, size & 1}};
    int error = WriteParts(end_, parts, 3);
    if (error) return error;
    Chunk c;
    memcpy(c.fourcc, id.data(), 4);
    c.flags = layout_.streams[stream].kind != FileStream::Video || key ? RIFF_INDEX_KEYFRAME : 0;
    c.size = static_cast<uint32_t>(size);
    c.offset = end_;
    c.stream = stream;
    chunks_.push_back(c);
    counts_[stream]++;
    bytes_[stream] += size;
    if (c.size > largest_) largest_ = c.size;
    end_ += RIFF_CHUNK_HEADER_SIZE + size + (size & 1);
    return 0;
}

void RecordingFile::WriteTorn(int stream, const uint8_t* data, size_t size)
{
    if (fd_ < 0 || stream < 0 || stream >= static_cast<int>(layout_.streams.size())) return;
    std::string id = RiffStreamChunkId(stream, KindTag(layout_.streams[stream].kind));
    uint8_t header[RIFF_CHUNK_HEADER_SIZE];
    RiffPackChunkHeader(header, id.c_str(), static_cast<uint32_t>(size));
    size_t half = size / 2;
    if (pwrite(fd_, header, sizeof header, static_cast<off_t>(end_)) == static_cast<ssize_t>(sizeof header) && half)
        if (pwrite(fd_, data, half, static_cast<off_t>(end_ + sizeof header)) < 0) return;
}

// Drops the newest chunks until the close fits in the space the file has.
int RecordingFile::MakeRoom(uint64_t needed)
{
    while (!chunks_.empty() && end_ + needed > high_) {
        const Chunk& c = chunks_.back();
        counts_[c.stream]--;
        bytes_[c.stream] -= c.size;
        end_ = c.offset;
        chunks_.pop_back();
        needed -= RIFF_INDEX_ENTRY_SIZE;
    }
    if (end_ + needed > high_) return ENOSPC;
    return ftruncate(fd_, static_cast<off_t>(end_)) == 0 ? 0 : errno;
}

int RecordingFile::Finish(const std::string& trailerPath)
{
    if (fd_ < 0) return EBADF;
    int error = WriteClose(trailerPath);
    if (error == ENOSPC) {
        // No room for the index: the newest chunks make room for it.
        error = MakeRoom(ClosingBytes());
        if (!error) error = WriteClose(trailerPath);
    }
    if (error) return error;
    close(fd_);
    fd_ = -1;
    return 0;
}

int RecordingFile::WriteClose(const std::string& trailerPath)
{
    uint8_t word[4];
    auto put = [&](uint64_t offset, uint32_t value) {
        RiffPutLe32(word, value);
        return WriteAt(offset, word, 4);
    };
    uint32_t present = 0;
    for (size_t s = 0; s < layout_.streams.size(); s++) present += counts_[s] ? 1 : 0;
    int error = put(avih_ + 12, 0x110);
    if (!error) error = put(avih_ + 16, counts_[0]);
    if (!error) error = put(avih_ + 24, present);
    if (!error) error = put(avih_ + 28, largest_ + RIFF_CHUNK_HEADER_SIZE);
    for (size_t s = 0; !error && s < layout_.streams.size(); s++) {
        const FileStream& stream = layout_.streams[s];
        uint32_t length = stream.kind == FileStream::Audio ? static_cast<uint32_t>(bytes_[s] / 2) : counts_[s];
        error = put(strh_[s] + 32, length);
        if (!error && stream.kind == FileStream::Video) error = put(strh_[s] + 36, largest_);
    }
    uint64_t moviSize = end_ - moviList_ - RIFF_CHUNK_HEADER_SIZE;
    if (!error && moviSize > 0xFFFFFFFFu) error = EFBIG;
    if (!error) error = put(moviList_ + 4, static_cast<uint32_t>(moviSize));
    if (error) return error;

    std::vector<uint8_t> tail(RIFF_CHUNK_HEADER_SIZE + chunks_.size() * RIFF_INDEX_ENTRY_SIZE);
    RiffPackChunkHeader(tail.data(), "idx1", static_cast<uint32_t>(chunks_.size() * RIFF_INDEX_ENTRY_SIZE));
    for (size_t i = 0; i < chunks_.size(); i++) {
        RiffIndexEntry entry;
        memcpy(entry.fourcc, chunks_[i].fourcc, 4);
        entry.flags = chunks_[i].flags;
        entry.offset = static_cast<uint32_t>(chunks_[i].offset);
        entry.size = chunks_[i].size;
        RiffPackIndexEntry(entry, tail.data() + RIFF_CHUNK_HEADER_SIZE + i * RIFF_INDEX_ENTRY_SIZE);
    }
    std::vector<uint8_t> trailer = RiffBuildTrailer(trailerPath);
    tail.insert(tail.end(), trailer.begin(), trailer.end());
    uint64_t end = end_ + tail.size();
    if (end - 8 > 0xFFFFFFFFu) return EFBIG;
    error = WriteAt(end_, tail.data(), tail.size());
    if (!error) error = put(4, static_cast<uint32_t>(end - 8));
    return error;
}

}  // namespace qmr
