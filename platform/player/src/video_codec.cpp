/*
 * Wraps libavcodec and libswscale for decoding packets into frames and encoding one frame as a
 * JPEG. A Decoder must be opened before it takes packets. Each packet goes in with its frame
 * number as the timestamp, and whatever frames are ready are collected at once. Draining brings
 * out the rest, and after that only a flush lets new packets in. The JPEG file reader runs that
 * same open, send and drain sequence on a single packet.
 */
#include "video_codec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>

namespace qmrplayer {

void FrameDeleter::operator()(AVFrame* frame) const
{
    // av_frame_free also sets the pointer it is given to null; here that is only the parameter,
    // since the unique_ptr has already let go of the frame.
    av_frame_free(&frame);
}

void QuietCodecLog()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

int64_t FrameNumber(const AVFrame* frame)
{
    // Send stores the number as pts and dts, and libavcodec hands it back as the best-effort
    // timestamp. The plain pts is the fallback when no estimate was made.
    return frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
}

kddisplay::Picture PictureOf(const AVFrame* frame)
{
    kddisplay::Picture p;
    switch (frame->format) {
    case AV_PIX_FMT_YUV420P:
        p.format = kddisplay::Picture::YUV420P;
        break;
    case AV_PIX_FMT_YUVJ420P:
        p.format = kddisplay::Picture::YUVJ420P;
        break;
    case AV_PIX_FMT_NV12:
        p.format = kddisplay::Picture::NV12;
        break;
    default:
        // Returns before width and height are set, which is how callers recognise a format the
        // display does not take.
        return p;
    }
    p.width = frame->width;
    p.height = frame->height;
    // Only the plane addresses and strides are handed over, so the frame must outlive the picture.
    // NV12 uses two planes, with U and V interleaved in the second.
    for (int i = 0; i < 3; i++) {
        p.data[i] = frame->data[i];
        p.stride[i] = frame->linesize[i];
    }
    return p;
}

Decoder::~Decoder()
{
    // Both calls accept null, so a decoder that was never opened, or whose Open failed halfway, is
    // destroyed the same way.
    av_packet_free(&packet_);
    avcodec_free_context(&context_);
}

std::string Decoder::Open(bool jpeg, int threads)
{
    QuietCodecLog();
    const AVCodec* codec = avcodec_find_decoder(jpeg ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_H264);
    if (!codec) return "libavcodec has no decoder for it";
    context_ = avcodec_alloc_context3(codec);
    packet_ = av_packet_alloc();
    if (!context_ || !packet_) return "out of memory";
    // Threading has to be chosen before avcodec_open2. Frame threads hold pictures back, so a
    // packet's frame may come out only after later packets or in Drain.
    context_->thread_count = threads;
    context_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (avcodec_open2(context_, codec, nullptr) < 0) return "the decoder did not open";
    return "";
}

void Decoder::Receive(std::vector<FramePtr>* out)
{
    while (true) {
        FramePtr frame(av_frame_alloc());
        // A negative result means more input is needed, the stream has ended or decoding failed.
        // All three end the loop, and the unused frame is freed by its FramePtr.
        if (!frame || avcodec_receive_frame(context_, frame.get()) < 0) return;
        out->push_back(std::move(frame));
    }
}

bool Decoder::Send(const uint8_t* data, size_t size, int64_t number, std::vector<FramePtr>* out)
{
    // Once the end of the stream was signalled libavcodec takes no more packets until Flush.
    if (!context_ || draining_) return false;
    av_packet_unref(packet_);
    // The packet borrows the caller's bytes for this one call. The pointer is cleared straight
    // after it, so packet_ never refers to memory the caller may have released.
    packet_->data = const_cast<uint8_t*>(data);
    packet_->size = static_cast<int>(size);
    packet_->pts = packet_->dts = number;
    int result = avcodec_send_packet(context_, packet_);
    packet_->data = nullptr;
    packet_->size = 0;
    // Emptying the decoder after every packet leaves room for the next one. It happens even when
    // the packet was refused, so frames already finished are not lost.
    Receive(out);
    return result >= 0;
}

void Decoder::Drain(std::vector<FramePtr>* out)
{
    if (!context_) return;
    // A null packet signals the end of the stream. It is sent once; a repeated Drain only collects
    // what is left.
    if (!draining_) avcodec_send_packet(context_, nullptr);
    draining_ = true;
    Receive(out);
}

void Decoder::Flush()
{
    if (context_) avcodec_flush_buffers(context_);
    draining_ = false;
}

std::vector<uint8_t> EncodeFrameJpeg(const AVFrame* frame, kddisplay::Rect crop, int width, int height, int quality)
{
    QuietCodecLog();
    std::vector<uint8_t> jpeg;
    if (crop.Empty()) crop = kddisplay::Rect{0, 0, frame->width, frame->height};
    // Chroma has half the resolution in both directions, so the crop's corner and size are rounded
    // down to even numbers. In a 640x360 frame a crop of 401x241 at 101,61 becomes 400x240 at
    // 100,60.
    crop.x = std::clamp(crop.x, 0, frame->width - 2) & ~1;
    crop.y = std::clamp(crop.y, 0, frame->height - 2) & ~1;
    crop.w = std::min(crop.w, frame->width - crop.x) & ~1;
    crop.h = std::min(crop.h, frame->height - crop.y) & ~1;
    if (width <= 0 || height <= 0) {
        width = crop.w;
        height = crop.h;
    }
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    kddisplay::Picture picture = PictureOf(frame);
    if (!codec || picture.width == 0 || crop.w < 2 || crop.h < 2) return jpeg;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVFrame* full = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    SwsContext* scaler = nullptr;
    if (context && full && packet) {
        context->width = width;
        context->height = height;
        context->time_base = AVRational{1, 25};
        context->pix_fmt = AV_PIX_FMT_YUVJ420P;
        context->flags |= AV_CODEC_FLAG_QSCALE;
        // Quality 1 to 100 onto the encoder's scale: 2 (best) to 31.
        int q = quality > 0 && quality <= 100 ? quality : 80;
        // Quality 100 gives 2, 80 gives 2 + 20 * 29 / 100 = 7 and 50 gives 16. A value outside 1
        // to 100 counts as 80. The frame carries the same number in its quality field.
        context->global_quality = FF_QP2LAMBDA * (2 + (100 - q) * 29 / 100);
        full->format = AV_PIX_FMT_YUVJ420P;
        full->width = width;
        full->height = height;
        full->quality = context->global_quality;
        // The decoder's limited range becomes the full range a JPEG holds.
        AVPixelFormat from = picture.format == kddisplay::Picture::NV12 ? AV_PIX_FMT_NV12 : static_cast<AVPixelFormat>(frame->format);
        scaler = sws_getContext(crop.w, crop.h, from, width, height, AV_PIX_FMT_YUVJ420P, SWS_BICUBIC, nullptr,
                                nullptr, nullptr);
        if (scaler && avcodec_open2(context, codec, nullptr) >= 0 && av_frame_get_buffer(full, 0) >= 0) {
            const uint8_t* source[3] = {frame->data[0] + crop.y * frame->linesize[0] + crop.x, nullptr, nullptr};
            if (picture.format == kddisplay::Picture::NV12) {
                // Interleaved chroma takes two bytes for every two luma columns, so the offset is
                // crop.x itself. In the planar case below, each chroma plane starts at half of it:
                // 50 for a crop at 100.
                source[1] = frame->data[1] + (crop.y / 2) * frame->linesize[1] + crop.x;
            } else {
                for (int p = 1; p < 3; p++) source[p] = frame->data[p] + (crop.y / 2) * frame->linesize[p] + crop.x / 2;
            }
            sws_scale(scaler, source, frame->linesize, 0, crop.h, full->data, full->linesize);
            full->pts = 0;
            // The null frame tells the encoder that no more pictures follow, so it hands out the
            // packet without waiting for another.
            if (avcodec_send_frame(context, full) >= 0 && avcodec_send_frame(context, nullptr) >= 0 &&
                avcodec_receive_packet(context, packet) >= 0)
                jpeg.assign(packet->data, packet->data + packet->size);
        }
    }
    // Success and every failure inside the block end here; the free calls accept whatever is still
    // null.
    sws_freeContext(scaler);
    av_packet_free(&packet);
    av_frame_free(&full);
    avcodec_free_context(&context);
    return jpeg;
}

FramePtr DecodeJpegFile(const std::string& hostPath, std::string* why)
{
    std::ifstream in(hostPath, std::ios::binary);
    if (!in) {
        *why = "cannot open it";
        return nullptr;
    }
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Every JPEG begins with the bytes FF D8, so other files are turned away before a decoder is
    // opened.
    if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8) {
        *why = "not a JPEG picture";
        return nullptr;
    }
    Decoder decoder;
    *why = decoder.Open(true, 1);
    if (!why->empty()) return nullptr;
    std::vector<FramePtr> frames;
    // The result of Send is not looked at: what counts is whether a frame in a displayable format
    // has come out after the drain.
    decoder.Send(data.data(), data.size(), 0, &frames);
    decoder.Drain(&frames);
    if (frames.empty() || PictureOf(frames.front().get()).width == 0) {
        *why = "the picture does not decode";
        return nullptr;
    }
    return std::move(frames.front());
}

}  // namespace qmrplayer
