/*
 * Paints numbered gradients into the video plane and notes when each was written. PutNext does one
 * picture under the lock, and the thread from Start repeats it until Stop. Screenshots are matched
 * to pictures through At and Number.
 */
#include "plane_feed.h"

namespace kdscreen_test {

PlaneFeed::~PlaneFeed()
{
    Stop();
}

uint32_t PlaneFeed::At(int n, int x, int y)
{
    uint32_t red = static_cast<uint32_t>(y / 2 + 5 * n) & 0xff;
    uint32_t green = static_cast<uint32_t>(x / 4 + 3 * n) & 0xff;
    uint32_t blue = static_cast<uint32_t>(n) & 0xff;
    return red << 16 | green << 8 | blue;
}

// Only the low byte is known, so it steps back from `newest` by at most 255. With newest 300 and
// blue 34, (300 - 34) & 0xff is 10, giving 290.
int PlaneFeed::Number(uint32_t rgb, int newest)
{
    int n = newest - ((newest - static_cast<int>(rgb & 0xff)) & 0xff);
    return n;
}

void PlaneFeed::Draw(int n)
{
    picture_.resize(plane_.Stride() * plane_.Height());
    for (int y = 0; y < plane_.Height(); y++) {
        uint32_t* row = reinterpret_cast<uint32_t*>(picture_.data() + y * plane_.Stride());
        for (int x = 0; x < plane_.Width(); x++) row[x] = At(n, x, y);
    }
}

int PlaneFeed::PutNext()
{
    std::lock_guard<std::mutex> hold(lock_);
    int n = next_.load();
    Draw(n);
    plane_.Write(picture_.data());
    // The time is stored before next_ moves on, so a picture counted by Written() already has one.
    // Picture 1024 reuses slot 0.
    times_[n % times_.size()] = std::chrono::steady_clock::now();
    next_ = n + 1;
    return n;
}

void PlaneFeed::Start(int perSecond)
{
    // Assigning to a thread that is still joinable would terminate the process.
    Stop();
    running_ = true;
    thread_ = std::thread([this, perSecond] {
        auto period = std::chrono::microseconds(1000000 / perSecond);
        auto due = std::chrono::steady_clock::now();
        while (running_) {
            PutNext();
            due += period;
            // A writer that fell behind on a loaded machine starts afresh
            // rather than writing the missed pictures back to back.
            auto now = std::chrono::steady_clock::now();
            if (due < now) due = now;
            std::this_thread::sleep_until(due);
        }
    });
}

void PlaneFeed::Stop()
{
    running_ = false;
    if (thread_.joinable()) thread_.join();
}

void PlaneFeed::Blank()
{
    std::lock_guard<std::mutex> hold(lock_);
    plane_.Blank();
}

std::chrono::steady_clock::time_point PlaneFeed::WrittenAt(int n) const
{
    std::lock_guard<std::mutex> hold(lock_);
    return times_[n % times_.size()];
}

}  // namespace kdscreen_test
