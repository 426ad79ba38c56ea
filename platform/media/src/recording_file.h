// One recording on a card in the layout the repair tool and every player
// read: RIFF "AVI " with the headers of an empty recording at open, chunks
// written as they come, and at a normal close the counters, the index and the
// closing trailer. Writes go through the simulated card's space rules.
#pragma once

#include "riff_avi.h"

#include <cstdint>
#include <sys/uio.h>
#include <string>
#include <vector>

namespace qmr {

struct FileStream {
    enum Kind { Video, Audio, Text } kind = Video;
    int width = 0;
    int height = 0;
    uint32_t scale = 1;
    uint32_t rate = 30;   // units per second (frames, samples, records)
};

// Video streams first, then audio, then user data.
struct FileLayout {
    std::vector<FileStream> streams;
};

class RecordingFile {
public:
    RecordingFile() = default;
    ~RecordingFile();
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;

    // Opens the file (a preallocated one keeps its size) and writes the
    // headers. 0 or an errno.
    int Open(const std::string& boardPath, const FileLayout& layout);
    // One chunk of stream s. 0 or an errno.
    int Write(int stream, const uint8_t* data, size_t size, bool key);
    // The chunk header and half the payload, as a power cut leaves a chunk.
    void WriteTorn(int stream, const uint8_t* data, size_t size);
    // A normal close naming trailerPath in the trailer. When the card has no
    // room for the index, the newest chunks make room. 0 or an errno.
    int Finish(const std::string& trailerPath);
    // Closes without finishing.
    void Abandon();

    bool IsOpen() const { return fd_ >= 0; }
    // Bytes of headers and chunks so far, and what a close adds to them.
    uint64_t End() const { return end_; }
    uint64_t ClosingBytes() const;
    uint32_t Chunks(int stream) const;
    const std::string& Path() const { return path_; }

private:
    int WriteAt(uint64_t offset, const void* data, size_t size);
    int WriteParts(uint64_t offset, struct iovec* parts, int count);
    std::vector<uint8_t> Headers();
    int MakeRoom(uint64_t needed);
    int WriteClose(const std::string& trailerPath);

    int fd_ = -1;
    std::string path_;
    std::string root_;
    FileLayout layout_;
    AviHeaderLayout header_;
    AviHeaderOffsets offsets_;
    std::vector<AviChunkInfo> chunks_;
    std::vector<int> chunkStreams_;   // the stream of each chunk
    std::vector<uint32_t> counts_;
    std::vector<uint64_t> bytes_;
    uint64_t end_ = 0;
    uint64_t high_ = 0;            // the file's size: writes below it never need new space
    uint32_t largest_ = 0;
};

// The simulated card's space: 0 when `growth` more bytes may be written on
// the card holding boardPath, else ENOSPC (full) or EIO (removed).
int ClaimCardSpace(const std::string& boardPath, uint64_t growth);
// Forgets what is known of the card's use (files came and went).
void RefreshCardSpace(const std::string& boardPath);

}  // namespace qmr
