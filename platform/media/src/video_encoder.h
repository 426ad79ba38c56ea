// H.264 in real time through libavcodec and libx264, and JPEG still images,
// from NV21 frames.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace qmr {

struct EncodedFrame {
    std::vector<uint8_t> data;   // Annex B, starting with 00 00 00 01
    bool key = false;
};

class H264Encoder {
public:
    H264Encoder() = default;
    ~H264Encoder();
    H264Encoder(const H264Encoder&) = delete;
    H264Encoder& operator=(const H264Encoder&) = delete;

    // gop 1 makes every frame a key frame. Empty when opened, else the reason.
    std::string Open(int width, int height, int fps, int gop, int bitrate);
    // Encodes one frame; a key frame when asked. Appends what came out.
    bool Encode(const uint8_t* nv21, int64_t index, bool forceKey, std::vector<EncodedFrame>* out);
    // Takes effect from the next frame.
    void SetBitrate(int bitrate);
    int Bitrate() const { return bitrate_; }

private:
    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int bitrate_ = 0;
    int pendingBitrate_ = 0;
    bool nv21_ = true;
    std::vector<uint8_t> nv12_;
};

// A JPEG of one NV21 frame; empty on failure.
std::vector<uint8_t> EncodeJpeg(const uint8_t* nv21, int width, int height, int quality);

// Quiets libavcodec's own messages (once per process).
void QuietAvLog();

}  // namespace qmr
