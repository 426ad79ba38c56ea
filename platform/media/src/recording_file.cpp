/*
 * Writes one AVI file on a simulated card: headers, then a chunk for each frame, then the index
 * and the final totals. Open must succeed before Write, which appends at end_ and notes each chunk
 * for the index; Finish completes the file, while Abandon closes it as it is. end_ is where the
 * next chunk goes and high_ is how far the file already reaches, and card space is claimed just
 * for growth past high_. Results are errno values, with 0 for success.
 */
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

// The padding before the first chunk starts with the metadata tag and slots.
const uint32_t kMetaReserve = KLV_AVI_META_SLOT_OFFSET + KLVUTIL_META_SLOTS;

// The AVI two-letter chunk types: stream 1 as audio gives the chunk id "01wb".
const char* KindTag(FileStream::Kind kind)
{
    return kind == FileStream::Video ? "dc" : kind == FileStream::Audio ? "wb" : "tx";
}

// What is known of a simulated card's use and size, by card root.
struct Space {
    // False makes the next claim read use and size from the card again.
    bool known = false;
    uint64_t used = 0;
    uint64_t size = 0;
};
// One count for each card, shared by all files being written, so two recordings on one card draw
// on the same space.
std::mutex spaceLock;
std::map<std::string, Space> spaces;

}  // namespace

// Books growth before it is written. A path outside the cards has no limit. A removed card fails
// even a write that adds nothing, whereas a full card still allows rewriting in place, because the
// zero test stands between the two checks.
int ClaimCardSpace(const std::string& boardPath, uint64_t growth)
{
    std::string root = mediasim::CardRootOf(boardPath);
    if (root.empty()) return 0;
    if (mediasim::CardRemoved(root)) return EIO;
    if (growth == 0) return 0;
    if (mediasim::CardFull(root)) return ENOSPC;
    std::lock_guard<std::mutex> hold(spaceLock);
    Space& s = spaces[root];
    if (!s.known) {
        s.used = mediasim::CardUsage(root);
        s.size = mediasim::CardCapacity(root);
        s.known = true;
    }
    // Refused whole, with nothing booked: with 990 of 1000 used, a growth of 20 gives ENOSPC and
    // the use stays 990.
    if (s.used + growth > s.size) return ENOSPC;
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

// Leaves the totals and the index unwritten. Calling it again does nothing, because the descriptor
// is reset.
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
    return AviClosingSize(chunks_.size());
}

int RecordingFile::WriteAt(uint64_t offset, const void* data, size_t size)
{
    // An iovec has no const form; pwritev just reads the data.
    struct iovec part = {const_cast<void*>(data), size};
    return WriteParts(offset, &part, 1);
}

// Writes the parts as one run, and uses up the caller's array when a write comes back short.
int RecordingFile::WriteParts(uint64_t offset, struct iovec* parts, int count)
{
    if (fd_ < 0) return EBADF;
    size_t size = 0;
    for (int i = 0; i < count; ++i) size += parts[i].iov_len;
    uint64_t end = offset + size;
    // With high_ at 1000, writing 200 bytes at 900 claims 100.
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
        // Skips the finished parts and moves into the next: with parts of 8 and 100 bytes and 50
        // written, the first is dropped and the second starts 42 bytes in.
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
    const FileStream& first = layout_.streams.front();
    uint32_t rate = first.rate ? first.rate : 30;
    header_ = AviHeaderLayout();
    // The 64-bit constant keeps the product from overflowing; scale 1 and rate 30 give 33333.
    header_.microSecPerFrame = static_cast<uint32_t>(1000000ull * first.scale / rate);
    header_.width = first.width;
    header_.height = first.height;
    header_.junkReserve = kMetaReserve;
    header_.junkInHdrl = 0;
    for (const FileStream& s : layout_.streams) {
        AviStreamLayout a;
        a.scale = s.scale;
        a.rate = s.rate;
        if (s.kind == FileStream::Video) {
            a.kind = AVI_STREAM_VIDEO;
            memcpy(a.handler, "H264", 4);
            a.width = s.width;
            a.height = s.height;
        } else if (s.kind == FileStream::Audio) {
            a.kind = AVI_STREAM_AUDIO;
            a.scale = 1;   // one unit a sample
        } else {
            a.kind = AVI_STREAM_TEXT;
        }
        header_.streams.push_back(a);
    }
    // Also fills offsets_, the places WriteClose later patches.
    std::vector<uint8_t> out = AviBuildHeader(header_, &offsets_);
    memcpy(out.data() + offsets_.junkData, KLV_AVI_META_TAG, KLV_AVI_META_TAG_SIZE);
    return out;
}

