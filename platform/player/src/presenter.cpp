#include "presenter.h"

#include <pthread.h>

namespace qmrplayer {

namespace {

// The plane's own window looks at it every 10 ms; a panel at 60 Hz less often.
const auto kShortest = std::chrono::milliseconds(10);

}  // namespace

Presenter::Presenter(int threads)
{
    if (threads < 1) threads = 1;
    for (int k = 0; k < threads; k++) layers_.push_back(std::make_unique<kddisplay::VideoLayers>());
    for (int k = 0; k < threads; k++) threads_.emplace_back([this, k] { Run(static_cast<size_t>(k)); });
}

Presenter::~Presenter()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        quit_ = true;
        waiting_.clear();
        changed_.notify_all();
    }
    for (std::thread& t : threads_) t.join();
}

void Presenter::SetWindows(const std::vector<kddisplay::Window>& windows)
{
    // Presentations handed in before keep the windows they were made for.
    Drain();
    for (auto& l : layers_) l->SetWindows(windows);
}

void Presenter::Submit(std::vector<FramePtr> frames, int zoomed, kddisplay::Rect zoom)
{
    std::unique_lock<std::mutex> hold(lock_);
    // Composed after the one still waiting for a thread, this presentation
    // would overwrite it on the plane before a display could show it: it
    // takes its place. A play in real time waits for the one before, so it
    // never gets here.
    if (!waiting_.empty()) {
        Job& superseded = waiting_.back();
        superseded.frames = std::move(frames);
        superseded.zoomed = zoomed;
        superseded.zoom = zoom;
        return;
    }
    Job job;
    job.sequence = nextSequence_++;
    job.frames = std::move(frames);
    job.zoomed = zoomed;
    job.zoom = zoom;
    waiting_.push_back(std::move(job));
    changed_.notify_all();
}

void Presenter::Drain()
{
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return nextShown_ == nextSequence_; });
}

void Presenter::Clear()
{
    std::unique_lock<std::mutex> hold(lock_);
    nextSequence_ -= waiting_.size();
    waiting_.clear();
    changed_.wait(hold, [&] { return running_ == 0; });
    for (auto& l : layers_) l->Clear();
}

uint64_t Presenter::Shown()
{
    std::lock_guard<std::mutex> hold(lock_);
    return nextShown_;
}

void Presenter::Run(size_t worker)
{
    pthread_setname_np(pthread_self(), "presenter");
    kddisplay::VideoLayers& layers = *layers_[worker];
    std::unique_lock<std::mutex> hold(lock_);
    while (true) {
        changed_.wait(hold, [&] { return quit_ || !waiting_.empty(); });
        // A picture that stays on the plane for less than a display takes to
        // look at it is never seen: the next one waits that long, and a newer
        // one may take its place meanwhile.
        changed_.wait_until(hold, lastShown_ + kShortest, [&] { return quit_; });
        if (quit_) return;
        if (waiting_.empty()) continue;
        Job job = std::move(waiting_.front());
        waiting_.pop_front();
        running_++;
        hold.unlock();
        for (size_t i = 0; i < job.frames.size(); i++) {
            if (!job.frames[i]) {
                layers.Forget(static_cast<int>(i));
                continue;
            }
            layers.Put(static_cast<int>(i), PictureOf(job.frames[i].get()),
                       static_cast<int>(i) == job.zoomed ? job.zoom : kddisplay::Rect());
        }
        layers.Draw();
        job.frames.clear();
        hold.lock();
        changed_.wait(hold, [&] { return nextShown_ == job.sequence; });
        layers.Show();
        lastShown_ = std::chrono::steady_clock::now();
        nextShown_++;
        running_--;
        changed_.notify_all();
    }
}

}  // namespace qmrplayer
