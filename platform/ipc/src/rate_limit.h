// Keeps a repeated failure to at most one log line per interval.
#pragma once

#include <chrono>
#include <mutex>

namespace kdipc {

class RateLimit {
public:
    explicit RateLimit(std::chrono::milliseconds interval = std::chrono::seconds(1)) : interval_(interval) {}

    // Counts one occurrence; true when a line may be printed now, with the
    // occurrences since the last printed line (this one included) in *since.
    bool Allow(long* since)
    {
        std::lock_guard<std::mutex> hold(lock_);
        ++pending_;
        auto now = std::chrono::steady_clock::now();
        if (printedOnce_ && now - lastLine_ < interval_) return false;
        printedOnce_ = true;
        lastLine_ = now;
        *since = pending_;
        pending_ = 0;
        return true;
    }

private:
    std::mutex lock_;
    std::chrono::milliseconds interval_;
    std::chrono::steady_clock::time_point lastLine_{};
    bool printedOnce_ = false;
    long pending_ = 0;
};

}  // namespace kdipc
