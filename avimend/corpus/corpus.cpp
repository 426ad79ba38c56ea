// Test recordings: frames from libx264 through libavcodec, written by AviWriter.
#include "corpus.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#ifdef KD_CORPUS_HAVE_AVCODEC
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}
#endif

namespace {

// One frame as it goes into a video chunk. Its place in the vector is its frame number, which
// CorpusWrite relies on to interleave the cameras.
struct Packet {
    std::vector<uint8_t> data;
    bool key = false;
};

// xorshift32: the same bytes on every run.
struct Random {
    uint32_t state;
    // A state of zero would stay zero through every shift and xor, so a zero seed is replaced by a
    // fixed other one.
    explicit Random(uint32_t seed) : state(seed ? seed : 0x9E3779B9u) {}
    uint32_t Next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

// Gives 60 for 2 seconds at 30 frames per second. CorpusWrite refuses a result of zero or less
// before packets are made from it.
int FrameCount(const CorpusOptions& options)
{
    return options.frames > 0 ? options.frames : options.seconds * options.fps;
}

// Falling back to the frame rate gives one key frame per second. It is never zero here, because
// CorpusWrite demands a positive rate first, so it can be used as a divisor.
int Gop(const CorpusOptions& options)
{
    return options.gop > 0 ? options.gop : options.fps;
}

// Payloads shaped like an Annex B stream: a key frame starts with a sequence
// parameter set, the others with a slice. Sizes vary, odd and even.
std::vector<Packet> SyntheticPackets(const CorpusOptions& options, int camera)
{
    // The camera number goes into the seed so that two cameras get different payloads.
    Random random(0x1234u + static_cast<uint32_t>(camera));
    std::vector<Packet> packets(FrameCount(options));
    for (size_t i = 0; i < packets.size(); i++) {
        Packet& packet = packets[i];
        // Frame 0 is always a key frame; with a distance of 30 the next ones are 30 and 60.
        packet.key = i % Gop(options) == 0;
        // Sizes run from 200 to 1199 bytes, so there is always room for the five bytes copied over
        // the front below.
        size_t size = 200 + random.Next() % 1000;
        packet.data.resize(size);
        for (uint8_t& byte : packet.data) byte = static_cast<uint8_t>(random.Next());
        // The low five bits of the last byte are the H.264 unit type: 0x67 gives 7, a sequence
        // parameter set, and 0x41 gives 1, a slice.
        const uint8_t start[5] = {0, 0, 0, 1, static_cast<uint8_t>(packet.key ? 0x67 : 0x41)};
        memcpy(packet.data.data(), start, sizeof start);
    }
    return packets;
}

#ifdef KD_CORPUS_HAVE_AVCODEC

// A moving pattern with a bright box crossing it, plus grain when asked.
void FillFrame(AVFrame* frame, int index, int camera, int noise, Random* random)
{
    int width = frame->width;
    int height = frame->height;
    // The remainder keeps the 32-pixel box inside the picture: at width 320 its left edge stays
    // within 0 to 287, and frame 50 of camera 0 puts it at 350 % 288 = 62. In a picture of 32
    // pixels or less it stays at 0 and is clipped by the loops.
    int boxX = (index * 7 + camera * 40) % (width > 32 ? width - 32 : 1);
    int boxY = (index * 3) % (height > 32 ? height - 32 : 1);
    for (int y = 0; y < height; y++) {
        uint8_t* row = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
        for (int x = 0; x < width; x++) {
            int value = ((x + index * 2) ^ (y + index + camera * 17)) & 0xFF;
            if (x >= boxX && x < boxX + 32 && y >= boxY && y < boxY + 32) value = 235;
            // An amplitude of 10 takes a remainder of 0 to 20 and shifts it to -10 to 10. The
            // result may leave the byte range, which the clamp to 16 to 235 below takes care of.
            if (noise) value += static_cast<int>(random->Next() % (2 * noise + 1)) - noise;
            row[x] = static_cast<uint8_t>(value < 16 ? 16 : value > 235 ? 235 : value);
        }
    }
    // The two colour planes have half the width and height in YUV 4:2:0. Their values stay within
    // 64 to 191.
    for (int plane = 1; plane < 3; plane++) {
        for (int y = 0; y < height / 2; y++) {
            uint8_t* row = frame->data[plane] + static_cast<ptrdiff_t>(y) * frame->linesize[plane];
            for (int x = 0; x < width / 2; x++)
                row[x] = static_cast<uint8_t>(64 + ((plane == 1 ? x : y) + index) % 128);
        }
    }
}

// Collects whatever the encoder has ready. Wanting more input and being fully flushed both count
// as success, so the same loop serves after each frame and after the final flush.
int Drain(AVCodecContext* context, AVPacket* packet, std::vector<Packet>* out, std::string* error)
{
    for (;;) {
        int result = avcodec_receive_packet(context, packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return 1;
        if (result < 0) {
            *error = "encoder failed";
            return 0;
        }
        Packet stored;
        // The bytes are copied because the unref below gives up the encoder's buffer.
        stored.data.assign(packet->data, packet->data + packet->size);
        stored.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        av_packet_unref(packet);
        // Holds the encoder to the promise that each key frame carries its parameter sets in
        // front. A three-byte start code or another unit in first place is refused as well.
        if (stored.key && (stored.data.size() < 5 || stored.data[0] != 0 || stored.data[1] != 0 ||
                           stored.data[2] != 0 || stored.data[3] != 1 || stored.data[4] != 0x67)) {
            *error = "a key frame does not begin with its sequence parameter set";
            return 0;
        }
        out->push_back(std::move(stored));
    }
}

// Encodes one camera into memory. After the allocations each step runs only while ok holds, and
// both outcomes reach the frees at the end, so a new step should clear ok and not return early.
int EncodePackets(const CorpusOptions& options, int camera, std::vector<Packet>* out, std::string* error)
{
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        *error = "libavcodec has no libx264 encoder";
        return 0;
    }
    av_log_set_level(AV_LOG_ERROR);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    int ok = context && frame && packet;
    if (ok) {
        context->width = options.width;
        context->height = options.height;
        // One tick lasts one frame, which is why the frame index can serve as the timestamp.
        context->time_base = AVRational{1, options.fps};
        context->framerate = AVRational{options.fps, 1};
        context->pix_fmt = AV_PIX_FMT_YUV420P;
        context->bit_rate = options.bitrate;
        // Equal upper and lower limits, together with scenecut=0 below, put key frames exactly at
        // the chosen distance; a scene change adds none.
        context->gop_size = Gop(options);
        context->keyint_min = Gop(options);
        // Without B-frames packets come out in display order, so packet i belongs to frame i.
        context->max_b_frames = 0;
        // No global header: the parameter sets go in front of every key frame.
        av_opt_set(context->priv_data, "preset", "ultrafast", 0);
        av_opt_set(context->priv_data, "x264-params", "repeat-headers=1:scenecut=0", 0);
        ok = avcodec_open2(context, codec, nullptr) == 0;
        if (!ok) *error = "cannot open libx264";
    }
    if (ok) {
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = options.width;
        frame->height = options.height;
        ok = av_frame_get_buffer(frame, 0) == 0;
        if (!ok) *error = "no frame buffer";
    }
    Random random(0xC0FFEEu + static_cast<uint32_t>(camera));
    int frames = FrameCount(options);
    for (int i = 0; ok && i < frames; i++) {
        // The encoder may still hold a reference to the picture sent before. This call then gives
        // the frame a buffer of its own, so that drawing does not alter a picture waiting to be
        // encoded.
        ok = av_frame_make_writable(frame) == 0;
        if (!ok) break;
        FillFrame(frame, i, camera, options.noise, &random);
        frame->pts = i;
        ok = avcodec_send_frame(context, frame) == 0 && Drain(context, packet, out, error);
    }
    // The null frame tells the encoder that no more input follows, and it hands out the frames it
    // held back.
    if (ok) ok = avcodec_send_frame(context, nullptr) == 0 && Drain(context, packet, out, error);
    // CorpusWrite reads one packet per frame by index, so a short vector would be read past its
    // end.
    if (ok && static_cast<int>(out->size()) != frames) {
        *error = "the encoder lost frames";
        ok = 0;
    }
    if (!ok && error->empty()) *error = "encoding failed";
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return ok;
}

#endif

}  // namespace

// Sets the reason only when it returns 0. CorpusWrite also uses it to fill its error text in a
// build without libavcodec.
int CorpusEncoderAvailable(std::string* why)
{
#ifdef KD_CORPUS_HAVE_AVCODEC
    if (avcodec_find_encoder_by_name("libx264")) return 1;
    *why = "libavcodec here has no libx264 encoder";
    return 0;
#else
    *why = "built without libavcodec (pkg-config libavcodec libavutil not found)";
    return 0;
#endif
}

// The packets of all cameras are made before the file is opened, so refused options or a failed
// encoding leave an existing file at path untouched. For each frame the file then gets one chunk
// per camera, then audio, then user data.
int CorpusWrite(const CorpusOptions& options, const std::string& path, const std::string& trailerPath,
                CorpusRecording* recording, std::string* error)
{
    if (options.cameras < 1 || options.cameras > 2 || options.fps <= 0 || FrameCount(options) <= 0) {
        *error = "one or two cameras, a positive frame rate and at least one frame";
        return 0;
    }
    std::vector<std::vector<Packet>> video(options.cameras);
    for (int camera = 0; camera < options.cameras; camera++) {
        if (options.synthetic) {
            video[camera] = SyntheticPackets(options, camera);
            continue;
        }
#ifdef KD_CORPUS_HAVE_AVCODEC
        if (!EncodePackets(options, camera, &video[camera], error)) return 0;
#else
        CorpusEncoderAvailable(error);
        return 0;
#endif
    }

    AviLayout layout;
    layout.video.assign(options.cameras, AviVideoFormat{options.width, options.height});
    layout.fps = options.fps;
    layout.audio = options.audio;
    layout.userData = options.userData;
    AviWriter writer;
    if (!writer.Open(path, layout)) {
        *error = writer.Error();
        return 0;
    }
    const int rate = layout.audioRate;
    int64_t samplesWritten = 0;
    std::vector<uint8_t> pcm;
    int frames = FrameCount(options);
    for (int i = 0; i < frames; i++) {
        for (int camera = 0; camera < options.cameras; camera++) {
            const Packet& packet = video[camera][i];
            if (!writer.WriteVideo(camera, packet.data.data(), packet.data.size(), packet.key)) {
                *error = writer.Error();
                return 0;
            }
        }
        if (options.audio) {
            // The samples that belong up to the end of this frame: a 440 Hz tone.
            int64_t due = static_cast<int64_t>(i + 1) * rate / options.fps;
            pcm.clear();
            // The target is worked out from the start of the recording, so rounding does not add
            // up. At 16000 Hz and 30 frames per second it is 533, 1066 and 1600 after three
            // frames, which gives chunks of 533, 533 and 534 samples. The running count also
            // carries the tone on smoothly from chunk to chunk.
            for (; samplesWritten < due; samplesWritten++) {
                double t = static_cast<double>(samplesWritten) / rate;
                int16_t sample = static_cast<int16_t>(8000.0 * sin(2.0 * 3.14159265358979 * 440.0 * t));
                // PCM in AVI is little-endian, low byte first.
                pcm.push_back(static_cast<uint8_t>(sample & 0xFF));
                pcm.push_back(static_cast<uint8_t>((sample >> 8) & 0xFF));
            }
            if (!writer.WriteAudio(pcm.data(), pcm.size())) {
                *error = writer.Error();
                return 0;
            }
        }
        if (options.userData) {
            uint8_t record[64] = {0};
            snprintf(reinterpret_cast<char*>(record), sizeof record, "frame %d speed %d", i, 40 + i % 20);
            if (!writer.WriteUserData(record, sizeof record)) {
                *error = writer.Error();
                return 0;
            }
        }
    }
    recording->chunks = writer.Chunks();
    recording->moviList = writer.MoviListOffset();
    recording->videoFrames.assign(options.cameras, frames);
    int ok = trailerPath.empty() ? writer.Abandon() : writer.Finish(trailerPath);
    if (!ok) {
        *error = writer.Error();
        return 0;
    }
    // The length is measured after the close, so it includes the index and trailer when they were
    // written.
    RiffFile file;
    if (!file.Open(path, "rb")) {
        *error = "cannot reopen " + path;
        return 0;
    }
    recording->length = static_cast<uint64_t>(file.Length());
    return 1;
}

int CorpusCut(const std::string& path, uint64_t length, const std::vector<uint8_t>& stale, std::string* error)
{
    RiffFile file;
    if (!file.Open(path, "r+b")) {
        *error = "cannot open " + path;
        return 0;
    }
    // The cut must come first, since the stale bytes are written at the new end. A close that
    // fails counts as a failed cut.
    if (!file.Truncate(length) || (!stale.empty() && !file.WriteAt(length, stale.data(), stale.size())) ||
        !file.Close()) {
        *error = "cannot cut " + path;
        return 0;
    }
    return 1;
}

std::vector<uint8_t> CorpusStaleBytes(size_t count, uint32_t seed)
{
    // High bytes are never digits, so no position among them reads as a chunk id.
    Random random(seed);
    std::vector<uint8_t> bytes(count);
    // Setting the top bit gives values from 0x80 to 0xFF; the digit '0', 0x30, would become 0xB0.
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(0x80 | random.Next());
    return bytes;
}
