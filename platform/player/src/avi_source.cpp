/*
 * Turns an AVI file into one packet list per video stream, or refuses it with a reason. Open walks
 * the top-level chunks, lets ReadHeaders build the stream tables from "hdrl", and runs ReadIndex
 * only after the walk, since sorting the "idx1" entries into video packets and audio byte totals
 * needs those tables. Read then fetches payloads by absolute offset through the descriptor Open
 * left behind. Release closes that descriptor while the tables stay usable, and Reopen must
 * succeed before Read works again.
 */
#include "avi_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "riff_avi.h"

namespace qmrplayer {

namespace {

// Bounds that no recording of this system comes near.
const uint64_t kMaxHeaderList = 1 << 20;
// The index is held in memory whole; at 16 bytes an entry this bound allows about four million
// chunks.
const uint64_t kMaxIndex = 64ull << 20;
const uint32_t kMaxChunk = 16u << 20;
const int kMaxSide = 8192;
const uint32_t kStrhSize = 56;

// Fourccs come from the file, so bytes outside printable ASCII become '?' before they enter a
// message.
std::string Text(const uint8_t* p, size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; i++) s += (p[i] >= 0x20 && p[i] < 0x7f) ? static_cast<char>(p[i]) : '?';
    return s;
}

bool PlayableCodec(const char* fourcc)
{
    return RiffFourccEqual(fourcc, "H264") || RiffFourccEqual(fourcc, "X264") || RiffFourccEqual(fourcc, "AVC1");
}

// The stream number of a chunk id ("01dc" -> 1), -1 when it names none.
int StreamOf(const uint8_t* id)
{
    // Both characters must be digits, so ids such as "ix00" or "JUNK" give -1 and ReadIndex passes
    // over them.
    if (id[0] < '0' || id[0] > '9' || id[1] < '0' || id[1] > '9') return -1;
    return (id[0] - '0') * 10 + (id[1] - '0');
}

// Reads exactly `size` bytes or fails: short reads are continued, interrupted ones retried, and
// the end of the file counts as failure. pread leaves the descriptor's own position alone, so
// callers need no seek and no order among themselves.
bool PRead(int fd, uint64_t offset, void* data, size_t size)
{
    uint8_t* p = static_cast<uint8_t*>(data);
    while (size > 0) {
        ssize_t n = pread(fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

int64_t AviVideoTrack::FrameAt(int64_t us) const
{
    // At rate 30 and scale 1, 50000 us gives 1500000 / 1000000 = frame 1. Times past the end give
    // the last frame, so the result can index `packets` whenever the list is not empty.
    if (us <= 0 || packets.empty()) return 0;
    int64_t frame = us * rate / (1000000ll * scale);
    return std::min<int64_t>(frame, static_cast<int64_t>(packets.size()) - 1);
}

int64_t AviVideoTrack::KeyAtOrBefore(int64_t frame) const
{
    frame = std::min<int64_t>(frame, static_cast<int64_t>(packets.size()) - 1);
    // The scan is linear in the distance to the key frame. Where no frame is marked as key it
    // falls back to 0, and decoding starts from the first packet.
    for (int64_t k = frame; k >= 0; k--)
        if (packets[k].key) return k;
    return 0;
}

AviSource::~AviSource()
{
    Release();
}

bool AviSource::Identity::operator==(const Identity& o) const
{
    // The modification time is compared to the nanosecond, so a file rewritten in place at the
    // same size still differs.
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec;
}

AviSource::Identity AviSource::IdentityOf(const struct stat& info)
{
    Identity id;
    id.device = info.st_dev;
    id.inode = info.st_ino;
    id.size = info.st_size;
    id.modified = info.st_mtim;
    return id;
}

void AviSource::Release()
{
    if (fd_ >= 0) close(fd_);
    // Resetting to -1 makes a second Release, or the destructor after one, a no-op instead of
    // closing a number that may belong to another file by then.
    fd_ = -1;
}

std::string AviSource::Reopen()
{
    if (fd_ >= 0) return "";
    int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string("cannot open it again: ") + strerror(errno);
    struct stat info;
    // The packet offsets are only valid for the very file that was indexed. The check runs on the
    // opened descriptor, not on the path, so the file compared is the one that will be read.
    if (fstat(fd, &info) != 0 || !(IdentityOf(info) == identity_)) {
        close(fd);
        return "changed since it was read";
    }
    fd_ = fd;
    return "";
}

int64_t AviSource::AudioDurationUs() const
{
    // Derived from the index's audio chunk sizes and the byte rate in the format header: 32000
    // bytes at 16000 bytes per second give 2000000 us. Without a byte rate the answer is 0, which
    // also avoids the division.
    return audioBytesPerSecond_ ? static_cast<int64_t>(audioBytes_ * 1000000 / audioBytesPerSecond_) : 0;
}

bool AviSource::Read(const AviPacket& packet, std::vector<uint8_t>* out) const
{
    out->resize(packet.size);
    // A packet's offset names its chunk header, so the payload starts 8 bytes later. An empty
    // packet succeeds without touching the file; on failure the contents of `out` are not to be
    // used.
    return packet.size == 0 || PRead(fd_, packet.offset + RIFF_CHUNK_HEADER_SIZE, out->data(), packet.size);
}

bool AviSource::ChunkMatches(uint64_t offset, const char* fourcc, uint32_t size) const
{
    uint8_t header[RIFF_CHUNK_HEADER_SIZE];
    // Both the id and the size must agree, so an offset that merely lands on similar bytes is
    // rarely taken for a chunk.
    return PRead(fd_, offset, header, sizeof header) && memcmp(header, fourcc, 4) == 0 &&
           RiffGetLe32(header + 4) == size;
}

std::string AviSource::Open(const std::string& hostPath)
{
    Release();
    path_ = hostPath;
    fd_ = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return std::string("cannot open it: ") + strerror(errno);
    struct stat info;
    if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return "not a file";
    identity_ = IdentityOf(info);
    uint64_t length = static_cast<uint64_t>(info.st_size);

    uint8_t riff[12];
    if (length < sizeof riff || !PRead(fd_, 0, riff, sizeof riff)) return "shorter than a RIFF header";
    if (memcmp(riff, "RIFF", 4) != 0 || memcmp(riff + 8, "AVI ", 4) != 0) return "not an AVI file";
    // The RIFF size does not count its own 8-byte header. From here on `end`, not the file's
    // length, bounds everything, so bytes behind the recording are ignored.
    uint64_t end = 8ull + RiffGetLe32(riff + 4);
    // A preallocated file may be longer than its recording, never shorter.
    if (end > length) return "cut short: the RIFF size says " + std::to_string(end) + " bytes, the file has " +
                             std::to_string(length);

    bool haveHeaders = false;
    bool haveMovi = false;
    uint64_t moviFourcc = 0;
    std::vector<uint8_t> idx1;
    for (uint64_t at = 12; at + RIFF_CHUNK_HEADER_SIZE <= end;) {
        uint8_t h[RIFF_LIST_HEADER_SIZE] = {0};
        // The last chunk may leave fewer than 12 bytes before `end`. Only what is there is read,
        // and the zeroed rest cannot match a list type.
        if (!PRead(fd_, at, h, std::min<uint64_t>(sizeof h, end - at))) return "unreadable at " + std::to_string(at);
        uint64_t size = RiffGetLe32(h + 4);
        // Chunks are padded to an even length, and the pad byte is not part of the size. The test
        // below forgives a missing pad at the very end: size 5 at 100 gives 114, accepted when
        // `end` is 113.
        uint64_t next = at + RIFF_CHUNK_HEADER_SIZE + size + (size & 1);
        if (next > end + (size & 1))
            return "chunk \"" + Text(h, 4) + "\" at " + std::to_string(at) + " runs past the end";
        bool list = memcmp(h, "LIST", 4) == 0 && size >= 4;
        if (list && memcmp(h + 8, "hdrl", 4) == 0) {
            if (size > kMaxHeaderList) return "header list too large";
            std::vector<uint8_t> hdrl(size - 4);
            if (!PRead(fd_, at + RIFF_LIST_HEADER_SIZE, hdrl.data(), hdrl.size())) return "unreadable headers";
            std::string why = ReadHeaders(hdrl);
            if (!why.empty()) return why;
            haveHeaders = true;
        } else if (list && memcmp(h + 8, "movi", 4) == 0) {
            haveMovi = true;
            // Position of the "movi" fourcc itself, from which some writers count index offsets.
            // The list's contents are skipped here, as the index is what names the chunks.
            moviFourcc = at + RIFF_CHUNK_HEADER_SIZE;
        } else if (memcmp(h, "idx1", 4) == 0) {
            if (size > kMaxIndex) return "index too large";
            idx1.resize(size);
            if (!PRead(fd_, at + RIFF_CHUNK_HEADER_SIZE, idx1.data(), idx1.size())) return "unreadable index";
        }
        at = next;
    }
    if (!haveHeaders) return "no stream headers";
    if (!haveMovi) return "no \"movi\" list";
    if (idx1.empty()) return "no index: the recording was not closed";
    // Run after the walk, because the index lies behind the data it names and needs the streams
    // from the headers.
    return ReadIndex(idx1, moviFourcc, end);
}

std::string AviSource::ReadHeaders(const std::vector<uint8_t>& hdrl)
{
    const uint8_t* p = hdrl.data();
    size_t n = hdrl.size();
    for (size_t at = 0; at + RIFF_CHUNK_HEADER_SIZE <= n;) {
        uint32_t size = RiffGetLe32(p + at + 4);
        // Compared by subtraction on the side known to be large enough, so a huge size cannot wrap
        // around and pass.
        if (size > n - at - RIFF_CHUNK_HEADER_SIZE) return "stream headers run past their list";
        if (memcmp(p + at, "LIST", 4) == 0 && size >= 4 && memcmp(p + at + 8, "strl", 4) == 0) {
            const uint8_t* strl = p + at + RIFF_LIST_HEADER_SIZE;
            size_t left = size - 4;
            StreamKind kind;
            AviVideoTrack track;
            bool haveStrh = false;
            for (size_t k = 0; k + RIFF_CHUNK_HEADER_SIZE <= left;) {
                uint32_t s = RiffGetLe32(strl + k + 4);
                if (s > left - k - RIFF_CHUNK_HEADER_SIZE) return "a stream header runs past its list";
                const uint8_t* d = strl + k + RIFF_CHUNK_HEADER_SIZE;
                // Sets the stream type that the "strf" branch looks at, so a format chunk counts
                // only when it follows its "strh".
                if (memcmp(strl + k, "strh", 4) == 0 && s >= kStrhSize) {
                    memcpy(kind.type, d, 4);
                    memcpy(track.codec, d + 4, 4);
                    track.scale = RiffGetLe32(d + 20);
                    track.rate = RiffGetLe32(d + 24);
                    haveStrh = true;
                } else if (memcmp(strl + k, "strf", 4) == 0) {
                    if (memcmp(kind.type, "vids", 4) == 0 && s >= 20) {
                        track.width = static_cast<int>(RiffGetLe32(d + 4));
                        track.height = static_cast<int>(RiffGetLe32(d + 8));
                        // Some writers leave the handler in "strh" blank or put another name
                        // there; the compression field of the bitmap header then decides.
                        if (!PlayableCodec(track.codec)) memcpy(track.codec, d + 16, 4);
                    } else if (memcmp(kind.type, "auds", 4) == 0 && s >= 12) {
                        audioBytesPerSecond_ = RiffGetLe32(d + 8);
                    }
                }
                k += RIFF_CHUNK_HEADER_SIZE + s + (s & 1);
            }
            if (!haveStrh) return "stream " + std::to_string(streams_.size()) + " has no header";
            if (memcmp(kind.type, "vids", 4) == 0) {
                std::string name = "video stream " + std::to_string(streams_.size());
                if (!PlayableCodec(track.codec)) return name + ": codec \"" + Text(
                    reinterpret_cast<const uint8_t*>(track.codec), 4) + "\" is not played";
                if (track.scale == 0 || track.rate == 0 || track.rate / track.scale > 240)
                    return name + ": frame rate " + std::to_string(track.rate) + "/" + std::to_string(track.scale);
                // The sizes are stored as 32-bit values, and a bitmap height marked as top-down is
                // negative after the cast, so the lower bound refuses it. A stream without a
                // usable "strf" still has 0 by 0 and is refused here as well.
                if (track.width < 16 || track.height < 16 || track.width > kMaxSide || track.height > kMaxSide)
                    return name + ": picture of " + std::to_string(track.width) + "x" + std::to_string(track.height);
                // `stream` counts streams of every type, while `video` counts only video. With
                // audio first, the first video stream has stream 1 and video index 0.
                track.stream = static_cast<int>(streams_.size());
                kind.video = static_cast<int>(video_.size());
                video_.push_back(track);
            }
            streams_.push_back(kind);
            // A chunk id has only two digits for its stream number.
            if (streams_.size() > 99) return "too many streams";
        }
        at += RIFF_CHUNK_HEADER_SIZE + size + (size & 1);
    }
    if (video_.empty()) return "no video stream";
    return "";
}

std::string AviSource::ReadIndex(const std::vector<uint8_t>& idx1, uint64_t moviFourcc, uint64_t end)
{
    // Offsets count from the file's start in this system's recordings; other
    // writers count from the "movi" list.
    uint64_t base = 0;
    // Settled by the first video entry and then used for the rest, so one file never mixes the two
    // conventions. With the list at 2048, moviFourcc is 2056 and the first chunk lies at 2060,
    // which an entry gives as 2060 or as 4.
    bool baseKnown = false;
    for (size_t at = 0; at + RIFF_INDEX_ENTRY_SIZE <= idx1.size(); at += RIFF_INDEX_ENTRY_SIZE) {
        RiffIndexEntry e = RiffUnpackIndexEntry(idx1.data() + at);
        int stream = StreamOf(reinterpret_cast<const uint8_t*>(e.fourcc));
        if (stream < 0 || stream >= static_cast<int>(streams_.size())) continue;
        const StreamKind& kind = streams_[stream];
        if (kind.video < 0) {
            // Audio is only measured, never read, so its entries add to the byte total and get no
            // packet.
            if (memcmp(kind.type, "auds", 4) == 0) audioBytes_ += e.size;
            continue;
        }
        size_t entry = at / RIFF_INDEX_ENTRY_SIZE;
        if (!baseKnown) {
            if (ChunkMatches(e.offset, e.fourcc, e.size))
                base = 0;
            else if (ChunkMatches(moviFourcc + e.offset, e.fourcc, e.size))
                base = moviFourcc;
            else
                return "index entry " + std::to_string(entry) + " names no chunk \"" + e.fourcc + "\"";
            baseKnown = true;
        }
        uint64_t offset = base + e.offset;
        // Checked before any read of the chunk. The sum is done in 64 bits, so offsets near 4 GiB
        // do not wrap.
        if (e.size > kMaxChunk || offset + RIFF_CHUNK_HEADER_SIZE + e.size > end)
            return "index entry " + std::to_string(entry) + " lies outside the recording";
        if (!ChunkMatches(offset, e.fourcc, e.size))
            return "index entry " + std::to_string(entry) + " does not match its chunk";
        video_[kind.video].packets.push_back({offset, e.size, (e.flags & RIFF_INDEX_KEYFRAME) != 0});
    }
    // Guarantees that an accepted track has at least one packet, which seeking and extraction rely
    // on when they index `packets`.
    for (const AviVideoTrack& t : video_)
        if (t.packets.empty()) return "the index names no frame of video stream " + std::to_string(t.stream);
    return "";
}

}  // namespace qmrplayer
