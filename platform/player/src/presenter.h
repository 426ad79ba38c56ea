// Puts a play's pictures on the video layer: each presentation (the frames
// of every stream at one media time) is scaled and composed by one of the
// presenter's threads, each with display layers of its own, and the composed
// pictures reach the plane in the order they were handed in. So decoding,
// scaling and composing overlap. A presentation that would only be
// overwritten before a display could show it is not composed: pictures
// reach the plane at most every 10 ms, and one handed in while another
// still waits takes its place. A play in real time hands a presentation in
// only once the one before is on the plane, so it shows every picture.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "display_layers.h"
#include "video_codec.h"

namespace qmrplayer {

class Presenter {
public:
    explicit Presenter(int threads);
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    void SetWindows(const std::vector<kddisplay::Window>& windows);
    // One presentation: a frame per window (null: the window shows nothing),
    // the window shown zoomed and its zoom. Never waits: while every thread
    // is busy it waits for one, and the next presentation takes its place.
    void Submit(std::vector<FramePtr> frames, int zoomed, kddisplay::Rect zoom);
    // Waits until every presentation handed in is on the plane.
    void Drain();
    // Drops what waits, finishes what runs, forgets the pictures and blanks the plane.
    void Clear();
    // Presentations composed on the plane so far.
    uint64_t Shown();

private:
    struct Job {
        uint64_t sequence = 0;
        std::vector<FramePtr> frames;
        int zoomed = -1;
        kddisplay::Rect zoom;
    };
    void Run(size_t worker);

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Job> waiting_;
    size_t running_ = 0;
    uint64_t nextSequence_ = 0;
    uint64_t nextShown_ = 0;       // the sequence whose turn it is on the plane
    bool quit_ = false;
    std::chrono::steady_clock::time_point lastShown_;   // the last picture put on the plane
    std::vector<std::unique_ptr<kddisplay::VideoLayers>> layers_;   // one per thread
    std::vector<std::thread> threads_;
};

}  // namespace qmrplayer
