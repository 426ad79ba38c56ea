// Reads a recording in the recorder's AVI layout: the stream headers of
// "hdrl" and the "idx1" index, checked against the chunks they name before
// anything is played. A recording without its index (a power cut the repair
// tool has not seen), cut short, or with headers or chunks that do not match
// is refused with the reason.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qmrplayer {

struct AviPacket {
    uint64_t offset = 0;   // the chunk header
    uint32_t size = 0;     // payload bytes
    bool key = false;
};

struct AviVideoTrack {
    int stream = 0;        // the stream number of its chunks
    char codec[5] = {0, 0, 0, 0, 0};
    int width = 0;
    int height = 0;
    uint32_t scale = 1;    // seconds per frame = scale / rate
    uint32_t rate = 30;
    std::vector<AviPacket> packets;

    int64_t FrameUs(int64_t frame) const { return frame * 1000000 * scale / rate; }
    int64_t DurationUs() const { return FrameUs(static_cast<int64_t>(packets.size())); }
    // The frame shown at `us`: the last one starting at or before it.
    int64_t FrameAt(int64_t us) const;
    // The key frame at or before frame `frame` (0 when none is).
    int64_t KeyAtOrBefore(int64_t frame) const;
};

class AviSource {
public:
    AviSource() = default;
    ~AviSource();
    AviSource(const AviSource&) = delete;
    AviSource& operator=(const AviSource&) = delete;

    // Empty when the recording can be played, else why not. The file stays
    // open for reading frames until Release().
    std::string Open(const std::string& hostPath);
    // Lets the file go (a card must unmount while nothing plays); the
    // headers and the index stay.
    void Release();
    // Opens the released file again: empty when it is still the file that was
    // indexed, else why not (the file is then left released).
    std::string Reopen();
    const std::vector<AviVideoTrack>& Video() const { return video_; }
    bool HasAudio() const { return audioBytesPerSecond_ > 0; }
    int64_t AudioDurationUs() const;
    // The payload of a packet; false when it cannot be read.
    bool Read(const AviPacket& packet, std::vector<uint8_t>* out) const;

private:
    std::string ReadHeaders(const std::vector<uint8_t>& hdrl);
    std::string ReadIndex(const std::vector<uint8_t>& idx1, uint64_t moviFourcc, uint64_t end);
    bool ChunkMatches(uint64_t offset, const char* fourcc, uint32_t size) const;

    struct StreamKind {
        char type[5] = {0, 0, 0, 0, 0};   // "vids", "auds", "txts"
        int video = -1;                   // index into video_
    };

    // What tells the indexed file from another one put in its place.
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        struct timespec modified = {0, 0};
        bool operator==(const Identity& o) const;
    };
    static Identity IdentityOf(const struct stat& info);

    std::string path_;
    Identity identity_;
    int fd_ = -1;
    std::vector<StreamKind> streams_;
    std::vector<AviVideoTrack> video_;
    uint32_t audioBytesPerSecond_ = 0;
    uint64_t audioBytes_ = 0;
};

}  // namespace qmrplayer
