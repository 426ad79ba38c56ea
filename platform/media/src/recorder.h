// What one recorder handle holds between calls: the configuration given so
// far, the live settings the running session reads, and the session itself.
#pragma once

#include "display_layers.h"
#include "qmrbb.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qmr {

class Session;

class Recorder {
public:
    explicit Recorder(int id);
    ~Recorder();

    int Id() const { return id_; }
    QMRBB_HANDLE Handle() { return reinterpret_cast<QMRBB_HANDLE>(this); }

    int SetMedia(const QMRBB_MEDIA_PARAM& media);
    int SetDisplay(const QMRBB_DISPLAY* windows, int count);
    int SetBitrate(int channel, int bitrate);
    int Start(const QMRBB_START_PARAM& start);
    int Stop();
    int SetStatus(int status);
    int CaptureJpeg(int type);
    // The live view: the display windows of the channels, drawn from every
    // camera picture while recording.
    void ShowLive(int channel, const uint8_t* nv21, int width, int height);

    // Read by the session at any time.
    QMRBB_ANALYSIS Analysis();
    void SetAnalysis(const QMRBB_ANALYSIS& analysis);
    bool Seamless();
    void SetSeamless(bool on);
    bool PeekAudio();
    void SetPeekAudio(bool on);
    std::vector<uint8_t> UserData();
    void SetUserData(const void* data, size_t size);

private:
    int id_;
    std::mutex runLock_;            // one start or stop at a time
    std::unique_ptr<Session> session_;
    std::mutex lock_;               // the settings below
    bool haveMedia_ = false;
    QMRBB_MEDIA_PARAM media_{};
    std::vector<QMRBB_DISPLAY> display_;
    int bitrate_[QMRBB_MAX_VIDEO] = {0, 0, 0, 0, 0};
    QMRBB_ANALYSIS analysis_{};
    bool seamless_ = true;
    bool peekAudio_ = false;
    std::vector<uint8_t> userData_;
    kddisplay::VideoLayers live_;
    kddisplay::Rect liveCrop_[QMRBB_MAX_VIDEO];
};

}  // namespace qmr
