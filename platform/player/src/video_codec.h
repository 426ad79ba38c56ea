// libavcodec for the player: an H.264 (or JPEG) decoder whose frames keep
// their frame numbers, and JPEG still pictures of decoded frames.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display_layers.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace qmrplayer {

struct FrameDeleter {
    void operator()(AVFrame* frame) const;
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// The frame number a decoded frame carries.
int64_t FrameNumber(const AVFrame* frame);
// A decoded frame as the display takes it; width 0 when its format is not one it takes.
kddisplay::Picture PictureOf(const AVFrame* frame);

class Decoder {
public:
    Decoder() = default;
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // threads 0: as many as the machine has. Empty when open, else why not.
    std::string Open(bool jpeg, int threads);
    // Decodes one packet carrying frame `number`; frames that came out are
    // appended in display order. False when the decoder refused the packet.
    bool Send(const uint8_t* data, size_t size, int64_t number, std::vector<FramePtr>* out);
    // The frames still inside, after the last packet.
    void Drain(std::vector<FramePtr>* out);
    // Forgets every packet sent (before a seek).
    void Flush();

private:
    void Receive(std::vector<FramePtr>* out);

    AVCodecContext* context_ = nullptr;
    AVPacket* packet_ = nullptr;
    bool draining_ = false;
};

// A JPEG of the crop of a frame (empty crop: all of it), scaled to
// width x height (0: the crop's size); empty on failure.
std::vector<uint8_t> EncodeFrameJpeg(const AVFrame* frame, kddisplay::Rect crop, int width, int height, int quality);

// Decodes a whole JPEG file's picture; null when it is not one.
FramePtr DecodeJpegFile(const std::string& hostPath, std::string* why);

// Quiets libavcodec's own messages (once per process).
void QuietCodecLog();

}  // namespace qmrplayer
