/*
 * Turns NV21 pictures into H.264 frames through one long-lived libx264 context, and single
 * pictures into JPEG through a context made and freed per call. Open sets up the context, frame
 * and packet that Encode reuses for one picture after another, so Open has to come first.
 * SetBitrate just stores a rate, which Encode moves into the context before it sends the next
 * picture. When libx264 refuses NV21, Open switches to NV12 and Encode swaps the chroma bytes on
 * the way in.
 */
#include "video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <cstring>
#include <mutex>

namespace qmr {

void QuietAvLog()
{
    static std::once_flag once;
    // The log level is global to the process, so it is set once, whichever thread gets here first.
    std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

H264Encoder::~H264Encoder()
{
    // These calls accept a null member, so an encoder that was not opened can be destroyed too.
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&context_);
}

std::string H264Encoder::Open(int width, int height, int fps, int gop, int bitrate)
{
    QuietAvLog();
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) return "libavcodec has no libx264 encoder";
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!frame_ || !packet_) return "out of memory";
    width_ = width;
    height_ = height;
    bitrate_ = pendingBitrate_ = bitrate;
    // Called once per pixel format tried. Each try starts from a fresh context, with the one from
    // a failed try freed first.
    auto open = [&](AVPixelFormat format) {
        avcodec_free_context(&context_);
        context_ = avcodec_alloc_context3(codec);
        if (!context_) return false;
        context_->width = width;
        context_->height = height;
        // With a tick of 1/fps the frame index serves directly as the time stamp in Encode.
        context_->time_base = AVRational{1, fps};
        context_->framerate = AVRational{fps, 1};
        context_->gop_size = gop;
        context_->max_b_frames = 0;
        context_->bit_rate = bitrate;
        // Peak equals average and the buffer holds one second of bits, which the constant rate
        // mode below needs.
        context_->rc_max_rate = bitrate;
        context_->rc_buffer_size = bitrate;
        context_->pix_fmt = format;
        // One thread: ultrafast keeps up with the camera, and threads cost more than they save.
        context_->thread_count = 1;
        av_opt_set(context_->priv_data, "preset", "ultrafast", 0);
        av_opt_set(context_->priv_data, "tune", "zerolatency", 0);
        // Constant bit rate: the configured rate whatever the picture.
        av_opt_set(context_->priv_data, "nal-hrd", "cbr", 0);
        av_opt_set_int(context_->priv_data, "forced-idr", 1, 0);
        // The sequence parameter set opens every key frame: no delimiter before it. A floor
        // on the quantiser keeps the encoder cheap; filler data makes up the rate.
        av_opt_set(context_->priv_data, "x264-params", "aud=0:repeat-headers=1:qpmin=20", 0);
        return avcodec_open2(context_, codec, nullptr) >= 0;
    };
    nv21_ = open(AV_PIX_FMT_NV21);
    // An encoder without NV21 takes NV12, the chroma pairs swapped.
    if (!nv21_) {
        if (!open(AV_PIX_FMT_NV12)) return "libx264 refused the settings";
        nv12_.resize(static_cast<size_t>(width) * height / 2);
    }
    frame_->format = context_->pix_fmt;
    frame_->width = width;
    frame_->height = height;
    return "";
}

void H264Encoder::SetBitrate(int bitrate)
{
    if (bitrate > 0) pendingBitrate_ = bitrate;
}

bool H264Encoder::Encode(const uint8_t* nv21, int64_t index, bool forceKey, std::vector<EncodedFrame>* out)
{
    if (!context_) return false;
    if (pendingBitrate_ != bitrate_) {
        bitrate_ = pendingBitrate_;
        context_->bit_rate = bitrate_;
        context_->rc_max_rate = bitrate_;
        context_->rc_buffer_size = bitrate_;
    }
    // The frame borrows the caller's picture; the cast is there because AVFrame has no const data
    // pointers.
    frame_->data[0] = const_cast<uint8_t*>(nv21);
    frame_->linesize[0] = width_;
    if (nv21_) {
        frame_->data[1] = const_cast<uint8_t*>(nv21) + static_cast<size_t>(width_) * height_;
    } else {
        const uint8_t* vu = nv21 + static_cast<size_t>(width_) * height_;
        // NV21 stores V first and NV12 stores U first, so each pair is swapped.
        for (size_t i = 0; i + 1 < nv12_.size(); i += 2) {
            nv12_[i] = vu[i + 1];
            nv12_[i + 1] = vu[i];
        }
        frame_->data[1] = nv12_.data();
    }
    frame_->linesize[1] = width_;
    frame_->pts = index;
    frame_->pict_type = forceKey ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    frame_->key_frame = forceKey ? 1 : 0;
    if (avcodec_send_frame(context_, frame_) < 0) return false;
    while (true) {
        int result = avcodec_receive_packet(context_, packet_);
        // EAGAIN is the normal way out: the encoder wants the next picture before it gives more.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) break;
        if (result < 0) return false;
        EncodedFrame encoded;
        encoded.data.assign(packet_->data, packet_->data + packet_->size);
        encoded.key = (packet_->flags & AV_PKT_FLAG_KEY) != 0;
        out->push_back(std::move(encoded));
        av_packet_unref(packet_);
    }
    return true;
}

std::vector<uint8_t> EncodeJpeg(const uint8_t* nv21, int width, int height, int quality)
{
    QuietAvLog();
    std::vector<uint8_t> jpeg;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec) return jpeg;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    if (context && frame && packet) {
        context->width = width;
        context->height = height;
        context->time_base = AVRational{1, 30};
        context->pix_fmt = AV_PIX_FMT_YUVJ420P;
        context->flags |= AV_CODEC_FLAG_QSCALE;
        // Quality 1 to 100 onto the encoder's scale 2 (best) to 31.
        int q = quality > 0 && quality <= 100 ? quality : 80;
        // Integer division: 100 gives 2, 80 gives 2 + 5 = 7 and 1 gives 2 + 28 = 30. The factor
        // converts to libavcodec's lambda units.
        context->global_quality = FF_QP2LAMBDA * (2 + (100 - q) * 29 / 100);
        if (avcodec_open2(context, codec, nullptr) >= 0) {
            frame->format = AV_PIX_FMT_YUVJ420P;
            frame->width = width;
            frame->height = height;
            frame->quality = context->global_quality;
            if (av_frame_get_buffer(frame, 0) >= 0) {
                // Copied row by row because linesize may be padded beyond the width.
                for (int y = 0; y < height; ++y)
                    memcpy(frame->data[0] + y * frame->linesize[0], nv21 + static_cast<size_t>(y) * width, width);
                const uint8_t* vu = nv21 + static_cast<size_t>(width) * height;
                for (int y = 0; y < height / 2; ++y)
                    for (int x = 0; x < width / 2; ++x) {
                        frame->data[2][y * frame->linesize[2] + x] = vu[static_cast<size_t>(y) * width + 2 * x];
                        frame->data[1][y * frame->linesize[1] + x] = vu[static_cast<size_t>(y) * width + 2 * x + 1];
                    }
                frame->pts = 0;
                // The null frame flushes the encoder, so the one packet can be fetched at once. If
                // a step fails, jpeg stays empty and the frees below still run.
                if (avcodec_send_frame(context, frame) >= 0 && avcodec_send_frame(context, nullptr) >= 0 &&
                    avcodec_receive_packet(context, packet) >= 0)
                    jpeg.assign(packet->data, packet->data + packet->size);
            }
        }
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return jpeg;
}

}  // namespace qmr
