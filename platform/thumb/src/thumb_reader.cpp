// The thumbnail reader on a PC: the recordings are AVI files whose first
// video stream is H.264 with its parameter sets before every key frame, so
// the reader walks "movi" to the first chunks of stream 0, decodes them with
// libavcodec until a picture comes out, and scales it into the tile.
#include "thumb_reader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "board.h"
#include "riff_avi.h"

struct THUMB_READER {
    int mode = 0;
};

namespace {

// Limits of the walk: chunks larger than any frame of ours mean a broken
// file, and a picture that has not come out after this many frames will not.
const uint32_t kMaxChunk = 5u * 1024 * 1024;
const int kMaxFrames = 120;

void Refuse(const char* path, const char* why)
{
    fprintf(stderr, "[THUMB READER] %s: %s\n", path, why);
}

struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleDeleter {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

class FrameDecoder {
public:
    bool Open()
    {
        static std::once_flag quiet;
        std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        if (codec == nullptr) return false;
        context_.reset(avcodec_alloc_context3(codec));
        frame_.reset(av_frame_alloc());
        packet_.reset(av_packet_alloc());
        if (!context_ || !frame_ || !packet_) return false;
        context_->thread_count = 1;
        return avcodec_open2(context_.get(), codec, nullptr) == 0;
    }
    // True once a picture has come out of the data given so far (null: the end).
    bool Feed(const std::vector<uint8_t>* data)
    {
        int sent;
        if (data != nullptr) {
            if (av_new_packet(packet_.get(), static_cast<int>(data->size())) != 0) return false;
            memcpy(packet_->data, data->data(), data->size());
            sent = avcodec_send_packet(context_.get(), packet_.get());
            av_packet_unref(packet_.get());
        } else {
            sent = avcodec_send_packet(context_.get(), nullptr);
        }
        if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_EOF) return false;
        return avcodec_receive_frame(context_.get(), frame_.get()) == 0;
    }
    const AVFrame* Frame() const { return frame_.get(); }

private:
    std::unique_ptr<AVCodecContext, CodecDeleter> context_;
    std::unique_ptr<AVFrame, FrameDeleter> frame_;
    std::unique_ptr<AVPacket, PacketDeleter> packet_;
};

bool ReadHeader(RiffFile& file, uint64_t at, char id[5], uint32_t* size)
{
    uint8_t header[8];
    if (!file.Seek(at) || !file.Read(header, sizeof(header))) return false;
    memcpy(id, header, 4);
    id[4] = '\0';
    *size = RiffGetLe32(header + 4);
    return true;
}

// Feeds the chunks of video stream 0 between `at` and `end` until a picture comes out.
bool DecodeMovi(RiffFile& file, uint64_t at, uint64_t end, FrameDecoder& decoder, int* frames)
{
    char id[5];
    uint32_t size = 0;
    while (at + RIFF_CHUNK_HEADER_SIZE <= end && *frames < kMaxFrames) {
        if (!ReadHeader(file, at, id, &size)) return false;
        if (RiffFourccEqual(id, "LIST")) {   // a "rec " group: its chunks follow its type
            at += RIFF_LIST_HEADER_SIZE;
            continue;
        }
        if (size > kMaxChunk || at + RIFF_CHUNK_HEADER_SIZE + size > end) return false;
        if (RiffFourccEqual(id, "00dc") && size > 0) {
            std::vector<uint8_t> data(size);
            if (!file.Read(data.data(), size)) return false;
            ++*frames;
            if (decoder.Feed(&data)) return true;
        }
        at += RIFF_CHUNK_HEADER_SIZE + size + (size & 1);
    }
    return false;
}

bool Scale(const AVFrame* frame, THUMB_TILE* tile)
{
    std::unique_ptr<SwsContext, ScaleDeleter> scale(
        sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), tile->width,
                       tile->height, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scale) return false;
    uint8_t* planes[4] = {tile->buffer, nullptr, nullptr, nullptr};
    int strides[4] = {tile->width * 3, 0, 0, 0};
    return sws_scale(scale.get(), frame->data, frame->linesize, 0, frame->height, planes, strides) == tile->height;
}

}  // namespace

THUMB_READER* thumb_file_open(int mode)
{
    THUMB_READER* reader = new THUMB_READER;
    reader->mode = mode;
    return reader;
}

void thumb_file_close(THUMB_READER* reader)
{
    delete reader;
}

int thumb_file_fetch(THUMB_READER* reader, const char* path, THUMB_TILE* tile)
{
    if (reader == nullptr || path == nullptr || tile == nullptr || tile->buffer == nullptr || tile->width <= 0 ||
        tile->height <= 0) {
        return 0;
    }
    RiffFile file;
    if (!file.Open(BoardPath(path), "rb")) {
        Refuse(path, "cannot be opened");
        return 0;
    }
    const int64_t length = file.Length();
    uint8_t riff[RIFF_LIST_HEADER_SIZE];
    if (length < RIFF_LIST_HEADER_SIZE || !file.Read(riff, sizeof(riff)) || !RiffFourccEqual(reinterpret_cast<char*>(riff), "RIFF") ||
        !RiffFourccEqual(reinterpret_cast<char*>(riff + 8), "AVI ")) {
        Refuse(path, "not an AVI file");
        return 0;
    }
    FrameDecoder decoder;
    if (!decoder.Open()) {
        Refuse(path, "no H.264 decoder");
        return 0;
    }
    // Top-level chunks up to "movi"; an unfinished recording's "movi" runs to the end of the file.
    uint64_t at = RIFF_LIST_HEADER_SIZE;
    const uint64_t end = static_cast<uint64_t>(length);
    char id[5];
    uint32_t size = 0;
    int frames = 0;
    bool pictured = false;
    while (at + RIFF_LIST_HEADER_SIZE <= end && ReadHeader(file, at, id, &size)) {
        char type[5] = "";
        if (RiffFourccEqual(id, "LIST") && file.Read(type, 4) && RiffFourccEqual(type, "movi")) {
            uint64_t moviEnd = at + RIFF_CHUNK_HEADER_SIZE + size;
            if (size <= 4 || moviEnd > end) moviEnd = end;
            pictured = DecodeMovi(file, at + RIFF_LIST_HEADER_SIZE, moviEnd, decoder, &frames) ||
                       (frames > 0 && decoder.Feed(nullptr));
            break;
        }
        at += RIFF_CHUNK_HEADER_SIZE + static_cast<uint64_t>(size) + (size & 1);
    }
    if (!pictured) {
        Refuse(path, frames > 0 ? "no picture decoded from its first frames" : "no video frame");
        return 0;
    }
    if (!Scale(decoder.Frame(), tile)) {
        Refuse(path, "the picture could not be scaled");
        return 0;
    }
    return 1;
}
