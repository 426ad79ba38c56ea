// One framework player: the media set, the display windows and the worker
// thread that decodes every stream and presents its frames at their media
// time, measured on the monotonic clock from the last start, seek or resume.
//
// One lock guards everything; the worker holds it while it decodes a frame
// and hands it to the presenter, and lets go while it waits for the next
// one, so a call waits at most one frame. Events are handed to the callback
// by the worker with the lock released.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "avi_source.h"
#include "display_layers.h"
#include "presenter.h"
#include "qmrplayer.h"
#include "video_codec.h"

namespace qmrplayer {

class Player {
public:
    Player(int id, QMRPLAYER_CALLBACK callback, void* user);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    int Id() const { return id_; }
    QMRPLAYER_HANDLE Handle() { return reinterpret_cast<QMRPLAYER_HANDLE>(this); }

    // Host paths. Empty when the files can be played, else why not and
    // (in *failed) which file.
    std::string SetMedia(const std::vector<std::string>& paths, bool image, size_t* failed);
    int GetMediaInfo(int index, QMRPLAYER_MEDIA_INFO* info);
    int SetDisplay(int index, const QMRPLAYER_DISPLAY& display, int flag);
    int Play();
    int Stop();
    int Reset();
    int Pause();
    int Resume();
    int Seek(int64_t ms);
    // From the picture shown, forward (ms > 0) or back.
    int Jump(int64_t ms);
    int Duration(uint64_t* ms);
    int Position(uint64_t* ms);
    int Zoom(const QMRPLAYER_RECT& rect);
    int Capture(const std::string& hostPath, int quality);
    int ExtractFrame(const QMRPLAYER_FRAME& request, const std::string& hostPath);

    // Benchmarks: unpaced, frames follow one another as fast as they decode.
    void SetPaced(bool paced);
    // Pictures presented since the last play started.
    uint64_t Presented();
    // Of those, the pictures composed on the plane (the others were overwritten unseen).
    uint64_t Composed();
    // Waits until the play ended (every stream presented to its end).
    bool WaitForEnd(int timeoutMs);

private:
    struct Track {
        const AviSource* source = nullptr;
        const AviVideoTrack* info = nullptr;
        std::unique_ptr<Decoder> decoder;
        int64_t next = 0;        // the next packet to decode
        bool drained = false;
        bool ended = false;
        std::deque<FramePtr> ready;
        FramePtr current;        // shown in the track's window
    };
    using Clock = std::chrono::steady_clock;

    void Run();
    void Deliver(std::unique_lock<std::mutex>& hold);
    void Fill(Track& t);
    int64_t TimeOf(const Track& t, const AVFrame* frame) const;
    void Reposition(Track& t, int64_t frame);
    void SeekTo(int64_t us);
    // Hands the pictures shown now to the presenter; wait: until they are on the plane.
    void Show(bool wait);
    void Anchor(int64_t mediaUs);
    // The window that fills the screen: the largest shown, the highest of equals.
    int MainWindow() const;
    int64_t EndUs() const;
    void Changed();
    void StopLocked();
    // The files are held only while a play (or a frame extraction) reads
    // them, so that a stopped player keeps no file of the card open. Empty
    // when every file is held again, else why not (and none is held).
    std::string HoldFiles();
    void ReleaseFiles();
    int ExtractLocked(const QMRPLAYER_FRAME& request, const std::string& hostPath);

    const int id_;
    const QMRPLAYER_CALLBACK callback_;
    void* const user_;

    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable ended_;
    std::thread worker_;
    bool quit_ = false;
    uint64_t generation_ = 0;      // changes with every call that changes what the worker does
    std::deque<int> events_;

    std::vector<std::unique_ptr<AviSource>> files_;
    FramePtr still_;               // image mode
    std::vector<Track> tracks_;
    std::vector<kddisplay::Window> windows_;
    Presenter presenter_;
    kddisplay::Rect zoom_;

    bool playing_ = false;
    bool paused_ = false;
    bool finished_ = false;        // every stream reached its end
    bool started_ = false;         // the first picture of this play was shown
    bool paced_ = true;
    bool lateReported_ = false;
    int64_t position_ = 0;         // media time of the first stream's picture, us
    int64_t clock_ = 0;            // media time of the last presentation, us
    int64_t nextSecond_ = 1000000;
    int64_t anchorMedia_ = 0;
    Clock::time_point anchorSteady_;
    uint64_t presented_ = 0;
    uint64_t composedBefore_ = 0;  // the presenter's count when the play started
};

}  // namespace qmrplayer
