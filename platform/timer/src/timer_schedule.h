// The deadlines of the timer slots, kept apart from the thread that waits for
// them so the order of expiries can be checked on a clock the test moves.
#pragma once

#include <chrono>
#include <cstdint>
#include <set>
#include <tuple>
#include <vector>

namespace kdtimer {

using Clock = std::chrono::steady_clock;

class TimerSchedule {
public:
    struct Expiry {
        int id;
        uint64_t generation;   // changes when the slot is started again or killed
    };

    explicit TimerSchedule(int count);

    int Count() const { return static_cast<int>(slots_.size()); }
    bool Valid(int id) const { return id >= 0 && id < Count(); }

    // Runs slot `id` every `period` from `now`; a running slot starts its period again.
    bool Start(int id, Clock::duration period, Clock::time_point now);
    bool Kill(int id);
    void KillAll();
    bool IsRunning(int id) const;
    // True when the expiry still belongs to the slot's current run.
    bool Current(const Expiry& expiry) const;

    // The earliest deadline; false when no slot runs.
    bool NextDeadline(Clock::time_point* when) const;
    // The slots due at `now`, earliest deadline first (start order on a tie).
    // Each goes on to its next period; periods missed entirely are skipped.
    std::vector<Expiry> TakeDue(Clock::time_point now);

private:
    struct Slot {
        bool running = false;
        Clock::duration period{};
        Clock::time_point deadline{};
        uint64_t order = 0;
        uint64_t generation = 0;
    };
    using Entry = std::tuple<Clock::time_point, uint64_t, int>;   // deadline, order, id

    void Unqueue(const Slot& slot, int id);
    void Queue(Slot& slot, int id, Clock::time_point deadline);

    std::vector<Slot> slots_;
    std::set<Entry> queue_;
    uint64_t nextOrder_ = 0;
};

}  // namespace kdtimer