int RecordingFile::Open(const std::string& boardPath, const FileLayout& layout)
{
    Abandon();
    // Headers takes the size and rate of the whole file from the first stream, so that must be
    // video.
    if (layout.streams.empty() || layout.streams.front().kind != FileStream::Video) return EINVAL;
    path_ = boardPath;
    layout_ = layout;
    chunks_.clear();
    chunkStreams_.clear();
    counts_.assign(layout.streams.size(), 0);
    bytes_.assign(layout.streams.size(), 0);
    largest_ = 0;
    RefreshCardSpace(boardPath);
    // A link on the card, or a folder that is one, leads off the card: never written through.
    if (BoardCardLink(boardPath)) return ELOOP;
    std::string host = BoardPath(boardPath);
    // Opened without truncation: an existing file is overwritten from its start and keeps its
    // length, so reusing it claims no new space until it grows.
    int fd = open(host.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        // One byte is claimed so that a full or removed card refuses the file before an empty one
        // is created.
        int error = ClaimCardSpace(boardPath, 1);
        if (error) return error;
        fd = open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    }
    if (fd < 0) return errno;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return EINVAL;
    }
    // Must be set before the headers are written, since WriteParts measures growth from it.
    high_ = static_cast<uint64_t>(info.st_size);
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
    // RIFF chunks start at even offsets: 7 bytes of data get one pad byte, while the size in the
    // header stays 7.
    struct iovec parts[3] = {{header, sizeof header}, {const_cast<uint8_t*>(data), size}, {&pad, size & 1}};
    int error = WriteParts(end_, parts, 3);
    // Nothing is recorded for a failed chunk, so the next one goes to the same offset.
    if (error) return error;
    AviChunkInfo c;
    memcpy(c.fourcc, id.data(), 4);
    // Audio and text chunks count as key frames; a video chunk does just when the encoder said so.
    c.flags = layout_.streams[stream].kind != FileStream::Video || key ? RIFF_INDEX_KEYFRAME : 0;
    c.size = static_cast<uint32_t>(size);
    c.offset = end_;
    chunks_.push_back(c);
    chunkStreams_.push_back(stream);
    counts_[stream]++;
    bytes_[stream] += size;
    if (c.size > largest_) largest_ = c.size;
    end_ += RIFF_CHUNK_HEADER_SIZE + size + (size & 1);
    return 0;
}

// Leaves the file as a write cut off midway would: the header promises the full size, but half the
// data follows, 500 bytes of 1000. end_ and the index list do not change, so the chunk is not
// counted.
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
        const AviChunkInfo& c = chunks_.back();
        int stream = chunkStreams_.back();
        counts_[stream]--;
        bytes_[stream] -= c.size;
        // Read before pop_back, because c refers to the entry being removed.
        end_ = c.offset;
        chunks_.pop_back();
        chunkStreams_.pop_back();
        // Each dropped chunk frees its own bytes and also one index entry in the close.
        needed -= RIFF_INDEX_ENTRY_SIZE;
    }
    if (end_ + needed > high_) return ENOSPC;
    // Cuts off what is left of the dropped chunks. high_ keeps its old value, so the close that
    // follows counts as space already claimed.
    return ftruncate(fd_, static_cast<off_t>(end_)) == 0 ? 0 : errno;
}

int RecordingFile::Finish(const std::string& trailerPath)
{
    if (fd_ < 0) return EBADF;
    int error = WriteClose(trailerPath);
    if (error == ENOSPC) {
        // No room for the index: the newest chunks make room for it.
        error = MakeRoom(ClosingBytes());
        // Run again from the start, because dropping chunks changed the totals as well as the
        // index.
        if (!error) error = WriteClose(trailerPath);
    }
    // The file stays open after an error, so the caller can try again or abandon it.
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
    std::vector<AviStreamTotal> totals;
    for (size_t s = 0; s < layout_.streams.size(); s++) {
        bool audio = layout_.streams[s].kind == FileStream::Audio;
        // Audio length is in samples of two bytes, so 3200 bytes count as 1600; the other streams
        // count chunks.
        totals.push_back({audio ? static_cast<uint32_t>(bytes_[s] / 2) : counts_[s], counts_[s] ? 1 : 0});
    }
    int error = 0;
    for (const AviHeaderWord& w : AviCloseWords(header_, offsets_, totals, largest_)) {
        error = put(w.offset, w.value);
        if (error) return error;
    }
    // A list's size leaves out its own 8-byte header.
    uint64_t moviSize = end_ - offsets_.moviList - RIFF_CHUNK_HEADER_SIZE;
    if (moviSize > 0xFFFFFFFFu) return EFBIG;
    error = put(offsets_.moviList + 4, static_cast<uint32_t>(moviSize));
    if (error) return error;

    std::vector<uint8_t> tail = AviBuildClosing(chunks_, trailerPath);
    uint64_t end = end_ + tail.size();
    // The RIFF size leaves out the first 8 bytes too and must fit in 32 bits.
    if (end - 8 > 0xFFFFFFFFu) return EFBIG;
    error = WriteAt(end_, tail.data(), tail.size());
    // Written last, so the outer size covers the index just after the index is in place.
    if (!error) error = put(4, static_cast<uint32_t>(end - 8));
    return error;
}

}  // namespace qmr
