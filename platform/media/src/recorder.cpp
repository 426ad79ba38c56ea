/*
 * Stores the settings of one recorder handle and runs the session that records with them. SetMedia
 * must come before Start, which turns the stored record into one set-up per camera channel and
 * hands them to a new Session. Later commands are posted to that session, and a bit rate is also
 * kept for the next start. runLock_ guards the session and lock_ the settings; ShowLive and the
 * getters take lock_ alone, so they can go on while a start or stop holds runLock_.
 */
#include "recorder.h"

#include "klv_log.h"
#include "media_sim.h"
#include "session.h"

#include <algorithm>
#include <cstring>

namespace qmr {

namespace {

const char* const kWho = "QMR";
const int kDefaultBitrate = 4000000;

}  // namespace

// The user data buffer gets its full size here, zeroed, and keeps that size from then on.
Recorder::Recorder(int id) : id_(id), userData_(sizeof(QMRBB_USERDATA), 0) {}

Recorder::~Recorder()
{
    // The session holds a pointer to this recorder, so it must end before the members go.
    Stop();
}

int Recorder::SetMedia(const QMRBB_MEDIA_PARAM& media)
{
    std::lock_guard<std::mutex> hold(lock_);
    // Takes effect at the next Start; a running session keeps its set-up.
    media_ = media;
    haveMedia_ = true;
    return 0;
}

int Recorder::SetDisplay(const QMRBB_DISPLAY* windows, int count)
{
    // A count of zero is valid even with a null list and clears all windows.
    if (count < 0 || (count > 0 && !windows)) return -1;
    std::vector<kddisplay::Window> live(QMRBB_MAX_VIDEO);
    {
        std::lock_guard<std::mutex> hold(lock_);
        display_.assign(windows, windows + count);
        for (const QMRBB_DISPLAY& d : display_) {
            // Such a window has no live picture to place, and its channel would index outside the
            // arrays. If two windows name one channel, the later one wins.
            if (d.channel < 0 || d.channel >= QMRBB_MAX_VIDEO) continue;
            kddisplay::Window& w = live[d.channel];
            w.rect = kddisplay::Rect{d.startx, d.starty, d.width, d.height};
            w.layer = d.toporder;
            w.shown = d.enable != 0;
            liveCrop_[d.channel] = kddisplay::Rect{d.cropX, d.cropY, d.cropWidth, d.cropHeight};
        }
    }
    live_.SetWindows(live);
    // With every window switched off the live view goes dark at once.
    if (std::none_of(live.begin(), live.end(), [](const kddisplay::Window& w) { return w.shown; })) live_.Clear();
    return 0;
}

void Recorder::ShowLive(int channel, const uint8_t* nv21, int width, int height)
{
    kddisplay::Picture picture;
    picture.format = kddisplay::Picture::NV21;
    picture.width = width;
    picture.height = height;
    picture.data[0] = nv21;
    // NV21 puts the interleaved chroma right after the luma: at 1920x1080 it starts at byte
    // 2073600. Its rows are as long as the luma rows, hence the equal strides.
    picture.data[1] = nv21 + static_cast<size_t>(width) * height;
    picture.stride[0] = picture.stride[1] = width;
    kddisplay::Rect crop;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (channel >= 0 && channel < QMRBB_MAX_VIDEO) crop = liveCrop_[channel];
    }
    if (live_.Put(channel, picture, crop)) live_.Compose();
}

int Recorder::SetBitrate(int channel, int bitrate)
{
    if (channel < 0 || channel >= QMRBB_MAX_VIDEO || bitrate <= 0) return -1;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Kept for later starts, then posted to a running session. The two locks are taken in
        // turn, not nested.
        bitrate_[channel] = bitrate;
    }
    std::lock_guard<std::mutex> run(runLock_);
    if (session_) session_->PostBitrate(channel, bitrate);
    return 0;
}

