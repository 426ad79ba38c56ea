/*
 * Keeps the periodic deadlines of numbered slots in a set sorted by deadline and then by a rising
 * queue number, so the front entry is the next to expire. Starting, killing and expiring a slot
 * all go through that set, and between calls a slot has an entry there exactly while it runs.
 * Nothing here locks or reads a clock: the caller passes the time in and serialises the calls.
 */
#include "timer_schedule.h"

namespace kdtimer {

TimerSchedule::TimerSchedule(int count) : slots_(count > 0 ? count : 0)
{
}

void TimerSchedule::Unqueue(const Slot& slot, int id)
{
    // The key is rebuilt from the slot's deadline and order, so this must run before either
    // changes.
    if (slot.running) queue_.erase(Entry{slot.deadline, slot.order, id});
}

void TimerSchedule::Queue(Slot& slot, int id, Clock::time_point deadline)
{
    slot.deadline = deadline;
    slot.order = nextOrder_++;
    queue_.insert(Entry{slot.deadline, slot.order, id});
}

bool TimerSchedule::Start(int id, Clock::duration period, Clock::time_point now)
{
    if (!Valid(id) || period <= Clock::duration::zero()) return false;
    Slot& slot = slots_[id];
    Unqueue(slot, id);
    slot.running = true;
    slot.period = period;
    ++slot.generation;
    Queue(slot, id, now + period);
    return true;
}

bool TimerSchedule::Kill(int id)
{
    if (!Valid(id)) return false;
    Slot& slot = slots_[id];
    Unqueue(slot, id);
    if (slot.running) ++slot.generation;
    slot.running = false;
    return true;
}

void TimerSchedule::KillAll()
{
    for (int id = 0; id < Count(); ++id) Kill(id);
}

bool TimerSchedule::IsRunning(int id) const
{
    return Valid(id) && slots_[id].running;
}

bool TimerSchedule::Current(const Expiry& expiry) const
{
    return IsRunning(expiry.id) && slots_[expiry.id].generation == expiry.generation;
}

bool TimerSchedule::NextDeadline(Clock::time_point* when) const
{
    if (queue_.empty()) return false;
    *when = std::get<0>(*queue_.begin());
    return true;
}

std::vector<TimerSchedule::Expiry> TimerSchedule::TakeDue(Clock::time_point now)
{
    std::vector<Expiry> due;
    while (!queue_.empty() && std::get<0>(*queue_.begin()) <= now) {
        int id = std::get<2>(*queue_.begin());
        queue_.erase(queue_.begin());
        Slot& slot = slots_[id];
        due.push_back(Expiry{id, slot.generation});
        // Keeps the phase: the next deadline is the first one after `now`.
        auto periods = (now - slot.deadline) / slot.period + 1;
        // When `now` equals the deadline the quotient is 0, and the + 1 still moves the slot one
        // period on; otherwise the loop would take it again without end.
        Queue(slot, id, slot.deadline + periods * slot.period);
    }
    return due;
}

}  // namespace kdtimer
