// Stands in for the recorder's live view or the player in kdscreen's tests
// and benchmarks: writes numbered pictures into the board's video plane, one
// by one or at a camera's steady rate. Picture n is a gradient that moves
// with n and carries n's low byte in every pixel's blue, so any pixel of a
// screenshot where the video shows through tells which picture it is.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "board_plane.h"

namespace kdscreen_test {

class PlaneFeed {
public:
    PlaneFeed() = default;
    ~PlaneFeed();
    PlaneFeed(const PlaneFeed&) = delete;
    PlaneFeed& operator=(const PlaneFeed&) = delete;

    bool Open() { return plane_.Open(); }
    // Writes the next picture at once; its number.
    int PutNext();
    // From the next number on, `perSecond` pictures a second until Stop().
    void Start(int perSecond);
    void Stop();
    void Blank();
    // Pictures written so far (numbers 0 .. Written() - 1).
    int Written() const { return next_.load(); }
    // When picture n was written (steady clock), for the last 1024 pictures.
    std::chrono::steady_clock::time_point WrittenAt(int n) const;

    // Pixel (x, y) of picture n, 0xRRGGBB.
    static uint32_t At(int n, int x, int y);
    // The newest picture number up to `newest` that a pixel of it could be.
    static int Number(uint32_t rgb, int newest);
    // Whether a pixel is pixel (x, y) of picture n.
    static bool Is(uint32_t rgb, int n, int x, int y) { return (rgb & 0xffffff) == At(n, x, y); }

private:
    void Draw(int n);

    BoardVideoPlane plane_;
    std::vector<uint8_t> picture_;
    std::atomic<int> next_{0};
    std::atomic<bool> running_{false};
    std::thread thread_;
    mutable std::mutex lock_;   // one writer at a time, and the times
    std::vector<std::chrono::steady_clock::time_point> times_ = std::vector<std::chrono::steady_clock::time_point>(1024);
};

}  // namespace kdscreen_test