int Recorder::Start(const QMRBB_START_PARAM& start)
{
    SessionSetup setup;
    setup.start = start;
    setup.initialDropMs = start.initdropms;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!haveMedia_) {
            KlvTrace(-1, kWho, "start without a media record");
            return -1;
        }
        setup.audioDump = media_.audioDumpCallback;
        int total = std::min(std::max(media_.totalvideo, 0), QMRBB_MAX_VIDEO);
        for (int k = 0; k < total; ++k) {
            const QMRBB_VIDEO_PARAM& v = media_.vparam[k];
            ChannelSetup c;
            // The number is the record's position, not its channel field, so a skipped record does
            // not renumber those after it.
            c.channel = k;
            bool encode = v.encodeWidth > 0 && v.encodeHeight > 0;
            // Clearing the lowest bit makes the size even, as 4:2:0 chroma needs: 1081 becomes
            // 1080. The encode size counts when both its sides are positive.
            c.width = (encode ? v.encodeWidth : v.captureWidth) & ~1;
            c.height = (encode ? v.encodeHeight : v.captureHeight) & ~1;
            if (c.width <= 0 || c.height <= 0) {
                KlvTrace(-1, kWho, "channel %d has a picture of %dx%d; skipped", k, c.width, c.height);
                continue;
            }
            // Also keeps the rate from being zero, by which ChannelWorker::Run divides.
            c.fps = v.captureFramerate > 0 && v.captureFramerate <= 120 ? v.captureFramerate : 30;
            if (c.fps != v.captureFramerate) KlvTrace(-1, kWho, "channel %d frame rate %d; using %d", k, v.captureFramerate, c.fps);
            c.gop = v.gop > 0 ? v.gop : c.fps;
            // A rate given through SetBitrate outranks the media record, even one set later.
            c.bitrate = bitrate_[k] > 0 ? bitrate_[k] : v.bitrate;
            if (c.bitrate <= 0) {
                KlvTrace(-1, kWho, "channel %d bit rate %d; using %d", k, c.bitrate, kDefaultBitrate);
                c.bitrate = kDefaultBitrate;
            }
            c.jpegQuality = v.jpegQuality > 0 ? v.jpegQuality : 80;
            if (v.fontOverlayCallback && (v.textOn || v.textoverlay)) {
                c.font = v.fontOverlayCallback;
                c.textX = v.textOn ? v.textX : 8;
                c.textY = v.textOn ? v.textY : 4;
            }
            c.text = v.textCallback;
            c.motion = v.motionCallback;
            c.raw = v.raw ? v.rawCallback : nullptr;
            c.stopngo = v.stopngo ? v.stopNGoCallback : nullptr;
            c.captureError = v.capErrCallback;
            setup.channels.push_back(c);
        }
    }
    // All refusals over settings come before the running session is touched, so a bad start leaves
    // it recording.
    if (setup.channels.empty()) {
        KlvTrace(-1, kWho, "start without a camera channel");
        return -1;
    }
    std::lock_guard<std::mutex> run(runLock_);
    // A start while started closes the running files first; the recorder asked for no stop, so it hears none.
    if (session_) {
        session_->Stop();
        session_.reset();
    }
    auto session = std::make_unique<Session>(this, setup);
    std::string why = session->Start();
    if (!why.empty()) {
        KlvTrace(-1, kWho, "start failed: %s", why.c_str());
        // Ends whatever the failed start had already begun. The former session is gone by now, so
        // the recorder is left stopped.
        session->Stop();
        return -1;
    }
    session_ = std::move(session);
    return 0;
}

int Recorder::Stop()
{
    std::lock_guard<std::mutex> run(runLock_);
    if (session_) {
        session_->Stop();
        session_.reset();
        // Cleared after the session is gone, so that no late camera picture lights the view again.
        live_.Clear();
    }
    return 0;
}

int Recorder::SetStatus(int status)
{
    std::lock_guard<std::mutex> run(runLock_);
    // A session that ended by itself stays in place until the next Stop or Start, so its presence
    // alone does not mean it is running.
    if (!session_ || session_->Ended()) return -1;
    session_->PostStatus(status);
    return 0;
}

int Recorder::CaptureJpeg(int type)
{
    if (type != QMRBB_JPEG_EVENT && type != QMRBB_JPEG_MANUAL) return -1;
    std::lock_guard<std::mutex> run(runLock_);
    if (!session_ || session_->Ended()) return -1;
    session_->PostJpeg(type);
    return 0;
}

QMRBB_ANALYSIS Recorder::Analysis()
{
    std::lock_guard<std::mutex> hold(lock_);
    return analysis_;
}

void Recorder::SetAnalysis(const QMRBB_ANALYSIS& analysis)
{
    std::lock_guard<std::mutex> hold(lock_);
    analysis_ = analysis;
}

bool Recorder::Seamless()
{
    std::lock_guard<std::mutex> hold(lock_);
    return seamless_;
}

void Recorder::SetSeamless(bool on)
{
    std::lock_guard<std::mutex> hold(lock_);
    seamless_ = on;
}

bool Recorder::PeekAudio()
{
    std::lock_guard<std::mutex> hold(lock_);
    return peekAudio_;
}

void Recorder::SetPeekAudio(bool on)
{
    std::lock_guard<std::mutex> hold(lock_);
    peekAudio_ = on;
}

std::vector<uint8_t> Recorder::UserData()
{
    std::lock_guard<std::mutex> hold(lock_);
    return userData_;
}

void Recorder::SetUserData(const void* data, size_t size)
{
    std::lock_guard<std::mutex> hold(lock_);
    // Zeroed first so that a short record leaves no bytes of a longer one before it; a record
    // larger than the buffer is cut.
    std::fill(userData_.begin(), userData_.end(), 0);
    memcpy(userData_.data(), data, std::min(size, userData_.size()));
}

}  // namespace qmr
