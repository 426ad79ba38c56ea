// The capture-and-encode thread of one camera channel.
#include "session.h"

#include "app_font.h"
#include "klv_log.h"
#include "media_sim.h"

#include <cstring>

namespace qmr {

// Builds the camera from the set-up's size and channel. The encoder stays closed until Open, and
// the bit rate gets its own member because Run reads it again for each frame.
ChannelWorker::ChannelWorker(Session* session, const ChannelSetup& setup)
    : session_(session), setup_(setup), camera_(setup.width, setup.height, setup.channel), bitrate_(setup.bitrate)
{
}

ChannelWorker::~ChannelWorker()
{
    // Destroying a joinable std::thread ends the process, so the thread is waited for here. Run
    // returns once the session is stopping or its wait fails.
    Join();
}

std::string ChannelWorker::Open()
{
    return encoder_.Open(camera_.Width(), camera_.Height(), setup_.fps, setup_.gop, setup_.bitrate);
}

void ChannelWorker::Start()
{
    thread_ = std::thread([this] { Run(); });
}

void ChannelWorker::Join()
{
    if (thread_.joinable()) thread_.join();
}

// Keeps the earliest pending key frame time; INT64_MAX means none. With 5000000 pending, a request
// for 3000000 replaces it and one for 7000000 changes nothing. A failed exchange reloads current,
// so the comparison is made again.
void ChannelWorker::RequestKeyAt(int64_t time)
{
    int64_t current = keyAt_.load();
    while (time < current && !keyAt_.compare_exchange_weak(current, time)) {
    }
}

void ChannelWorker::Run()
{
    std::vector<uint8_t> frame(camera_.FrameBytes());
    std::string overlay;
    const int fps = setup_.fps;
    std::vector<EncodedFrame> encoded;
    for (int64_t n = 0; !session_->Stopping(); ++n) {
        // Microseconds, multiplied before dividing so rounding does not add up: at 30 fps frame 1
        // is at 33333 and frame 3 at exactly 100000.
        int64_t time = n * 1000000 / fps;
        if (!session_->WaitUntil(time)) break;
        camera_.Render(n, frame.data());

        // The overlay line: asked for once per second of video, drawn into every frame.
        if (setup_.font && n % fps == 0) {
            char text[256] = {0};
            setup_.font(text, sizeof text, 0);
            text[sizeof text - 1] = '\0';
            if (overlay != text) MediaSimLog("callback font-overlay channel=" + std::to_string(setup_.channel) + " text=" + text);
            overlay = text;
        }
        if (!overlay.empty()) {
            APP_FONT_LAYOUT layout{setup_.textX, setup_.textY, 0xFFFF, 0, camera_.Width(), camera_.Height()};
            AppFontDraw_YUV_Double(frame.data(), overlay.c_str(), &layout);
        }
        // Runs before the live view, the encoders and the JPEG, so what the callback changes in
        // the frame shows in all of them.
        if (setup_.text) setup_.text("ISP", frame.data(), 0, camera_.Width(), camera_.Height());
        session_->ShowLive(setup_.channel, frame.data(), camera_.Width(), camera_.Height());

        bool force = false;
        int64_t keyAt = keyAt_.load();
        // If an earlier request slips in after the load, the exchange fails and that request stays
        // pending for the next frame.
        if (time >= keyAt && keyAt_.compare_exchange_strong(keyAt, INT64_MAX)) force = true;
        encoder_.SetBitrate(bitrate_);
        encoded.clear();
        if (!encoder_.Encode(frame.data(), n, force, &encoded)) KlvTrace(-1, "QMR", "channel %d: frame %lld not encoded", setup_.channel, static_cast<long long>(n));
        for (EncodedFrame& e : encoded) {
            Packet p;
            p.kind = Packet::Video;
            p.channel = setup_.channel;
            p.time = time;
            p.key = e.key;
            p.data = std::make_shared<const std::vector<uint8_t>>(std::move(e.data));
            session_->Push(std::move(p));
        }

        // Time-lapse: one picture per second of real time, every one a key frame.
        if (timelapse_ && n % fps == 0) {
            if (!timelapseEncoder_) {
                // The pointer stays set even when Open fails, so the failure is logged once and
                // not tried again.
                timelapseEncoder_ = std::make_unique<H264Encoder>();
                std::string why = timelapseEncoder_->Open(camera_.Width(), camera_.Height(), timelapseFps_, 1, bitrate_);
                if (!why.empty()) KlvTrace(-1, "QMR", "channel %d: time-lapse encoder: %s", setup_.channel, why.c_str());
            }
            encoded.clear();
            // Time-lapse pictures have their own count: at 30 fps, camera frames 0, 30 and 60
            // become pictures 0, 1 and 2.
            timelapseEncoder_->Encode(frame.data(), timelapseFrames_++, true, &encoded);
            for (EncodedFrame& e : encoded) {
                Packet p;
                p.kind = Packet::Timelapse;
                p.channel = setup_.channel;
                p.time = time;
                p.key = true;
                p.data = std::make_shared<const std::vector<uint8_t>>(std::move(e.data));
                session_->Push(std::move(p));
            }
        }

        // Taking the type and clearing it in one step makes one request give one picture; 0 means
        // no request.
        if (int type = jpeg_.exchange(0)) {
            Packet p;
            p.kind = Packet::Jpeg;
            p.channel = setup_.channel;
            p.time = time;
            p.jpegType = type;
            p.data = std::make_shared<const std::vector<uint8_t>>(
                EncodeJpeg(frame.data(), camera_.Width(), camera_.Height(), setup_.jpegQuality));
            session_->Push(std::move(p));
        }
    }
}

}  // namespace qmr
